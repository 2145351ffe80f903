/*
 * Flattens a filled NF-e tree, an event batch, an event return, an inutilisation request or its
 * return into text, one "name=value" line per field, so that two trees can be compared as plain
 * strings. Each dumpTree overload starts a fresh Saida and passes the root, with a root prefix, to
 * the dump overload for its type. Each dump writes its own fields through Saida::campo, recurses
 * into its groups with the prefix extended by the group's name and a dot, and writes its lists
 * through dumpLista, which adds a Count line and an index to every item. The only state is the
 * text that single Saida collects, and lines come out in the order of the calls, so moving a call
 * changes the text even when no value changed. Saida chooses how a value is spelt from its C++
 * type: strings escaped, doubles in shortest round-trip form, Currency by its units, and integers
 * and enums as whole numbers.
 */
#include "TreeDump.h"

#include <charconv>
#include <type_traits>

namespace fiscal::testing
{

namespace
{

// Collects the dump text. campo is overloaded on the value's type, so every dump writes any field
// with the same call and the overload decides the spelling. Nothing ever clears texto, so each
// dump needs a Saida of its own.
class Saida
{
public:
    // Every other overload ends here: the name, "=", the value with line feed, carriage return and
    // backslash written as two-character escapes, then a line feed. Escaping line ends keeps each
    // field on one line, even for whole XML texts. Escaping the backslash keeps an escape apart
    // from a written backslash: a value a, line feed, b comes out as a\nb, while a value a,
    // backslash, n, b comes out as a\\nb.
    void campo(const std::string &nome, const std::string &valor)
    {
        texto += nome;
        texto += '=';
        // Any other byte, tab and NUL included, is copied unchanged, so only these three
        // characters are ever rewritten.
        for (char c : valor) {
            if (c == '\n')
                texto += "\\n";
            else if (c == '\r')
                texto += "\\r";
            else if (c == '\\')
                texto += "\\\\";
            else
                texto += c;
        }
        // This is the only line feed a field puts in the text, because any line feeds in the value
        // were escaped above, so one line always holds exactly one field.
        texto += '\n';
    }
    // std::to_chars with no format writes the shortest text that reads back as the same double:
    // 0.8 gives "0.8" and 1e20 gives "1e+20". Equal doubles therefore print equal lines, and a
    // difference in the last bit shows.
    void campo(const std::string &nome, double valor)
    {
        // 64 bytes are well above the longest shortest form of a double, which is about two dozen
        // characters. r.ptr marks where the written text ends, because to_chars adds no
        // terminating NUL.
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, valor);
        campo(nome, std::string(buf, r.ptr));
    }
    // A Currency is written as the number its units() returns, passed through std::to_string with
    // no conversion to double on the way.
    void campo(const std::string &nome, const platform::Currency &valor)
    {
        campo(nome, std::to_string(valor.units()));
    }
    // Every integral and enum type is matched here exactly, ahead of a conversion to double or
    // Currency. The cast to long long is what lets enums, which std::to_string does not accept,
    // and also bool and char print as plain numbers: an enum valued 3 prints "3", and true prints
    // "1".
    template <typename T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    void campo(const std::string &nome, T valor)
    {
        campo(nome, std::to_string(static_cast<long long>(valor)));
    }

    // The whole dump so far, one escaped line per field, in the order the fields were written.
    std::string texto;
};

// Every overload is declared before any is defined because the dumps call one another out of
// definition order: TNFe reaches TSignature, and TinutNFe reaches TRetInutNFe, which are both
// defined later. Also, dumpLista, the template defined next, finds each item's dump through the
// declarations visible at that point.
void dump(Saida &out, const std::string &p, const TInfNFe &v);
void dump(Saida &out, const std::string &p, const TRefNF &v);
void dump(Saida &out, const std::string &p, const TRefNFP &v);
void dump(Saida &out, const std::string &p, const TRefECF &v);
void dump(Saida &out, const std::string &p, const TNFrefCollectionItem &v);
void dump(Saida &out, const std::string &p, const TIde &v);
void dump(Saida &out, const std::string &p, const TEndereco &v);
void dump(Saida &out, const std::string &p, const TenderEmit &v);
void dump(Saida &out, const std::string &p, const TenderDest &v);
void dump(Saida &out, const std::string &p, const TEmit &v);
void dump(Saida &out, const std::string &p, const TAvulsa &v);
void dump(Saida &out, const std::string &p, const TDest &v);
void dump(Saida &out, const std::string &p, const TLocal &v);
void dump(Saida &out, const std::string &p, const TRetirada &v);
void dump(Saida &out, const std::string &p, const TEntrega &v);
void dump(Saida &out, const std::string &p, const TautXMLCollectionItem &v);
void dump(Saida &out, const std::string &p, const TinfNFeSupl &v);
void dump(Saida &out, const std::string &p, const TinfRespTec &v);
void dump(Saida &out, const std::string &p, const TProcNFe &v);
void dump(Saida &out, const std::string &p, const TAdiCollectionItem &v);
void dump(Saida &out, const std::string &p, const TDICollectionItem &v);
void dump(Saida &out, const std::string &p, const TNVECollectionItem &v);
void dump(Saida &out, const std::string &p, const TdetExportCollectionItem &v);
void dump(Saida &out, const std::string &p, const TRastroCollectionItem &v);
void dump(Saida &out, const std::string &p, const TmedCollectionItem &v);
void dump(Saida &out, const std::string &p, const TarmaCollectionItem &v);
void dump(Saida &out, const std::string &p, const TveicProd &v);
void dump(Saida &out, const std::string &p, const TCIDE &v);
void dump(Saida &out, const std::string &p, const TICMSComb &v);
void dump(Saida &out, const std::string &p, const TICMSInter &v);
void dump(Saida &out, const std::string &p, const TICMSCons &v);
void dump(Saida &out, const std::string &p, const Tencerrante &v);
void dump(Saida &out, const std::string &p, const TComb &v);
void dump(Saida &out, const std::string &p, const TProd &v);
void dump(Saida &out, const std::string &p, const TICMS &v);
void dump(Saida &out, const std::string &p, const TIPI &v);
void dump(Saida &out, const std::string &p, const TII &v);
void dump(Saida &out, const std::string &p, const TPIS &v);
void dump(Saida &out, const std::string &p, const TPISST &v);
void dump(Saida &out, const std::string &p, const TCOFINS &v);
void dump(Saida &out, const std::string &p, const TCOFINSST &v);
void dump(Saida &out, const std::string &p, const TISSQN &v);
void dump(Saida &out, const std::string &p, const TICMSUFDest &v);
void dump(Saida &out, const std::string &p, const TImposto &v);
void dump(Saida &out, const std::string &p, const TDetCollectionItem &v);
void dump(Saida &out, const std::string &p, const TICMSTot &v);
void dump(Saida &out, const std::string &p, const TISSQNtot &v);
void dump(Saida &out, const std::string &p, const TretTrib &v);
void dump(Saida &out, const std::string &p, const TTotal &v);
void dump(Saida &out, const std::string &p, const TTransporta &v);
void dump(Saida &out, const std::string &p, const TretTransp &v);
void dump(Saida &out, const std::string &p, const TVeiculo &v);
void dump(Saida &out, const std::string &p, const TveicTransp &v);
void dump(Saida &out, const std::string &p, const TreboqueCollectionItem &v);
void dump(Saida &out, const std::string &p, const TLacresCollectionItem &v);
void dump(Saida &out, const std::string &p, const TVolCollectionItem &v);
void dump(Saida &out, const std::string &p, const TTransp &v);
void dump(Saida &out, const std::string &p, const TFat &v);
void dump(Saida &out, const std::string &p, const TDupCollectionItem &v);
void dump(Saida &out, const std::string &p, const TCobr &v);
void dump(Saida &out, const std::string &p, const TpagCollectionItem &v);
void dump(Saida &out, const std::string &p, const TpagCollection &v);
void dump(Saida &out, const std::string &p, const TobsCollectionItem &v);
void dump(Saida &out, const std::string &p, const TobsContCollectionItem &v);
void dump(Saida &out, const std::string &p, const TobsFiscoCollectionItem &v);
void dump(Saida &out, const std::string &p, const TprocRefCollectionItem &v);
void dump(Saida &out, const std::string &p, const TInfAdic &v);
void dump(Saida &out, const std::string &p, const TExporta &v);
void dump(Saida &out, const std::string &p, const TCompra &v);
void dump(Saida &out, const std::string &p, const TForDiaCollectionItem &v);
void dump(Saida &out, const std::string &p, const TDeducCollectionItem &v);
void dump(Saida &out, const std::string &p, const TCana &v);
void dump(Saida &out, const std::string &p, const TNFe &v);
void dump(Saida &out, const std::string &p, const TSignature &v);
void dump(Saida &out, const std::string &p, const TDestinatario &v);
void dump(Saida &out, const std::string &p, const TitemPedidoCollectionItem &v);
void dump(Saida &out, const std::string &p, const TDetEvento &v);
void dump(Saida &out, const std::string &p, const TInfEvento &v);
void dump(Saida &out, const std::string &p, const TRetchNFePendCollectionItem &v);
void dump(Saida &out, const std::string &p, const TRetInfEvento &v);
void dump(Saida &out, const std::string &p, const TRetInfEventoCollectionItem &v);
void dump(Saida &out, const std::string &p, const TInfEventoCollectionItem &v);
void dump(Saida &out, const std::string &p, const TEventoNFe &v);
void dump(Saida &out, const std::string &p, const TRetEventoNFe &v);
void dump(Saida &out, const std::string &p, const TinutNFe &v);
void dump(Saida &out, const std::string &p, const TRetInutNFe &v);

// Writes a list as its size followed by its items. p comes without a trailing dot: the size goes
// to p.Count, and item i is dumped with the prefix p[i]. For example, an NFref list of two under
// NFe.Ide gives NFe.Ide.NFref.Count=2, then NFe.Ide.NFref[0].refNFe and so on. An empty list still
// writes its Count line of 0, so a list that gains or loses entries shows up even where no item is
// printed. Lista must offer Count() and Items(i).
template <typename Lista> void dumpLista(Saida &out, const std::string &p, const Lista &lista)
{
    out.campo(p + ".Count", lista.Count());
    for (int i = 0; i < lista.Count(); ++i)
        dump(out, p + "[" + std::to_string(i) + "].", lista.Items(i));
}


// The version is whatever GetVersao() returns at the moment of the dump.
void dump(Saida &out, const std::string &p, const TInfNFe &v)
{
    out.campo(p + "ID", v.ID);
    out.campo(p + "Versao", v.GetVersao());
}

void dump(Saida &out, const std::string &p, const TRefNF &v)
{
    out.campo(p + "cUF", v.cUF);
    out.campo(p + "AAMM", v.AAMM);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "modelo", v.modelo);
    out.campo(p + "serie", v.serie);
    out.campo(p + "nNF", v.nNF);
}

