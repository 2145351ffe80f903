/*
 * Tests how a fiscal document component finds web service addresses in an INI-style table whose
 * sections are named model_UF_environment, with H for homologation and P for production. Lookups
 * go through LerServicoDeParams or LerURLDeParams. These read the table once, pick a key by
 * service name and version, and follow "Usar" redirections. On failure they raise EFisDFeException
 * naming the section, the service and the table. The table text comes from WebServices().Params,
 * from a file set with setIniServicos, or from the carried resource when that file is missing or
 * empty.
 */
#include "danfe/FisNFeServicos.h"
#include "danfe/TFisNFe.h"

#include "DanfeTesting.h"
#include "fiscal/EFisDFeException.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace danfe;
using namespace fiscal;
using danfetest::lines;

namespace
{

// A table written for the tests: versions, redirections, loops and gaps.
constexpr const char *TabelaDeTeste = R"(; tabela de teste
[NFe_SP_H]
Servico_4.00=http://sp/4.00
Servico_3.10=http://sp/3.10
Servico=http://sp/sem-versao
So400_4.00=http://sp/so400

[NFe_PR_H]
Servico_4.00=http://pr/4.00
WSDL=WSDL_T
SoapAction=SOAP_T

[NFe_SP_P]
Usar=NFe_SVRS_P
So400_4.00=http://sp-p/so400

[NFe_SVRS_P]
So400=http://svrs/so400-sem-versao

[NFe_RJ_H]
So400_4.00=http://rj/so400

[NFe_MG_H]
Usar=NFe_AUSENTE_H

[NFe_AM_H]
Usar=NFe_PA_H

[NFe_PA_H]
Usar=nfe_am_h

[NFe_GO_H]
Usar=GO_H

[GO_H]
Servico_4.00=http://go-h/4.00

[NFe_MT_H]
Servico_2.0=http://mt/2.0
Servico_4.00=
Servico=http://mt/sem-versao

[WSDL_T]
Servico_4.00=http://wsdl/4.00
Servico=http://wsdl/sem-versao

[SOAP_T]
Servico_3.10=http://soap/3.10
)";

// Wraps a component whose parameter text is the given table, so each test starts from a component
// that has not read anything yet.
struct Lookup {
    TFisNFe nfe;
    explicit Lookup(const char *tabela = TabelaDeTeste)
    {
        // Params must be set before the first lookup, because the table is read only once, on that
        // lookup.
        nfe.Configuracoes().WebServices().Params = lines(tabela);
    }
    // Always asks for the NFe model. versao goes in as the asked version and comes back as the
    // version whose key was used.
    std::string url(const std::string &uf, TnfTipoAmbiente amb, const std::string &servico, double &versao)
    {
        std::string url;
        nfe.LerServicoDeParams("NFe", uf, amb, servico, versao, url);
        return url;
    }
};

// Returns the message of the EFisDFeException that f raises, or a fixed marker when nothing is
// raised; any other exception type passes through.
std::string mensagemDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EFisDFeException &e) {
        return e.what();
    }
    return "(nenhuma exceção)";
}

} // namespace

// Key choice: the exact version key, else the highest versioned key below the asked one, else the
// key with no version. In the last case the asked version is left as it is.
TEST(ServiceLookup, ExactVersionElseHighestBelowElseKeyWithoutVersion)
{
    struct Case {
        const char *uf;
        const char *servico;
        double pedida;
        const char *url;
        double achada;
    };
    // SP has 4.00 and 3.10 keys. Asking 3.50 gives 3.10; asking 5.00 gives 4.00; asking 3.00 finds
    // nothing at or below it, so the unversioned key answers and versao stays 3.00. The "sp" and
    // "SERVICO" cases show that matching ignores case.
    const Case cases[] = {
        {"SP", "Servico", 4.00, "http://sp/4.00", 4.00},
        {"SP", "Servico", 3.10, "http://sp/3.10", 3.10},
        {"SP", "Servico", 3.50, "http://sp/3.10", 3.10},
        {"SP", "Servico", 5.00, "http://sp/4.00", 4.00},
        {"SP", "Servico", 3.00, "http://sp/sem-versao", 3.00},
        {"SP", "Servico", 0.00, "http://sp/sem-versao", 0.00},
        {"sp", "SERVICO", 4.00, "http://sp/4.00", 4.00},
        {"SP", "so400", 4.00, "http://sp/so400", 4.00},
        // A key written with one decimal and a key with no address.
        {"MT", "Servico", 2.00, "http://mt/2.0", 2.00},
        {"MT", "Servico", 1.00, "http://mt/sem-versao", 1.00},
    };
    // Version keys are written and read with a point whatever the machine's conventions.
    for (const char *locale : TestLocales) {
        // Runs every case under each test locale, so a comma decimal separator cannot change how
        // "_3.10" is written or parsed.
        LocaleGuard guard(locale);
        for (const Case &c : cases) {
            // A new component for each case, so no table read by an earlier case is reused.
            Lookup t;
            double versao = c.pedida;
            EXPECT_EQ(t.url(c.uf, taHomologacao, c.servico, versao), c.url)
                << locale << " " << c.uf << " " << c.servico << " " << c.pedida;
            // The reported version is checked separately, because the URL alone cannot tell the
            // 3.10 key from a fallback.
            EXPECT_DOUBLE_EQ(versao, c.achada)
                << locale << " " << c.uf << " " << c.servico << " " << c.pedida;
        }
    }
}

