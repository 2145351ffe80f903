/*
 * Tests two parts of the NF-e component: how its log hook and error raising behave, and the
 * two-way link between it and a DANFE report. The log tests show that FazerLog passes only
 * non-empty messages to OnGerarLog, and reports a message as handled only when the hook says so.
 * They also show that GerarException hands the hook the message with an "ERRO: " prefix, and
 * raises EFisDFeException unless the hook handles it. The link tests show that setting either side
 * updates both, that relinking clears the former partner, and that destroying either object nulls
 * the other's pointer.
 */
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"

#include "fiscal/EFisDFeException.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace danfe;

namespace
{

// The smallest DANFE component: the link is all the base knows.
class DanfeDeTeste : public TFisDFeDANFeReport
{
};

} // namespace

TEST(TFisNFeLog, HookSeesEveryNonEmptyMessage)
{
    TFisNFe nfe;
    bool tratado = true;
    // With no OnGerarLog set, FazerLog resets the flag to false even though it came in true.
    nfe.FazerLog("sem gancho", tratado);
    EXPECT_FALSE(tratado);

    std::vector<std::string> vistas;
    nfe.OnGerarLog = [&](const std::string &msg, bool &t) {
        vistas.push_back(msg);
        t = msg == "tratar";
    };
    // An empty message never reaches the hook, as the final list of seen messages shows, and it
    // leaves the flag false.
    nfe.FazerLog("", tratado);
    EXPECT_FALSE(tratado);
    nfe.FazerLog("apenas registrar", tratado);
    EXPECT_FALSE(tratado);
    nfe.FazerLog("tratar", tratado);
    EXPECT_TRUE(tratado);
    EXPECT_EQ(vistas, (std::vector<std::string>{"apenas registrar", "tratar"}));
}

TEST(TFisNFeLog, ReportedErrorIsRaisedUnlessTheHookHandlesIt)
{
    struct Case {
        const char *nome;
        bool comGancho;
        bool gancheTrata;
        bool comCausa;
    };
    const Case cases[] = {
        {"sem gancho", false, false, false},
        {"gancho que só registra", true, false, false},
        {"gancho que trata", true, true, false},
        {"com a exceção de origem", true, false, true},
    };
    // Each case gets a fresh TFisNFe, so a hook set in one case cannot carry into the next.
    for (const Case &c : cases) {
        TFisNFe nfe;
        std::vector<std::string> vistas;
        if (c.comGancho)
            nfe.OnGerarLog = [&](const std::string &msg, bool &t) {
                vistas.push_back(msg);
                t = c.gancheTrata;
            };
        const std::runtime_error causa("Arquivo bloqueado");
        // The cause's text is joined after a CR LF, so "Arquivo bloqueado" becomes the second line
        // of the raised message.
        const std::string esperado = c.comCausa ? "Componente DANFE não associado.\r\nArquivo bloqueado"
                                                : "Componente DANFE não associado.";
        try {
            nfe.GerarException("Componente DANFE não associado.", c.comCausa ? &causa : nullptr);
            // This line is reached only when the hook marked the error handled; in every other
            // case the exception must leave GerarException.
            EXPECT_TRUE(c.gancheTrata) << c.nome << ": nothing raised";
        } catch (const fiscal::EFisDFeException &e) {
            EXPECT_FALSE(c.gancheTrata) << c.nome;
            EXPECT_EQ(std::string(e.what()), esperado) << c.nome;
        }
        if (c.comGancho) {
            // The hook sees the same full text that is raised, cause included, with "ERRO: " in
            // front.
            EXPECT_EQ(vistas, std::vector<std::string>{"ERRO: " + esperado}) << c.nome;
        }
    }
}

TEST(TFisNFeDanfeLink, EitherSideLinksAndUnlinksBoth)
{
    TFisNFe nfe;
    DanfeDeTeste danfe;

    nfe.setDANFE(&danfe);
    EXPECT_EQ(nfe.DANFE(), &danfe);
    EXPECT_EQ(danfe.FisNFe(), &nfe);

    nfe.setDANFE(nullptr);
    EXPECT_EQ(nfe.DANFE(), nullptr);
    EXPECT_EQ(danfe.FisNFe(), nullptr);

    danfe.setFisNFe(&nfe);
    EXPECT_EQ(nfe.DANFE(), &danfe);
    EXPECT_EQ(danfe.FisNFe(), &nfe);

    danfe.setFisNFe(nullptr);
    EXPECT_EQ(nfe.DANFE(), nullptr);
    EXPECT_EQ(danfe.FisNFe(), nullptr);
}

TEST(TFisNFeDanfeLink, RelinkingLeavesNoStaleSide)
{
    TFisNFe nfe1, nfe2;
    DanfeDeTeste danfeA, danfeB;

    nfe1.setDANFE(&danfeA);
    // Linking danfeA from its own side to nfe2 also takes it away from nfe1.
    danfeA.setFisNFe(&nfe2);
    EXPECT_EQ(nfe1.DANFE(), nullptr);
    EXPECT_EQ(nfe2.DANFE(), &danfeA);
    EXPECT_EQ(danfeA.FisNFe(), &nfe2);

    // When nfe2 takes danfeB, the DANFE it held before loses its back pointer.
    nfe2.setDANFE(&danfeB);
    EXPECT_EQ(danfeA.FisNFe(), nullptr);
    EXPECT_EQ(danfeB.FisNFe(), &nfe2);
    EXPECT_EQ(nfe2.DANFE(), &danfeB);
}

TEST(TFisNFeDanfeLink, DestroyingEitherSideClearsTheOther)
{
    TFisNFe nfe;
    {
        DanfeDeTeste danfe;
        nfe.setDANFE(&danfe);
    }
    // The DANFE's destruction at the end of the block cleared nfe's pointer to it.
    EXPECT_EQ(nfe.DANFE(), nullptr);

    DanfeDeTeste danfe;
    {
        TFisNFe outro;
        danfe.setFisNFe(&outro);
    }
    EXPECT_EQ(danfe.FisNFe(), nullptr);
}
