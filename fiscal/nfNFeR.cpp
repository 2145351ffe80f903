#include "fiscal/nfNFeR.h"

#include "fiscal/FisUtil.h"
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
    explicit Campos(TLeitor &leitor) : L(leitor) {}

    std::string texto(std::string_view tag) { return L.rCampo(tcStr, tag).asString(); }
    std::string bruto(std::string_view tag) { return L.rCampo(tcEsp, tag).asString(); }
    int inteiro(std::string_view tag) { return L.rCampo(tcInt, tag).asInteger(); }
    TDateTime data(std::string_view tag) { return L.rCampo(tcDat, tag).asDateTime(); }
    TDateTime dataHora(std::string_view tag) { return L.rCampo(tcDatHor, tag).asDateTime(); }
    TDateTime hora(std::string_view tag) { return L.rCampo(tcHor, tag).asDateTime(); }
    Currency valor(TnfTipoCampo tipo, std::string_view tag) { return L.rCampo(tipo, tag).asCurrency(); }
    double numero(TnfTipoCampo tipo, std::string_view tag) { return L.rCampo(tipo, tag).asDouble(); }
    std::string cnpjCpf() { return L.rCampoCNPJCPF(); }

    // A code converted by its table; an unknown or missing code gives what the table gives.
    template <typename F> auto codigo(F converter, std::string_view tag)
    {
        bool ok = false;
        return converter(ok, texto(tag));
    }
    // A code written as a number: its digits are what the table looks up ("0" when missing).
    template <typename F> auto codigoInteiro(F converter, std::string_view tag)
    {
        bool ok = false;
        return converter(ok, L.rCampo(tcInt, tag).asString());
    }

    bool v310() const { return versao >= 3; }
    bool v400() const { return versao >= 4; }

    TLeitor &L;
    double versao = 2.0;
};

// Every list of the layout is read the same way: cleared, then one item per group found.
template <typename List, typename ReadItem>
void lerLista(TLeitor &L, int nivel, std::string_view tag, List &lista, ReadItem lerItem)
{
    lista.Clear();
    for (int k = 1; !L.rExtrai(nivel, tag, {}, k).empty(); ++k)
        lerItem(lista.New());
}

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
    if (e.cPais == 0)
        e.cPais = 1058;
    e.xPais = c.texto("xPais");
    if (e.xPais.empty())
        e.xPais = "BRASIL";
    e.fone = c.texto("fone");
}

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
    TLeitor &L = c.L;
    if (L.rExtrai(1, "ide").empty())
        return;
    TIde &ide = nfe.Ide;
    ide.cUF = c.inteiro("cUF");
    ide.cNF = c.inteiro("cNF");
    if (ide.cNF == 0)
        ide.cNF = -2;
    ide.natOp = c.texto("natOp");
    ide.indPag = c.codigo(StrToIndpag, "indPag");
    ide.modelo = c.inteiro("mod");
    ide.serie = c.inteiro("serie");
    ide.nNF = c.inteiro("nNF");
    if (c.v310()) {
        ide.dEmi = c.dataHora("dhEmi");
        ide.dSaiEnt = c.dataHora("dhSaiEnt");
    } else {
        ide.dEmi = c.data("dEmi");
        ide.dSaiEnt = c.data("dSaiEnt");
        ide.hSaiEnt = c.hora("hSaiEnt");
    }
    ide.tpNF = c.codigo(StrToTpNF, "tpNF");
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
    L.rExtrai(1, "ide");
    lerLista(L, 2, "NFref", ide.NFref, [&](TNFrefCollectionItem &ref) {
        ref.refNFe = c.bruto("refNFe");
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
            ref.RefNFP.CNPJCPF = c.cnpjCpf();
            ref.RefNFP.IE = c.bruto("IE");
            ref.RefNFP.modelo = platform::intToStr(c.inteiro("mod"));
            ref.RefNFP.serie = c.inteiro("serie");
            ref.RefNFP.nNF = c.inteiro("nNF");
        }
        ref.refCTe = c.bruto("refCTe");
        ref.RefECF.modelo = c.codigo(StrToECFModRef, "mod");
        ref.RefECF.nECF = c.texto("nECF");
        ref.RefECF.nCOO = c.texto("nCOO");
    });
}