void dump(Saida &out, const std::string &p, const TRefNFP &v)
{
    out.campo(p + "cUF", v.cUF);
    out.campo(p + "AAMM", v.AAMM);
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "IE", v.IE);
    out.campo(p + "modelo", v.modelo);
    out.campo(p + "serie", v.serie);
    out.campo(p + "nNF", v.nNF);
}

void dump(Saida &out, const std::string &p, const TRefECF &v)
{
    out.campo(p + "modelo", v.modelo);
    out.campo(p + "nECF", v.nECF);
    out.campo(p + "nCOO", v.nCOO);
}

// Each reference writes every form it can take: the two keys and the RefNF, RefECF and RefNFP
// groups, all unconditionally. An entry read into the wrong form therefore differs in the text
// rather than vanishing.
void dump(Saida &out, const std::string &p, const TNFrefCollectionItem &v)
{
    out.campo(p + "refNFe", v.refNFe);
    out.campo(p + "refCTe", v.refCTe);
    dump(out, p + "RefNF.", v.RefNF);
    dump(out, p + "RefECF.", v.RefECF);
    dump(out, p + "RefNFP.", v.RefNFP);
}

// Fields are written in the order called here, so the identification group's lines always appear
// in this fixed sequence, whatever order the XML gave them in.
void dump(Saida &out, const std::string &p, const TIde &v)
{
    out.campo(p + "cUF", v.cUF);
    out.campo(p + "cNF", v.cNF);
    out.campo(p + "natOp", v.natOp);
    out.campo(p + "indPag", v.indPag);
    out.campo(p + "modelo", v.modelo);
    out.campo(p + "serie", v.serie);
    out.campo(p + "nNF", v.nNF);
    out.campo(p + "dEmi", v.dEmi);
    out.campo(p + "dSaiEnt", v.dSaiEnt);
    out.campo(p + "hSaiEnt", v.hSaiEnt);
    out.campo(p + "tpNF", v.tpNF);
    out.campo(p + "idDest", v.idDest);
    out.campo(p + "cMunFG", v.cMunFG);
    // The list's prefix is passed without a dot because dumpLista adds its own ".Count" and "[i]."
    // separators.
    dumpLista(out, p + "NFref", v.NFref);
    out.campo(p + "tpImp", v.tpImp);
    out.campo(p + "tpEmis", v.tpEmis);
    out.campo(p + "cDV", v.cDV);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "finNFe", v.finNFe);
    out.campo(p + "indFinal", v.indFinal);
    out.campo(p + "indPres", v.indPres);
    out.campo(p + "procEmi", v.procEmi);
    out.campo(p + "verProc", v.verProc);
    out.campo(p + "dhCont", v.dhCont);
    out.campo(p + "xJust", v.xJust);
}

void dump(Saida &out, const std::string &p, const TEndereco &v)
{
    out.campo(p + "xLgr", v.xLgr);
    out.campo(p + "nro", v.nro);
    out.campo(p + "xCpl", v.xCpl);
    out.campo(p + "xBairro", v.xBairro);
    out.campo(p + "cMun", v.cMun);
    out.campo(p + "xMun", v.xMun);
    out.campo(p + "UF", v.UF);
    out.campo(p + "CEP", v.CEP);
    out.campo(p + "cPais", v.cPais);
    out.campo(p + "xPais", v.xPais);
    out.campo(p + "fone", v.fone);
}