TEST(ServiceLookup, RedirectionFollowsUsarWithTheAskedVersion)
{
    Lookup t;
    // Production SP has only the 4.00 key: 3.10 is found at the section it names.
    double versao = 3.10;
    // NFe_SP_P has no key at or below 3.10, so the lookup follows Usar to NFe_SVRS_P, which has
    // only an unversioned So400 key; the asked 3.10 is kept.
    EXPECT_EQ(t.url("SP", taProducao, "So400", versao), "http://svrs/so400-sem-versao");
    EXPECT_DOUBLE_EQ(versao, 3.10);
    versao = 4.00;
    // With 4.00 the exact key sits in NFe_SP_P itself, so the redirection is not taken.
    EXPECT_EQ(t.url("SP", taProducao, "So400", versao), "http://sp-p/so400");

    // A section whose name is part of another visited one is still followed.
    versao = 4.00;
    // GO_H is a substring of NFe_GO_H. Following it shows that loop detection compares whole
    // section names, not text inside them.
    EXPECT_EQ(t.url("GO", taHomologacao, "Servico", versao), "http://go-h/4.00");
}

TEST(ServiceLookup, WsdlAndSoapActionComeFromTheSectionsNamed)
{
    Lookup t;
    double versao = 4.00;
    std::string url, servico, soap;
    // The longer overload also looks up the same service and version in the sections named by the
    // WSDL and SoapAction keys of NFe_PR_H.
    t.nfe.LerServicoDeParams("NFe", "PR", taHomologacao, "Servico", versao, url, servico, soap);
    EXPECT_EQ(url, "http://pr/4.00");
    EXPECT_EQ(servico, "http://wsdl/4.00");
    // SOAP_T has only a 3.10 key, so the 4.00 request falls to it. That was the last lookup, so
    // versao ends as 3.10.
    EXPECT_EQ(soap, "http://soap/3.10");
    // The version found last is the one reported.
    EXPECT_DOUBLE_EQ(versao, 3.10);
}

TEST(ServiceLookup, ErrorsNameTheSectionTheServiceAndTheTable)
{
    struct Case {
        const char *modelo;
        const char *uf;
        const char *servico;
        double versao;
        std::string mensagem;
    };
    // RJ has only So400_4.00 and no unversioned key, so 3.10 fails. MT shows that an exact key
    // with an empty value is an error rather than a reason to fall back. MG and BA report a
    // missing section, either the redirect target or the section itself.
    const Case cases[] = {
        {"", "SP", "Servico", 4.00, "ModeloDFe não pode ser vazio"},
        {"NFe", "", "Servico", 4.00, "UF não pode ser vazia"},
        {"NFe", "RJ", "So400", 3.10,
         "URL para o serviço \"So400\" não encontrada na sessão \"NFe_RJ_H\" no arquivo \"FisNFeServicos\""},
        // The key of the exact version is there but holds no address.
        {"NFe", "MT", "Servico", 4.00,
         "URL para o serviço \"Servico\" não encontrada na sessão \"NFe_MT_H\" no arquivo "
         "\"FisNFeServicos\""},
        {"NFe", "MG", "Servico", 4.00,
         "Sessão \"NFe_AUSENTE_H\", não encontrada no arquivo \"FisNFeServicos\""},
        {"NFe", "BA", "Servico", 4.00, "Sessão \"NFe_BA_H\", não encontrada no arquivo \"FisNFeServicos\""},
        // The loop closes on the name as "Usar" spells it.
        {"NFe", "AM", "Servico", 4.00,
         "Redirecionamento circular detectado: Sessão \"nfe_am_h\" no arquivo \"FisNFeServicos\""},
    };
    // Each case runs on a new component, so a failure in one case leaves no loaded table behind
    // for the next.
    for (const Case &c : cases) {
        Lookup t;
        // Each lookup runs inside mensagemDe, so the thrown message, or the no-exception marker,
        // is what gets compared.
        EXPECT_EQ(mensagemDe([&] {
                      double versao = c.versao;
                      std::string url;
                      t.nfe.LerServicoDeParams(c.modelo, c.uf, taHomologacao, c.servico, versao, url);
                  }),
                  c.mensagem);
    }
}

