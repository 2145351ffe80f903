/*
 * Tests how the NF-e component's settings are written to an INI, read back from it, and turned
 * into folder paths. preencher and conferir form a round trip: the second checks the values of the
 * first after they are saved and loaded, in the forms the setters store them in. Loading goes
 * through the same setters, so invalid INI values fall back to defaults. The path tests cover the
 * folder levels that GetPath builds from the CNPJ, model, year, month, day and literal flags, and
 * show that the folders are created on disk.
 */
#include "danfe/TFisNFe.h"

#include "DanfeTesting.h"
#include "fiscal/FisUtil.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace danfe;
using namespace fiscal;

namespace
{

// Sets values in every settings group. Several of them are given in a raw form (IdCSC "7", serial
// "ab12", path without slash) that the setters normalise, and conferir expects the normalised
// form.
void preencher(TConfiguracoesNFe &c)
{
    c.Geral().setSSLLib(libOpenSSL);
    c.Geral().FormaEmissao = teOffLine;
    c.Geral().Salvar = false;
    c.Geral().setFormatoAlerta("%MSG% (%TAG%)");
    c.Geral().IdentarXML = true;
    c.Geral().setModeloDF(moNFCe);
    c.Geral().setIdCSC("7");
    c.Geral().setCSC("TOKEN-XYZ");
    c.Geral().VersaoDF = ve310;
    c.Geral().VersaoQRCode = veqr200;
    c.Geral().CamposFatObrigatorios = false;
    c.WebServices().setUF("MG");
    c.WebServices().TimeZoneConf().setModoDeteccao(tzManual);
    c.WebServices().TimeZoneConf().setTimeZoneStr("-03:00");
    c.WebServices().setProxyHost("proxy.loja");
    c.WebServices().setProxyPort("3128");
    c.WebServices().setProxyUser("caixa");
    c.WebServices().setProxyPass("senha do proxy");
    c.WebServices().Ambiente = taProducao;
    c.WebServices().setTimeOut(12000);
    c.WebServices().setTentativas(3);
    c.WebServices().setIntervaloTentativas(2500);
    c.WebServices().setSSLType(LT_TLSv1_2);
    c.WebServices().QuebradeLinha = ";";
    c.Certificados().setArquivoPFX("/certs/loja.pfx");
    c.Certificados().setDadosPFX(std::string("\x30\x82\x01\xff", 4));
    c.Certificados().setSenha("segredo do certificado");
    c.Certificados().setNumeroSerie("ab12");
    c.Certificados().VerificarValidade = false;
    c.Arquivos().setPathSalvar("/dados/docs");
    c.Arquivos().setIniServicos("/dados/FisNFeServicos.ini");
    c.Arquivos().SepararPorCNPJ = true;
    // Only the day is turned on here, yet conferir expects SepararPorMes true as well, so enabling
    // the day folder also enables the month folder.
    c.Arquivos().setSepararPorDia(true);
    c.Arquivos().PathNFe = "/dados/nfe";
    c.Arquivos().SalvarEvento = true;
    c.Arquivos().DownloadNFe.PathDownload = "/dados/down";
    c.Arquivos().DownloadNFe.SepararPorNome = true;
    c.RespTec().IdCSRT = 2;
    c.RespTec().CSRT = "CSRT-1";
}

// Expects the stored forms rather than the given ones: IdCSC "7" padded to "000007", moNFCe
// reported as code 65, UF "MG" as code 31, serial upper-cased, and a trailing "/" added to
// PathSalvar.
void conferir(const TConfiguracoesNFe &c)
{
    EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(c.Geral().FormaEmissao, teOffLine);
    EXPECT_FALSE(c.Geral().Salvar);
    EXPECT_EQ(c.Geral().FormatoAlerta(), "%MSG% (%TAG%)");
    EXPECT_TRUE(c.Geral().IdentarXML);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(c.Geral().IdCSC(), "000007");
    EXPECT_EQ(c.Geral().CSC(), "TOKEN-XYZ");
    EXPECT_EQ(c.Geral().VersaoDF, ve310);
    EXPECT_EQ(c.Geral().VersaoQRCode, veqr200);
    EXPECT_FALSE(c.Geral().CamposFatObrigatorios);
    EXPECT_EQ(c.WebServices().UF(), "MG");
    EXPECT_EQ(c.WebServices().UFCodigo(), 31);
    EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), tzManual);
    EXPECT_EQ(c.WebServices().TimeZoneConf().TimeZoneStr(), "-03:00");
    EXPECT_EQ(c.WebServices().ProxyHost(), "proxy.loja");
    EXPECT_EQ(c.WebServices().ProxyPort(), "3128");
    EXPECT_EQ(c.WebServices().ProxyUser(), "caixa");
    EXPECT_EQ(c.WebServices().ProxyPass(), "senha do proxy");
    EXPECT_EQ(c.WebServices().Ambiente, taProducao);
    EXPECT_EQ(c.WebServices().TimeOut(), 12000);
    EXPECT_EQ(c.WebServices().Tentativas(), 3);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 2500u);
    EXPECT_EQ(c.WebServices().SSLType(), LT_TLSv1_2);
    EXPECT_EQ(c.WebServices().QuebradeLinha, ";");
    EXPECT_EQ(c.Certificados().ArquivoPFX(), "/certs/loja.pfx");
    EXPECT_EQ(c.Certificados().DadosPFX(), std::string("\x30\x82\x01\xff", 4));
    EXPECT_EQ(c.Certificados().Senha(), "segredo do certificado");
    EXPECT_EQ(c.Certificados().NumeroSerie(), "AB12");
    EXPECT_FALSE(c.Certificados().VerificarValidade);
    EXPECT_EQ(c.Arquivos().PathSalvar(), "/dados/docs/");
    EXPECT_EQ(c.Arquivos().IniServicos(), "/dados/FisNFeServicos.ini");
    EXPECT_TRUE(c.Arquivos().SepararPorCNPJ);
    EXPECT_TRUE(c.Arquivos().SepararPorMes());
    EXPECT_TRUE(c.Arquivos().SepararPorDia());
    EXPECT_EQ(c.Arquivos().PathNFe, "/dados/nfe");
    EXPECT_TRUE(c.Arquivos().SalvarEvento);
    EXPECT_EQ(c.Arquivos().DownloadNFe.PathDownload, "/dados/down");
    EXPECT_TRUE(c.Arquivos().DownloadNFe.SepararPorNome);
    EXPECT_EQ(c.RespTec().IdCSRT, 2);
    EXPECT_EQ(c.RespTec().CSRT, "CSRT-1");
}

} // namespace