// The cast hands the object to the TEndereco overload with the same prefix, so the address prints
// directly under EnderEmit. with no extra level. Without the cast, the call would pick this
// overload again and never return.
void dump(Saida &out, const std::string &p, const TenderEmit &v)
{
    dump(out, p, static_cast<const TEndereco &>(v));
}

// The same as for TenderEmit: casting to the base both selects the address overload and keeps this
// one from calling itself.
void dump(Saida &out, const std::string &p, const TenderDest &v)
{
    dump(out, p, static_cast<const TEndereco &>(v));
}

// The address goes one level down, between the names and the registrations, so an emitter's lines
// read NFe.Emit.xNome and then NFe.Emit.EnderEmit.xLgr.
void dump(Saida &out, const std::string &p, const TEmit &v)
{
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "xNome", v.xNome);
    out.campo(p + "xFant", v.xFant);
    dump(out, p + "EnderEmit.", v.EnderEmit);
    out.campo(p + "IE", v.IE);
    out.campo(p + "IEST", v.IEST);
    out.campo(p + "IM", v.IM);
    out.campo(p + "CNAE", v.CNAE);
    out.campo(p + "CRT", v.CRT);
}

void dump(Saida &out, const std::string &p, const TAvulsa &v)
{
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "xOrgao", v.xOrgao);
    out.campo(p + "matr", v.matr);
    out.campo(p + "xAgente", v.xAgente);
    out.campo(p + "fone", v.fone);
    out.campo(p + "UF", v.UF);
    out.campo(p + "nDAR", v.nDAR);
    out.campo(p + "dEmi", v.dEmi);
    out.campo(p + "vDAR", v.vDAR);
    out.campo(p + "repEmi", v.repEmi);
    out.campo(p + "dPag", v.dPag);
}

// The recipient's address nests under EnderDest., and its registration fields follow it in the
// order called.
void dump(Saida &out, const std::string &p, const TDest &v)
{
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "idEstrangeiro", v.idEstrangeiro);
    out.campo(p + "xNome", v.xNome);
    dump(out, p + "EnderDest.", v.EnderDest);
    out.campo(p + "indIEDest", v.indIEDest);
    out.campo(p + "IE", v.IE);
    out.campo(p + "ISUF", v.ISUF);
    out.campo(p + "IM", v.IM);
    out.campo(p + "Email", v.Email);
}

void dump(Saida &out, const std::string &p, const TLocal &v)
{
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "xNome", v.xNome);
    out.campo(p + "xLgr", v.xLgr);
    out.campo(p + "nro", v.nro);
    out.campo(p + "xCpl", v.xCpl);
    out.campo(p + "xBairro", v.xBairro);
    out.campo(p + "cMun", v.cMun);
    out.campo(p + "xMun", v.xMun);
    out.campo(p + "UF", v.UF);
    out.campo(p + "CEP", v.CEP);
    out.campo(p + "cPais", v.cPais);
    out.campo(p + "xPais", v.xPais);
    out.campo(p + "fone", v.fone);
    out.campo(p + "Email", v.Email);
    out.campo(p + "IE", v.IE);
}

// Pickup and delivery places both print exactly TLocal's fields, each under the prefix its caller
// gives, Retirada. or Entrega.
void dump(Saida &out, const std::string &p, const TRetirada &v)
{
    dump(out, p, static_cast<const TLocal &>(v));
}

void dump(Saida &out, const std::string &p, const TEntrega &v)
{
    dump(out, p, static_cast<const TLocal &>(v));
}

void dump(Saida &out, const std::string &p, const TautXMLCollectionItem &v)
{
    out.campo(p + "CNPJCPF", v.CNPJCPF);
}

void dump(Saida &out, const std::string &p, const TinfNFeSupl &v)
{
    out.campo(p + "qrCode", v.qrCode);
    out.campo(p + "urlChave", v.urlChave);
}

void dump(Saida &out, const std::string &p, const TinfRespTec &v)
{
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "xContato", v.xContato);
    out.campo(p + "email", v.email);
    out.campo(p + "fone", v.fone);
    out.campo(p + "idCSRT", v.idCSRT);
    out.campo(p + "hashCSRT", v.hashCSRT);
}

// The stored texts XML_NFe and XML_prot are dumped whole; campo's escaping keeps each of them on a
// single line however many lines it spans.
void dump(Saida &out, const std::string &p, const TProcNFe &v)
{
    out.campo(p + "PathNFe", v.PathNFe);
    out.campo(p + "PathRetConsReciNFe", v.PathRetConsReciNFe);
    out.campo(p + "PathRetConsSitNFe", v.PathRetConsSitNFe);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "verAplic", v.verAplic);
    out.campo(p + "chNFe", v.chNFe);
    out.campo(p + "dhRecbto", v.dhRecbto);
    out.campo(p + "nProt", v.nProt);
    out.campo(p + "digVal", v.digVal);
    out.campo(p + "cStat", v.cStat);
    out.campo(p + "xMotivo", v.xMotivo);
    out.campo(p + "Versao", v.Versao);
    out.campo(p + "cMsg", v.cMsg);
    out.campo(p + "xMsg", v.xMsg);
    out.campo(p + "XML_NFe", v.XML_NFe);
    out.campo(p + "XML_prot", v.XML_prot);
}

void dump(Saida &out, const std::string &p, const TAdiCollectionItem &v)
{
    out.campo(p + "nAdicao", v.nAdicao);
    out.campo(p + "nSeqAdi", v.nSeqAdi);
    out.campo(p + "cFabricante", v.cFabricante);
    out.campo(p + "vDescDI", v.vDescDI);
    out.campo(p + "nDraw", v.nDraw);
}

void dump(Saida &out, const std::string &p, const TDICollectionItem &v)
{
    out.campo(p + "nDi", v.nDi);
    out.campo(p + "dDi", v.dDi);
    out.campo(p + "xLocDesemb", v.xLocDesemb);
    out.campo(p + "UFDesemb", v.UFDesemb);
    out.campo(p + "dDesemb", v.dDesemb);
    out.campo(p + "tpViaTransp", v.tpViaTransp);
    out.campo(p + "vAFRMM", v.vAFRMM);
    out.campo(p + "tpIntermedio", v.tpIntermedio);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "UFTerceiro", v.UFTerceiro);
    out.campo(p + "cExportador", v.cExportador);
    // Lists nest through dumpLista. In an NF-e dump, the first addition of the second import
    // declaration of the first item prints under NFe.Det[0].Prod.DI[1].adi[0]., with its count at
    // NFe.Det[0].Prod.DI[1].adi.Count.
    dumpLista(out, p + "adi", v.adi);
}

void dump(Saida &out, const std::string &p, const TNVECollectionItem &v)
{
    out.campo(p + "NVE", v.NVE);
}

void dump(Saida &out, const std::string &p, const TdetExportCollectionItem &v)
{
    out.campo(p + "nDraw", v.nDraw);
    out.campo(p + "nRE", v.nRE);
    out.campo(p + "chNFe", v.chNFe);
    out.campo(p + "qExport", v.qExport);
}

void dump(Saida &out, const std::string &p, const TRastroCollectionItem &v)
{
    out.campo(p + "nLote", v.nLote);
    out.campo(p + "qLote", v.qLote);
    out.campo(p + "dFab", v.dFab);
    out.campo(p + "dVal", v.dVal);
    out.campo(p + "cAgreg", v.cAgreg);
}