TEST(ServiceLookup, ConfiguredDocumentUsesTheSettings)
{
    // A table with only NFe_SP_H and NFe_SVC-AN_H, so each lookup shows which section the
    // configuration selected.
    Lookup t(R"([NFe_SP_H]
NfeAutorizacao_4.00=http://sp/aut4
NfeStatusServico_3.10=http://sp/status310
[NFe_SVC-AN_H]
NfeAutorizacao_4.00=http://svc-an/aut4
)");
    double versao = 0;
    std::string url, servico, soap;
    // The layout overload takes model, UF, environment and version from the configuration. Here
    // that resolves to NFe_SP_H, and the 4.00 key is found even though versao was passed in as 0.
    t.nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
    EXPECT_EQ(url, "http://sp/aut4");
    // Gives the version of the key the table holds for the layout's service, written with a point.
    EXPECT_EQ(t.nfe.LerVersaoDeParams(LayNfeStatusServico), "3.10");

    // SVC-AN emission switches the lookup to the NFe_SVC-AN_H section in place of the state
    // section.
    t.nfe.Configuracoes().Geral().FormaEmissao = teSVCAN;
    t.nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
    EXPECT_EQ(url, "http://svc-an/aut4");
}

TEST(ServiceLookup, SchemaNamesOfTheLayoutServices)
{
    TFisNFe nfe;
    // Schema names are matched without regard to case; the QR code and NFC-e query addresses have
    // no schema, so they give an empty name.
    EXPECT_EQ(nfe.NomeServicoToNomeSchema("NfeAutorizacao"), "Nfe");
    EXPECT_EQ(nfe.NomeServicoToNomeSchema("nfestatusservico"), "consStatServ");
    EXPECT_EQ(nfe.NomeServicoToNomeSchema("RecepcaoEvento"), "envEvento");
    EXPECT_EQ(nfe.NomeServicoToNomeSchema("URL-QRCode"), "");
    EXPECT_EQ(nfe.NomeServicoToNomeSchema("URL-ConsultaNFCe"), "");
    // For each layout up to LayNFCeEPEC, its service name must map back to some layout with the
    // same service name. Layouts that share a service name may map back to a different layout.
    for (int i = 0; i <= LayNFCeEPEC; ++i) {
        const auto layOut = static_cast<TLayOut>(i);
        bool ok = false;
        const TLayOut volta = ServicoToLayOut(ok, LayOutToServico(layOut));
        EXPECT_TRUE(ok) << i;
        EXPECT_EQ(LayOutToServico(volta), LayOutToServico(layOut)) << i;
    }
}

TEST(ServiceTable, ReadOnceOnTheFirstLookup)
{
    Lookup t;
    // Merely setting Params does not read the table; only a lookup does.
    EXPECT_FALSE(t.nfe.IniParamsCarregado());
    double versao = 4.00;
    EXPECT_EQ(t.url("SP", taHomologacao, "Servico", versao), "http://sp/4.00");
    EXPECT_TRUE(t.nfe.IniParamsCarregado());

    // Changing Params after the read has no effect; the table already loaded keeps answering.
    t.nfe.Configuracoes().WebServices().Params = lines("[NFe_SP_H]\nServico_4.00=http://outra\n");
    versao = 4.00;
    EXPECT_EQ(t.url("SP", taHomologacao, "Servico", versao), "http://sp/4.00");

    // Asking for a fresh read takes the new text.
    t.nfe.LerParamsIni(false);
    // After LerParamsIni(false) above, the next lookup reads the new text.
    versao = 4.00;
    EXPECT_EQ(t.url("SP", taHomologacao, "Servico", versao), "http://outra");
}

