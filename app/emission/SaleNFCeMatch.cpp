#include "app/emission/SaleNFCeMatch.h"

#include "app/emission/SaleAmounts.h"

#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/nfNFeR.h"
#include "platform/Crypto.h"
#include "platform/Currency.h"
#include "platform/Text.h"

#include <algorithm>

namespace app
{

namespace
{

// Written before the mark on its line; readable on the printed receipt, and unlikely in any text a
// cashier types.
constexpr std::string_view kMarkPrefix = "Venda PDV: ";
constexpr std::size_t kMarkDigits = 32;

bool lowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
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

std::string newSaleMark()
{
    return platform::hexText(platform::randomBytes(kMarkDigits / 2));
}

std::string observationWithMark(const std::string &observation, const std::string &mark)
{
    const std::string line = std::string(kMarkPrefix) + mark;
    if (observation.empty())
        return line;
    // A service that cut the additional information to its size would cut the mark, the last
    // line: the cashier's text gives way instead.
    const std::size_t room = MaxAdditionalInformation - line.size() - 1;
    const std::string text = platform::utf8Length(observation) > room
                                 ? platform::utf8Left(observation, static_cast<std::ptrdiff_t>(room))
                                 : observation;
    return text + "\n" + line;
}

std::string saleMarkIn(const std::string &text)
{
    // The service may upper-case the text, or join its lines: the prefix and the digits are
    // compared without regard to case, wherever the line begins. Only the last prefix is the
    // program's line: anything the cashier typed comes before it.
    const std::string folded = platform::asciiLower(text);
    const std::size_t at = folded.rfind(platform::asciiLower(std::string(kMarkPrefix)));
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + kMarkPrefix.size();
    if (folded.size() < start + kMarkDigits)
        return {};
    const std::string mark = folded.substr(start, kMarkDigits);
    const bool followedByMore = folded.size() > start + kMarkDigits && lowerHex(folded[start + kMarkDigits]);
    return std::all_of(mark.begin(), mark.end(), lowerHex) && !followedByMore ? mark : std::string();
}

std::string observationWithoutMark(const std::string &observation)
{
    // Only the program's line, the last: a line the cashier typed stays as typed.
    const std::size_t end = observation.rfind('\n');
    const std::string last = end == std::string::npos ? observation : observation.substr(end + 1);
    const bool markLine = last.size() == kMarkPrefix.size() + kMarkDigits && last.rfind(kMarkPrefix, 0) == 0 &&
                          !saleMarkIn(last).empty();
    if (!markLine)
        return observation;
    return end == std::string::npos ? std::string() : observation.substr(0, end);
}

NFCeFacts readNFCe(const std::string &xml)
{
    fiscal::TNFe nfe;
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo = xml;
    reader.LerXml();

    NFCeFacts facts;
    const fiscal::NFeKeys keys = fiscal::keysOf(nfe);
    facts.key = keys.key;
    facts.protocolKey = keys.protocolKey;
    facts.number = nfe.Ide.nNF;
    facts.protocolStatus = nfe.procNFe.cStat;
    facts.mark = saleMarkIn(nfe.InfAdic.infCpl);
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

bool isEntrysDocument(const ListedNFCe &entry, const NFCeFacts &facts)
{
    const fiscal::NFeKeys keys{facts.key, facts.protocolStatus != 0 || !facts.protocolKey.empty(), facts.protocolKey};
    return keys.isOf(entry.key) && facts.number == entry.number;
}

NFCeVerdict judgeNFCe(const ListedNFCe &entry, const NFCeFacts &facts, const SaleProof &sale, Unproven *why)
{
    const auto unproven = [why](Unproven reason) {
        if (why)
            *why = reason;
        return NFCeVerdict::Unproven;
    };
    if (why)
        *why = Unproven::None;
    // A download that answered another document proves nothing about the entry.
    if (!isEntrysDocument(entry, facts))
        return unproven(Unproven::NotTheEntrys);
    if (!facts.mark.empty()) {
        if (std::none_of(sale.marks.begin(), sale.marks.end(),
                         [&](const std::string &mark) { return platform::asciiLower(mark) == facts.mark; }))
            return NFCeVerdict::OtherSale;
    } else if (!sale.unmarkedJobs) {
        // Every job of this sale carried its mark.
        return sale.marksKept ? NFCeVerdict::OtherSale : unproven(Unproven::MarksNotKnownKept);
    } else if (facts.content != sale.content) {
        return NFCeVerdict::OtherSale;
    }
    if (facts.protocolStatus == 0)
        return NFCeVerdict::NotAuthorisedYet;
    if (!facts.authorised())
        return unproven(Unproven::NoAuthorisation);
    return entry.cancelled ? NFCeVerdict::Cancelled : NFCeVerdict::ThisSale;
}

} // namespace app
