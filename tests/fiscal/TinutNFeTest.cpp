/*
 * Tests how TinutNFe loads a voiding document from a file or a string and fills both its request
 * members and its RetInutNFe return. A load accepts a combined request and return, a return alone,
 * or a request alone. A well-formed text holding neither still replaces the loaded text and
 * empties the return. A missing file, a malformed or cut text, or a value that fails to convert
 * gives false and leaves every member as it was. TRetInutNFe::LerXml reads its own Leitor.Arquivo
 * and is checked alone against the same refusals.
 */
#include "fiscal/TinutNFe.h"

#include "DocumentCuts.h"
#include "IllFormedTags.h"
#include "fiscal/TRetInutNFe.h"
#include "platform/DateTime.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fiscal
{
namespace
{

using platform::encodeDateTime;

// The ID the signed files give infInut; the tests expect RetInutNFe.Id to hold it too whenever the
// request is present.
const std::string idPedido = "ID35241122233300018165001000000120000000125";
const std::string justificativa = "Falha no sistema de emissão pulou a numeração";

// Builds the path of a test data file inside the directory named by PDV_TEST_DATA_DIR.
std::string dados(const char *nome)
{
    return std::string(PDV_TEST_DATA_DIR) + "/" + nome;
}

// All three file shapes describe the same numbering, and it must reach both the request members
// and RetInutNFe, whichever of the two the file actually holds.
void esperarNumeracao(const TinutNFe &inut)
{
    EXPECT_EQ(inut.tpAmb, taHomologacao);
    EXPECT_EQ(inut.cUF, 35);
    EXPECT_EQ(inut.ano, 24);
    EXPECT_EQ(inut.CNPJ, "11222333000181");
    EXPECT_EQ(inut.modelo, 65);
    EXPECT_EQ(inut.serie, 1);
    EXPECT_EQ(inut.nNFIni, 120);
    EXPECT_EQ(inut.nNFFin, 125);
    EXPECT_EQ(inut.RetInutNFe.cUF, 35);
    EXPECT_EQ(inut.RetInutNFe.ano, 24);
    EXPECT_EQ(inut.RetInutNFe.CNPJ, "11222333000181");
    EXPECT_EQ(inut.RetInutNFe.Modelo, 65);
    EXPECT_EQ(inut.RetInutNFe.Serie, 1);
    EXPECT_EQ(inut.RetInutNFe.nNFIni, 120);
    EXPECT_EQ(inut.RetInutNFe.nNFFin, 125);
    EXPECT_EQ(inut.RetInutNFe.tpAmb, taHomologacao);
}

TEST(TinutNFe, TheThreeFileShapes)
{
    // The registration time every file with a return records; the request-only case expects 0
    // instead.
    const auto homologado = encodeDateTime(2024, 5, 17, 8, 30, 15, 0);
    struct Caso {
        const char *arquivo;
        std::string ID;
        std::string xJust;
        bool assinado;
        std::string retId;
        std::string retVersao;
        int cStat;
        const char *nProt;
        platform::TDateTime dhRecbto;
    } casos[] = {
        // Request and return: the request describes itself, the return its registration.
        {"procInutNFe.xml", idPedido, justificativa, true, idPedido, "4.00", 102, "135240000080001",
         homologado},
        // The return alone stands in for the request, which has no justification to give.
        {"retInutNFe.xml", "ID135240000080001", "", false, "", "4.00", 102, "135240000080001", homologado},
        // The request alone: no registration yet, and no version on its infInut.
        {"inutNFe.xml", idPedido, justificativa, true, idPedido, "", 0, "", 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.arquivo);
        TinutNFe inut;
        ASSERT_TRUE(inut.LerXML(dados(c.arquivo)));
        // For the return-only file the ID is expected to be "ID" followed by the protocol number,
        // since there is no request ID to take.
        EXPECT_EQ(inut.ID, c.ID);
        // Versao stays empty in all three shapes, because the version read goes only to the
        // return.
        EXPECT_EQ(inut.Versao, "");
        EXPECT_EQ(inut.xJust, c.xJust);
        esperarNumeracao(inut);
        // Leitor.Arquivo keeps the loaded text, so its infInut tag can be found in it.
        EXPECT_NE(inut.Leitor.Arquivo.find("<infInut Id="), std::string::npos);

        // Only request files carry a signature; a return read alone leaves the signature reference
        // empty.
        if (c.assinado) {
            EXPECT_EQ(inut.signature.URI, "#" + idPedido);
            EXPECT_EQ(inut.signature.DigestValue, "SW51dGlsaXphY2FvRGlnZXN0MDE=");
            EXPECT_EQ(inut.signature.SignatureValue, "U2lnbmF0dXJlT2ZUaGVWb2lkaW5n");
            EXPECT_EQ(inut.signature.X509Certificate, "TUlJQ2VydGlmaWNhdGVPZlRoZVNob3A=");
        } else {
            EXPECT_EQ(inut.signature.URI, "");
        }

        const auto &ret = inut.RetInutNFe;
        EXPECT_EQ(ret.Id, c.retId);
        EXPECT_EQ(ret.versao, c.retVersao);
        // The return's justification mirrors the request's, so it is empty when the file holds
        // only a return.
        EXPECT_EQ(ret.xJust, c.xJust);
        EXPECT_EQ(ret.cStat, c.cStat);
        EXPECT_EQ(ret.nProt, c.nProt);
        EXPECT_EQ(ret.dhRecbto, c.dhRecbto);
        // verAplic and xMotivo come only from a registered return; with status 0 nothing was
        // registered, and both stay empty.
        if (c.cStat != 0) {
            EXPECT_EQ(ret.verAplic, "SP_NFCE_PL_009_V400");
            EXPECT_EQ(ret.xMotivo, "Inutilizacao de numero homologado");
        } else {
            EXPECT_EQ(ret.verAplic, "");
            EXPECT_EQ(ret.xMotivo, "");
        }
    }
}

TEST(TinutNFe, ModelTagFillsBothModels)
{
    struct Caso {
        const char *mod;
        int esperado;
    } casos[] = {{"<mod>55</mod>", 55}, {"<mod>65</mod>", 65}, {"", 0}};
    for (const auto &c : casos) {
        TinutNFe inut;
        // modelo starts at 99 so that a missing mod tag is seen to reset it to 0 rather than keep
        // an older value.
        inut.modelo = 99;
        // A bare infInut with only a state code is enough for the load to succeed.
        EXPECT_TRUE(inut.LerXMLFromString("<inutNFe><infInut Id=\"ID1\"><cUF>35</cUF>" + std::string(c.mod) +
                                          "</infInut></inutNFe>"));
        EXPECT_EQ(inut.modelo, c.esperado) << c.mod;
        EXPECT_EQ(inut.RetInutNFe.Modelo, c.esperado) << c.mod;
    }
}

TEST(TinutNFe, LaterLoadOverwritesTheReturnAndKeepsMissingRequestMembers)
{
    TinutNFe inut;
    ASSERT_TRUE(inut.LerXML(dados("procInutNFe.xml")));

    // Neither a return nor a request: the return is emptied, the request stays.
    EXPECT_FALSE(inut.LerXMLFromString("<nfeProc><NFe/></nfeProc>"));
    // Request members, signature included, keep what procInutNFe.xml gave, while every return
    // field falls back to empty or zero.
    EXPECT_EQ(inut.ID, idPedido);
    EXPECT_EQ(inut.xJust, justificativa);
    EXPECT_EQ(inut.modelo, 65);
    EXPECT_EQ(inut.signature.DigestValue, "SW51dGlsaXphY2FvRGlnZXN0MDE=");
    EXPECT_EQ(inut.RetInutNFe.Id, "");
    EXPECT_EQ(inut.RetInutNFe.cStat, 0);
    EXPECT_EQ(inut.RetInutNFe.versao, "");
    EXPECT_EQ(inut.RetInutNFe.dhRecbto, 0);
    // Unlike a refused text, a well-formed one that holds no voiding still replaces the loaded
    // text.
    EXPECT_EQ(inut.Leitor.Arquivo, "<nfeProc><NFe/></nfeProc>");

    // Without an ID of its own, the document takes the one the return read, with its environment.
    TinutNFe vazio;
    // tpAmb is set beforehand so the check below shows it is overwritten, not left alone.
    vazio.tpAmb = taHomologacao;
    EXPECT_FALSE(vazio.LerXMLFromString("<inutilizacao/>"));
    EXPECT_EQ(vazio.ID, "");
    EXPECT_EQ(vazio.tpAmb, taProducao);
}

TEST(TinutNFe, BadInputGivesFalseAndChangesNothing)
{
    TinutNFe inut;
    ASSERT_TRUE(inut.LerXML(dados("procInutNFe.xml")));
    const std::string carregado = inut.Leitor.Arquivo;

    EXPECT_FALSE(inut.LerXML(dados("nao-existe.xml")));
    EXPECT_FALSE(inut.LerXML(PDV_TEST_DATA_DIR));
    // This return is well formed, but its receipt time has hour 25 and minute 61. Its status and
    // mod come before that time, yet none of them reach the members.
    EXPECT_FALSE(inut.LerXMLFromString(
        "<retInutNFe versao=\"4.00\"><infInut Id=\"ID9\"><cStat>102</cStat><mod>55</mod>"
        "<dhRecbto>2024-05-17T25:61:00</dhRecbto></infInut></retInutNFe>"));

    // Each refused input leaves the earlier load intact, loaded text included.
    EXPECT_EQ(inut.Leitor.Arquivo, carregado);
    EXPECT_EQ(inut.ID, idPedido);
    EXPECT_EQ(inut.modelo, 65);
    EXPECT_EQ(inut.RetInutNFe.Id, idPedido);
    EXPECT_EQ(inut.RetInutNFe.versao, "4.00");
    EXPECT_EQ(inut.RetInutNFe.Modelo, 65);
    EXPECT_EQ(inut.RetInutNFe.nProt, "135240000080001");
}

TEST(TRetInutNFe, GuardKeepsWhatWasReadBeforeAFailure)
{
    // Read directly, a return keeps the fields converted before the one that fails. versao and
    // cStat come before the unreadable receipt time and stay, while nProt after it stays empty,
    // unlike in TinutNFe, which keeps none of them.
    TRetInutNFe ret;
    ret.Leitor.Arquivo = "<retInutNFe versao=\"4.00\"><infInut><cStat>102</cStat>"
                         "<dhRecbto>sem data</dhRecbto><nProt>1</nProt></infInut></retInutNFe>";
    EXPECT_FALSE(ret.LerXml());
    EXPECT_EQ(ret.versao, "4.00");
    EXPECT_EQ(ret.cStat, 102);
    EXPECT_EQ(ret.nProt, "");
}

// A cut voiding file, or one whose markup XML does not allow, reads as nothing and changes nothing:
// never a return of status 0, nor a request without its range.
TEST(TinutNFe, ADocumentThatIsNotWholeIsRefusedAndChangesNothing)
{
    // Starts with the empty text, which holds no element at all.
    std::vector<std::string> textos = {""};
    for (const char *nome : {"procInutNFe.xml", "retInutNFe.xml", "inutNFe.xml"}) {
        // Each file is cut at its element boundaries. Requiring more than 20 cuts keeps the loop
        // from passing on a file that yields few or none.
        const std::vector<std::string> cortes =
            testing::cutsAtElementBoundaries(platform::loadTextFile(dados(nome)));
        ASSERT_GT(cortes.size(), 20u) << nome;
        textos.insert(textos.end(), cortes.begin(), cortes.end());
    }
    const std::string processado = platform::loadTextFile(dados("procInutNFe.xml"));
    TinutNFe inut;
    ASSERT_TRUE(inut.LerXML(dados("procInutNFe.xml")));
    const std::string carregado = inut.Leitor.Arquivo;
    // Four one-place edits of the whole file: an unquoted attribute value, an end tag with an
    // attribute, a NUL inside the status and U+0001 inside the ID. The explicit length lets the
    // view hold the NUL, at which a plain C string would end. Splitting the literals keeps the
    // digits after an escape from being read as part of it.
    for (const auto &[de, para] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"<infInut Id=\"ID3524", "<infInut Id=ID3524"},
             {"<cStat>102</cStat>", "<cStat>102</cStat x>"},
             // Characters XML forbids, which the conversions would step over: 102 and the range.
             {"<cStat>102</cStat>", std::string_view("<cStat>1\0"
                                                     "02</cStat>",
                                                     17)},
             {"<infInut Id=\"ID3524", "<infInut Id=\"ID\x01"
                                      "3524"},
         }) {
        // Requiring the edited text to differ ensures each pattern was found, so no edit silently
        // does nothing.
        textos.push_back(testing::spelt(processado, de, para));
        ASSERT_NE(textos.back(), processado) << de;
    }

    // Every cut and edited text must fail in both classes: in TinutNFe with all earlier state
    // intact, and in a fresh TRetInutNFe that must not report a status or an ID from a partial
    // read.
    for (const std::string &texto : textos) {
        // The trace shows only the last 60 characters, where a cut text ends.
        SCOPED_TRACE("ends with: " + texto.substr(texto.size() > 60 ? texto.size() - 60 : 0));
        EXPECT_FALSE(inut.LerXMLFromString(texto));
        EXPECT_EQ(inut.Leitor.Arquivo, carregado);
        EXPECT_EQ(inut.ID, idPedido);
        EXPECT_EQ(inut.RetInutNFe.cStat, 102);
        EXPECT_EQ(inut.RetInutNFe.nProt, "135240000080001");
        TRetInutNFe retorno;
        retorno.Leitor.Arquivo = texto;
        EXPECT_FALSE(retorno.LerXml());
        EXPECT_EQ(retorno.cStat, 0);
        EXPECT_EQ(retorno.Id, "");
    }
}

TEST(TinutNFe, TruncatedFilesNeverCrash)
{
    for (const char *nome : {"procInutNFe.xml", "retInutNFe.xml"}) {
        const std::string texto = platform::loadTextFile(dados(nome));
        TinutNFe inut;
        // Prefixes grow five bytes at a time, so cuts land inside tags, names and values alike.
        // Their results are ignored, since only a crash would fail here.
        for (std::size_t n = 0; n <= texto.size(); n += 5)
            inut.LerXMLFromString(texto.substr(0, n));
        // After all those failed loads, the same object must still load the whole file, so no
        // refused prefix may leave it unable to read.
        EXPECT_TRUE(inut.LerXMLFromString(texto)) << nome;
    }
}

} // namespace
} // namespace fiscal