void lerEmit(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (!L.rExtrai(1, "emit").empty()) {
        TEmit &emit = nfe.Emit;
        emit.CNPJCPF = c.cnpjCpf();
        emit.xNome = c.texto("xNome");
        emit.xFant = c.texto("xFant");
        emit.IE = c.texto("IE");
        emit.IEST = c.texto("IEST");
        emit.IM = c.texto("IM");
        emit.CNAE = c.texto("CNAE");
        emit.CRT = c.codigo(StrToCRT, "CRT");
    }
    if (!L.rExtrai(1, "emit").empty() && !L.rExtrai(2, "enderEmit").empty())
        lerEndereco(c, nfe.Emit.EnderEmit);
}

void lerAvulsa(Campos &c, TNFe &nfe)
{
    if (c.L.rExtrai(1, "avulsa").empty())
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
    a.vDAR = c.valor(tcDe2, "vDAR");
    a.repEmi = c.texto("repEmi");
    a.dPag = c.data("dPag");
}

void lerDest(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    TDest &dest = nfe.Dest;
    if (L.rExtrai(1, "dest").empty()) {
        // A sale to an unidentified consumer has no recipient group.
        dest.indIEDest = inNaoContribuinte;
        return;
    }
    dest.CNPJCPF = c.cnpjCpf();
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

    if (!L.rExtrai(1, "dest").empty() && !L.rExtrai(2, "enderDest").empty())
        lerEndereco(c, dest.EnderDest);
}

void lerLocais(Campos &c, TNFe &nfe)
{
    if (!c.L.rExtrai(1, "retirada").empty())
        lerLocal(c, nfe.Retirada);
    if (!c.L.rExtrai(1, "entrega").empty())
        lerLocal(c, nfe.Entrega);
    lerLista(c.L, 1, "autXML", nfe.autXML, [&](TautXMLCollectionItem &aut) { aut.CNPJCPF = c.cnpjCpf(); });
}

// --- Items: product ----------------------------------------------------------------------------

void lerDI(Campos &c, TProd &prod)
{
    lerLista(c.L, 3, "DI", prod.DI, [&](TDICollectionItem &di) {
        di.nDi = c.texto("nDI");
        di.dDi = c.data("dDI");
        di.xLocDesemb = c.texto("xLocDesemb");
        di.UFDesemb = c.texto("UFDesemb");
        di.dDesemb = c.data("dDesemb");
        di.tpViaTransp = c.codigoInteiro(StrToTipoViaTransp, "tpViaTransp");
        di.vAFRMM = c.valor(tcDe2, "vAFRMM");
        di.tpIntermedio = c.codigoInteiro(StrToTipoIntermedio, "tpIntermedio");
        di.CNPJ = c.cnpjCpf();
        di.UFTerceiro = c.texto("UFTerceiro");
        di.cExportador = c.texto("cExportador");
        lerLista(c.L, 4, "adi", di.adi, [&](TAdiCollectionItem &adi) {
            adi.nAdicao = c.inteiro("nAdicao");
            adi.nSeqAdi = c.inteiro("nSeqAdic");
            adi.cFabricante = c.texto("cFabricante");
            adi.vDescDI = c.valor(tcDe2, "vDescDI");
            adi.nDraw = c.texto("nDraw");
        });
    });
}

