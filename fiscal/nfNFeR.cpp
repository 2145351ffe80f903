/*
 * Fills a TNFe from the text of an authorised NF-e or NFC-e by walking one index of the whole XML
 * through an IndexedReader. TNFeR::LerXml builds the reader, checks that the markup is whole, and
 * takes the Id and versao attributes of infNFe. It then calls one reading routine per top-level
 * group in document order. Each routine selects its group with cut, reads fields through Campos
 * and descends into sub-groups at deeper levels; Campos also carries the layout version, so
 * routines choose between the 2.00, 3.10 and 4.00 rules. Lists are cleared and refilled by
 * lerLista, while items are found separately through the XML index so that each det is read on its
 * own. A group the text lacks leaves its record untouched; a missing Id, versao or nItem stops the
 * read with platform::Exception.
 */
#include "fiscal/nfNFeR.h"

#include "fiscal/FisUtil.h"
#include "fiscal/IndexedReader.h"
#include "fiscal/XmlText.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace fiscal
{

namespace
{

using platform::Currency;
using platform::TDateTime;

// The field readings every group uses, bound to the reader and to the document's layout
// version. Fields come from the reader's current group; a field that is missing, empty or
// stopped reads as empty text or zero.
class Campos
{
public:
    // Holds a reference only: the IndexedReader must outlive every Campos bound to it.
    explicit Campos(IndexedReader &leitor) : L(leitor) {}

    std::string texto(std::string_view tag) { return L.text(tag); }
    std::string bruto(std::string_view tag) { return L.raw(tag); }
    int inteiro(std::string_view tag) { return L.integer(tag); }
    // The three date readers differ only in the format kind they pass: date only, date-time, or
    // time only.
    TDateTime data(std::string_view tag) { return L.date(tcDat, tag); }
    TDateTime dataHora(std::string_view tag) { return L.date(tcDatHor, tag); }
    TDateTime hora(std::string_view tag) { return L.date(tcHor, tag); }
    // Amounts and numbers of every decimal kind read alike: the kind only names the layout's
    // number of decimals.
    Currency valor(TnfTipoCampo, std::string_view tag) { return L.amount(tag); }
    // Used for the values the tree keeps as doubles, that is, the unit prices and the sugar-cane
    // month totals.
    double numero(TnfTipoCampo, std::string_view tag) { return L.number(tag); }
    std::string cnpjCpf() { return L.cnpjCpf(); }

    // A code converted by its table; an unknown or missing code gives what the table gives.
    template <typename F> auto codigo(F converter, std::string_view tag)
    {
        // The converter sets ok, but nothing here reads it.
        bool ok = false;
        return converter(ok, texto(tag));
    }
    // A code written as a number: its digits are what the table looks up ("0" when missing).
    template <typename F> auto codigoInteiro(F converter, std::string_view tag)
    {
        bool ok = false;
        // Example: a value written as 03 reads as the integer 3, so the table is asked for "3".
        return converter(ok, platform::intToStr(L.integer(tag)));
    }

    // These compare against whole numbers, so "3.10" gives v310 true and v400 false, and "4.00"
    // makes both true.
    bool v310() const { return versao >= 3; }
    bool v400() const { return versao >= 4; }

    IndexedReader &L;
    // Starts at 2.0, like the GetVersao fallback, until LerXml sets it from infNFe's versao
    // attribute.
    double versao = 2.0;
};

// Every list of the layout is read the same way: cleared, then one item per group found, each
// found after the one before.
template <typename List, typename ReadItem>
void lerLista(IndexedReader &L, int nivel, std::string_view tag, List &lista, ReadItem lerItem)
{
    // Clearing first means items from an earlier reading are dropped even when the text has no
    // such group.
    lista.Clear();
    // cut finds the first occurrence and next finds each following one. Each new item is filled
    // while that occurrence is the reader's current group.
    for (bool achou = L.cut(nivel, tag); achou; achou = L.next(nivel, tag))
        lerItem(lista.New());
}

// Fills either party's address from the enderEmit or enderDest group the caller selected.
void lerEndereco(Campos &c, TEndereco &e)
{
    e.xLgr = c.texto("xLgr");
    e.nro = c.texto("nro");
    e.xCpl = c.texto("xCpl");
    e.xBairro = c.texto("xBairro");
    e.cMun = c.inteiro("cMun");
    e.xMun = c.texto("xMun");
    e.UF = c.texto("UF");
    e.CEP = c.inteiro("CEP");
    e.cPais = c.inteiro("cPais");
    // A missing or zero country code becomes 1058.
    if (e.cPais == 0)
        e.cPais = 1058;
    e.xPais = c.texto("xPais");
    // An empty country name becomes "BRASIL".
    if (e.xPais.empty())
        e.xPais = "BRASIL";
    e.fone = c.texto("fone");
}

// Reads every member of a pick-up or delivery place, CNPJ/CPF, IE and e-mail included, from the
// retirada or entrega group the caller selected.
void lerLocal(Campos &c, TLocal &l)
{
    l.CNPJCPF = c.cnpjCpf();
    l.xNome = c.texto("xNome");
    l.xLgr = c.texto("xLgr");
    l.nro = c.texto("nro");
    l.xCpl = c.texto("xCpl");
    l.xBairro = c.texto("xBairro");
    l.cMun = c.inteiro("cMun");
    l.xMun = c.texto("xMun");
    l.UF = c.texto("UF");
    l.CEP = c.inteiro("CEP");
    l.cPais = c.inteiro("cPais");
    l.xPais = c.texto("xPais");
    l.fone = c.texto("fone");
    l.Email = c.texto("email");
    l.IE = c.texto("IE");
}

// --- Head: identification, parties and places --------------------------------------------------

void lerIde(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    // Without an ide group the whole Ide record, NFref list included, keeps its earlier values.
    if (!L.cut(1, "ide"))
        return;
    TIde &ide = nfe.Ide;
    ide.cUF = c.inteiro("cUF");
    ide.cNF = c.inteiro("cNF");
    // A missing or zero code becomes -2; any other value is kept.
    if (ide.cNF == 0)
        ide.cNF = -2;
    ide.natOp = c.texto("natOp");
    ide.indPag = c.codigo(StrToIndpag, "indPag");
    ide.modelo = c.inteiro("mod");
    ide.serie = c.inteiro("serie");
    ide.nNF = c.inteiro("nNF");
    // From 3.10 on, emission and exit carry their time in the date-time tags, and hSaiEnt is left
    // as it was.
    if (c.v310()) {
        ide.dEmi = c.dataHora("dhEmi");
        ide.dSaiEnt = c.dataHora("dhSaiEnt");
    } else {
        ide.dEmi = c.data("dEmi");
        ide.dSaiEnt = c.data("dSaiEnt");
        ide.hSaiEnt = c.hora("hSaiEnt");
    }
    ide.tpNF = c.codigo(StrToTpNF, "tpNF");
    // idDest exists only from 3.10 on; a 2.00 document keeps the value the record was created
    // with.
    if (c.v310())
        ide.idDest = c.codigo(StrToDestinoOperacao, "idDest");
    ide.cMunFG = c.inteiro("cMunFG");
    ide.tpImp = c.codigo(StrToTpImp, "tpImp");
    ide.tpEmis = c.codigo(StrToTpEmis, "tpEmis");
    ide.cDV = c.inteiro("cDV");
    ide.tpAmb = c.codigo(StrToTpAmb, "tpAmb");
    ide.finNFe = c.codigo(StrToFinNFe, "finNFe");
    if (c.v310()) {
        ide.indFinal = c.codigo(StrToConsumidorFinal, "indFinal");
        ide.indPres = c.codigo(StrToPresencaComprador, "indPres");
    }
    ide.procEmi = c.codigo(StrToprocEmi, "procEmi");
    ide.verProc = c.texto("verProc");
    ide.dhCont = c.dataHora("dhCont");
    ide.xJust = c.texto("xJust");

    // Every tag of a referenced document is read from its whole NFref group; which kind of
    // reference it is shows only in which sub-group has content.
    L.cut(1, "ide");
    lerLista(L, 2, "NFref", ide.NFref, [&](TNFrefCollectionItem &ref) {
        ref.refNFe = c.bruto("refNFe");
        // The raw text of the refNF sub-group is empty when that sub-group is absent, so blank or
        // missing means this is not a paper-invoice reference.
        if (!platform::trim(c.bruto("refNF")).empty()) {
            ref.RefNF.cUF = c.inteiro("cUF");
            ref.RefNF.AAMM = c.bruto("AAMM");
            ref.RefNF.CNPJ = c.bruto("CNPJ");
            ref.RefNF.modelo = c.inteiro("mod");
            ref.RefNF.serie = c.inteiro("serie");
            ref.RefNF.nNF = c.inteiro("nNF");
        }
        if (!platform::trim(c.bruto("refNFP")).empty()) {
            ref.RefNFP.cUF = c.inteiro("cUF");
            ref.RefNFP.AAMM = c.bruto("AAMM");
            // The CNPJ or CPF is taken from the NFref group as a whole.
            ref.RefNFP.CNPJCPF = c.cnpjCpf();
            ref.RefNFP.IE = c.bruto("IE");
            // Kept as text in TRefNFP, so the integer is written back out: a missing mod gives
            // "0".
            ref.RefNFP.modelo = platform::intToStr(c.inteiro("mod"));
            ref.RefNFP.serie = c.inteiro("serie");
            ref.RefNFP.nNF = c.inteiro("nNF");
        }
        ref.refCTe = c.bruto("refCTe");
        // mod is read again for every reference kind, so an NFe, NF or NFP reference also gets an
        // ECF model from its own mod value.
        ref.RefECF.modelo = c.codigo(StrToECFModRef, "mod");
        ref.RefECF.nECF = c.texto("nECF");
        ref.RefECF.nCOO = c.texto("nCOO");
    });
}

void lerEmit(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    if (L.cut(1, "emit")) {
        TEmit &emit = nfe.Emit;
        emit.CNPJCPF = c.cnpjCpf();
        emit.xNome = c.texto("xNome");
        emit.xFant = c.texto("xFant");
        emit.IE = c.texto("IE");
        emit.IEST = c.texto("IEST");
        emit.IM = c.texto("IM");
        emit.CNAE = c.texto("CNAE");
        // A present emit group without a CRT tag gets what StrToCRT gives for empty text, which
        // replaces crtRegimeNormal.
        emit.CRT = c.codigo(StrToCRT, "CRT");
    }
    // emit is selected again so that enderEmit is sought inside it. If either is missing,
    // EnderEmit keeps its values and gets no country default.
    if (L.cut(1, "emit") && L.cut(2, "enderEmit"))
        lerEndereco(c, nfe.Emit.EnderEmit);
}

void lerAvulsa(Campos &c, TNFe &nfe)
{
    if (!c.L.cut(1, "avulsa"))
        return;
    TAvulsa &a = nfe.Avulsa;
    a.CNPJ = c.texto("CNPJ");
    a.xOrgao = c.texto("xOrgao");
    a.matr = c.texto("matr");
    a.xAgente = c.texto("xAgente");
    a.fone = c.texto("fone");
    a.UF = c.texto("UF");
    a.nDAR = c.texto("nDAR");
    a.dEmi = c.data("dEmi");
    // Read with the two-decimal kind, like the other amounts of this group.
    a.vDAR = c.valor(tcDe2, "vDAR");
    a.repEmi = c.texto("repEmi");
    a.dPag = c.data("dPag");
}

void lerDest(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    TDest &dest = nfe.Dest;
    if (!L.cut(1, "dest")) {
        // A sale to an unidentified consumer has no recipient group.
        dest.indIEDest = inNaoContribuinte;
        return;
    }
    dest.CNPJCPF = c.cnpjCpf();
    // idEstrangeiro, indIEDest and IM are read only from 3.10 on.
    if (c.v310())
        dest.idEstrangeiro = c.texto("idEstrangeiro");
    dest.xNome = c.texto("xNome");
    if (c.v310())
        dest.indIEDest = c.codigo(StrToindIEDest, "indIEDest");
    dest.IE = c.texto("IE");
    dest.ISUF = c.texto("ISUF");
    if (c.v310())
        dest.IM = c.texto("IM");
    dest.Email = c.texto("email");

    // As for the issuer, dest is selected again so that enderDest is sought inside it.
    if (L.cut(1, "dest") && L.cut(2, "enderDest"))
        lerEndereco(c, dest.EnderDest);
}

void lerLocais(Campos &c, TNFe &nfe)
{
    if (c.L.cut(1, "retirada"))
        lerLocal(c, nfe.Retirada);
    if (c.L.cut(1, "entrega"))
        lerLocal(c, nfe.Entrega);
    // autXML groups sit directly under infNFe, so they are sought at level 1; each gives one CNPJ
    // or CPF.
    lerLista(c.L, 1, "autXML", nfe.autXML, [&](TautXMLCollectionItem &aut) { aut.CNPJCPF = c.cnpjCpf(); });
}

// --- Items: product ----------------------------------------------------------------------------

void lerDI(Campos &c, TProd &prod)
{
    // DI groups are sought at level 3 inside the item's prod, and their adi groups at level 4
    // inside each DI.
    lerLista(c.L, 3, "DI", prod.DI, [&](TDICollectionItem &di) {
        di.nDi = c.texto("nDI");
        di.dDi = c.data("dDI");
        di.xLocDesemb = c.texto("xLocDesemb");
        di.UFDesemb = c.texto("UFDesemb");
        di.dDesemb = c.data("dDesemb");
        // Both transport codes are read as integers and looked up by their digits, so a missing
        // tag is looked up as "0".
        di.tpViaTransp = c.codigoInteiro(StrToTipoViaTransp, "tpViaTransp");
        di.vAFRMM = c.valor(tcDe2, "vAFRMM");
        di.tpIntermedio = c.codigoInteiro(StrToTipoIntermedio, "tpIntermedio");
        // The importer's CNPJ comes through the CNPJ/CPF reading of the DI group.
        di.CNPJ = c.cnpjCpf();
        di.UFTerceiro = c.texto("UFTerceiro");
        di.cExportador = c.texto("cExportador");
        lerLista(c.L, 4, "adi", di.adi, [&](TAdiCollectionItem &adi) {
            adi.nAdicao = c.inteiro("nAdicao");
            // The tag is nSeqAdic; the member drops the final letter.
            adi.nSeqAdi = c.inteiro("nSeqAdic");
            adi.cFabricante = c.texto("cFabricante");
            adi.vDescDI = c.valor(tcDe2, "vDescDI");
            adi.nDraw = c.texto("nDraw");
        });
    });
}

void lerVeiculo(Campos &c, TveicProd &v)
{
    // The tag is tpOp, with a lower-case p.
    v.tpOP = c.codigo(StrTotpOP, "tpOp");
    v.chassi = c.texto("chassi");
    v.cCor = c.texto("cCor");
    v.xCor = c.texto("xCor");
    v.pot = c.texto("pot");
    v.Cilin = c.texto("cilin");
    v.pesoL = c.texto("pesoL");
    v.pesoB = c.texto("pesoB");
    v.nSerie = c.texto("nSerie");
    v.tpComb = c.texto("tpComb");
    v.nMotor = c.texto("nMotor");
    v.CMT = c.texto("CMT");
    v.dist = c.texto("dist");
    v.anoMod = c.inteiro("anoMod");
    v.anoFab = c.inteiro("anoFab");
    v.tpPint = c.texto("tpPint");
    v.tpVeic = c.inteiro("tpVeic");
    v.espVeic = c.inteiro("espVeic");
    v.VIN = c.texto("VIN");
    v.condVeic = c.codigo(StrTocondVeic, "condVeic");
    v.cMod = c.texto("cMod");
    v.cCorDENATRAN = c.texto("cCorDENATRAN");
    v.lota = c.inteiro("lota");
    v.tpRest = c.inteiro("tpRest");
}

void lerCombustivel(Campos &c, TComb &comb)
{
    IndexedReader &L = c.L;
    comb.cProdANP = c.inteiro("cProdANP");
    comb.pMixGN = c.valor(tcDe4, "pMixGN");
    comb.descANP = c.texto("descANP");
    comb.pGLP = c.valor(tcDe4, "pGLP");
    comb.pGNn = c.valor(tcDe4, "pGNn");
    comb.pGNi = c.valor(tcDe4, "pGNi");
    comb.vPart = c.valor(tcDe2, "vPart");
    comb.CODIF = c.bruto("CODIF");
    comb.qTemp = c.valor(tcDe4, "qTemp");
    comb.UFcons = c.texto("UFCons");
    // Field tags match in any letter case, so this is the first UFCons of the group: the
    // fuel's own unless an ICMSCons group below overrides it.
    comb.ICMSCons.UFcons = c.texto("UFcons");

    if (L.cut(4, "CIDE")) {
        comb.CIDE.qBCProd = c.valor(tcDe4, "qBCProd");
        comb.CIDE.vAliqProd = c.valor(tcDe4, "vAliqProd");
        comb.CIDE.vCIDE = c.valor(tcDe2, "vCIDE");
    }
    if (L.cut(4, "encerrante")) {
        comb.encerrante.nBico = c.inteiro("nBico");
        comb.encerrante.nBomba = c.inteiro("nBomba");
        comb.encerrante.nTanque = c.inteiro("nTanque");
        // Meter readings use three decimals.
        comb.encerrante.vEncIni = c.valor(tcDe3, "vEncIni");
        comb.encerrante.vEncFin = c.valor(tcDe3, "vEncFin");
    }
    if (L.cut(4, "ICMSComb")) {
        comb.ICMS.vBCICMS = c.valor(tcDe2, "vBCICMS");
        comb.ICMS.vICMS = c.valor(tcDe2, "vICMS");
        comb.ICMS.vBCICMSST = c.valor(tcDe2, "vBCICMSST");
        comb.ICMS.vICMSST = c.valor(tcDe2, "vICMSST");
    }
    if (L.cut(4, "ICMSInter")) {
        comb.ICMSInter.vBCICMSSTDest = c.valor(tcDe2, "vBCICMSSTDest");
        comb.ICMSInter.vICMSSTDest = c.valor(tcDe2, "vICMSSTDest");
    }
    if (L.cut(4, "ICMSCons")) {
        comb.ICMSCons.vBCICMSSTCons = c.valor(tcDe2, "vBCICMSSTCons");
        comb.ICMSCons.vICMSSTCons = c.valor(tcDe2, "vICMSSTCons");
        // Replaces the value taken from the first UFCons above, so the consumption group's own
        // state wins when it is present.
        comb.ICMSCons.UFcons = c.texto("UFCons");
    }
}

// The product's sub-groups are sought inside this item's own "prod" only.
void lerProd(Campos &c, TProd &prod)
{
    IndexedReader &L = c.L;
    // An item without prod keeps its initial product values; only nItem, which lerItens sets, is
    // filled.
    if (!L.cut(2, "prod"))
        return;
    prod.cProd = c.texto("cProd");
    prod.cEAN = c.texto("cEAN");
    prod.xProd = c.texto("xProd");
    prod.NCM = c.texto("NCM");
    prod.CEST = c.texto("CEST");
    // These three tags exist only from layout 4.00 on; older documents keep ieNenhum and empty
    // text.
    if (c.v400()) {
        prod.indEscala = c.codigo(StrToIndEscala, "indEscala");
        prod.CNPJFab = c.texto("CNPJFab");
        prod.cBenef = c.texto("cBenef");
    }
    prod.EXTIPI = c.texto("EXTIPI");
    prod.CFOP = c.bruto("CFOP");
    prod.uCom = c.texto("uCom");
    prod.qCom = c.valor(tcDe4, "qCom");
    // Taken as a double with the ten-decimal kind, so prices with more than four decimals keep
    // their digits.
    prod.vUnCom = c.numero(tcDe10, "vUnCom");
    prod.vProd = c.valor(tcDe2, "vProd");
    prod.cEANTrib = c.texto("cEANTrib");
    prod.uTrib = c.texto("uTrib");
    prod.qTrib = c.valor(tcDe4, "qTrib");
    prod.vUnTrib = c.numero(tcDe10, "vUnTrib");
    prod.vFrete = c.valor(tcDe2, "vFrete");
    prod.vSeg = c.valor(tcDe2, "vSeg");
    prod.vDesc = c.valor(tcDe2, "vDesc");
    prod.vOutro = c.valor(tcDe2, "vOutro");
    // Read as a number and looked up by its text, so "1" stays "1" and a missing tag is "0".
    {
        bool ok = false;
        prod.IndTot = StrToindTot(ok, L.field(tcDe2, "indTot").asString());
    }
    prod.xPed = c.texto("xPed");
    prod.nItemPed = c.texto("nItemPed");
    prod.nRECOPI = c.texto("nRECOPI");
    prod.nFCI = c.texto("nFCI");

    // Each NVE code is its own level-3 group inside prod.
    lerLista(L, 3, "NVE", prod.NVE, [&](TNVECollectionItem &nve) { nve.NVE = c.texto("NVE"); });
    lerDI(c, prod);
    lerLista(L, 3, "detExport", prod.detExport, [&](TdetExportCollectionItem &exp) {
        exp.nDraw = c.texto("nDraw");
        // Without an exportInd group the fields below read from an empty group: absent.
        L.cut(4, "exportInd");
        exp.nRE = c.texto("nRE");
        exp.chNFe = c.texto("chNFe");
        exp.qExport = c.valor(tcDe4, "qExport");
    });
    lerLista(L, 3, "rastro", prod.rastro, [&](TRastroCollectionItem &r) {
        r.nLote = c.texto("nLote");
        r.qLote = c.valor(tcDe3, "qLote");
        r.dFab = c.data("dFab");
        r.dVal = c.data("dVal");
        r.cAgreg = c.texto("cAgreg");
    });
    // veicProd, like comb below, is a single level-3 group, not a list.
    if (L.cut(3, "veicProd"))
        lerVeiculo(c, prod.veicProd);
    lerLista(L, 3, "med", prod.med, [&](TmedCollectionItem &m) {
        m.cProdANVISA = c.texto("cProdANVISA");
        m.xMotivoIsencao = c.texto("xMotivoIsencao");
        m.nLote = c.texto("nLote");
        m.qLote = c.valor(tcDe3, "qLote");
        m.dFab = c.data("dFab");
        m.dVal = c.data("dVal");
        m.vPMC = c.valor(tcDe2, "vPMC");
    });
    lerLista(L, 3, "arma", prod.arma, [&](TarmaCollectionItem &a) {
        a.tpArma = c.codigo(StrTotpArma, "tpArma");
        a.nSerie = c.texto("nSerie");
        a.nCano = c.texto("nCano");
        a.descr = c.texto("descr");
    });
    if (L.cut(3, "comb"))
        lerCombustivel(c, prod.comb);
}

// --- Items: taxes ------------------------------------------------------------------------------

void lerICMS(Campos &c, TICMS &icms)
{
    IndexedReader &L = c.L;
    // One record serves every variant element (ICMS00, ICMS60, ICMSSN102 ...): the tags are
    // read from the whole ICMS group and those the variant lacks read as absent.
    icms.orig = c.codigo(StrToOrig, "orig");
    icms.CST = c.codigo(StrToCSTICMS, "CST");
    // CSOSN goes through its integer value, so "102" and "0102" both reach the table as "102".
    icms.CSOSN = c.codigoInteiro(StrToCSOSNIcms, "CSOSN");
    icms.modBC = c.codigo(StrTomodBC, "modBC");
    icms.pRedBC = c.valor(tcDe2, "pRedBC");
    icms.vBC = c.valor(tcDe2, "vBC");
    icms.pICMS = c.valor(tcDe2, "pICMS");
    icms.vICMSOp = c.valor(tcDe2, "vICMSOp");
    icms.pDif = c.valor(tcDe4, "pDif");
    icms.vICMSDif = c.valor(tcDe2, "vICMSDif");
    icms.vICMS = c.valor(tcDe2, "vICMS");
    icms.vBCFCP = c.valor(tcDe2, "vBCFCP");
    icms.pFCP = c.valor(tcDe4, "pFCP");
    icms.vFCP = c.valor(tcDe2, "vFCP");
    icms.modBCST = c.codigo(StrTomodBCST, "modBCST");
    icms.pMVAST = c.valor(tcDe2, "pMVAST");
    icms.pRedBCST = c.valor(tcDe2, "pRedBCST");
    icms.vBCST = c.valor(tcDe2, "vBCST");
    icms.pICMSST = c.valor(tcDe2, "pICMSST");
    icms.vICMSST = c.valor(tcDe2, "vICMSST");
    icms.vBCFCPST = c.valor(tcDe2, "vBCFCPST");
    icms.pFCPST = c.valor(tcDe4, "pFCPST");
    icms.vFCPST = c.valor(tcDe2, "vFCPST");
    icms.UFST = c.texto("UFST");
    icms.pBCOp = c.valor(tcDe2, "pBCOp");
    icms.vBCSTRet = c.valor(tcDe2, "vBCSTRet");
    icms.vICMSSTRet = c.valor(tcDe2, "vICMSSTRet");
    icms.vICMSDeson = c.valor(tcDe2, "vICMSDeson");
    icms.vBCFCPSTRet = c.valor(tcDe2, "vBCFCPSTRet");
    icms.pFCPSTRet = c.valor(tcDe4, "pFCPSTRet");
    icms.vFCPSTRet = c.valor(tcDe2, "vFCPSTRet");
    icms.pST = c.valor(tcDe4, "pST");
    icms.motDesICMS = c.codigo(StrTomotDesICMS, "motDesICMS");
    icms.pCredSN = c.valor(tcDe2, "pCredSN");
    icms.vCredICMSSN = c.valor(tcDe2, "vCredICMSSN");
    icms.vBCSTDest = c.valor(tcDe2, "vBCSTDest");
    icms.vICMSSTDest = c.valor(tcDe2, "vICMSSTDest");
    icms.pRedBCEfet = c.valor(tcDe4, "pRedBCEfet");
    icms.vBCEfet = c.valor(tcDe2, "vBCEfet");
    icms.pICMSEfet = c.valor(tcDe4, "pICMSEfet");
    icms.vICMSEfet = c.valor(tcDe2, "vICMSEfet");
    icms.vICMSSubstituto = c.valor(tcDe2, "vICMSSubstituto");

    // The shared-operation and retained-ST variants carry the plain CST codes 10/90 and 41/60;
    // only the variant element tells them apart.
    if (L.cut(4, "ICMSPart")) {
        // Example: CST 10 inside ICMSPart becomes cstPart10, while a CST such as 00 inside
        // ICMSPart stays as read.
        if (icms.CST == cst10)
            icms.CST = cstPart10;
        else if (icms.CST == cst90)
            icms.CST = cstPart90;
    } else if (L.cut(4, "ICMSST")) {
        // ICMSST is sought only when there is no ICMSPart, so at most one of the two rewrites
        // applies.
        if (icms.CST == cst41)
            icms.CST = cstRep41;
        else if (icms.CST == cst60)
            icms.CST = cstRep60;
    }
}

// tpNF comes from the already-read Ide, which is why identification is read before the items.
void lerIPI(Campos &c, TIPI &ipi, TnfTipoNFe tpNF)
{
    IndexedReader &L = c.L;
    ipi.clEnq = c.texto("clEnq");
    ipi.CNPJProd = c.texto("CNPJProd");
    ipi.cSelo = c.texto("cSelo");
    ipi.qSelo = c.inteiro("qSelo");
    ipi.cEnq = c.texto("cEnq");
    // A group with only its classification gets the "not taxed" code of its direction; the
    // incoming document gets the 5x code and the outgoing one the 0x code.
    if (tpNF == tnEntrada)
        ipi.CST = ipi53;
    else if (tpNF == tnSaida)
        ipi.CST = ipi03;
    // IPITrib's CST replaces the default set by direction; so does IPINT's, below. Example: an
    // outgoing document whose IPI group has only cEnq keeps ipi03.
    if (L.cut(3, "IPITrib")) {
        ipi.CST = c.codigo(StrToCSTIPI, "CST");
        ipi.vBC = c.valor(tcDe2, "vBC");
        ipi.qUnid = c.valor(tcDe4, "qUnid");
        ipi.vUnid = c.valor(tcDe4, "vUnid");
        ipi.pIPI = c.valor(tcDe2, "pIPI");
        ipi.vIPI = c.valor(tcDe2, "vIPI");
    }
    if (L.cut(3, "IPINT"))
        ipi.CST = c.codigo(StrToCSTIPI, "CST");
}

void lerISSQN(Campos &c, TISSQN &iss)
{
    iss.vBC = c.valor(tcDe2, "vBC");
    // The rate is read with two decimals, like the amounts.
    iss.vAliq = c.valor(tcDe2, "vAliq");
    iss.vISSQN = c.valor(tcDe2, "vISSQN");
    iss.cMunFG = c.inteiro("cMunFG");
    iss.cListServ = c.texto("cListServ");
    iss.cSitTrib = c.codigo(StrToISSQNcSitTrib, "cSitTrib");
    iss.vDeducao = c.valor(tcDe2, "vDeducao");
    iss.vOutro = c.valor(tcDe2, "vOutro");
    iss.vDescIncond = c.valor(tcDe2, "vDescIncond");
    iss.vDescCond = c.valor(tcDe2, "vDescCond");
    iss.vISSRet = c.valor(tcDe2, "vISSRet");
    iss.indISS = c.codigo(StrToindISS, "indISS");
    iss.cServico = c.texto("cServico");
    iss.cMun = c.inteiro("cMun");
    iss.cPais = c.inteiro("cPais");
    iss.nProcesso = c.texto("nProcesso");
    iss.indIncentivo = c.codigo(StrToindIncentivo, "indIncentivo");
}

// The tax groups are sought inside this item's own "imposto" only.
void lerImposto(Campos &c, TImposto &imp, TnfTipoNFe tpNF)
{
    IndexedReader &L = c.L;
    if (!L.cut(2, "imposto"))
        return;
    // vTotTrib is read from the imposto group as a whole, before any tax sub-group is selected.
    imp.vTotTrib = c.valor(tcDe2, "vTotTrib");

    // Each tax group is sought at level 3 inside this item's imposto. A missing group leaves its
    // record as it was created.
    if (L.cut(3, "ICMS"))
        lerICMS(c, imp.ICMS);

    if (L.cut(3, "ICMSUFDest")) {
        TICMSUFDest &d = imp.ICMSUFDest;
        d.vBCUFDest = c.valor(tcDe2, "vBCUFDest");
        d.vBCFCPUFDest = c.valor(tcDe2, "vBCFCPUFDest");
        d.pFCPUFDest = c.valor(tcDe2, "pFCPUFDest");
        d.pICMSUFDest = c.valor(tcDe2, "pICMSUFDest");
        d.pICMSInter = c.valor(tcDe2, "pICMSInter");
        d.pICMSInterPart = c.valor(tcDe2, "pICMSInterPart");
        d.vFCPUFDest = c.valor(tcDe2, "vFCPUFDest");
        d.vICMSUFDest = c.valor(tcDe2, "vICMSUFDest");
        d.vICMSUFRemet = c.valor(tcDe2, "vICMSUFRemet");
    }

    if (L.cut(3, "IPI"))
        lerIPI(c, imp.IPI, tpNF);

    if (L.cut(3, "II")) {
        // II's base is read from the vBC tag.
        imp.II.vBc = c.valor(tcDe2, "vBC");
        imp.II.vDespAdu = c.valor(tcDe2, "vDespAdu");
        imp.II.vII = c.valor(tcDe2, "vII");
        imp.II.vIOF = c.valor(tcDe2, "vIOF");
    }

    if (L.cut(3, "PIS")) {
        imp.PIS.CST = c.codigo(StrToCSTPIS, "CST");
        imp.PIS.vBC = c.valor(tcDe2, "vBC");
        imp.PIS.pPIS = c.valor(tcDe2, "pPIS");
        imp.PIS.vPIS = c.valor(tcDe2, "vPIS");
        imp.PIS.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.PIS.vAliqProd = c.valor(tcDe4, "vAliqProd");
    }
    if (L.cut(3, "PISST")) {
        imp.PISST.vBc = c.valor(tcDe2, "vBC");
        imp.PISST.pPis = c.valor(tcDe2, "pPIS");
        imp.PISST.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.PISST.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.PISST.vPIS = c.valor(tcDe2, "vPIS");
    }
    if (L.cut(3, "COFINS")) {
        imp.COFINS.CST = c.codigo(StrToCSTCOFINS, "CST");
        imp.COFINS.vBC = c.valor(tcDe2, "vBC");
        imp.COFINS.pCOFINS = c.valor(tcDe2, "pCOFINS");
        imp.COFINS.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.COFINS.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.COFINS.vCOFINS = c.valor(tcDe2, "vCOFINS");
    }
    if (L.cut(3, "COFINSST")) {
        imp.COFINSST.vBC = c.valor(tcDe2, "vBC");
        imp.COFINSST.pCOFINS = c.valor(tcDe2, "pCOFINS");
        imp.COFINSST.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.COFINSST.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.COFINSST.vCOFINS = c.valor(tcDe2, "vCOFINS");
    }
    if (L.cut(3, "ISSQN"))
        lerISSQN(c, imp.ISSQN);
}

void lerItem(Campos &c, TDetCollectionItem &det, TnfTipoNFe tpNF)
{
    IndexedReader &L = c.L;
    // infAdProd is read from the whole det element, before prod or imposto is selected.
    det.infAdProd = c.texto("infAdProd");
    lerProd(c, det.Prod);
    lerImposto(c, det.Imposto, tpNF);
    // impostoDevol is sought at level 2 in the item, and its IPI at level 3 inside it, so this IPI
    // is not the one under imposto.
    if (L.cut(2, "impostoDevol")) {
        det.pDevol = c.valor(tcDe2, "pDevol");
        if (L.cut(3, "IPI"))
            det.vIPIDevol = c.valor(tcDe2, "vIPIDevol");
    }
}

// The items are the "det" elements before the totals, each with its nItem attribute wherever it
// stands in its start tag; a document without totals has none. One without the attribute is an
// error that says where, never an item the receipt silently lacks. Each is read from its own
// element only, so no field or group search runs into a neighbouring item, and each is found after
// the one before, so they keep the order they are written in.
void lerItens(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    const XmlIndex &ix = L.index();

    // Cleared first, so a text without items leaves Det empty rather than holding earlier items.
    nfe.Det.Clear();
    const XmlIndex::Id total = ix.firstWithPrefix("total");
    if (total == XmlIndex::None)
        return;

    // The item counter; each accepted det increments it before its item is filled.
    int i = 0;
    // Starts at 0 so the first det always passes the nesting test below.
    XmlIndex::Id depoisDoAnterior = 0;
    for (XmlIndex::Id e = ix.firstNamed("det"); e != XmlIndex::None && e < total; e = ix.nextSameName(e)) {
        // Only what follows the item before counts: nothing inside an item is another one.
        std::string_view valor;
        // e < depoisDoAnterior skips anything nested in the previous item, and the name test drops
        // any element not named exactly det.
        if (e < depoisDoAnterior || ix.name(e) != "det")
            continue;
        if (!ix.attribute(e, "nItem", valor)) {
            // The offset is the distance from the start of the indexed text to this start tag;
            // XmlWholeness::place turns it into a description of where the tag is.
            const auto onde = static_cast<std::size_t>(ix.startTag(e).data() - ix.text().data());
            throw platform::Exception("Não encontrei o atributo: nItem" +
                                      XmlWholeness::place(ix.text(), onde));
        }
        // Recorded before the item is read, so the next element that counts must come after this
        // whole det.
        depoisDoAnterior = ix.after(e);

        // The layout's item numbers are integers, as XML spells them; anything else is refused.
        std::string numero;
        // Character references are decoded before the number is converted.
        xmltext::decodeReferences(valor, numero);
        // The converted value is discarded: only the refusal of a non-integer such as "1.5" or "x"
        // matters, and nItem is set from the counter instead.
        static_cast<void>(platform::strToInt(numero));

        TDetCollectionItem &det = nfe.Det.New();
        // Example: a first det written with nItem="7" is stored with nItem 1.
        det.Prod.nItem = ++i; // the position in the document, whatever the attribute says
        // A self-closing det still gives an item, with every member at its initial value except
        // nItem.
        if (!ix.isEmptyTag(e)) {
            // CR LF pairs inside the items are dropped, as they always were; a lone LF or CR stays.
            L.setLevel(1, e);
            L.dropCrLf = true;
            lerItem(c, det, nfe.Ide.tpNF);
            // Reset so the groups after the items keep their CR LF pairs.
            L.dropCrLf = false;
        }
    }
}

// --- After the items: totals, transport, billing, payments and closing groups ------------------

void lerTotal(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    // Without a total group all three total records keep their earlier values.
    if (!L.cut(1, "total"))
        return;
    if (L.cut(2, "ICMSTot")) {
        TICMSTot &t = nfe.Total.ICMSTot;
        t.vBC = c.valor(tcDe2, "vBC");
        t.vICMS = c.valor(tcDe2, "vICMS");
        t.vICMSDeson = c.valor(tcDe2, "vICMSDeson");
        t.vFCPUFDest = c.valor(tcDe2, "vFCPUFDest");
        t.vICMSUFDest = c.valor(tcDe2, "vICMSUFDest");
        t.vICMSUFRemet = c.valor(tcDe2, "vICMSUFRemet");
        t.vFCP = c.valor(tcDe2, "vFCP");
        t.vBCST = c.valor(tcDe2, "vBCST");
        t.vST = c.valor(tcDe2, "vST");
        t.vFCPST = c.valor(tcDe2, "vFCPST");
        t.vFCPSTRet = c.valor(tcDe2, "vFCPSTRet");
        t.vProd = c.valor(tcDe2, "vProd");
        t.vFrete = c.valor(tcDe2, "vFrete");
        t.vSeg = c.valor(tcDe2, "vSeg");
        t.vDesc = c.valor(tcDe2, "vDesc");
        t.vII = c.valor(tcDe2, "vII");
        t.vIPI = c.valor(tcDe2, "vIPI");
        t.vIPIDevol = c.valor(tcDe2, "vIPIDevol");
        t.vPIS = c.valor(tcDe2, "vPIS");
        t.vCOFINS = c.valor(tcDe2, "vCOFINS");
        t.vOutro = c.valor(tcDe2, "vOutro");
        t.vNF = c.valor(tcDe2, "vNF");
        t.vTotTrib = c.valor(tcDe2, "vTotTrib");
    }
    if (L.cut(2, "ISSQNtot")) {
        TISSQNtot &t = nfe.Total.ISSQNtot;
        t.vServ = c.valor(tcDe2, "vServ");
        t.vBC = c.valor(tcDe2, "vBC");
        t.vISS = c.valor(tcDe2, "vISS");
        t.vPIS = c.valor(tcDe2, "vPIS");
        t.vCOFINS = c.valor(tcDe2, "vCOFINS");
        // The competence date and the members that follow exist only from 3.10 on.
        if (c.v310()) {
            t.dCompet = c.data("dCompet");
            t.vDeducao = c.valor(tcDe2, "vDeducao");
            t.vOutro = c.valor(tcDe2, "vOutro");
            t.vDescIncond = c.valor(tcDe2, "vDescIncond");
            t.vDescCond = c.valor(tcDe2, "vDescCond");
            t.vISSRet = c.valor(tcDe2, "vISSRet");
            t.cRegTrib = c.codigo(StrToRegTribISSQN, "cRegTrib");
        }
    }
    if (L.cut(2, "retTrib")) {
        TretTrib &t = nfe.Total.retTrib;
        t.vRetPIS = c.valor(tcDe2, "vRetPIS");
        t.vRetCOFINS = c.valor(tcDe2, "vRetCOFINS");
        t.vRetCSLL = c.valor(tcDe2, "vRetCSLL");
        t.vBCIRRF = c.valor(tcDe2, "vBCIRRF");
        t.vIRRF = c.valor(tcDe2, "vIRRF");
        t.vBCRetPrev = c.valor(tcDe2, "vBCRetPrev");
        t.vRetPrev = c.valor(tcDe2, "vRetPrev");
    }
}

void lerTransp(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    if (!L.cut(1, "transp"))
        return;
    TTransp &t = nfe.Transp;
    t.modFrete = c.codigo(StrTomodFrete, "modFrete");
    t.vagao = c.texto("vagao");
    t.balsa = c.texto("balsa");

    if (L.cut(2, "transporta")) {
        t.Transporta.CNPJCPF = c.cnpjCpf();
        t.Transporta.xNome = c.texto("xNome");
        t.Transporta.IE = c.texto("IE");
        t.Transporta.xEnder = c.texto("xEnder");
        t.Transporta.xMun = c.texto("xMun");
        t.Transporta.UF = c.texto("UF");
    }
    if (L.cut(2, "retTransp")) {
        t.retTransp.vServ = c.valor(tcDe2, "vServ");
        t.retTransp.vBCRet = c.valor(tcDe2, "vBCRet");
        t.retTransp.pICMSRet = c.valor(tcDe2, "pICMSRet");
        t.retTransp.vICMSRet = c.valor(tcDe2, "vICMSRet");
        t.retTransp.CFOP = c.bruto("CFOP");
        // The municipality must be a whole number: a missing or malformed one is refused.
        t.retTransp.cMunFG = platform::strToInt(L.text("cMunFG"));
    }
    if (L.cut(2, "veicTransp")) {
        t.veicTransp.placa = c.texto("placa");
        t.veicTransp.UF = c.texto("UF");
        t.veicTransp.RNTC = c.texto("RNTC");
    }
    // Trailers are level-2 groups inside transp; the lacres of each volume are sought at level 3
    // inside that vol.
    lerLista(L, 2, "reboque", t.Reboque, [&](TreboqueCollectionItem &r) {
        r.placa = c.texto("placa");
        r.UF = c.texto("UF");
        r.RNTC = c.texto("RNTC");
    });
    lerLista(L, 2, "vol", t.Vol, [&](TVolCollectionItem &v) {
        v.qVol = c.inteiro("qVol");
        v.esp = c.texto("esp");
        v.marca = c.texto("marca");
        v.nVol = c.texto("nVol");
        v.pesoL = c.valor(tcDe3, "pesoL");
        v.pesoB = c.valor(tcDe3, "pesoB");
        lerLista(L, 3, "lacres", v.Lacres, [&](TLacresCollectionItem &l) { l.nLacre = c.texto("nLacre"); });
    });
}

void lerCobr(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    // Without a cobr group neither Fat nor Dup is touched, even if fat or dup tags occur
    // elsewhere.
    if (!L.cut(1, "cobr"))
        return;
    // The invoice and its instalments are sought in the whole text, not inside "cobr".
    if (L.cut(1, "fat")) {
        TFat &f = nfe.Cobr.Fat;
        f.nFat = c.texto("nFat");
        f.vOrig = c.valor(tcDe2, "vOrig");
        f.vDesc = c.valor(tcDe2, "vDesc");
        f.vLiq = c.valor(tcDe2, "vLiq");
    }
    // Instalments are also sought at level 1, across the whole text. The list is refilled only
    // when cobr exists.
    lerLista(L, 1, "dup", nfe.Cobr.Dup, [&](TDupCollectionItem &d) {
        d.nDup = c.texto("nDup");
        d.dVenc = c.data("dVenc");
        d.vDup = c.valor(tcDe2, "vDup");
    });
}

void lerPag(Campos &c, TNFe &nfe)
{
    // Layout 2.00 has no payment group at all.
    if (!c.v310())
        return;
    IndexedReader &L = c.L;
    // Clear drops the payments but not vTroco. A 4.00 document without a pag group therefore keeps
    // the change from before.
    nfe.pag.Clear();
    // From 4.00 on, one "pag" holds a "detPag" per payment and the change; in 3.10 each
    // payment is a "pag" of its own.
    std::string_view tagPag = "pag";
    if (c.v400()) {
        // From 4.00 on, the change is read once from the enclosing pag group.
        if (L.cut(1, "pag"))
            nfe.pag.vTroco = c.valor(tcDe2, "vTroco");
        tagPag = "detPag";
    }
    // Each match adds one payment: every pag group in 3.10, every detPag group in 4.00.
    for (bool achou = L.cut(1, tagPag); achou; achou = L.next(1, tagPag)) {
        TpagCollectionItem &p = nfe.pag.New();
        // indPag is read inside each payment group, so it can differ from payment to payment.
        p.indPag = c.codigo(StrToIndpag, "indPag");
        p.tPag = c.codigo(StrToFormaPagamento, "tPag");
        p.vPag = c.valor(tcDe2, "vPag");
        // Card data sit in a level-2 card group inside the payment; without one, the card members
        // keep their initial values.
        if (L.cut(2, "card")) {
            p.tpIntegra = c.codigo(StrTotpIntegra, "tpIntegra");
            p.CNPJ = c.texto("CNPJ");
            p.tBand = c.codigo(StrToBandeiraCartao, "tBand");
            p.cAut = c.texto("cAut");
        }
    }
}

template <typename Item> void lerObservacao(Campos &c, Item &obs)
{
    // xCampo is an attribute of the current obsCont or obsFisco group, while xTexto is a child
    // tag.
    obs.xCampo = c.L.attribute("xCampo");
    obs.xTexto = c.texto("xTexto");
}

void lerInfAdic(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    if (!L.cut(1, "infAdic"))
        return;
    TInfAdic &inf = nfe.InfAdic;
    inf.infAdFisco = c.texto("infAdFisco");
    inf.infCpl = c.texto("infCpl");
    // All three observation lists are level-2 groups inside infAdic.
    lerLista(L, 2, "obsCont", inf.obsCont, [&](TobsContCollectionItem &o) { lerObservacao(c, o); });
    lerLista(L, 2, "obsFisco", inf.obsFisco, [&](TobsFiscoCollectionItem &o) { lerObservacao(c, o); });
    lerLista(L, 2, "procRef", inf.procRef, [&](TprocRefCollectionItem &p) {
        p.nProc = c.texto("nProc");
        p.indProc = c.codigo(StrToindProc, "indProc");
    });
}

void lerExportaCompra(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    if (L.cut(1, "exporta")) {
        // The tag is UFEmbarq, with an upper-case E.
        nfe.exporta.UFembarq = c.texto("UFEmbarq");
        nfe.exporta.xLocEmbarq = c.texto("xLocEmbarq");
        nfe.exporta.UFSaidaPais = c.texto("UFSaidaPais");
        nfe.exporta.xLocExporta = c.texto("xLocExporta");
        nfe.exporta.xLocDespacho = c.texto("xLocDespacho");
    }
    if (L.cut(1, "compra")) {
        nfe.compra.xNEmp = c.texto("xNEmp");
        nfe.compra.xPed = c.texto("xPed");
        nfe.compra.xCont = c.texto("xCont");
    }
}

void lerCana(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    if (!L.cut(1, "cana"))
        return;
    TCana &cana = nfe.cana;
    cana.safra = c.texto("safra");
    cana.ref = c.texto("ref");
    // The month totals are taken as doubles with ten decimals.
    cana.qTotMes = c.numero(tcDe10, "qTotMes");
    cana.qTotAnt = c.numero(tcDe10, "qTotAnt");
    cana.qTotGer = c.numero(tcDe10, "qTotGer");
    cana.vFor = c.valor(tcDe2, "vFor");
    cana.vTotDed = c.valor(tcDe2, "vTotDed");
    cana.vLiqFor = c.valor(tcDe2, "vLiqFor");
    lerLista(L, 2, "forDia", cana.fordia, [&](TForDiaCollectionItem &f) {
        // The day is an attribute and must be a whole number; a missing one is refused.
        f.dia = platform::strToInt(L.attribute("dia"));
        // qtde is read as a Currency, with the ten-decimal kind.
        f.qtde = c.valor(tcDe10, "qtde");
    });
    lerLista(L, 2, "deduc", cana.deduc, [&](TDeducCollectionItem &d) {
        d.xDed = c.texto("xDed");
        d.vDed = c.valor(tcDe2, "vDed");
    });
}

void lerFechamento(Campos &c, TNFe &nfe)
{
    IndexedReader &L = c.L;
    // infRespTec is read before the switch to the whole text below.
    if (L.cut(1, "infRespTec")) {
        TinfRespTec &r = nfe.infRespTec;
        r.CNPJ = c.texto("CNPJ");
        r.xContato = c.texto("xContato");
        r.email = c.texto("email");
        r.fone = c.texto("fone");
        r.idCSRT = c.inteiro("idCSRT");
        r.hashCSRT = c.texto("hashCSRT");
    }

    // The signature sits outside infNFe: its values are the first of the whole document.
    L.useWholeText();
    // Taken from the whole text, so it is the first such attribute in the document.
    nfe.signature.URI = L.attribute("Reference URI");
    nfe.signature.DigestValue = c.texto("DigestValue");
    nfe.signature.SignatureValue = c.texto("SignatureValue");
    nfe.signature.X509Certificate = c.texto("X509Certificate");

    if (L.cut(1, "infNFeSupl")) {
        // The QR-code text is a URL that the layout wraps in CDATA.
        std::string qrCode = c.texto("qrCode");
        // The marker lengths are 9 and 3. Example: "<![CDATA[abc]]>" becomes "abc". Only the first
        // occurrence of each marker is removed.
        if (const std::size_t p = qrCode.find("<![CDATA["); p != std::string::npos)
            qrCode.erase(p, 9);
        if (const std::size_t p = qrCode.find("]]>"); p != std::string::npos)
            qrCode.erase(p, 3);
        nfe.infNFeSupl.qrCode = std::move(qrCode);
        nfe.infNFeSupl.urlChave = c.texto("urlChave");
    }

    // The protocol is read last. A text without protNFe leaves procNFe as it was.
    if (L.cut(1, "protNFe")) {
        TProcNFe &p = nfe.procNFe;
        p.tpAmb = c.codigo(StrToTpAmb, "tpAmb");
        p.verAplic = c.texto("verAplic");
        p.chNFe = c.texto("chNFe");
        p.dhRecbto = c.dataHora("dhRecbto");
        p.nProt = c.texto("nProt");
        p.digVal = c.texto("digVal");
        p.cStat = c.inteiro("cStat");
        p.xMotivo = c.texto("xMotivo");
    }
}

} // namespace

// Binds the reader to one document for its whole life; LerXml always fills that same tree.
TNFeR::TNFeR(TNFe &AOwner) : FNFe(AOwner) {}

bool TNFeR::FinsDoTexto(Fins &AFins) const
{
    // Copies the end positions found by the last LerXml. The result is false before any read,
    // after a read that failed early, or when any of the three end tags was missing.
    AFins = FFins;
    return FFinsConhecidos;
}

bool TNFeR::LerXml()
{
    // Reset first, so a read that throws before the end tags are sought still reports the ends as
    // unknown.
    FFinsConhecidos = false;
    // One index of the whole text answers every group and field below. A document cut short,
    // or one whose markup does not close as it opens, would give values it does not hold.
    IndexedReader L(FLeitor.Arquivo);
    const XmlIndex &ix = L.index();
    // Runs before any field is read or any member of the document is written.
    ix.wholeness().require();
    Campos c(L);
    // && stops at the first end tag not found, so later members of FFins may hold earlier values
    // when the result is false.
    FFinsConhecidos = ix.firstEndTag("NFe", FFins.NFe) && ix.firstEndTag("nfeProc", FFins.nfeProc) &&
                      ix.firstEndTag("procNFe", FFins.procNFe);

    // The attributes below are sought in the whole text, not inside a group.
    L.useWholeText();

    // The key is infNFe's own: the protocol's Id, or an item's, would print another access key.
    FNFe.infNFe.ID = L.ownAttribute("Id", "infNFe");
    // An Id with no digits, such as "NFe" alone or an empty one, stops the read.
    if (FisUtil::OnlyNumber(FNFe.infNFe.ID).empty())
        throw platform::Exception("Não encontrei o atributo: Id");

    const std::string versao = L.attribute("versao", "infNFe");
    // -1 is the fallback for unparsable text, so an unreadable versao is refused, and so is one
    // written literally as -1.
    if (FisUtil::StringToFloatDef(versao, -1) == -1)
        throw platform::Exception("Não encontrei o atributo: versao");
    FNFe.infNFe.SetVersao(FisUtil::StringToFloat(versao));
    // Taken through GetVersao, so versao="0" or a negative value makes Campos apply the 2.00
    // rules.
    c.versao = FNFe.infNFe.GetVersao();

    // Identification comes first because lerItens passes Ide.tpNF to the IPI reading of every
    // item.
    lerIde(c, FNFe);
    lerEmit(c, FNFe);
    lerAvulsa(c, FNFe);
    lerDest(c, FNFe);
    lerLocais(c, FNFe);
    // Items are read after the head groups and before the totals, the only order in which Ide is
    // already filled when they are read.
    lerItens(c, FNFe);
    lerTotal(c, FNFe);
    lerTransp(c, FNFe);
    lerCobr(c, FNFe);
    lerPag(c, FNFe);
    lerInfAdic(c, FNFe);
    lerExportaCompra(c, FNFe);
    lerCana(c, FNFe);
    // Runs last, because it switches the reader to the whole text and leaves the protocol as the
    // last group selected.
    lerFechamento(c, FNFe);
    // The reader's current group is the protocol, as the last group cut.
    FLeitor.Grupo = L.groupText();
    // Every failure above throws, so this returns only true.
    return true;
}

} // namespace fiscal
