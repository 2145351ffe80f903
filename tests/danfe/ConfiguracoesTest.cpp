/*
 * Unit tests that pin the configuration behaviour of the NF-e component: the values a freshly
 * built TFisNFe reports, how each setter normalises or rejects input, and how changes are mirrored
 * into the SSL facade the component exposes. Each test builds its own component and reads or
 * writes settings through Configuracoes() and its Geral, WebServices, Certificados, Arquivos and
 * RespTec groups, then checks the getters. Table-driven tests feed one setter many inputs and show
 * a rejected value by what the getter returns afterwards. The last test checks that Assign carries
 * every group from one component to another through the same setter rules.
 */
#include "danfe/TFisNFe.h"

#include "fiscal/FisUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace danfe;
using namespace fiscal;

// Checks every default of a new component in one place; the file paths are built from
// FisUtil::ApplicationPath() so the expectations hold wherever the test binary runs.
TEST(TFisNFeDefaults, FreshComponentPrintsWithTheBuiltInSettings)
{
    TFisNFe nfe;
    const TConfiguracoesNFe &c = nfe.Configuracoes();

    EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
    EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
    EXPECT_EQ(nfe.Status(), stIdle);
    EXPECT_EQ(nfe.DANFE(), nullptr);
    EXPECT_EQ(nfe.SeparadorVersaoSchema(), "_v");
    EXPECT_FALSE(nfe.IniParamsCarregado());
    EXPECT_EQ(nfe.EventoNFe().Evento.Count(), 0);
    EXPECT_EQ(nfe.InutNFe().CNPJ, "");
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);

    // The INI section follows the document kind, while ChaveCryptINI starts empty; compare the
    // base TFisDFe test below, where the section is empty.
    EXPECT_EQ(c.SessaoIni(), "NFe");
    EXPECT_EQ(c.ChaveCryptINI, "");

    EXPECT_EQ(c.Geral().ModeloDF(), moNFe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
    EXPECT_EQ(c.Geral().VersaoDF, ve400);
    EXPECT_EQ(c.Geral().VersaoQRCode, veqr000);
    EXPECT_EQ(c.Geral().FormaEmissao, teNormal);
    EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 1);
    EXPECT_EQ(c.Geral().IdCSC(), "");
    EXPECT_EQ(c.Geral().CSC(), "");
    EXPECT_EQ(c.Geral().SSLLib(), libNone);
    EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    EXPECT_TRUE(c.Geral().Salvar);
    EXPECT_TRUE(c.Geral().RetirarAcentos);
    EXPECT_TRUE(c.Geral().CamposFatObrigatorios);
    EXPECT_FALSE(c.Geral().AtualizarXMLCancelado);

    EXPECT_EQ(c.WebServices().UF(), "SP");
    EXPECT_EQ(c.WebServices().UFCodigo(), 35);
    // The environment defaults to homologation, which the component reports as code 2.
    EXPECT_EQ(c.WebServices().Ambiente, taHomologacao);
    EXPECT_EQ(c.WebServices().AmbienteCodigo(), 2);
    EXPECT_EQ(c.WebServices().ResourceName, "FisNFeServicos");
    // These defaults of 5 retries and a 1000 interval are also the values that out-of-range inputs
    // read back as in the floors test below.
    EXPECT_EQ(c.WebServices().TimeOut(), 5000);
    EXPECT_EQ(c.WebServices().Tentativas(), 5);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
    EXPECT_EQ(c.WebServices().QuebradeLinha, "|");
    EXPECT_EQ(c.WebServices().SSLType(), LT_all);
    EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), tzSistema);
    EXPECT_TRUE(c.WebServices().Params.empty());

    EXPECT_TRUE(c.Certificados().VerificarValidade);
    EXPECT_EQ(c.Certificados().Senha(), "");

    // The expected paths join ApplicationPath() directly with a file or folder name, with no
    // separator added between them.
    const std::string exe = FisUtil::ApplicationPath();
    EXPECT_EQ(c.Arquivos().IniServicos(), exe + "FisNFeServicos.ini");
    EXPECT_EQ(c.Arquivos().PathSalvar(), exe + "Docs/");
    EXPECT_EQ(c.Arquivos().PathSchemas(), exe + "Schemas/");
    EXPECT_TRUE(c.Arquivos().Salvar);

    EXPECT_EQ(c.RespTec().IdCSRT, 0);
    EXPECT_EQ(c.RespTec().CSRT, "");

    // The facade was handed the settings it needs.
    EXPECT_EQ(nfe.SSL().NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
    EXPECT_EQ(nfe.SSL().TimeOut, 5000);
}