TEST(ServiceTable, FileBesideTheProgramReplacesTheCarriedTableWhole)
{
    danfetest::TempFolder pasta;
    TFisNFe nfe;
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends; the lookup must still
    // find the section header and the key.
    nfe.Configuracoes().Arquivos().setIniServicos(pasta.write(
        "FisNFeServicos.ini", "\xEF\xBB\xBF[NFCe_SP_H]\r\nURL-QRCode_1.00=http://arquivo/qr\r\n"));
    // Asking 1.00 matches the URL-QRCode_1.00 key exactly.
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "URL-QRCode", 1.00), "http://arquivo/qr");
    // Sections only the carried table has are not there: the two are never merged.
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "RS", taHomologacao, "URL-QRCode", 1.00); }),
              "Sessão \"NFCe_RS_H\", não encontrada no arquivo \"FisNFeServicos\"");
}

TEST(ServiceTable, MissingOrEmptyFileFallsBackToTheCarriedTable)
{
    danfetest::TempFolder pasta;
    for (const bool vazio : {false, true}) {
        TFisNFe nfe;
        // One pass uses an empty file and the other a path that does not exist; both must fall
        // back to the carried table.
        const std::string arquivo = vazio ? pasta.write("vazio.ini", "") : pasta.file("ausente.ini");
        nfe.Configuracoes().Arquivos().setIniServicos(arquivo);
        // This address comes from the carried NFCe_SP_P section.
        EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", taProducao, "URL-QRCode", 1.00),
                  "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx")
            << arquivo;
    }
}

TEST(ServiceTable, ParameterFileBecomesTheTableText)
{
    danfetest::TempFolder pasta;
    TFisNFe nfe;
    const std::string ausente = pasta.file("nao-existe.ini");
    // A missing parameter file raises an error that names its path.
    EXPECT_EQ(mensagemDe([&] { nfe.Configuracoes().LerParams(ausente); }),
              "Arquivo de Parâmetro não encontrado: " + ausente);

    nfe.Configuracoes().LerParams(pasta.write("params.ini", "[NFe_SP_H]\r\nServico=http://params\r\n"));
    // The file's lines become Params without their CR characters.
    EXPECT_EQ(nfe.Configuracoes().WebServices().Params,
              (std::vector<std::string>{"[NFe_SP_H]", "Servico=http://params"}));
    EXPECT_EQ(nfe.LerURLDeParams("NFe", "SP", taHomologacao, "Servico", 4.00), "http://params");
}

TEST(ServiceTable, AComponentWithoutACarriedTableSaysSo)
{
    danfetest::TempFolder pasta;
    TFisDFe dfe;
    // The path points at a file that does not exist, so the lookup has to fall back to a carried
    // table, which TFisDFe lacks.
    dfe.Configuracoes().Arquivos().setIniServicos(pasta.file("FisServicos.ini"));
    try {
        dfe.LerURLDeParams("NFe", "SP", taHomologacao, "Servico", 4.00);
        ADD_FAILURE() << "nothing raised";
    } catch (const platform::Exception &e) {
        // Only checks that the message names the FisServicos table, so its wording can change
        // without breaking the test.
        EXPECT_NE(std::string(e.what()).find("FisServicos"), std::string::npos) << e.what();
    }
}