void dump(Saida &out, const std::string &p, const TmedCollectionItem &v)
{
    out.campo(p + "cProdANVISA", v.cProdANVISA);
    out.campo(p + "xMotivoIsencao", v.xMotivoIsencao);
    out.campo(p + "nLote", v.nLote);
    out.campo(p + "qLote", v.qLote);
    out.campo(p + "dFab", v.dFab);
    out.campo(p + "dVal", v.dVal);
    out.campo(p + "vPMC", v.vPMC);
}

void dump(Saida &out, const std::string &p, const TarmaCollectionItem &v)
{
    out.campo(p + "tpArma", v.tpArma);
    out.campo(p + "nSerie", v.nSerie);
    out.campo(p + "nCano", v.nCano);
    out.campo(p + "descr", v.descr);
}

void dump(Saida &out, const std::string &p, const TveicProd &v)
{
    out.campo(p + "tpOP", v.tpOP);
    out.campo(p + "chassi", v.chassi);
    out.campo(p + "cCor", v.cCor);
    out.campo(p + "xCor", v.xCor);
    out.campo(p + "pot", v.pot);
    out.campo(p + "Cilin", v.Cilin);
    out.campo(p + "pesoL", v.pesoL);
    out.campo(p + "pesoB", v.pesoB);
    out.campo(p + "nSerie", v.nSerie);
    out.campo(p + "tpComb", v.tpComb);
    out.campo(p + "nMotor", v.nMotor);
    out.campo(p + "CMT", v.CMT);
    out.campo(p + "dist", v.dist);
    out.campo(p + "anoMod", v.anoMod);
    out.campo(p + "anoFab", v.anoFab);
    out.campo(p + "tpPint", v.tpPint);
    out.campo(p + "tpVeic", v.tpVeic);
    out.campo(p + "espVeic", v.espVeic);
    out.campo(p + "VIN", v.VIN);
    out.campo(p + "condVeic", v.condVeic);
    out.campo(p + "cMod", v.cMod);
    out.campo(p + "cCorDENATRAN", v.cCorDENATRAN);
    out.campo(p + "lota", v.lota);
    out.campo(p + "tpRest", v.tpRest);
}

void dump(Saida &out, const std::string &p, const TCIDE &v)
{
    out.campo(p + "qBCProd", v.qBCProd);
    out.campo(p + "vAliqProd", v.vAliqProd);
    out.campo(p + "vCIDE", v.vCIDE);
}

void dump(Saida &out, const std::string &p, const TICMSComb &v)
{
    out.campo(p + "vBCICMS", v.vBCICMS);
    out.campo(p + "vICMS", v.vICMS);
    out.campo(p + "vBCICMSST", v.vBCICMSST);
    out.campo(p + "vICMSST", v.vICMSST);
}

void dump(Saida &out, const std::string &p, const TICMSInter &v)
{
    out.campo(p + "vBCICMSSTDest", v.vBCICMSSTDest);
    out.campo(p + "vICMSSTDest", v.vICMSSTDest);
}

void dump(Saida &out, const std::string &p, const TICMSCons &v)
{
    out.campo(p + "vBCICMSSTCons", v.vBCICMSSTCons);
    out.campo(p + "vICMSSTCons", v.vICMSSTCons);
    out.campo(p + "UFcons", v.UFcons);
}

void dump(Saida &out, const std::string &p, const Tencerrante &v)
{
    out.campo(p + "nBico", v.nBico);
    out.campo(p + "nBomba", v.nBomba);
    out.campo(p + "nTanque", v.nTanque);
    out.campo(p + "vEncIni", v.vEncIni);
    out.campo(p + "vEncFin", v.vEncFin);
}

// Four fixed groups follow the fuel's own fields, each under its own dotted name. The ICMS member
// here is dumped by the overload its declared type selects, so it prints TICMSComb's four values
// rather than an item's full TICMS.
void dump(Saida &out, const std::string &p, const TComb &v)
{
    out.campo(p + "cProdANP", v.cProdANP);
    out.campo(p + "pMixGN", v.pMixGN);
    out.campo(p + "descANP", v.descANP);
    out.campo(p + "pGLP", v.pGLP);
    out.campo(p + "pGNn", v.pGNn);
    out.campo(p + "pGNi", v.pGNi);
    out.campo(p + "vPart", v.vPart);
    out.campo(p + "CODIF", v.CODIF);
    out.campo(p + "qTemp", v.qTemp);
    out.campo(p + "UFcons", v.UFcons);
    dump(out, p + "CIDE.", v.CIDE);
    dump(out, p + "ICMS.", v.ICMS);
    dump(out, p + "ICMSInter.", v.ICMSInter);
    dump(out, p + "ICMSCons.", v.ICMSCons);
    dump(out, p + "encerrante.", v.encerrante);
}

// The item's product fields come first, then its lists (DI, detExport, rastro, med, arma, NVE) and
// its fixed groups veicProd and comb, all written whether or not the item uses them. Any two items
// therefore print the same names outside their lists.
void dump(Saida &out, const std::string &p, const TProd &v)
{
    out.campo(p + "cProd", v.cProd);
    out.campo(p + "nItem", v.nItem);
    out.campo(p + "cEAN", v.cEAN);
    out.campo(p + "xProd", v.xProd);
    out.campo(p + "NCM", v.NCM);
    out.campo(p + "EXTIPI", v.EXTIPI);
    out.campo(p + "CFOP", v.CFOP);
    out.campo(p + "uCom", v.uCom);
    out.campo(p + "qCom", v.qCom);
    out.campo(p + "vUnCom", v.vUnCom);
    out.campo(p + "vProd", v.vProd);
    out.campo(p + "cEANTrib", v.cEANTrib);
    out.campo(p + "uTrib", v.uTrib);
    out.campo(p + "qTrib", v.qTrib);
    out.campo(p + "vUnTrib", v.vUnTrib);
    out.campo(p + "vFrete", v.vFrete);
    out.campo(p + "vSeg", v.vSeg);
    out.campo(p + "vDesc", v.vDesc);
    out.campo(p + "vOutro", v.vOutro);
    out.campo(p + "IndTot", v.IndTot);
    dumpLista(out, p + "DI", v.DI);
    out.campo(p + "xPed", v.xPed);
    out.campo(p + "nItemPed", v.nItemPed);
    dumpLista(out, p + "detExport", v.detExport);
    dumpLista(out, p + "rastro", v.rastro);
    dump(out, p + "veicProd.", v.veicProd);
    dumpLista(out, p + "med", v.med);
    dumpLista(out, p + "arma", v.arma);
    dump(out, p + "comb.", v.comb);
    out.campo(p + "nRECOPI", v.nRECOPI);
    out.campo(p + "nFCI", v.nFCI);
    dumpLista(out, p + "NVE", v.NVE);
    out.campo(p + "CEST", v.CEST);
    out.campo(p + "indEscala", v.indEscala);
    out.campo(p + "CNPJFab", v.CNPJFab);
    out.campo(p + "cBenef", v.cBenef);
}