void lerVeiculo(Campos &c, TveicProd &v)
{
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
    TLeitor &L = c.L;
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

    if (!L.rExtrai(4, "CIDE").empty()) {
        comb.CIDE.qBCProd = c.valor(tcDe4, "qBCProd");
        comb.CIDE.vAliqProd = c.valor(tcDe4, "vAliqProd");
        comb.CIDE.vCIDE = c.valor(tcDe2, "vCIDE");
    }
    if (!L.rExtrai(4, "encerrante").empty()) {
        comb.encerrante.nBico = c.inteiro("nBico");
        comb.encerrante.nBomba = c.inteiro("nBomba");
        comb.encerrante.nTanque = c.inteiro("nTanque");
        comb.encerrante.vEncIni = c.valor(tcDe3, "vEncIni");
        comb.encerrante.vEncFin = c.valor(tcDe3, "vEncFin");
    }
    if (!L.rExtrai(4, "ICMSComb").empty()) {
        comb.ICMS.vBCICMS = c.valor(tcDe2, "vBCICMS");
        comb.ICMS.vICMS = c.valor(tcDe2, "vICMS");
        comb.ICMS.vBCICMSST = c.valor(tcDe2, "vBCICMSST");
        comb.ICMS.vICMSST = c.valor(tcDe2, "vICMSST");
    }
    if (!L.rExtrai(4, "ICMSInter").empty()) {
        comb.ICMSInter.vBCICMSSTDest = c.valor(tcDe2, "vBCICMSSTDest");
        comb.ICMSInter.vICMSSTDest = c.valor(tcDe2, "vICMSSTDest");
    }
    if (!L.rExtrai(4, "ICMSCons").empty()) {
        comb.ICMSCons.vBCICMSSTCons = c.valor(tcDe2, "vBCICMSSTCons");
        comb.ICMSCons.vICMSSTCons = c.valor(tcDe2, "vICMSSTCons");
        comb.ICMSCons.UFcons = c.texto("UFCons");
    }
}

