/*
 * Unit tests pin down what a new TNFe holds before anything is set, and what the items created by
 * each list's New() hold. They also check how SetVersao maps a stored version to what GetVersao
 * and VersaoStr give back, and that clearing the payment list keeps the change value. Further
 * tests check that TSignature::Clear empties its four texts and how TveicProd::CombDescricao turns
 * a fuel code into text. One test fills every list, nested ones included, and then destroys the
 * whole tree.
 */
#include "fiscal/nfNFe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fiscal
{
namespace
{

// --- Defaults of a new document --------------------------------------------------------------

TEST(TNFe, VersionRuleAndAttribute)
{
    struct Case {
        double armazenada;
        double lida;
        const char *atributo;
    };
    // Zero and negative versions read back as 2.0, and positive values are kept as given. The
    // attribute shows two decimals, so 3.1 gives "3.10", 3.105 is expected as "3.11", and 1e-9
    // gives "0.00" though GetVersao still returns 1e-9.
    const Case cases[] = {
        {0, 2.0, "versao=\"2.00\""},     {4.0, 4.0, "versao=\"4.00\""}, {3.1, 3.1, "versao=\"3.10\""},
        {-1, 2.0, "versao=\"2.00\""},    {2.0, 2.0, "versao=\"2.00\""}, {3.105, 3.105, "versao=\"3.11\""},
        {1e-9, 1e-9, "versao=\"0.00\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.armazenada);
        // A fresh document per case, so no version set by an earlier case carries over.
        TNFe nfe;
        nfe.infNFe.SetVersao(c.armazenada);
        EXPECT_EQ(nfe.infNFe.GetVersao(), c.lida);
        EXPECT_EQ(nfe.infNFe.VersaoStr(), c.atributo);
    }
    // Without SetVersao the version is the same 2.0 that zero and negative values map to.
    TNFe nova;
    EXPECT_EQ(nova.infNFe.GetVersao(), 2.0);
    EXPECT_EQ(nova.infNFe.VersaoStr(), "versao=\"2.00\"");
}

TEST(TNFe, NewDocumentDefaults)
{
    // Declared const, so every field checked here must be readable through a const document.
    const TNFe nfe;
    // Both parties are Brazilian; the places have no country.
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
    EXPECT_EQ(nfe.Retirada.cPais, 0);
    EXPECT_EQ(nfe.Retirada.xPais, "");
    EXPECT_EQ(nfe.Entrega.cPais, 0);
    EXPECT_EQ(nfe.Entrega.xPais, "");

    EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.Ide.tpNF, tnEntrada);
    EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
    EXPECT_EQ(nfe.Ide.tpEmis, teNormal);
    EXPECT_EQ(nfe.Ide.tpImp, tiSemGeracao);
    EXPECT_EQ(nfe.Ide.indPag, ipVista);
    EXPECT_EQ(nfe.Ide.dEmi, 0.0);
    EXPECT_EQ(nfe.Ide.cNF, 0);
    EXPECT_EQ(nfe.Ide.NFref.Count(), 0);
    EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    EXPECT_EQ(nfe.procNFe.nProt, "");
    EXPECT_EQ(nfe.procNFe.cStat, 0);
    EXPECT_EQ(nfe.Total.ICMSTot.vNF.units(), 0);
    EXPECT_EQ(nfe.Transp.modFrete, mfContaEmitente);
    EXPECT_EQ(nfe.pag.Count(), 0);
    EXPECT_EQ(nfe.pag.vTroco.units(), 0);
    EXPECT_EQ(nfe.Det.Count(), 0);
    EXPECT_EQ(nfe.autXML.Count(), 0);
    EXPECT_EQ(nfe.cana.qTotMes, 0.0);
    EXPECT_EQ(nfe.signature.DigestValue, "");
    EXPECT_EQ(nfe.infNFeSupl.qrCode, "");
}

TEST(TNFe, NewItemsStartWithTheirDefaults)
{
    TNFe nfe;

    // New() returns a reference to the item it adds; each reference group inside that item starts
    // zeroed or empty.
    TNFrefCollectionItem &ref = nfe.Ide.NFref.New();
    EXPECT_EQ(ref.RefNF.cUF, 0);
    EXPECT_EQ(ref.RefNF.modelo, 0);
    EXPECT_EQ(ref.RefNFP.modelo, "");
    EXPECT_EQ(ref.RefECF.modelo, ECFModRefVazio);
    EXPECT_EQ(ref.refNFe, "");

    TDetCollectionItem &det = nfe.Det.New();
    EXPECT_EQ(det.Prod.indEscala, ieNenhum);
    EXPECT_EQ(det.Prod.IndTot, itSomaTotalNFe);
    EXPECT_EQ(det.Prod.comb.encerrante.nBico, 0);
    EXPECT_EQ(det.Prod.comb.encerrante.vEncFin.units(), 0);
    EXPECT_EQ(det.Prod.veicProd.anoFab, 0);
    EXPECT_EQ(det.Prod.DI.Count(), 0);
    EXPECT_EQ(det.Prod.NVE.Count(), 0);
    EXPECT_EQ(det.Prod.detExport.Count(), 0);
    EXPECT_EQ(det.Prod.rastro.Count(), 0);
    EXPECT_EQ(det.Prod.med.Count(), 0);
    EXPECT_EQ(det.Prod.arma.Count(), 0);
    EXPECT_EQ(det.Imposto.ICMS.CST, cst00);
    EXPECT_EQ(det.Imposto.ICMS.orig, oeNacional);
    EXPECT_EQ(det.Imposto.ICMS.vBC.units(), 0);
    EXPECT_EQ(det.Imposto.ISSQN.cMunFG, 0);

    // A payment item starts with ipNenhum, while the document's own Ide.indPag starts at ipVista.
    TpagCollectionItem &pag = nfe.pag.New();
    EXPECT_EQ(pag.indPag, ipNenhum);
    EXPECT_EQ(pag.tPag, fpDinheiro);
    EXPECT_EQ(pag.tBand, bcVisa);
    EXPECT_EQ(pag.tpIntegra, tiNaoInformado);
    EXPECT_EQ(pag.vPag.units(), 0);
    EXPECT_EQ(pag.CNPJ, "");
    EXPECT_EQ(pag.cAut, "");

    // Items added to lists inside other items also start with their own lists empty, and a new
    // duplicate starts with a zero due date.
    EXPECT_EQ(nfe.Transp.Vol.New().Lacres.Count(), 0);
    EXPECT_EQ(nfe.Cobr.Dup.New().dVenc, 0.0);
    EXPECT_EQ(det.Prod.DI.New().adi.Count(), 0);
}

TEST(TNFe, ChangeSurvivesClearingThePayments)
{
    TNFe nfe;
    nfe.pag.vTroco = Currency::fromUnits(40000);
    nfe.pag.New().vPag = Currency::fromUnits(200000);
    // Clear drops the detPag items, but vTroco belongs to the list itself and keeps its value.
    nfe.pag.Clear();
    EXPECT_EQ(nfe.pag.Count(), 0);
    EXPECT_EQ(nfe.pag.vTroco.units(), 40000);
}

// A tree with something in every list, nested lists included, is released whole: the
// sanitizer build reports any item left behind.
TEST(TNFe, FullTreeReleasesEverything)
{
    // Held by unique_ptr so the whole tree is destroyed at one explicit point, the reset() at the
    // end.
    auto nfe = std::make_unique<TNFe>();
    for (int i = 0; i < 3; ++i) {
        nfe->Ide.NFref.New().refNFe = "35190512345678000195650010000000011000000017";
        nfe->autXML.New().CNPJCPF = "12345678000195";
        TDetCollectionItem &det = nfe->Det.New();
        det.Prod.xProd = std::string(200, 'x');
        TDICollectionItem &di = det.Prod.DI.New();
        // Two additions per import declaration, the first numbered with the pass index.
        di.adi.New().nAdicao = i;
        di.adi.New().cFabricante = std::string(100, 'f');
        det.Prod.NVE.New().NVE = "AA0001";
        det.Prod.detExport.New().nRE = "1";
        det.Prod.rastro.New().nLote = "L1";
        det.Prod.med.New().cProdANVISA = "1";
        det.Prod.arma.New().nSerie = "S";
        TVolCollectionItem &vol = nfe->Transp.Vol.New();
        vol.Lacres.New().nLacre = "1";
        vol.Lacres.New().nLacre = "2";
        nfe->Transp.Reboque.New().placa = "ABC1234";
        nfe->Cobr.Dup.New().nDup = "001";
        nfe->pag.New().vPag = Currency::fromUnits(10000);
        nfe->InfAdic.obsCont.New().xTexto = "t";
        nfe->InfAdic.obsFisco.New().xTexto = "t";
        nfe->InfAdic.procRef.New().nProc = "p";
        nfe->cana.fordia.New().dia = i + 1;
        nfe->cana.deduc.New().xDed = "d";
    }
    // Third pass (i = 2): its first addition was numbered 2, so indexing reaches the right nested
    // item.
    EXPECT_EQ(nfe->Det[2].Prod.DI[0].adi[0].nAdicao, 2);
    EXPECT_EQ(nfe->Transp.Vol[1].Lacres.Count(), 2);
    nfe.reset();
}

TEST(TNFe, SignatureClearEmptiesItsTexts)
{
    TSignature s;
    s.URI = "#NFe1";
    s.DigestValue = "abc=";
    s.SignatureValue = "def=";
    s.X509Certificate = "ghi=";
    // Clear resets all four texts set above.
    s.Clear();
    EXPECT_EQ(s.URI, "");
    EXPECT_EQ(s.DigestValue, "");
    EXPECT_EQ(s.SignatureValue, "");
    EXPECT_EQ(s.X509Certificate, "");
}

TEST(TveicProd, FuelDescription)
{
    struct Case {
        const char *tpComb;
        const char *texto;
    };
    // A one-digit code is read as its two-digit form, so "2" gives the same text as "02". Codes
    // without a description, text that is not a number, and the empty string all come back
    // unchanged.
    const Case cases[] = {
        {"02", "02 - GASOLINA"},
        {"2", "02 - GASOLINA"},
        {"1", "01 - ALCOOL"},
        {"18", "18 - GASOLINA/ELETRICO"},
        {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
        {"19", "19"},
        {"0", "0"},
        {"XX", "XX"},
        {"", ""},
        {"-2", "-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tpComb);
        TveicProd v;
        v.tpComb = c.tpComb;
        EXPECT_EQ(v.CombDescricao(), c.texto);
    }
}

} // namespace
} // namespace fiscal
