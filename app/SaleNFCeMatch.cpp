#include "app/SaleNFCeMatch.h"

#include "fiscal/FisUtil.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"

namespace app
{

namespace
{

// Ten-thousandths to cents, halves away from zero, as the layout rounds its amounts.
std::int64_t cents(std::int64_t units)
{
    return units >= 0 ? (units + 50) / 100 : -((-units + 50) / 100);
}

std::int64_t cents(double amount)
{
    return cents(platform::Currency::fromDouble(amount).units());
}

} // namespace

SaleContent saleContent(const dataplatform::TDFeCustomer *customer,
                        const std::vector<dataplatform::TDFeProduct> &products,
                        const std::vector<dataplatform::TPaymentForm> &payments)
{
    SaleContent sale;
    if (customer)
        sale.document = fiscal::FisUtil::OnlyNumber(customer->FCorporateCode);
    for (const dataplatform::TDFeProduct &p : products) {
        const std::int64_t unit = platform::Currency::fromDouble(p.FPrice).units();
        sale.items.push_back({std::int64_t{p.FAmmount} * platform::Currency::Scale, cents(unit),
                              cents(unit * std::int64_t{p.FAmmount})});
    }
    for (const dataplatform::TPaymentForm &p : payments)
        sale.payments.push_back({p.FPayment, cents(p.FValue)});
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
        facts.content.items.push_back({prod.qCom.units(), cents(prod.vUnCom), cents(prod.vProd.units())});
    }
    for (int i = 0; i < nfe.pag.Count(); ++i)
        facts.content.payments.push_back({nfe.pag[i].tPag, cents(nfe.pag[i].vPag.units())});
    facts.totalCents = cents(nfe.Total.ICMSTot.vNF.units());
    facts.emitted = nfe.Ide.dEmi;
    return facts;
}

bool holdsSale(const NFCeFacts &nfce, const SaleContent &sale)
{
    return nfce.authorised && nfce.content == sale;
}

} // namespace app