TEST(SettingsIni, SavedSettingsLoadBackAndSecretsAreNotPlain)
{
    // Runs the round trip once with an empty ChaveCryptINI and once with a non-empty one; in both,
    // the two passwords must not appear as plain text.
    for (const char *chave : {"", "chave-da-loja"}) {
        TFisNFe origem;
        preencher(origem.Configuracoes());
        origem.Configuracoes().ChaveCryptINI = chave;
        platform::IniFile ini;
        origem.Configuracoes().GravarIni(ini);

        const std::string texto = ini.text();
        EXPECT_EQ(texto.find("segredo do certificado"), std::string::npos) << chave;
        EXPECT_EQ(texto.find("senha do proxy"), std::string::npos) << chave;
        EXPECT_EQ(ini.readString("DFe", "UF", ""), "MG");
        EXPECT_EQ(ini.readString("DFe", "SSLCryptLib", ""), "1");
        EXPECT_EQ(ini.readString("NFe", "SalvarGer", ""), "0");
        // ModeloDF is written as "1", while ModeloDFCodigo reports 65 for the same setting, so the
        // INI holds a different number from the model code.
        EXPECT_EQ(ini.readString("NFe", "ModeloDF", ""), "1");
        EXPECT_EQ(ini.readString("NFe", "IdCSC", ""), "000007");
        EXPECT_EQ(ini.readString("NFe", "Download.SepararPorNome", ""), "1");
        EXPECT_EQ(ini.readString("NFe", "SalvarArq", ""), "1");

        TFisNFe destino;
        destino.Configuracoes().ChaveCryptINI = chave;
        destino.Configuracoes().LerIni(ini);
        conferir(destino.Configuracoes());
        // Loading also reaches the SSL object: its password is the decoded certificate password.
        EXPECT_EQ(destino.SSL().Senha, "segredo do certificado");
    }
}

