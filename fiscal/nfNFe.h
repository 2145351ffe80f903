/*
 * Declares the record tree of one electronic invoice, rooted in TNFe, which holds one member for
 * each top-level group of the layout: identification, parties, places, items, totals, transport,
 * billing, payments, additional information, signature, protocol and supplementary data. Each item
 * is a TDetCollectionItem that pairs a TProd with a TImposto, so an item's product data and tax
 * data travel together. Repeated groups are ObjectList instantiations. Addresses, places, vehicles
 * and observations share their members through empty derived classes, so one reading routine can
 * fill either kind. TNFe cannot be copied: it is filled in place and handed around by reference.
 */
#pragma once

// One NF-e or NFC-e held in memory as plain records whose member names are the tags of the
// national layout. The document collection creates a tree, the NF-e reader fills it from the
// authorised XML and the DANFE side reads it. The tree checks nothing and computes nothing:
// a group that the XML lacks keeps the values it was created with.
//
// Every sub-record is held by value and every list owns its items, so a record always has
// all its groups and releasing the document releases everything under it.
// Amounts and quantities are fixed-point (four decimals); the layout version, the two unit
// prices and the sugar-cane month totals are doubles. Dates are date-time values, 0 for none.

#include "fiscal/ObjectList.h"
#include "fiscal/TSignature.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfConversaoNFe.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace fiscal
{

using platform::Currency;
using platform::TDateTime;

// ---------------------------------------------------------------------------------------------
// Document identity, identification, parties and places
// ---------------------------------------------------------------------------------------------

class TInfNFe
{
public:
    std::string ID; // "NFe" followed by the 44-digit access key

    // A version never set (0 or below) reads as 2.0: callers pick the layout rules by it.
    double GetVersao() const { return FVersao > 0 ? FVersao : 2.0; }
    // Stores the value as given, even 0 or a negative number. Only GetVersao applies the 2.0
    // fallback, so a value set to 3.10 reads back as 3.10 and one never set reads back as 2.0.
    void SetVersao(double value) { FVersao = value; }
    // The version as an XML attribute: versao="4.00".
    std::string VersaoStr() const;

private:
    // 0 means never set; GetVersao turns any value of 0 or below into 2.0.
    double FVersao = 0;
};

// The reader fills this only when the NFref group has a refNF sub-group whose raw text is not
// blank; otherwise it keeps its zeros and empty text.
class TRefNF
{
public:
    int cUF = 0;
    std::string AAMM; // "YYMM"
    std::string CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
};

// The reader fills this only when a non-blank refNFP sub-group is present. The reader turns mod
// into an integer and then back into text, so a missing mod gives "0".
class TRefNFP
{
public:
    int cUF = 0;
    std::string AAMM;
    std::string CNPJCPF;
    std::string IE;
    std::string modelo; // text here, an integer in TRefNF
    int serie = 0;
    int nNF = 0;
};

// Unlike the other two reference kinds, this is filled from every NFref group, so an NF or NFP
// reference also gets the model that StrToECFModRef gives for its own mod.
class TRefECF
{
public:
    TnfECFModRef modelo{};
    std::string nECF;
    std::string nCOO;
};

// One item holds every kind of reference at once. The kind that applies shows only in which
// members have content.
class TNFrefCollectionItem
{
public:
    std::string refNFe;
    std::string refCTe;
    TRefNF RefNF;
    TRefECF RefECF;
    TRefNFP RefNFP;
};
using TNFrefCollection = ObjectList<TNFrefCollectionItem>;

class TIde
{
public:
    int cUF = 0;
    // When the ide group is read, a missing or zero code is stored as -2; any other value,
    // negatives included, is kept.
    int cNF = 0;
    std::string natOp;
    TnfIndicadorPagamento indPag{};
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
    // From layout 3.10 on this holds the date and time from dhEmi; in 2.00 it holds only the date
    // from dEmi.
    TDateTime dEmi = 0;
    TDateTime dSaiEnt = 0;
    // Read only for layout 2.00, where the exit time is a tag of its own. From 3.10 on it keeps
    // its initial 0.
    TDateTime hSaiEnt = 0;
    TnfTipoNFe tpNF{};
    // Read only from layout 3.10 on; older documents keep the value it was created with.
    TnfDestinoOperacao idDest{};
    int cMunFG = 0;
    TNFrefCollection NFref;
    TnfTipoImpressao tpImp{};
    TnfTipoEmissao tpEmis{};
    int cDV = 0;
    TnfTipoAmbiente tpAmb{};
    TnfFinalidadeNFe finNFe{};
    // Read only from layout 3.10 on, like indPres.
    TnfConsumidorFinal indFinal{};
    TnfPresencaComprador indPres{};
    TnfProcessoEmissao procEmi{};
    std::string verProc;
    TDateTime dhCont = 0;
    std::string xJust;
};

// The addresses of issuer and recipient have the same members.
class TEndereco
{
public:
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
    // Example: "01310100" reads as 1310100, which shows as seven digits unless it is padded back
    // to eight.
    int CEP = 0; // a number: leading zeros are not kept
    int cPais = 0;
    std::string xPais;
    std::string fone;
};
// Adds nothing; the distinct type only names which party owns the address.
class TenderEmit : public TEndereco
{
};
class TenderDest : public TEndereco
{
};

class TEmit
{
public:
    std::string CNPJCPF;
    std::string xNome;
    std::string xFant;
    TenderEmit EnderEmit;
    std::string IE;
    std::string IEST;
    std::string IM;
    std::string CNAE;
    // Keeps crtRegimeNormal only when the document has no emit group. Otherwise it holds what
    // StrToCRT gives, even for a missing tag.
    TnfCRT CRT = crtRegimeNormal;
};

// Filled only when the document has an avulsa group; otherwise every member keeps its initial
// empty or zero value.
class TAvulsa
{
public:
    std::string CNPJ;
    std::string xOrgao;
    std::string matr;
    std::string xAgente;
    std::string fone;
    std::string UF;
    std::string nDAR;
    TDateTime dEmi = 0;
    Currency vDAR;
    std::string repEmi;
    TDateTime dPag = 0;
};

// idEstrangeiro, indIEDest and IM are read only from layout 3.10 on.
class TDest
{
public:
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string xNome;
    TenderDest EnderDest;
    // Set to inNaoContribuinte when the document has no dest group at all.
    TnfindIEDest indIEDest{};
    std::string IE;
    std::string ISUF;
    std::string IM;
    std::string Email;
};

// Pick-up and delivery places carry their address inline and get no country default.
class TLocal
{
public:
    std::string CNPJCPF;
    std::string xNome;
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
    int CEP = 0;
    int cPais = 0;
    std::string xPais;
    std::string fone;
    std::string Email;
    std::string IE;
};
class TRetirada : public TLocal
{
};
class TEntrega : public TLocal
{
};

// One per autXML group, found anywhere in the text; it holds the CNPJ or CPF the reader takes from
// that group.
class TautXMLCollectionItem
{
public:
    std::string CNPJCPF;
};
using TautXMLCollection = ObjectList<TautXMLCollectionItem>;

// qrCode is stored with its CDATA markers already removed.
class TinfNFeSupl
{
public:
    std::string qrCode;
    std::string urlChave;
};

class TinfRespTec
{
public:
    std::string CNPJ;
    std::string xContato;
    std::string email;
    std::string fone;
    int idCSRT = 0;
    std::string hashCSRT;
};

// From the protocol, the reader fills only tpAmb through xMotivo, and only when a protNFe group is
// present.
class TProcNFe
{
public:
    // Only the writing of a processed XML file would use these paths and texts.
    std::string PathNFe;
    std::string PathRetConsReciNFe;
    std::string PathRetConsSitNFe;
    TnfTipoAmbiente tpAmb{};
    std::string verAplic;
    std::string chNFe;
    TDateTime dhRecbto = 0;
    std::string nProt;
    std::string digVal;
    // Stays 0 when the text has no protNFe group.
    int cStat = 0;
    std::string xMotivo;
    std::string Versao;
    int cMsg = 0;
    std::string xMsg;
    std::string XML_NFe;
    std::string XML_prot;
};

// ---------------------------------------------------------------------------------------------
// Items: product and taxes
// ---------------------------------------------------------------------------------------------

class TAdiCollectionItem
{
public:
    int nAdicao = 0;
    int nSeqAdi = 0;
    std::string cFabricante;
    Currency vDescDI;
    std::string nDraw;
};
using TAdiCollection = ObjectList<TAdiCollectionItem>;

class TDICollectionItem
{
public:
    std::string nDi;
    TDateTime dDi = 0;
    std::string xLocDesemb;
    std::string UFDesemb;
    TDateTime dDesemb = 0;
    // Read as an integer and looked up by its digits, so a missing tag is looked up as "0".
    TnfTipoViaTransp tpViaTransp{};
    Currency vAFRMM;
    TnfTipoIntermedio tpIntermedio{};
    std::string CNPJ;
    std::string UFTerceiro;
    std::string cExportador;
    TAdiCollection adi;
};
using TDICollection = ObjectList<TDICollectionItem>;

class TNVECollectionItem
{
public:
    std::string NVE;
};
using TNVECollection = ObjectList<TNVECollectionItem>;

// nRE, chNFe and qExport come from the item's exportInd sub-group; nDraw comes from the detExport
// group itself.
class TdetExportCollectionItem
{
public:
    std::string nDraw;
    std::string nRE;
    std::string chNFe;
    Currency qExport;
};
using TdetExportCollection = ObjectList<TdetExportCollectionItem>;

class TRastroCollectionItem
{
public:
    std::string nLote;
    // Read with the three-decimal kind into a four-decimal Currency, so no digits are lost.
    Currency qLote;
    TDateTime dFab = 0;
    TDateTime dVal = 0;
    std::string cAgreg;
};
using TRastroCollection = ObjectList<TRastroCollectionItem>;

class TmedCollectionItem
{
public:
    std::string cProdANVISA;
    std::string xMotivoIsencao;
    std::string nLote;
    Currency qLote;
    TDateTime dFab = 0;
    TDateTime dVal = 0;
    Currency vPMC;
};
using TmedCollection = ObjectList<TmedCollectionItem>;

class TarmaCollectionItem
{
public:
    TnfTipoArma tpArma{};
    std::string nSerie;
    std::string nCano;
    std::string descr;
};
using TarmaCollection = ObjectList<TarmaCollectionItem>;

class TveicProd
{
public:
    TnfTipoOperacao tpOP{};
    std::string chassi;
    std::string cCor;
    std::string xCor;
    std::string pot;
    std::string Cilin;
    std::string pesoL;
    std::string pesoB;
    std::string nSerie;
    // Kept as the raw text so that CombDescricao can fall back to it for a code outside its table.
    std::string tpComb;
    std::string nMotor;
    std::string CMT;
    std::string dist;
    int anoMod = 0;
    int anoFab = 0;
    std::string tpPint;
    int tpVeic = 0;
    int espVeic = 0;
    std::string VIN;
    TnfCondicaoVeiculo condVeic{};
    std::string cMod;
    std::string cCorDENATRAN;
    int lota = 0;
    int tpRest = 0;

    // The fuel as printed ("02 - GASOLINA"); a code outside the table gives tpComb itself.
    std::string CombDescricao() const;
};

class TCIDE
{
public:
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;
};

class TICMSComb
{
public:
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;
};

class TICMSInter
{
public:
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;
};

class TICMSCons
{
public:
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    std::string UFcons;
};

// Pump meter reading of a fuel sale.
class Tencerrante
{
public:
    int nBico = 0;
    int nBomba = 0;
    int nTanque = 0;
    // Meter readings are read with three decimals, like vEncFin.
    Currency vEncIni;
    Currency vEncFin;
};

class TComb
{
public:
    int cProdANP = 0;
    Currency pMixGN;
    std::string descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    std::string CODIF;
    Currency qTemp;
    // The fuel's own consuming state. ICMSCons.UFcons starts from the same tag and is replaced
    // only when an ICMSCons group is present.
    std::string UFcons;
    TCIDE CIDE;
    TICMSComb ICMS;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
};

class TProd
{
public:
    std::string cProd;
    // The reader sets this from a counter: 1 for the first det element, 2 for the next, whatever
    // the XML numbers them.
    int nItem = 0;
    std::string cEAN;
    std::string xProd;
    std::string NCM;
    std::string EXTIPI;
    std::string CFOP;
    std::string uCom;
    Currency qCom;
    // A double because the reader takes it with the ten-decimal kind. A Currency keeps four
    // decimals, so a price such as 0.0123456789 would lose digits. The same holds for vUnTrib.
    double vUnCom = 0;
    Currency vProd;
    std::string cEANTrib;
    std::string uTrib;
    Currency qTrib;
    double vUnTrib = 0;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    // Looked up from the text of indTot read as a number, so a missing tag looks up "0".
    TnfIndicadorTotal IndTot{};
    TDICollection DI;
    std::string xPed;
    std::string nItemPed;
    TdetExportCollection detExport;
    TRastroCollection rastro;
    TveicProd veicProd;
    TmedCollection med;
    TarmaCollection arma;
    TComb comb;
    std::string nRECOPI;
    std::string nFCI;
    TNVECollection NVE;
    std::string CEST;
    // Read only from layout 4.00 on, together with CNPJFab and cBenef; older documents keep
    // ieNenhum.
    TnfIndEscala indEscala = ieNenhum;
    std::string CNPJFab;
    std::string cBenef;
};

// One record serves every ICMS situation; a document fills the members its CST or CSOSN uses.
class TICMS
{
public:
    TnfOrigemMercadoria orig{};
    // When the variant element is ICMSPart, the reader turns 10 and 90 into cstPart10 and
    // cstPart90. When it is ICMSST, the reader turns 41 and 60 into cstRep41 and cstRep60. Every
    // other code stays as read.
    TnfCSTIcms CST{};
    // Looked up by the digits of the integer value, so "0102" reaches the table as "102".
    TnfCSOSNIcms CSOSN{};
    TnfDeterminacaoBaseIcms modBC{};
    Currency pRedBC;
    Currency vBC;
    Currency pICMS;
    Currency vICMS;
    TnfDeterminacaoBaseIcmsST modBCST{};
    Currency pMVAST;
    Currency pRedBCST;
    Currency vBCST;
    Currency pICMSST;
    Currency vICMSST;
    std::string UFST;
    Currency pBCOp;
    Currency vBCSTRet;
    Currency vICMSSTRet;
    TnfMotivoDesoneracaoICMS motDesICMS{};
    Currency pCredSN;
    Currency vCredICMSSN;
    Currency vBCSTDest;
    Currency vICMSSTDest;
    Currency vICMSDeson;
    Currency vICMSOp;
    Currency pDif;
    Currency vICMSDif;
    Currency vBCFCP;
    Currency pFCP;
    Currency vFCP;
    Currency vBCFCPST;
    Currency pFCPST;
    Currency vFCPST;
    Currency vBCFCPSTRet;
    Currency pFCPSTRet;
    Currency vFCPSTRet;
    Currency pST;
    Currency pRedBCEfet;
    Currency vBCEfet;
    Currency pICMSEfet;
    Currency vICMSEfet;
    Currency vICMSSubstituto;
};

class TIPI
{
public:
    std::string clEnq;
    std::string CNPJProd;
    std::string cSelo;
    int qSelo = 0;
    std::string cEnq;
    // When an IPI group is read, this first takes the direction's default (ipi53 for an incoming
    // document, ipi03 for an outgoing one). An IPITrib or IPINT CST then replaces it. Any other
    // tpNF leaves the previous value until one of those sub-groups sets it.
    TnfCstIpi CST{};
    Currency vBC;
    Currency qUnid;
    Currency vUnid;
    Currency pIPI;
    Currency vIPI;
};

class TII
{
public:
    // Read from the vBC tag despite the lower-case c in its name, as is PISST.vBc.
    Currency vBc;
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;
};

class TPIS
{
public:
    TnfCstPis CST{};
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;
};

class TPISST
{
public:
    Currency vBc;
    Currency pPis;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;
};

class TCOFINS
{
public:
    TnfCstCofins CST{};
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    Currency vBCProd;
    Currency vAliqProd;
    Currency qBCProd;
};

class TCOFINSST
{
public:
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;
};

class TISSQN
{
public:
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int cMunFG = 0;
    std::string cListServ;
    TnfISSQNcSitTrib cSitTrib{};
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    TnfindISSRet indISSRet{};
    Currency vISSRet;
    TnfindISS indISS{};
    std::string cServico;
    int cMun = 0;
    int cPais = 0;
    std::string nProcesso;
    TnfindIncentivo indIncentivo{};
};

class TICMSUFDest
{
public:
    Currency vBCUFDest;
    Currency vBCFCPUFDest;
    Currency pFCPUFDest;
    Currency pICMSUFDest;
    Currency pICMSInter;
    Currency pICMSInterPart;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
};

class TImposto
{
public:
    Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
};

// pDevol and vIPIDevol come from the item's impostoDevol group. vIPIDevol is read only when that
// group has an IPI sub-group.
class TDetCollectionItem
{
public:
    TProd Prod;
    TImposto Imposto;
    Currency pDevol;
    Currency vIPIDevol;
    std::string infAdProd;
};
using TDetCollection = ObjectList<TDetCollectionItem>;

// ---------------------------------------------------------------------------------------------
// Totals, transport, billing, payments, additional information and the rest
// ---------------------------------------------------------------------------------------------

class TICMSTot
{
public:
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    Currency vFCP;
    Currency vBCST;
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    Currency vNF;
    Currency vTotTrib;
};

class TISSQNtot
{
public:
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    // dCompet and the members from vDeducao to cRegTrib are read only from layout 3.10 on.
    TDateTime dCompet = 0;
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    Currency vISSRet;
    TnfRegTribISSQN cRegTrib{};
};

class TretTrib
{
public:
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;
};

class TTotal
{
public:
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
};

class TTransporta
{
public:
    std::string CNPJCPF;
    std::string xNome;
    std::string IE;
    std::string xEnder;
    std::string xMun;
    std::string UF;
};

class TretTransp
{
public:
    Currency vServ;
    Currency vBCRet;
    Currency pICMSRet;
    Currency vICMSRet;
    std::string CFOP;
    int cMunFG = 0;
};

// Towing vehicle and trailers have the same members.
class TVeiculo
{
public:
    std::string placa;
    std::string UF;
    std::string RNTC;
};
class TveicTransp : public TVeiculo
{
};
class TreboqueCollectionItem : public TVeiculo
{
};
using TreboqueCollection = ObjectList<TreboqueCollectionItem>;

class TLacresCollectionItem
{
public:
    std::string nLacre;
};
using TLacresCollection = ObjectList<TLacresCollectionItem>;

class TVolCollectionItem
{
public:
    int qVol = 0;
    std::string esp;
    std::string marca;
    std::string nVol;
    // Both weights are read with three decimals.
    Currency pesoL;
    Currency pesoB;
    TLacresCollection Lacres;
};
using TVolCollection = ObjectList<TVolCollectionItem>;

class TTransp
{
public:
    TnfModalidadeFrete modFrete{};
    TTransporta Transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;
    TreboqueCollection Reboque;
    std::string vagao;
    std::string balsa;
};

class TFat
{
public:
    std::string nFat;
    Currency vOrig;
    Currency vDesc;
    Currency vLiq;
};

class TDupCollectionItem
{
public:
    std::string nDup;
    TDateTime dVenc = 0;
    Currency vDup;
};
using TDupCollection = ObjectList<TDupCollectionItem>;

// The reader seeks Fat and the Dup entries across the whole text, not only inside the cobr group,
// but only when a cobr group exists.
class TCobr
{
public:
    TFat Fat;
    TDupCollection Dup;
};

// One payment: a repeated pag group of layout 3.10 or a detPag of layout 4.00. The card data
// are held flat in the payment.
class TpagCollectionItem
{
public:
    TnfFormaPagamento tPag{};
    Currency vPag;
    TtpIntegra tpIntegra{};
    std::string CNPJ;
    TnfBandeiraCartao tBand{};
    std::string cAut;
    // Starts as ipNenhum. The reader sets it from the indPag inside each pag group (3.10) or
    // detPag group (4.00).
    TnfIndicadorPagamento indPag = ipNenhum;
};

class TpagCollection : public ObjectList<TpagCollectionItem>
{
public:
    Currency vTroco; // the change given; survives clearing the payments
};

class TobsCollectionItem
{
public:
    // Taken from the observation group's xCampo attribute, not from a child tag.
    std::string xCampo;
    std::string xTexto;
};
class TobsContCollectionItem : public TobsCollectionItem
{
};
class TobsFiscoCollectionItem : public TobsCollectionItem
{
};
using TobsContCollection = ObjectList<TobsContCollectionItem>;
using TobsFiscoCollection = ObjectList<TobsFiscoCollectionItem>;

class TprocRefCollectionItem
{
public:
    std::string nProc;
    TnfIndicadorProcesso indProc{};
};
using TprocRefCollection = ObjectList<TprocRefCollectionItem>;

class TInfAdic
{
public:
    std::string infAdFisco;
    std::string infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
};

class TExporta
{
public:
    std::string UFembarq;
    std::string xLocEmbarq;
    std::string UFSaidaPais;
    std::string xLocExporta;
    std::string xLocDespacho;
};

class TCompra
{
public:
    std::string xNEmp;
    std::string xPed;
    std::string xCont;
};

class TForDiaCollectionItem
{
public:
    // Must be a whole number; a missing or malformed dia attribute stops the read.
    int dia = 0;
    Currency qtde;
};
using TForDiaCollection = ObjectList<TForDiaCollectionItem>;

class TDeducCollectionItem
{
public:
    std::string xDed;
    Currency vDed;
};
using TDeducCollection = ObjectList<TDeducCollectionItem>;

class TCana
{
public:
    std::string safra;
    std::string ref;
    TForDiaCollection fordia;
    // Doubles because the reader takes these totals with the ten-decimal kind, more than a
    // four-decimal Currency keeps.
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TDeducCollection deduc;
    Currency vFor;
    Currency vTotDed;
    Currency vLiqFor;
};

// ---------------------------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------------------------

class TNFe
{
public:
    TNFe();
    // A TNFe can be passed only by reference. TNFeR binds to one at construction and fills that
    // tree in place.
    TNFe(const TNFe &) = delete;
    TNFe &operator=(const TNFe &) = delete;

    TInfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TDetCollection Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    TpagCollection pag;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    TCana cana;
    // Filled from the first signature values found in the whole text, outside infNFe.
    TSignature signature;
    TProcNFe procNFe;
    TautXMLCollection autXML;
    TinfNFeSupl infNFeSupl;
    TinfRespTec infRespTec;
};

} // namespace fiscal