// Every ICMS field is written whatever the CST or CSOSN says, so a value read into a field that
// belongs to another tax situation still shows in the text.
void dump(Saida &out, const std::string &p, const TICMS &v)
{
    out.campo(p + "orig", v.orig);
    out.campo(p + "CST", v.CST);
    out.campo(p + "CSOSN", v.CSOSN);
    out.campo(p + "modBC", v.modBC);
    out.campo(p + "pRedBC", v.pRedBC);
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "pICMS", v.pICMS);
    out.campo(p + "vICMS", v.vICMS);
    out.campo(p + "modBCST", v.modBCST);
    out.campo(p + "pMVAST", v.pMVAST);
    out.campo(p + "pRedBCST", v.pRedBCST);
    out.campo(p + "vBCST", v.vBCST);
    out.campo(p + "pICMSST", v.pICMSST);
    out.campo(p + "vICMSST", v.vICMSST);
    out.campo(p + "UFST", v.UFST);
    out.campo(p + "pBCOp", v.pBCOp);
    out.campo(p + "vBCSTRet", v.vBCSTRet);
    out.campo(p + "vICMSSTRet", v.vICMSSTRet);
    out.campo(p + "motDesICMS", v.motDesICMS);
    out.campo(p + "pCredSN", v.pCredSN);
    out.campo(p + "vCredICMSSN", v.vCredICMSSN);
    out.campo(p + "vBCSTDest", v.vBCSTDest);
    out.campo(p + "vICMSSTDest", v.vICMSSTDest);
    out.campo(p + "vICMSDeson", v.vICMSDeson);
    out.campo(p + "vICMSOp", v.vICMSOp);
    out.campo(p + "pDif", v.pDif);
    out.campo(p + "vICMSDif", v.vICMSDif);
    out.campo(p + "vBCFCP", v.vBCFCP);
    out.campo(p + "pFCP", v.pFCP);
    out.campo(p + "vFCP", v.vFCP);
    out.campo(p + "vBCFCPST", v.vBCFCPST);
    out.campo(p + "pFCPST", v.pFCPST);
    out.campo(p + "vFCPST", v.vFCPST);
    out.campo(p + "vBCFCPSTRet", v.vBCFCPSTRet);
    out.campo(p + "pFCPSTRet", v.pFCPSTRet);
    out.campo(p + "vFCPSTRet", v.vFCPSTRet);
    out.campo(p + "pST", v.pST);
    out.campo(p + "pRedBCEfet", v.pRedBCEfet);
    out.campo(p + "vBCEfet", v.vBCEfet);
    out.campo(p + "pICMSEfet", v.pICMSEfet);
    out.campo(p + "vICMSEfet", v.vICMSEfet);
    out.campo(p + "vICMSSubstituto", v.vICMSSubstituto);
}

void dump(Saida &out, const std::string &p, const TIPI &v)
{
    out.campo(p + "clEnq", v.clEnq);
    out.campo(p + "CNPJProd", v.CNPJProd);
    out.campo(p + "cSelo", v.cSelo);
    out.campo(p + "qSelo", v.qSelo);
    out.campo(p + "cEnq", v.cEnq);
    out.campo(p + "CST", v.CST);
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "qUnid", v.qUnid);
    out.campo(p + "vUnid", v.vUnid);
    out.campo(p + "pIPI", v.pIPI);
    out.campo(p + "vIPI", v.vIPI);
}

void dump(Saida &out, const std::string &p, const TII &v)
{
    out.campo(p + "vBc", v.vBc);
    out.campo(p + "vDespAdu", v.vDespAdu);
    out.campo(p + "vII", v.vII);
    out.campo(p + "vIOF", v.vIOF);
}

void dump(Saida &out, const std::string &p, const TPIS &v)
{
    out.campo(p + "CST", v.CST);
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "pPIS", v.pPIS);
    out.campo(p + "vPIS", v.vPIS);
    out.campo(p + "qBCProd", v.qBCProd);
    out.campo(p + "vAliqProd", v.vAliqProd);
}

void dump(Saida &out, const std::string &p, const TPISST &v)
{
    out.campo(p + "vBc", v.vBc);
    out.campo(p + "pPis", v.pPis);
    out.campo(p + "qBCProd", v.qBCProd);
    out.campo(p + "vAliqProd", v.vAliqProd);
    out.campo(p + "vPIS", v.vPIS);
}

void dump(Saida &out, const std::string &p, const TCOFINS &v)
{
    out.campo(p + "CST", v.CST);
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "pCOFINS", v.pCOFINS);
    out.campo(p + "vCOFINS", v.vCOFINS);
    out.campo(p + "vBCProd", v.vBCProd);
    out.campo(p + "vAliqProd", v.vAliqProd);
    out.campo(p + "qBCProd", v.qBCProd);
}

void dump(Saida &out, const std::string &p, const TCOFINSST &v)
{
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "pCOFINS", v.pCOFINS);
    out.campo(p + "qBCProd", v.qBCProd);
    out.campo(p + "vAliqProd", v.vAliqProd);
    out.campo(p + "vCOFINS", v.vCOFINS);
}

void dump(Saida &out, const std::string &p, const TISSQN &v)
{
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "vAliq", v.vAliq);
    out.campo(p + "vISSQN", v.vISSQN);
    out.campo(p + "cMunFG", v.cMunFG);
    out.campo(p + "cListServ", v.cListServ);
    out.campo(p + "cSitTrib", v.cSitTrib);
    out.campo(p + "vDeducao", v.vDeducao);
    out.campo(p + "vOutro", v.vOutro);
    out.campo(p + "vDescIncond", v.vDescIncond);
    out.campo(p + "vDescCond", v.vDescCond);
    out.campo(p + "indISSRet", v.indISSRet);
    out.campo(p + "vISSRet", v.vISSRet);
    out.campo(p + "indISS", v.indISS);
    out.campo(p + "cServico", v.cServico);
    out.campo(p + "cMun", v.cMun);
    out.campo(p + "cPais", v.cPais);
    out.campo(p + "nProcesso", v.nProcesso);
    out.campo(p + "indIncentivo", v.indIncentivo);
}

void dump(Saida &out, const std::string &p, const TICMSUFDest &v)
{
    out.campo(p + "vBCUFDest", v.vBCUFDest);
    out.campo(p + "vBCFCPUFDest", v.vBCFCPUFDest);
    out.campo(p + "pFCPUFDest", v.pFCPUFDest);
    out.campo(p + "pICMSUFDest", v.pICMSUFDest);
    out.campo(p + "pICMSInter", v.pICMSInter);
    out.campo(p + "pICMSInterPart", v.pICMSInterPart);
    out.campo(p + "vFCPUFDest", v.vFCPUFDest);
    out.campo(p + "vICMSUFDest", v.vICMSUFDest);
    out.campo(p + "vICMSUFRemet", v.vICMSUFRemet);
}

// Each tax group is written in full whether or not the XML carried it; an absent group shows
// whatever values its fields hold.
void dump(Saida &out, const std::string &p, const TImposto &v)
{
    out.campo(p + "vTotTrib", v.vTotTrib);
    dump(out, p + "ICMS.", v.ICMS);
    dump(out, p + "IPI.", v.IPI);
    dump(out, p + "II.", v.II);
    dump(out, p + "PIS.", v.PIS);
    dump(out, p + "PISST.", v.PISST);
    dump(out, p + "COFINS.", v.COFINS);
    dump(out, p + "COFINSST.", v.COFINSST);
    dump(out, p + "ISSQN.", v.ISSQN);
    dump(out, p + "ICMSUFDest.", v.ICMSUFDest);
}