// The structure of the carried table: every state and authoriser in both environments, the
// redirections, and the NFC-e keys the printing reads.
TEST(CarriedTable, SectionsAndRedirections)
{
    // Reads the carried resource directly, without a component.
    const platform::IniFile ini = platform::IniFile::fromText(FisNFeServicosResource());
    const std::vector<std::string> estados = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                              "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                              "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    const std::vector<std::string> nfeSvrs = {"AC", "AL", "AP", "DF", "ES", "PB", "PI",
                                              "RJ", "RN", "RO", "RR", "SC", "SE", "TO"};
    const std::vector<std::string> nfceSvrs = {"AC", "AL", "AP", "BA", "DF", "ES", "MA", "PA", "PB",
                                               "PE", "PI", "RJ", "RN", "RO", "RR", "SC", "SE", "TO"};
    auto em = [](const std::vector<std::string> &lista, const std::string &uf) {
        return std::find(lista.begin(), lista.end(), uf) != lista.end();
    };

    // 27 states, two kinds and two environments give 108 sections. The NFe authorisers add 10, the
    // NFC-e authorisers 4, and the WSDL/SOAP sections 4, for 126.
    EXPECT_EQ(ini.sections().size(), 126u);
    for (const char *amb : {"P", "H"}) {
        for (const std::string &uf : estados) {
            const std::string nfe = "NFe_" + uf + "_" + amb;
            const std::string nfce = "NFCe_" + uf + "_" + amb;
            ASSERT_TRUE(ini.sectionExists(nfe)) << nfe;
            ASSERT_TRUE(ini.sectionExists(nfce)) << nfce;
            std::string usarNFe;
            // States on neither authoriser list, and the authoriser sections themselves, must have
            // no Usar key at all, which readString reports as "".
            if (em(nfeSvrs, uf))
                usarNFe = std::string("NFe_SVRS_") + amb;
            else if (uf == "MA" || uf == "PA")
                usarNFe = std::string("NFe_SVAN_") + amb;
            EXPECT_EQ(ini.readString(nfe, "Usar", ""), usarNFe) << nfe;
            EXPECT_EQ(ini.readString(nfce, "Usar", ""),
                      em(nfceSvrs, uf) ? std::string("NFCe_SVRS_") + amb : "")
                << nfce;
        }
        for (const char *a : {"SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"})
            EXPECT_TRUE(ini.sectionExists(std::string("NFe_") + a + "_" + amb)) << a << amb;
        for (const char *a : {"SVAN", "SVRS"}) {
            const std::string s = std::string("NFCe_") + a + "_" + amb;
            EXPECT_TRUE(ini.sectionExists(s)) << s;
            // The NFC-e authorisers hold no QR code address and no further redirection, so a chain
            // ends at them.
            EXPECT_FALSE(ini.valueExists(s, "URL-QRCode")) << s;
            EXPECT_FALSE(ini.valueExists(s, "Usar")) << s;
        }
    }
    for (const char *s : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP"})
        EXPECT_TRUE(ini.sectionExists(s)) << s;
}

TEST(CarriedTable, NfceKeysPerState)
{
    const platform::IniFile ini = platform::IniFile::fromText(FisNFeServicosResource());
    struct Keys {
        std::vector<std::string> estados;
        std::vector<std::string> chaves;
    };
    // Lists, in file order, the URL- keys each state's NFC-e section must hold in both
    // environments. SC holds none and depends entirely on its redirection.
    const std::vector<Keys> tabela = {
        {{"AC", "AL", "AP", "AM", "CE", "DF", "ES", "MA", "MS", "MT",
          "PA", "PB", "PE", "PI", "RJ", "RN", "RO", "RR", "RS", "SE"},
         {"URL-QRCode", "URL-ConsultaNFCe", "URL-ConsultaNFCe_2.00"}},
        {{"BA"},
         {"URL-QRCode", "URL-QRCode_1.00", "URL-ConsultaNFCe", "URL-ConsultaNFCe_2.00",
          "URL-ConsultaNFCe_1.00"}},
        {{"GO"}, {"URL-QRCode", "URL-ConsultaNFCe", "URL-ConsultaNFCe_1.00", "URL-ConsultaNFCe_2.00"}},
        {{"MG"}, {"URL-QRCode_2.00", "URL-ConsultaNFCe_2.00"}},
        {{"PR"},
         {"URL-QRCode", "URL-QRCode_2.00", "URL-QRCode_1.00", "URL-ConsultaNFCe", "URL-ConsultaNFCe_2.00",
          "URL-ConsultaNFCe_1.00"}},
        {{"SP"}, {"URL-QRCode", "URL-QRCode_1.00", "URL-ConsultaNFCe", "URL-ConsultaNFCe_1.00"}},
        {{"TO"}, {"URL-QRCode", "URL-QRCode_2.00", "URL-ConsultaNFCe", "URL-ConsultaNFCe_2.00"}},
        {{"SC"}, {}},
    };
    for (const Keys &k : tabela) {
        for (const std::string &uf : k.estados) {
            for (const char *amb : {"_P", "_H"}) {
                const std::string sessao = "NFCe_" + uf + amb;
                std::vector<std::string> urls;
                // Keys come back in file order, so the comparison also checks their order.
                for (const std::string &chave : ini.keys(sessao))
                    if (chave.starts_with("URL-"))
                        urls.push_back(chave);
                EXPECT_EQ(urls, k.chaves) << sessao;
            }
        }
    }
}

TEST(CarriedTable, SantaCatarinaHasNoQrCodeAddress)
{
    TFisNFe nfe;
    // NFCe_SC_P redirects to NFCe_SVRS_P, which has no URL-QRCode key, so the error names the
    // authoriser section rather than SC.
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "SC", taProducao, "URL-QRCode", 1.00); }),
              "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_SVRS_P\" no arquivo "
              "\"FisNFeServicos\"");
}
