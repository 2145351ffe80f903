/*
 * Gathers the NF-e fields read at their exact layout places. infNFe is taken under nfeProc/NFe
 * when the document is processed, or under a root NFe otherwise, and ide, emit, dest, det, pag,
 * infAdic and total are read from it. protNFe is read from nfeProc only. The versao attribute of
 * infNFe decides which emission date and which payment groups are read.
 */
#include "fiscal/NFeAtPlaces.h"

#include "fiscal/FisUtil.h"
#include "fiscal/LayoutPlaces.h"

namespace fiscal
{

namespace
{

using Id = XmlIndex::Id;

// A CNPJ, or a CPF when there is none: the recipient's and the issuer's documents.
std::string cnpjOuCpf(const XmlIndex &ix, Id grupo)
{
    // OnlyNumber keeps only the digits; CPF is read only when CNPJ yields no digits.
    std::string r = FisUtil::OnlyNumber(textAt(ix, ix.child(grupo, "CNPJ")));
    return r.empty() ? FisUtil::OnlyNumber(textAt(ix, ix.child(grupo, "CPF"))) : r;
}

NFeAtPlaces::Payment pagamento(const XmlIndex &ix, Id e)
{
    bool ok = false;
    // The ok flag is not looked at, so the kind is whatever StrToFormaPagamento returns.
    return {StrToFormaPagamento(ok, textAt(ix, ix.child(e, "tPag"))), amountAt(ix, ix.child(e, "vPag"))};
}

} // namespace

NFeAtPlaces readAtPlaces(const XmlIndex &ix)
{
    NFeAtPlaces nfe;
    const Id processada = placeOf(ix, XmlIndex::Root, {"nfeProc"});
    // A document without nfeProc must have NFe directly under the root.
    const Id inf = processada != XmlIndex::None ? placeOf(ix, processada, {"NFe", "infNFe"})
                                                : placeOf(ix, XmlIndex::Root, {"NFe", "infNFe"});
    if (inf != XmlIndex::None) {
        nfe.key = FisUtil::OnlyNumber(attributeAt(ix, inf, "Id"));
        // An absent or unreadable versao counts as 2.0; "4.00" gives 4, which reads dhEmi and
        // pag/detPag.
        const double versao = FisUtil::StringToFloatDef(attributeAt(ix, inf, "versao"), 2.0);

        const Id ide = ix.child(inf, "ide");
        nfe.numbering.cUF = integerAt(ix, ix.child(ide, "cUF"));
        // Padded to 14 digits so it compares with the CNPJ slice of the key.
        nfe.numbering.cnpj = keyCnpj(cnpjOuCpf(ix, ix.child(inf, "emit")));
        nfe.numbering.model = integerAt(ix, ix.child(ide, "mod"));
        nfe.numbering.series = integerAt(ix, ix.child(ide, "serie"));
        nfe.numbering.number = integerAt(ix, ix.child(ide, "nNF"));
        nfe.emitted = versao >= 3 ? dateAt(ix, ix.child(ide, "dhEmi"), tcDatHor)
                                  : dateAt(ix, ix.child(ide, "dEmi"), tcDat);

        nfe.recipient = cnpjOuCpf(ix, ix.child(inf, "dest"));
        nfe.additionalInformation = textAt(ix, placeOf(ix, inf, {"infAdic", "infCpl"}));
        // Passing the previous det continues the search after it, so the items come in document
        // order.
        for (Id det = ix.child(inf, "det"); det != XmlIndex::None; det = ix.child(inf, "det", det)) {
            const Id prod = ix.child(det, "prod");
            // Item fields are read with CR LF pairs dropped, as the item reader does.
            nfe.items.push_back({amountAt(ix, ix.child(prod, "qCom"), true),
                                 numberAt(ix, ix.child(prod, "vUnCom"), true),
                                 amountAt(ix, ix.child(prod, "vProd"), true)});
        }
        // From layout 4 on, payments are the detPag elements of one pag; from 3 to below 4, each
        // pag is a payment; below 3, none are read.
        if (versao >= 4) {
            const Id pag = ix.child(inf, "pag");
            for (Id det = ix.child(pag, "detPag"); det != XmlIndex::None; det = ix.child(pag, "detPag", det))
                nfe.payments.push_back(pagamento(ix, det));
        } else if (versao >= 3) {
            for (Id pag = ix.child(inf, "pag"); pag != XmlIndex::None; pag = ix.child(inf, "pag", pag))
                nfe.payments.push_back(pagamento(ix, pag));
        }
        nfe.total = amountAt(ix, placeOf(ix, inf, {"total", "ICMSTot", "vNF"}));
    }
    // A protocol counts only under nfeProc.
    if (const Id protocolo = ix.child(processada, "protNFe"); protocolo != XmlIndex::None) {
        nfe.hasProtocol = true;
        const Id infProt = ix.child(protocolo, "infProt");
        nfe.protocolKey = FisUtil::OnlyNumber(textAt(ix, ix.child(infProt, "chNFe")));
        nfe.protocolStatus = integerAt(ix, ix.child(infProt, "cStat"));
    }
    return nfe;
}

} // namespace fiscal