// The base TFisDFe reports no model name, namespace or INI section, and its resource name and
// services INI fall back to the generic FisServicos names, whereas TFisNFe reports NFe-specific
// values.
TEST(TFisNFeDefaults, TheGeneralComponentKnowsNoDocumentKind)
{
    TFisDFe dfe;
    EXPECT_EQ(dfe.GetNomeModeloDFe(), "");
    EXPECT_EQ(dfe.GetNameSpaceURI(), "");
    EXPECT_EQ(dfe.Configuracoes().SessaoIni(), "");
    EXPECT_EQ(dfe.Configuracoes().WebServices().ResourceName, "FisServicos");
    EXPECT_EQ(dfe.Configuracoes().Arquivos().IniServicos(), FisUtil::ApplicationPath() + "FisServicos.ini");
}

// Switching the model to moNFCe changes both the numeric code (65) and the name the component
// itself reports, so the name follows the current setting.
TEST(TFisNFeSettings, ModelNamesTheDocumentKind)
{
    TFisNFe nfe;
    nfe.Configuracoes().Geral().setModeloDF(moNFCe);
    EXPECT_EQ(nfe.Configuracoes().Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
}

// Each case starts from a fresh component holding SP/35, so a rejected value shows as SP/35
// surviving. Only exact upper-case abbreviations are taken: lower case, padding, empty and unknown
// codes such as EX or XX are ignored rather than normalised, e.g. "rs" leaves SP/35 while "RS"
// gives RS/43.
TEST(TFisNFeSettings, StateAcceptsOnlyTheAbbreviationsAsWritten)
{
    struct Case {
        const char *valor;
        const char *uf;
        int codigo;
    };
    // Each value is set on settings that hold "SP".
    const Case cases[] = {
        {"RS", "RS", 43},  {"sp", "SP", 35}, {"rs", "SP", 35}, {"EX", "SP", 35}, {"", "SP", 35},
        {" RS", "SP", 35}, {"XX", "SP", 35}, {"DF", "DF", 53}, {"TO", "TO", 17},
    };
    for (const Case &c : cases) {
        TFisNFe nfe;
        nfe.Configuracoes().WebServices().setUF(c.valor);
        EXPECT_EQ(nfe.Configuracoes().WebServices().UF(), c.uf) << c.valor;
        EXPECT_EQ(nfe.Configuracoes().WebServices().UFCodigo(), c.codigo) << c.valor;
    }
}

// IdCSC is trimmed, must be all digits and is left-padded with zeros to six digits: "12" becomes
// 000012, " 7 " becomes 000007, "1234567" keeps its first six digits, and any non-digit ("abc",
// "12a") or empty input yields 000000 rather than keeping the previous value, since the same
// settings object is reused across cases.
TEST(TFisNFeSettings, TokenIdIsSixDigitsAndTokenIsTrimmed)
{
    struct Case {
        const char *valor;
        const char *idCSC;
    };
    const Case cases[] = {
        {"12", "000012"},      {"000001", "000001"}, {"abc", "000000"}, {"", "000000"},
        {"1234567", "123456"}, {" 7 ", "000007"},    {"12a", "000000"},
    };
    TFisNFe nfe;
    TGeralConfNFe &geral = nfe.Configuracoes().Geral();
    for (const Case &c : cases) {
        geral.setIdCSC(c.valor);
        EXPECT_EQ(geral.IdCSC(), c.idCSC) << c.valor;
    }
    // The CSC token keeps its inner characters, dash included, and only loses the surrounding
    // spaces.
    geral.setCSC("  A1B2C3D4-E5F6  ");
    EXPECT_EQ(geral.CSC(), "A1B2C3D4-E5F6");
}

// Retry counts of 0 and -3 read back as 5 while 1 and 7 are kept; the interval is raised to 1000
// when lower, so 500 and 0 both read back as 1000 while 1001 and 1500 stay.
TEST(TFisNFeSettings, RetriesAndIntervalHaveFloors)
{
    struct Case {
        int tentativas;
        int lidas;
    };
    const Case tentativas[] = {{0, 5}, {-3, 5}, {1, 1}, {7, 7}};
    TFisNFe nfe;
    TWebServicesConf &ws = nfe.Configuracoes().WebServices();
    for (const Case &c : tentativas) {
        ws.setTentativas(c.tentativas);
        EXPECT_EQ(ws.Tentativas(), c.lidas) << c.tentativas;
    }
    struct Intervalo {
        unsigned valor;
        unsigned lido;
    };
    const Intervalo intervalos[] = {{500, 1000}, {0, 1000}, {1000, 1000}, {1001, 1001}, {1500, 1500}};
    for (const Intervalo &c : intervalos) {
        ws.setIntervaloTentativas(c.valor);
        EXPECT_EQ(ws.IntervaloTentativas(), c.lido) << c.valor;
    }
}

// A format is accepted only when it contains one of the upper-case placeholders such as %MSG%,
// %ID% or %DESCRICAO%; text without one, the lower-case %msg% or an empty string restore the
// default format, even right after a custom format was accepted.
TEST(TFisNFeSettings, AlertFormatNeedsAPlaceholder)
{
    const std::string padrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    struct Case {
        const char *valor;
        std::string lido;
    };
    const Case cases[] = {
        {"Erro: %MSG%", "Erro: %MSG%"}, {"%ID%", "%ID%"},  {"[%DESCRICAO%]", "[%DESCRICAO%]"},
        {"sem marcadores", padrao},     {"%msg%", padrao}, {"", padrao},
    };
    TFisNFe nfe;
    for (const Case &c : cases) {
        nfe.Configuracoes().Geral().setFormatoAlerta(c.valor);
        EXPECT_EQ(nfe.Configuracoes().Geral().FormatoAlerta(), c.lido) << c.valor;
    }
}

// Each named SSLLib maps to a fixed crypt, HTTP and XML-sign library triple; choosing it sets all
// three and pushes the crypt and HTTP choices into the SSL facade.
TEST(TFisNFeSettings, SecurityLibraryRowsAndCustomCombinations)
{
    struct Row {
        TSSLLib lib;
        TSSLCryptLib crypt;
        TSSLHttpLib http;
        TSSLXmlSignLib xmlSign;
    };
    const Row rows[] = {
        {libOpenSSL, cryOpenSSL, httpOpenSSL, xsXmlSec},
        {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
        {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
        {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
        {libNone, cryNone, httpNone, xsNone},
    };
    TFisNFe nfe;
    TGeralConf &geral = nfe.Configuracoes().Geral();
    for (const Row &r : rows) {
        geral.setSSLLib(r.lib);
        EXPECT_EQ(geral.SSLLib(), r.lib);
        EXPECT_EQ(geral.SSLCryptLib(), r.crypt) << r.lib;
        EXPECT_EQ(geral.SSLHttpLib(), r.http) << r.lib;
        EXPECT_EQ(geral.SSLXmlSignLib(), r.xmlSign) << r.lib;
        // The facade follows the settings.
        EXPECT_EQ(nfe.SSL().SSLCryptLib, r.crypt) << r.lib;
        EXPECT_EQ(nfe.SSL().SSLHttpLib, r.http) << r.lib;
    }

    // Changing a single library after choosing a named row leaves a combination that matches no
    // row, so SSLLib reports libCustom.
    geral.setSSLLib(libOpenSSL);
    geral.setSSLHttpLib(httpIndy);
    EXPECT_EQ(geral.SSLLib(), libCustom);

    // libCustom leaves the libraries as they are.
    geral.setSSLLib(libCustom);
    EXPECT_EQ(geral.SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(geral.SSLHttpLib(), httpIndy);
    EXPECT_EQ(geral.SSLLib(), libCustom);

    // Setting the libraries one by one into a row finds that row again.
    geral.setSSLCryptLib(cryCapicom);
    geral.setSSLXmlSignLib(xsMsXmlCapicom);
    // Crypt cryCapicom, the httpIndy kept from before and xsMsXmlCapicom together equal the
    // libCapicomSoap row, so SSLLib is derived back from the three libraries.
    EXPECT_EQ(geral.SSLLib(), libCapicomSoap);
}

// Day folders imply month folders: enabling SepararPorDia turns SepararPorMes on, turning months
// off also clears days, and turning months back on does not bring days back.
TEST(TFisNFeSettings, DayFoldersNeedMonthFolders)
{
    TFisNFe nfe;
    TArquivosConf &arq = nfe.Configuracoes().Arquivos();
    arq.setSepararPorDia(true);
    EXPECT_TRUE(arq.SepararPorMes());
    arq.setSepararPorMes(false);
    EXPECT_FALSE(arq.SepararPorDia());
    arq.setSepararPorMes(true);
    EXPECT_FALSE(arq.SepararPorDia());
}

// The serial number is stripped of spaces and upper-cased (" 3a 7f 00 b1 " gives 3A7F00B1), while
// the password is stored exactly as given, spaces included, and can be replaced or cleared;
// serial, password, proxy host and timeout are copied to the SSL facade as each is set.
TEST(TFisNFeSettings, CertificateSettingsAreNormalisedAndReachTheFacade)
{
    TFisNFe nfe;
    TCertificadosConf &cert = nfe.Configuracoes().Certificados();
    cert.setNumeroSerie(" 3a 7f 00 b1 ");
    EXPECT_EQ(cert.NumeroSerie(), "3A7F00B1");
    EXPECT_EQ(nfe.SSL().NumeroSerie, "3A7F00B1");

    cert.setSenha("s3nh@ do certificado");
    EXPECT_EQ(cert.Senha(), "s3nh@ do certificado");
    EXPECT_EQ(nfe.SSL().Senha, "s3nh@ do certificado");
    cert.setSenha("outra");
    EXPECT_EQ(cert.Senha(), "outra");
    cert.setSenha("");
    EXPECT_EQ(cert.Senha(), "");

    nfe.Configuracoes().WebServices().setProxyHost("proxy.loja.local");
    nfe.Configuracoes().WebServices().setTimeOut(15000);
    EXPECT_EQ(nfe.SSL().ProxyHost, "proxy.loja.local");
    EXPECT_EQ(nfe.SSL().TimeOut, 15000);
}

// The source is filled through setters wherever a rule applies, and the checks show the rules
// still hold on the copy: IdCSC 42 arrives as 000042, UF PR brings code 41, and SepararPorDia
// still implies SepararPorMes.
TEST(TFisNFeSettings, AssignCopiesEverySettingThroughTheRules)
{
    TFisNFe origem;
    TConfiguracoesNFe &de = origem.Configuracoes();
    de.Geral().setModeloDF(moNFCe);
    de.Geral().setIdCSC("42");
    de.Geral().setCSC("TOKEN");
    de.Geral().VersaoQRCode = veqr200;
    de.Geral().setSSLLib(libOpenSSL);
    de.WebServices().setUF("PR");
    de.WebServices().Ambiente = taProducao;
    de.WebServices().setTentativas(9);
    de.WebServices().Params = {"[NFCe_PR_P]", "URL-QRCode=http://qr.exemplo/pr"};
    de.WebServices().TimeZoneConf().setModoDeteccao(tzManual);
    de.WebServices().TimeZoneConf().setTimeZoneStr("-04:00");
    de.Certificados().setSenha("segredo");
    de.Arquivos().setSepararPorDia(true);
    de.Arquivos().OrdenacaoPath = {{opData}, {opCNPJ}};
    de.Arquivos().PathNFe = "/dados/nfe";
    de.Arquivos().DownloadNFe.SepararPorNome = true;
    de.RespTec().IdCSRT = 3;

    TFisNFe destino;
    TConfiguracoesNFe &para = destino.Configuracoes();
    // The destination starts with one path-ordering entry, so the size check of 2 shows the list
    // is replaced rather than appended to.
    para.Arquivos().OrdenacaoPath = {{opLiteral}};
    para.Assign(de);

    EXPECT_EQ(para.Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(para.Geral().IdCSC(), "000042");
    EXPECT_EQ(para.Geral().CSC(), "TOKEN");
    EXPECT_EQ(para.Geral().VersaoQRCode, veqr200);
    EXPECT_EQ(para.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(para.WebServices().UF(), "PR");
    EXPECT_EQ(para.WebServices().UFCodigo(), 41);
    EXPECT_EQ(para.WebServices().Ambiente, taProducao);
    EXPECT_EQ(para.WebServices().Tentativas(), 9);
    EXPECT_EQ(para.WebServices().Params, de.WebServices().Params);
    EXPECT_EQ(para.WebServices().TimeZoneConf().ModoDeteccao(), tzManual);
    EXPECT_EQ(para.WebServices().TimeZoneConf().TimeZoneStr(), "-04:00");
    EXPECT_EQ(para.Certificados().Senha(), "segredo");
    EXPECT_TRUE(para.Arquivos().SepararPorMes());
    EXPECT_TRUE(para.Arquivos().SepararPorDia());
    ASSERT_EQ(para.Arquivos().OrdenacaoPath.size(), 2u);
    EXPECT_EQ(para.Arquivos().OrdenacaoPath[0].Item, opData);
    EXPECT_EQ(para.Arquivos().PathNFe, "/dados/nfe");
    EXPECT_TRUE(para.Arquivos().DownloadNFe.SepararPorNome);
    EXPECT_EQ(para.RespTec().IdCSRT, 3);
    // The facade of the receiving component follows.
    EXPECT_EQ(destino.SSL().Senha, "segredo");
    // cryOpenSSL comes from the libOpenSSL row chosen on the source, so the receiving facade is
    // refreshed by Assign as well as by the individual setters.
    EXPECT_EQ(destino.SSL().SSLCryptLib, cryOpenSSL);
}