TEST(SettingsIni, LoadingGoesThroughTheSetters)
{
    // Every value here is invalid or out of range, to show that LerIni keeps each setter's checks
    // rather than storing the raw text.
    const platform::IniFile ini =
        platform::IniFile::fromText("[DFe]\nUF=mg\nSSLHttpLib=42\n"
                                    "[NFe]\nTentativas=0\nIntervaloTentativas=10\n"
                                    "IdCSC=12\nCSC=  T  \nModeloDF=7\nFormatoAlerta=nada\n"
                                    "SepararPorDia=1\nSepararPorMes=0\n");
    TFisNFe nfe;
    nfe.Configuracoes().LerIni(ini);
    const TConfiguracoesNFe &c = nfe.Configuracoes();
    // Lower-case "mg" is rejected, so UF keeps "SP".
    EXPECT_EQ(c.WebServices().UF(), "SP");
    EXPECT_EQ(c.Geral().SSLHttpLib(), httpNone);
    // A retry count of 0 becomes 5, and an interval of 10 ms becomes 1000 ms.
    EXPECT_EQ(c.WebServices().Tentativas(), 5);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
    // "12" is padded to six digits, and the CSC "  T  " loses its surrounding blanks.
    EXPECT_EQ(c.Geral().IdCSC(), "000012");
    EXPECT_EQ(c.Geral().CSC(), "T");
    // Model 7 gives moNFe, and "nada" is replaced by the default alert format shown.
    EXPECT_EQ(c.Geral().ModeloDF(), moNFe);
    EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    // Month is read before day: the day folder stays on and brings the month back.
    EXPECT_TRUE(c.Arquivos().SepararPorDia());
    EXPECT_TRUE(c.Arquivos().SepararPorMes());
}

TEST(SettingsIni, WithoutADocumentKindOnlyTheSharedSectionIsWritten)
{
    // The plain TFisDFe has no document kind, so GravarIni writes only the shared [DFe] section,
    // which also holds VerificarValidade.
    TFisDFe dfe;
    platform::IniFile ini;
    dfe.Configuracoes().GravarIni(ini);
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"DFe"});
    EXPECT_TRUE(ini.valueExists("DFe", "VerificarValidade"));
}