// An item's lines run Prod., then Imposto., then its own fields, so item 0 in an NF-e dump starts
// with NFe.Det[0].Prod.cProd.
void dump(Saida &out, const std::string &p, const TDetCollectionItem &v)
{
    dump(out, p + "Prod.", v.Prod);
    dump(out, p + "Imposto.", v.Imposto);
    out.campo(p + "pDevol", v.pDevol);
    out.campo(p + "vIPIDevol", v.vIPIDevol);
    out.campo(p + "infAdProd", v.infAdProd);
}

void dump(Saida &out, const std::string &p, const TICMSTot &v)
{
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "vICMS", v.vICMS);
    out.campo(p + "vICMSDeson", v.vICMSDeson);
    out.campo(p + "vFCPUFDest", v.vFCPUFDest);
    out.campo(p + "vICMSUFDest", v.vICMSUFDest);
    out.campo(p + "vICMSUFRemet", v.vICMSUFRemet);
    out.campo(p + "vFCP", v.vFCP);
    out.campo(p + "vBCST", v.vBCST);
    out.campo(p + "vST", v.vST);
    out.campo(p + "vFCPST", v.vFCPST);
    out.campo(p + "vFCPSTRet", v.vFCPSTRet);
    out.campo(p + "vProd", v.vProd);
    out.campo(p + "vFrete", v.vFrete);
    out.campo(p + "vSeg", v.vSeg);
    out.campo(p + "vDesc", v.vDesc);
    out.campo(p + "vII", v.vII);
    out.campo(p + "vIPI", v.vIPI);
    out.campo(p + "vIPIDevol", v.vIPIDevol);
    out.campo(p + "vPIS", v.vPIS);
    out.campo(p + "vCOFINS", v.vCOFINS);
    out.campo(p + "vOutro", v.vOutro);
    out.campo(p + "vNF", v.vNF);
    out.campo(p + "vTotTrib", v.vTotTrib);
}

void dump(Saida &out, const std::string &p, const TISSQNtot &v)
{
    out.campo(p + "vServ", v.vServ);
    out.campo(p + "vBC", v.vBC);
    out.campo(p + "vISS", v.vISS);
    out.campo(p + "vPIS", v.vPIS);
    out.campo(p + "vCOFINS", v.vCOFINS);
    out.campo(p + "dCompet", v.dCompet);
    out.campo(p + "vDeducao", v.vDeducao);
    out.campo(p + "vOutro", v.vOutro);
    out.campo(p + "vDescIncond", v.vDescIncond);
    out.campo(p + "vDescCond", v.vDescCond);
    out.campo(p + "vISSRet", v.vISSRet);
    out.campo(p + "cRegTrib", v.cRegTrib);
}

void dump(Saida &out, const std::string &p, const TretTrib &v)
{
    out.campo(p + "vRetPIS", v.vRetPIS);
    out.campo(p + "vRetCOFINS", v.vRetCOFINS);
    out.campo(p + "vRetCSLL", v.vRetCSLL);
    out.campo(p + "vBCIRRF", v.vBCIRRF);
    out.campo(p + "vIRRF", v.vIRRF);
    out.campo(p + "vBCRetPrev", v.vBCRetPrev);
    out.campo(p + "vRetPrev", v.vRetPrev);
}

// The three totals groups print under ICMSTot., ISSQNtot. and retTrib., so a document total reads
// NFe.Total.ICMSTot.vNF.
void dump(Saida &out, const std::string &p, const TTotal &v)
{
    dump(out, p + "ICMSTot.", v.ICMSTot);
    dump(out, p + "ISSQNtot.", v.ISSQNtot);
    dump(out, p + "retTrib.", v.retTrib);
}

void dump(Saida &out, const std::string &p, const TTransporta &v)
{
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "xNome", v.xNome);
    out.campo(p + "IE", v.IE);
    out.campo(p + "xEnder", v.xEnder);
    out.campo(p + "xMun", v.xMun);
    out.campo(p + "UF", v.UF);
}

void dump(Saida &out, const std::string &p, const TretTransp &v)
{
    out.campo(p + "vServ", v.vServ);
    out.campo(p + "vBCRet", v.vBCRet);
    out.campo(p + "pICMSRet", v.pICMSRet);
    out.campo(p + "vICMSRet", v.vICMSRet);
    out.campo(p + "CFOP", v.CFOP);
    out.campo(p + "cMunFG", v.cMunFG);
}

void dump(Saida &out, const std::string &p, const TVeiculo &v)
{
    out.campo(p + "placa", v.placa);
    out.campo(p + "UF", v.UF);
    out.campo(p + "RNTC", v.RNTC);
}

// The vehicle prints TVeiculo's three fields under its own prefix; the cast picks that overload
// instead of this one calling itself.
void dump(Saida &out, const std::string &p, const TveicTransp &v)
{
    dump(out, p, static_cast<const TVeiculo &>(v));
}

// Each trailer prints the same three TVeiculo fields as the vehicle, under Reboque[i]., through
// the same cast.
void dump(Saida &out, const std::string &p, const TreboqueCollectionItem &v)
{
    dump(out, p, static_cast<const TVeiculo &>(v));
}

void dump(Saida &out, const std::string &p, const TLacresCollectionItem &v)
{
    out.campo(p + "nLacre", v.nLacre);
}

void dump(Saida &out, const std::string &p, const TVolCollectionItem &v)
{
    out.campo(p + "qVol", v.qVol);
    out.campo(p + "esp", v.esp);
    out.campo(p + "marca", v.marca);
    out.campo(p + "nVol", v.nVol);
    out.campo(p + "pesoL", v.pesoL);
    out.campo(p + "pesoB", v.pesoB);
    dumpLista(out, p + "Lacres", v.Lacres);
}

// Carrier, retention and vehicle are single groups, while volumes and trailers are lists. Each
// volume's seals nest one list deeper, as Transp.Vol[0].Lacres[1].nLacre.
void dump(Saida &out, const std::string &p, const TTransp &v)
{
    out.campo(p + "modFrete", v.modFrete);
    dump(out, p + "Transporta.", v.Transporta);
    dump(out, p + "retTransp.", v.retTransp);
    dump(out, p + "veicTransp.", v.veicTransp);
    dumpLista(out, p + "Vol", v.Vol);
    dumpLista(out, p + "Reboque", v.Reboque);
    out.campo(p + "vagao", v.vagao);
    out.campo(p + "balsa", v.balsa);
}

void dump(Saida &out, const std::string &p, const TFat &v)
{
    out.campo(p + "nFat", v.nFat);
    out.campo(p + "vOrig", v.vOrig);
    out.campo(p + "vDesc", v.vDesc);
    out.campo(p + "vLiq", v.vLiq);
}

void dump(Saida &out, const std::string &p, const TDupCollectionItem &v)
{
    out.campo(p + "nDup", v.nDup);
    out.campo(p + "dVenc", v.dVenc);
    out.campo(p + "vDup", v.vDup);
}

