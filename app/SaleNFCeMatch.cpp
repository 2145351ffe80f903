#include "app/SaleNFCeMatch.h"

#include "app/SaleAmounts.h"

#include "fiscal/FisUtil.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"

namespace app
{

SaleContent saleContent(const dataplatform::TDFeCustomer *customer,
                        const std::vector<dataplatform::TDFeProduct> &products,
                        const std::vector<dataplatform::TPaymentForm> &payments)
{
    SaleContent sale;
    if (customer)
        sale.document = fiscal::FisUtil::OnlyNumber(customer->FCorporateCode);
    for (const dataplatform::TDFeProduct &p : products) {
        const platform::Currency unit = platform::Currency::fromDouble(p.FPrice);
        sale.items.push_back({std::int64_t{p.FAmmount} * platform::Currency::Scale, roundedCents(unit),
                              roundedCents(multiplyCurrency(unit, p.FAmmount))});
    }
    for (const dataplatform::TPaymentForm &p : payments)
        sale.payments.push_back({p.FPayment, roundedCents(p.FValue)});
    return sale;
}

SaleContent saleContent(const dataplatform::Json &param)
{
    dataplatform::TDFeParam p;
    p.FromJson(param);
    return saleContent(p.FCustomer.get(), p.FProducts, p.FPayment);
}

NFCeFacts readNFCe(const std::string &xml)
{
    fiscal::TNFe nfe;
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo = xml;
    reader.LerXml();

    NFCeFacts facts;
    facts.authorised = nfe.procNFe.cStat == 100 || nfe.procNFe.cStat == 150;
    facts.content.document = fiscal::FisUtil::OnlyNumber(nfe.Dest.CNPJCPF);
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const fiscal::TProd &prod = nfe.Det[i].Prod;
        facts.content.items.push_back({prod.qCom.units(), roundedCents(prod.vUnCom), roundedCents(prod.vProd)});
    }
    for (int i = 0; i < nfe.pag.Count(); ++i)
        facts.content.payments.push_back({nfe.pag[i].tPag, roundedCents(nfe.pag[i].vPag)});
    facts.totalCents = roundedCents(nfe.Total.ICMSTot.vNF);
    facts.emitted = nfe.Ide.dEmi;
    return facts;
}

bool holdsSale(const NFCeFacts &nfce, const SaleContent &sale)
{
    return nfce.authorised && nfce.content == sale;
}

} // namespace app