// The product's sub-groups are sought inside this item's own "prod" only.
void lerProd(Campos &c, TProd &prod)
{
    TLeitor &L = c.L;
    if (L.rExtrai(2, "prod").empty())
        return;
    prod.cProd = c.texto("cProd");
    prod.cEAN = c.texto("cEAN");
    prod.xProd = c.texto("xProd");
    prod.NCM = c.texto("NCM");
    prod.CEST = c.texto("CEST");
    if (c.v400()) {
        prod.indEscala = c.codigo(StrToIndEscala, "indEscala");
        prod.CNPJFab = c.texto("CNPJFab");
        prod.cBenef = c.texto("cBenef");
    }
    prod.EXTIPI = c.texto("EXTIPI");
    prod.CFOP = c.bruto("CFOP");
    prod.uCom = c.texto("uCom");
    prod.qCom = c.valor(tcDe4, "qCom");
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
        prod.IndTot = StrToindTot(ok, L.rCampo(tcDe2, "indTot").asString());
    }
    prod.xPed = c.texto("xPed");
    prod.nItemPed = c.texto("nItemPed");
    prod.nRECOPI = c.texto("nRECOPI");
    prod.nFCI = c.texto("nFCI");

    lerLista(L, 3, "NVE", prod.NVE, [&](TNVECollectionItem &nve) { nve.NVE = c.texto("NVE"); });
    lerDI(c, prod);
    lerLista(L, 3, "detExport", prod.detExport, [&](TdetExportCollectionItem &exp) {
        exp.nDraw = c.texto("nDraw");
        // Without an exportInd group the fields below read from an empty group: absent.
        L.rExtrai(4, "exportInd");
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
    if (!L.rExtrai(3, "veicProd").empty())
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
    if (!L.rExtrai(3, "comb").empty())
        lerCombustivel(c, prod.comb);
}

// --- Items: taxes ------------------------------------------------------------------------------

void lerICMS(Campos &c, TICMS &icms)
{
    TLeitor &L = c.L;
    // One record serves every variant element (ICMS00, ICMS60, ICMSSN102 ...): the tags are
    // read from the whole ICMS group and those the variant lacks read as absent.
    icms.orig = c.codigo(StrToOrig, "orig");
    icms.CST = c.codigo(StrToCSTICMS, "CST");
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
    if (!L.rExtrai(4, "ICMSPart").empty()) {
        if (icms.CST == cst10)
            icms.CST = cstPart10;
        else if (icms.CST == cst90)
            icms.CST = cstPart90;
    } else if (!L.rExtrai(4, "ICMSST").empty()) {
        if (icms.CST == cst41)
            icms.CST = cstRep41;
        else if (icms.CST == cst60)
            icms.CST = cstRep60;
    }
}

void lerIPI(Campos &c, TIPI &ipi, TnfTipoNFe tpNF)
{
    TLeitor &L = c.L;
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
    if (!L.rExtrai(3, "IPITrib").empty()) {
        ipi.CST = c.codigo(StrToCSTIPI, "CST");
        ipi.vBC = c.valor(tcDe2, "vBC");
        ipi.qUnid = c.valor(tcDe4, "qUnid");
        ipi.vUnid = c.valor(tcDe4, "vUnid");
        ipi.pIPI = c.valor(tcDe2, "pIPI");
        ipi.vIPI = c.valor(tcDe2, "vIPI");
    }
    if (!L.rExtrai(3, "IPINT").empty())
        ipi.CST = c.codigo(StrToCSTIPI, "CST");
}

void lerISSQN(Campos &c, TISSQN &iss)
{
    iss.vBC = c.valor(tcDe2, "vBC");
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
    TLeitor &L = c.L;
    if (L.rExtrai(2, "imposto").empty())
        return;
    imp.vTotTrib = c.valor(tcDe2, "vTotTrib");

    if (!L.rExtrai(3, "ICMS").empty())
        lerICMS(c, imp.ICMS);

    if (!L.rExtrai(3, "ICMSUFDest").empty()) {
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

    if (!L.rExtrai(3, "IPI").empty())
        lerIPI(c, imp.IPI, tpNF);

    if (!L.rExtrai(3, "II").empty()) {
        imp.II.vBc = c.valor(tcDe2, "vBC");
        imp.II.vDespAdu = c.valor(tcDe2, "vDespAdu");
        imp.II.vII = c.valor(tcDe2, "vII");
        imp.II.vIOF = c.valor(tcDe2, "vIOF");
    }

    if (!L.rExtrai(3, "PIS").empty()) {
        imp.PIS.CST = c.codigo(StrToCSTPIS, "CST");
        imp.PIS.vBC = c.valor(tcDe2, "vBC");
        imp.PIS.pPIS = c.valor(tcDe2, "pPIS");
        imp.PIS.vPIS = c.valor(tcDe2, "vPIS");
        imp.PIS.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.PIS.vAliqProd = c.valor(tcDe4, "vAliqProd");
    }
    if (!L.rExtrai(3, "PISST").empty()) {
        imp.PISST.vBc = c.valor(tcDe2, "vBC");
        imp.PISST.pPis = c.valor(tcDe2, "pPIS");
        imp.PISST.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.PISST.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.PISST.vPIS = c.valor(tcDe2, "vPIS");
    }
    if (!L.rExtrai(3, "COFINS").empty()) {
        imp.COFINS.CST = c.codigo(StrToCSTCOFINS, "CST");
        imp.COFINS.vBC = c.valor(tcDe2, "vBC");
        imp.COFINS.pCOFINS = c.valor(tcDe2, "pCOFINS");
        imp.COFINS.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.COFINS.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.COFINS.vCOFINS = c.valor(tcDe2, "vCOFINS");
    }
    if (!L.rExtrai(3, "COFINSST").empty()) {
        imp.COFINSST.vBC = c.valor(tcDe2, "vBC");
        imp.COFINSST.pCOFINS = c.valor(tcDe2, "pCOFINS");
        imp.COFINSST.qBCProd = c.valor(tcDe4, "qBCProd");
        imp.COFINSST.vAliqProd = c.valor(tcDe4, "vAliqProd");
        imp.COFINSST.vCOFINS = c.valor(tcDe2, "vCOFINS");
    }
    if (!L.rExtrai(3, "ISSQN").empty())
        lerISSQN(c, imp.ISSQN);
}

void lerItem(Campos &c, TDetCollectionItem &det, TnfTipoNFe tpNF)
{
    TLeitor &L = c.L;
    det.infAdProd = c.texto("infAdProd");
    lerProd(c, det.Prod);
    lerImposto(c, det.Imposto, tpNF);
    if (!L.rExtrai(2, "impostoDevol").empty()) {
        det.pDevol = c.valor(tcDe2, "pDevol");
        if (!L.rExtrai(3, "IPI").empty())
            det.vIPIDevol = c.valor(tcDe2, "vIPIDevol");
    }
}

// Each item is read from a text that holds that item alone, so no field or group search ever
// runs into a neighbouring item. The items not yet read are tracked by a position instead of
// being cut out of the text, which keeps a long document linear.
void lerItens(Campos &c, TNFe &nfe, char aspasDocumento)
{
    TLeitor &L = c.L;
    // The whole text is handed back to the reader however the loop ends.
    struct Restaura {
        TLeitor &L;
        std::string documento;
        ~Restaura() { L.Arquivo = std::move(documento); }
    } restaura{L, std::move(L.Arquivo)};
    const std::string &documento = restaura.documento;
    static constexpr std::string_view inicioItem = "<det nItem=";
    static constexpr std::string_view fimItem = "</det>";

    std::string itens;
    const std::size_t primeiro = documento.find(inicioItem);
    const std::size_t total = documento.find("<total");
    if (primeiro != std::string::npos && total != std::string::npos && primeiro < total) {
        // CR LF pairs inside the items are dropped, as they always were; a lone LF or CR stays.
        itens =
            platform::replaceAll(std::string_view(documento).substr(primeiro, total - primeiro), "\r\n", "");
    }

    nfe.Det.Clear();
    std::size_t cursor = 0;
    for (int i = 0;; ++i) {
        const std::size_t inicio = itens.find(inicioItem, cursor);
        if (inicio == std::string::npos)
            break;
        const std::size_t fim = itens.find(fimItem, inicio);
        const std::size_t depois = fim == std::string::npos ? itens.size() : fim + fimItem.size();
        const std::string_view elemento = std::string_view(itens).substr(inicio, depois - inicio);
        cursor = depois;

        // The number exactly as written, in whichever quotes the attribute uses: an item
        // written as nItem="01" is found by "01", never mistaken for another one.
        const std::size_t posNumero = inicioItem.size();
        char aspas = aspasDocumento;
        if (posNumero < elemento.size() && (elemento[posNumero] == '"' || elemento[posNumero] == '\''))
            aspas = elemento[posNumero];
        const std::size_t inicioNumero = std::min(posNumero + 1, elemento.size());
        const std::size_t fimNumero = std::min(elemento.find(aspas, inicioNumero), elemento.size());
        const std::string numItem(elemento.substr(inicioNumero, fimNumero - inicioNumero));
        // The layout's item numbers are integers; anything else is refused.
        static_cast<void>(platform::strToInt(numItem));

        L.Arquivo.assign("Item ");
        L.Arquivo.append(elemento);
        const std::string aspasTexto(1, aspas);
        const bool achou = !L.rExtrai(1, "det nItem=" + aspasTexto + numItem + aspasTexto, "det").empty();

        TDetCollectionItem &det = nfe.Det.New();
        det.Prod.nItem = i + 1; // the position in the document, whatever the attribute says
        if (achou)
            lerItem(c, det, nfe.Ide.tpNF);
    }
}

// --- After the items: totals, transport, billing, payments and closing groups ------------------

void lerTotal(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (L.rExtrai(1, "total").empty())
        return;
    if (!L.rExtrai(2, "ICMSTot").empty()) {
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
    if (!L.rExtrai(2, "ISSQNtot").empty()) {
        TISSQNtot &t = nfe.Total.ISSQNtot;
        t.vServ = c.valor(tcDe2, "vServ");
        t.vBC = c.valor(tcDe2, "vBC");
        t.vISS = c.valor(tcDe2, "vISS");
        t.vPIS = c.valor(tcDe2, "vPIS");
        t.vCOFINS = c.valor(tcDe2, "vCOFINS");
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
    if (!L.rExtrai(2, "retTrib").empty()) {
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
    TLeitor &L = c.L;
    if (L.rExtrai(1, "transp").empty())
        return;
    TTransp &t = nfe.Transp;
    t.modFrete = c.codigo(StrTomodFrete, "modFrete");
    t.vagao = c.texto("vagao");
    t.balsa = c.texto("balsa");

    if (!L.rExtrai(2, "transporta").empty()) {
        t.Transporta.CNPJCPF = c.cnpjCpf();
        t.Transporta.xNome = c.texto("xNome");
        t.Transporta.IE = c.texto("IE");
        t.Transporta.xEnder = c.texto("xEnder");
        t.Transporta.xMun = c.texto("xMun");
        t.Transporta.UF = c.texto("UF");
    }
    if (!L.rExtrai(2, "retTransp").empty()) {
        t.retTransp.vServ = c.valor(tcDe2, "vServ");
        t.retTransp.vBCRet = c.valor(tcDe2, "vBCRet");
        t.retTransp.pICMSRet = c.valor(tcDe2, "pICMSRet");
        t.retTransp.vICMSRet = c.valor(tcDe2, "vICMSRet");
        t.retTransp.CFOP = c.bruto("CFOP");
        // The municipality must be a whole number: a missing or malformed one is refused.
        t.retTransp.cMunFG = L.rCampo(tcStr, "cMunFG").asInteger();
    }
    if (!L.rExtrai(2, "veicTransp").empty()) {
        t.veicTransp.placa = c.texto("placa");
        t.veicTransp.UF = c.texto("UF");
        t.veicTransp.RNTC = c.texto("RNTC");
    }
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
    TLeitor &L = c.L;
    if (L.rExtrai(1, "cobr").empty())
        return;
    // The invoice and its instalments are sought in the whole text, not inside "cobr".
    if (!L.rExtrai(1, "fat").empty()) {
        TFat &f = nfe.Cobr.Fat;
        f.nFat = c.texto("nFat");
        f.vOrig = c.valor(tcDe2, "vOrig");
        f.vDesc = c.valor(tcDe2, "vDesc");
        f.vLiq = c.valor(tcDe2, "vLiq");
    }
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
    TLeitor &L = c.L;
    nfe.pag.Clear();
    // From 4.00 on, one "pag" holds a "detPag" per payment and the change; in 3.10 each
    // payment is a "pag" of its own.
    std::string_view tagPag = "pag";
    if (c.v400()) {
        if (!L.rExtrai(1, "pag").empty())
            nfe.pag.vTroco = c.valor(tcDe2, "vTroco");
        tagPag = "detPag";
    }
    for (int k = 1; !L.rExtrai(1, tagPag, {}, k).empty(); ++k) {
        TpagCollectionItem &p = nfe.pag.New();
        p.indPag = c.codigo(StrToIndpag, "indPag");
        p.tPag = c.codigo(StrToFormaPagamento, "tPag");
        p.vPag = c.valor(tcDe2, "vPag");
        if (!L.rExtrai(2, "card").empty()) {
            p.tpIntegra = c.codigo(StrTotpIntegra, "tpIntegra");
            p.CNPJ = c.texto("CNPJ");
            p.tBand = c.codigo(StrToBandeiraCartao, "tBand");
            p.cAut = c.texto("cAut");
        }
    }
}

template <typename Item> void lerObservacao(Campos &c, Item &obs)
{
    obs.xCampo = c.L.rAtributo("xCampo", "").asString();
    obs.xTexto = c.texto("xTexto");
}

void lerInfAdic(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (L.rExtrai(1, "infAdic").empty())
        return;
    TInfAdic &inf = nfe.InfAdic;
    inf.infAdFisco = c.texto("infAdFisco");
    inf.infCpl = c.texto("infCpl");
    lerLista(L, 2, "obsCont", inf.obsCont, [&](TobsContCollectionItem &o) { lerObservacao(c, o); });
    lerLista(L, 2, "obsFisco", inf.obsFisco, [&](TobsFiscoCollectionItem &o) { lerObservacao(c, o); });
    lerLista(L, 2, "procRef", inf.procRef, [&](TprocRefCollectionItem &p) {
        p.nProc = c.texto("nProc");
        p.indProc = c.codigo(StrToindProc, "indProc");
    });
}

void lerExportaCompra(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (!L.rExtrai(1, "exporta").empty()) {
        nfe.exporta.UFembarq = c.texto("UFEmbarq");
        nfe.exporta.xLocEmbarq = c.texto("xLocEmbarq");
        nfe.exporta.UFSaidaPais = c.texto("UFSaidaPais");
        nfe.exporta.xLocExporta = c.texto("xLocExporta");
        nfe.exporta.xLocDespacho = c.texto("xLocDespacho");
    }
    if (!L.rExtrai(1, "compra").empty()) {
        nfe.compra.xNEmp = c.texto("xNEmp");
        nfe.compra.xPed = c.texto("xPed");
        nfe.compra.xCont = c.texto("xCont");
    }
}

void lerCana(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (L.rExtrai(1, "cana").empty())
        return;
    TCana &cana = nfe.cana;
    cana.safra = c.texto("safra");
    cana.ref = c.texto("ref");
    cana.qTotMes = c.numero(tcDe10, "qTotMes");
    cana.qTotAnt = c.numero(tcDe10, "qTotAnt");
    cana.qTotGer = c.numero(tcDe10, "qTotGer");
    cana.vFor = c.valor(tcDe2, "vFor");
    cana.vTotDed = c.valor(tcDe2, "vTotDed");
    cana.vLiqFor = c.valor(tcDe2, "vLiqFor");
    lerLista(L, 2, "forDia", cana.fordia, [&](TForDiaCollectionItem &f) {
        // The day is an attribute and must be a whole number; a missing one is refused.
        f.dia = L.rAtributo("dia", "").asInteger();
        f.qtde = c.valor(tcDe10, "qtde");
    });
    lerLista(L, 2, "deduc", cana.deduc, [&](TDeducCollectionItem &d) {
        d.xDed = c.texto("xDed");
        d.vDed = c.valor(tcDe2, "vDed");
    });
}

void lerFechamento(Campos &c, TNFe &nfe)
{
    TLeitor &L = c.L;
    if (!L.rExtrai(1, "infRespTec").empty()) {
        TinfRespTec &r = nfe.infRespTec;
        r.CNPJ = c.texto("CNPJ");
        r.xContato = c.texto("xContato");
        r.email = c.texto("email");
        r.fone = c.texto("fone");
        r.idCSRT = c.inteiro("idCSRT");
        r.hashCSRT = c.texto("hashCSRT");
    }

    // The signature sits outside infNFe: its values are the first of the whole document.
    L.Grupo = L.Arquivo;
    nfe.signature.URI = L.rAtributo("Reference URI=", "").asString();
    nfe.signature.DigestValue = c.texto("DigestValue");
    nfe.signature.SignatureValue = c.texto("SignatureValue");
    nfe.signature.X509Certificate = c.texto("X509Certificate");

    if (!L.rExtrai(1, "infNFeSupl").empty()) {
        // The QR-code text is a URL that the layout wraps in CDATA.
        std::string qrCode = c.texto("qrCode");
        if (const std::size_t p = qrCode.find("<![CDATA["); p != std::string::npos)
            qrCode.erase(p, 9);
        if (const std::size_t p = qrCode.find("]]>"); p != std::string::npos)
            qrCode.erase(p, 3);
        nfe.infNFeSupl.qrCode = std::move(qrCode);
        nfe.infNFeSupl.urlChave = c.texto("urlChave");
    }

    if (!L.rExtrai(1, "protNFe").empty()) {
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

TNFeR::TNFeR(TNFe &AOwner) : FNFe(AOwner) {}

bool TNFeR::LerXml()
{
    TLeitor &L = FLeitor;
    Campos c(L);

    L.Grupo = L.Arquivo;
    const char aspas = L.Arquivo.find("versao=\"") != std::string::npos ? '"' : '\'';

    FNFe.infNFe.ID = L.rAtributo("Id=", "infNFe").asString();
    if (FisUtil::OnlyNumber(FNFe.infNFe.ID).empty())
        throw platform::Exception("Não encontrei o atributo: Id");

    const std::string versao = L.rAtributo("versao=", "infNFe").asString();
    if (FisUtil::StringToFloatDef(versao, -1) == -1)
        throw platform::Exception("Não encontrei o atributo: versao");
    FNFe.infNFe.SetVersao(FisUtil::StringToFloat(versao));
    c.versao = FNFe.infNFe.GetVersao();

    lerIde(c, FNFe);
    lerEmit(c, FNFe);
    lerAvulsa(c, FNFe);
    lerDest(c, FNFe);
    lerLocais(c, FNFe);
    lerItens(c, FNFe, aspas);
    lerTotal(c, FNFe);
    lerTransp(c, FNFe);
    lerCobr(c, FNFe);
    lerPag(c, FNFe);
    lerInfAdic(c, FNFe);
    lerExportaCompra(c, FNFe);
    lerCana(c, FNFe);
    lerFechamento(c, FNFe);
    return true;
}

} // namespace fiscal