// The invoice is a single group and the duplicates a list, so lines read Cobr.Fat.nFat, then
// Cobr.Dup.Count and Cobr.Dup[i].nDup.
void dump(Saida &out, const std::string &p, const TCobr &v)
{
    dump(out, p + "Fat.", v.Fat);
    dumpLista(out, p + "Dup", v.Dup);
}

void dump(Saida &out, const std::string &p, const TpagCollectionItem &v)
{
    out.campo(p + "tPag", v.tPag);
    out.campo(p + "vPag", v.vPag);
    out.campo(p + "tpIntegra", v.tpIntegra);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "tBand", v.tBand);
    out.campo(p + "cAut", v.cAut);
    out.campo(p + "indPag", v.indPag);
}

// The payments collection is both a list and the holder of vTroco. dumpLista writes its count and
// entries from the same prefix, and the change amount follows after the last entry.
void dump(Saida &out, const std::string &p, const TpagCollection &v)
{
    dumpLista(out, p, v);
    out.campo(p + "vTroco", v.vTroco);
}

void dump(Saida &out, const std::string &p, const TobsCollectionItem &v)
{
    out.campo(p + "xCampo", v.xCampo);
    out.campo(p + "xTexto", v.xTexto);
}

// Contributor notes print the two fields of TobsCollectionItem; the cast selects that overload,
// which this one would otherwise keep calling.
void dump(Saida &out, const std::string &p, const TobsContCollectionItem &v)
{
    dump(out, p, static_cast<const TobsCollectionItem &>(v));
}

// Tax-office notes take the same path as contributor notes, through a cast to the shared base.
void dump(Saida &out, const std::string &p, const TobsFiscoCollectionItem &v)
{
    dump(out, p, static_cast<const TobsCollectionItem &>(v));
}

void dump(Saida &out, const std::string &p, const TprocRefCollectionItem &v)
{
    out.campo(p + "nProc", v.nProc);
    out.campo(p + "indProc", v.indProc);
}

// The two free-text fields come first, then three lists, each with its own Count line even when
// empty.
void dump(Saida &out, const std::string &p, const TInfAdic &v)
{
    out.campo(p + "infAdFisco", v.infAdFisco);
    out.campo(p + "infCpl", v.infCpl);
    dumpLista(out, p + "obsCont", v.obsCont);
    dumpLista(out, p + "obsFisco", v.obsFisco);
    dumpLista(out, p + "procRef", v.procRef);
}

void dump(Saida &out, const std::string &p, const TExporta &v)
{
    out.campo(p + "UFembarq", v.UFembarq);
    out.campo(p + "xLocEmbarq", v.xLocEmbarq);
    out.campo(p + "UFSaidaPais", v.UFSaidaPais);
    out.campo(p + "xLocExporta", v.xLocExporta);
    out.campo(p + "xLocDespacho", v.xLocDespacho);
}

void dump(Saida &out, const std::string &p, const TCompra &v)
{
    out.campo(p + "xNEmp", v.xNEmp);
    out.campo(p + "xPed", v.xPed);
    out.campo(p + "xCont", v.xCont);
}

void dump(Saida &out, const std::string &p, const TForDiaCollectionItem &v)
{
    out.campo(p + "dia", v.dia);
    out.campo(p + "qtde", v.qtde);
}

void dump(Saida &out, const std::string &p, const TDeducCollectionItem &v)
{
    out.campo(p + "xDed", v.xDed);
    out.campo(p + "vDed", v.vDed);
}

// Two lists, the daily supplies and the deductions, sit between the monthly totals and the closing
// values, in the order called.
void dump(Saida &out, const std::string &p, const TCana &v)
{
    out.campo(p + "safra", v.safra);
    out.campo(p + "ref", v.ref);
    dumpLista(out, p + "fordia", v.fordia);
    out.campo(p + "qTotMes", v.qTotMes);
    out.campo(p + "qTotAnt", v.qTotAnt);
    out.campo(p + "qTotGer", v.qTotGer);
    dumpLista(out, p + "deduc", v.deduc);
    out.campo(p + "vFor", v.vFor);
    out.campo(p + "vTotDed", v.vTotDed);
    out.campo(p + "vLiqFor", v.vLiqFor);
}

// The order of these calls sets the order of the whole NF-e dump. Every group here is written even
// when the document has none of it, so the set of names outside lists stays the same from one tree
// to another, and only list entries vary in number.
void dump(Saida &out, const std::string &p, const TNFe &v)
{
    dump(out, p + "infNFe.", v.infNFe);
    dump(out, p + "Ide.", v.Ide);
    dump(out, p + "Emit.", v.Emit);
    dump(out, p + "Avulsa.", v.Avulsa);
    dump(out, p + "Dest.", v.Dest);
    dump(out, p + "Retirada.", v.Retirada);
    dump(out, p + "Entrega.", v.Entrega);
    dumpLista(out, p + "Det", v.Det);
    dump(out, p + "Total.", v.Total);
    dump(out, p + "Transp.", v.Transp);
    dump(out, p + "Cobr.", v.Cobr);
    dump(out, p + "pag.", v.pag);
    dump(out, p + "InfAdic.", v.InfAdic);
    dump(out, p + "exporta.", v.exporta);
    dump(out, p + "compra.", v.compra);
    dump(out, p + "cana.", v.cana);
    dump(out, p + "signature.", v.signature);
    dump(out, p + "procNFe.", v.procNFe);
    dumpLista(out, p + "autXML", v.autXML);
    dump(out, p + "infNFeSupl.", v.infNFeSupl);
    dump(out, p + "infRespTec.", v.infRespTec);
}

// The signature's reference, digest, signature value and certificate are written as text, so a
// change in any of them shows as a differing line.
void dump(Saida &out, const std::string &p, const TSignature &v)
{
    out.campo(p + "URI", v.URI);
    out.campo(p + "DigestValue", v.DigestValue);
    out.campo(p + "SignatureValue", v.SignatureValue);
    out.campo(p + "X509Certificate", v.X509Certificate);
}

void dump(Saida &out, const std::string &p, const TDestinatario &v)
{
    out.campo(p + "UF", v.UF);
    out.campo(p + "CNPJCPF", v.CNPJCPF);
    out.campo(p + "idEstrangeiro", v.idEstrangeiro);
    out.campo(p + "IE", v.IE);
}

void dump(Saida &out, const std::string &p, const TitemPedidoCollectionItem &v)
{
    out.campo(p + "qtdeItem", v.qtdeItem);
    out.campo(p + "numItem", v.numItem);
}

// xCondUso comes from an accessor called at dump time. The recipient nests under dest., and the
// ordered items form a list.
void dump(Saida &out, const std::string &p, const TDetEvento &v)
{
    out.campo(p + "versao", v.versao);
    out.campo(p + "descEvento", v.descEvento);
    out.campo(p + "xCorrecao", v.xCorrecao);
    out.campo(p + "nProt", v.nProt);
    out.campo(p + "xJust", v.xJust);
    out.campo(p + "cOrgaoAutor", v.cOrgaoAutor);
    out.campo(p + "tpAutor", v.tpAutor);
    out.campo(p + "verAplic", v.verAplic);
    out.campo(p + "dhEmi", v.dhEmi);
    out.campo(p + "tpNF", v.tpNF);
    out.campo(p + "IE", v.IE);
    dump(out, p + "dest.", v.dest);
    out.campo(p + "vNF", v.vNF);
    out.campo(p + "vICMS", v.vICMS);
    out.campo(p + "vST", v.vST);
    dumpLista(out, p + "itemPedido", v.itemPedido);
    out.campo(p + "idPedidoCancelado", v.idPedidoCancelado);
    out.campo(p + "chNFeRef", v.chNFeRef);
    out.campo(p + "xCondUso", v.xCondUso());
}