TEST(SettingsPaths, FolderLevelsFromTheSettings)
{
    const platform::TDateTime data = platform::encodeDate(2019, 5, 7);
    struct Case {
        const char *nome;
        bool cnpj, modelo, ano, mes, dia, literal;
        const char *modeloDescr;
        std::string sufixo;
    };
    // The CNPJ "11.222.333/0001-81" becomes the folder "11222333000181". A month without a year
    // gives one folder such as "201905", while year and month give "2019/05". A model flag with an
    // empty description falls back to "NFe", and the literal comes last.
    const Case cases[] = {
        {"nothing", false, false, false, false, false, false, "", ""},
        {"year and month", false, false, true, true, false, false, "", "/2019/05"},
        {"month without year", false, false, false, true, false, false, "", "/201905"},
        {"day", false, false, true, true, true, false, "", "/2019/05/07"},
        {"year alone", false, false, true, false, false, false, "", "/2019"},
        {"CNPJ and model", true, true, false, false, false, false, "NFCe", "/11222333000181/NFCe"},
        {"the component's model", false, true, false, false, false, false, "", "/NFe"},
        {"literal", true, false, false, true, false, true, "", "/11222333000181/201905/Lit"},
    };
    for (const Case &c : cases) {
        danfetest::TempFolder pasta;
        TFisNFe nfe;
        TArquivosConfNFe &arq = nfe.Configuracoes().Arquivos();
        arq.setPathSalvar(pasta.path().string());
        arq.SepararPorCNPJ = c.cnpj;
        arq.SepararPorModelo = c.modelo;
        arq.SepararPorAno = c.ano;
        arq.setSepararPorMes(c.mes);
        arq.setSepararPorDia(c.dia);
        arq.AdicionarLiteral = c.literal;
        const std::string path = arq.GetPath("", "Lit", "11.222.333/0001-81", data, c.modeloDescr);
        // The expected path is the base with its delimiter plus the case's suffix minus its
        // leading "/". For "nothing" that is just the base with "/".
        EXPECT_EQ(path, FisUtil::PathWithDelim(pasta.path().string()) +
                            std::string(c.sufixo).substr(c.sufixo.empty() ? 0 : 1))
            << c.nome;
        // GetPath creates the folder it returns.
        EXPECT_TRUE(std::filesystem::is_directory(path)) << c.nome;
    }
}

TEST(SettingsPaths, SortOrderIsFixedOnFirstUseAndLiteralNotRepeated)
{
    danfetest::TempFolder pasta;
    TFisNFe nfe;
    TArquivosConfNFe &arq = nfe.Configuracoes().Arquivos();
    const std::string base = pasta.path().string();
    arq.SepararPorCNPJ = true;
    arq.AdicionarLiteral = true;
    // The given path already ends in "Inu", and the literal is "Inu", so the literal is not added
    // again. With an empty CNPJ, no CNPJ level is added either.
    EXPECT_EQ(arq.GetPath(base + "/Inu", "Inu", "", 0, ""), base + "/Inu");
    arq.SepararPorAno = true;
    // SepararPorAno is switched on after the first call, yet no year folder appears, only CNPJ and
    // literal. The test name states the reason: the order is fixed on first use.
    EXPECT_EQ(arq.GetPath(base, "Inu", "123", 0, ""), base + "/123/Inu");
}

TEST(SettingsPaths, DocumentEventVoidingAndDownloadFolders)
{
    danfetest::TempFolder pasta;
    TFisNFe nfe;
    TArquivosConfNFe &arq = nfe.Configuracoes().Arquivos();
    const std::string base = pasta.path().string();
    arq.setPathSalvar(base);
    arq.AdicionarLiteral = true;

    // Model 65 gives "NFCe"; both 55 and 0 give "NFe".
    EXPECT_EQ(arq.GetPathNFe(0, "", 65), base + "/NFCe");
    EXPECT_EQ(arq.GetPathNFe(0, "", 55), base + "/NFe");
    EXPECT_EQ(arq.GetPathNFe(0, "", 0), base + "/NFe");
    EXPECT_EQ(arq.GetPathInu(), base + "/Inu");
    // Event files go under "Evento/" plus the event type's description, and that folder is
    // created.
    const std::string evento = arq.GetPathEvento(teCancelamento);
    EXPECT_EQ(evento, base + "/Evento/" + TpEventoToDescStr(teCancelamento));
    EXPECT_TRUE(std::filesystem::is_directory(evento));

    arq.DownloadNFe.SepararPorNome = true;
    // With SepararPorNome, spaces and non-ASCII letters are dropped from the name: "Loja São João
    // 2" becomes "LojaSoJoo2". "Down" is then added beneath it.
    EXPECT_EQ(arq.GetPathDownload("Loja São João 2"), base + "/LojaSoJoo2/Down");
    // PathDownload was never set, and after the call it holds the save folder with its trailing
    // "/".
    EXPECT_EQ(arq.DownloadNFe.PathDownload, base + "/");
}