// cOrgao comes from getcOrgao() and is written last, so its line follows all the lines of the
// detEvento group.
void dump(Saida &out, const std::string &p, const TInfEvento &v)
{
    out.campo(p + "id", v.id);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "chNFe", v.chNFe);
    out.campo(p + "dhEvento", v.dhEvento);
    out.campo(p + "tpEvento", v.tpEvento);
    out.campo(p + "nSeqEvento", v.nSeqEvento);
    out.campo(p + "versaoEvento", v.versaoEvento);
    dump(out, p + "detEvento.", v.detEvento);
    out.campo(p + "cOrgao", v.getcOrgao());
}

void dump(Saida &out, const std::string &p, const TRetchNFePendCollectionItem &v)
{
    out.campo(p + "ChavePend", v.ChavePend);
}

// Pending keys form a list of single-field entries, and the returned XML closes the group on one
// escaped line.
void dump(Saida &out, const std::string &p, const TRetInfEvento &v)
{
    out.campo(p + "Id", v.Id);
    out.campo(p + "NomeArquivo", v.NomeArquivo);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "verAplic", v.verAplic);
    out.campo(p + "cOrgao", v.cOrgao);
    out.campo(p + "cStat", v.cStat);
    out.campo(p + "xMotivo", v.xMotivo);
    out.campo(p + "chNFe", v.chNFe);
    out.campo(p + "tpEvento", v.tpEvento);
    out.campo(p + "xEvento", v.xEvento);
    out.campo(p + "nSeqEvento", v.nSeqEvento);
    out.campo(p + "CNPJDest", v.CNPJDest);
    out.campo(p + "emailDest", v.emailDest);
    out.campo(p + "cOrgaoAutor", v.cOrgaoAutor);
    out.campo(p + "dhRegEvento", v.dhRegEvento);
    out.campo(p + "nProt", v.nProt);
    dumpLista(out, p + "chNFePend", v.chNFePend);
    out.campo(p + "XML", v.XML);
}

// The collection item wraps one return, one level down under RetInfEvento.
void dump(Saida &out, const std::string &p, const TRetInfEventoCollectionItem &v)
{
    dump(out, p + "RetInfEvento.", v.RetInfEvento);
}

// An event entry carries its request, its signature and its return, each under its own name inside
// Evento[i].
void dump(Saida &out, const std::string &p, const TInfEventoCollectionItem &v)
{
    dump(out, p + "InfEvento.", v.InfEvento);
    dump(out, p + "signature.", v.signature);
    dump(out, p + "RetInfEvento.", v.RetInfEvento);
}

// The batch's events are a list, one entry per Evento[i]., and the version line follows them.
void dump(Saida &out, const std::string &p, const TEventoNFe &v)
{
    out.campo(p + "idLote", v.idLote);
    dumpLista(out, p + "Evento", v.Evento);
    out.campo(p + "Versao", v.Versao);
}

// Besides its list of results, a return holds one InfEvento group and a signature of its own, and
// its raw XML goes last.
void dump(Saida &out, const std::string &p, const TRetEventoNFe &v)
{
    out.campo(p + "idLote", v.idLote);
    out.campo(p + "versao", v.versao);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "verAplic", v.verAplic);
    out.campo(p + "cStat", v.cStat);
    out.campo(p + "cOrgao", v.cOrgao);
    out.campo(p + "xMotivo", v.xMotivo);
    dumpLista(out, p + "retEvento", v.retEvento);
    dump(out, p + "InfEvento.", v.InfEvento);
    dump(out, p + "signature.", v.signature);
    out.campo(p + "XML", v.XML);
}

// The request writes its own fields, then its return under RetInutNFe. (through the overload
// defined next and declared above), then its signature.
void dump(Saida &out, const std::string &p, const TinutNFe &v)
{
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "cUF", v.cUF);
    out.campo(p + "ano", v.ano);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "modelo", v.modelo);
    out.campo(p + "serie", v.serie);
    out.campo(p + "nNFIni", v.nNFIni);
    out.campo(p + "nNFFin", v.nNFFin);
    out.campo(p + "xJust", v.xJust);
    out.campo(p + "ID", v.ID);
    out.campo(p + "Versao", v.Versao);
    dump(out, p + "RetInutNFe.", v.RetInutNFe);
    dump(out, p + "signature.", v.signature);
}

// This overload is reached both from TinutNFe, as inutNFe.RetInutNFe., and directly from dumpTree,
// as RetInutNFe., so the same lines can appear under either prefix.
void dump(Saida &out, const std::string &p, const TRetInutNFe &v)
{
    out.campo(p + "versao", v.versao);
    out.campo(p + "Id", v.Id);
    out.campo(p + "tpAmb", v.tpAmb);
    out.campo(p + "verAplic", v.verAplic);
    out.campo(p + "cStat", v.cStat);
    out.campo(p + "xMotivo", v.xMotivo);
    out.campo(p + "xJust", v.xJust);
    out.campo(p + "cUF", v.cUF);
    out.campo(p + "ano", v.ano);
    out.campo(p + "CNPJ", v.CNPJ);
    out.campo(p + "Modelo", v.Modelo);
    out.campo(p + "Serie", v.Serie);
    out.campo(p + "nNFIni", v.nNFIni);
    out.campo(p + "nNFFin", v.nNFFin);
    out.campo(p + "dhRecbto", v.dhRecbto);
    out.campo(p + "nProt", v.nProt);
}

} // namespace

// Each entry point builds its own Saida, so calls never share text, and sets the root prefix. For
// an NF-e, every line starts with NFe., as in NFe.Ide.nNF=100 for number 100.
std::string dumpTree(const TNFe &nfe)
{
    Saida out;
    dump(out, "NFe.", nfe);
    return out.texto;
}

// An event batch dumps under EventoNFe., so its text cannot be taken for an NF-e's.
std::string dumpTree(const TEventoNFe &evento)
{
    Saida out;
    dump(out, "EventoNFe.", evento);
    return out.texto;
}

// An event return dumps under RetEventoNFe.; its events and results follow the same list rules as
// the NF-e's items.
std::string dumpTree(const TRetEventoNFe &retorno)
{
    Saida out;
    dump(out, "RetEventoNFe.", retorno);
    return out.texto;
}

// An inutilisation request dumps under inutNFe., its nested return included.
std::string dumpTree(const TinutNFe &inutilizacao)
{
    Saida out;
    dump(out, "inutNFe.", inutilizacao);
    return out.texto;
}

// A stand-alone inutilisation return dumps under RetInutNFe., the same lines it gives when nested,
// minus the inutNFe. prefix.
std::string dumpTree(const TRetInutNFe &retorno)
{
    Saida out;
    dump(out, "RetInutNFe.", retorno);
    return out.texto;
}

} // namespace fiscal::testing
