/*
 * Builds what ties an NFC-e to the sale that asked for it, and judges the tie. When a job is
 * prepared, the sale gets a random mark, written as its own line of the observation, and its
 * content (customer document, items in cents, payments) is taken from the job's parameters. When
 * the service's list names a document, readNFCe turns its XML into facts of the same shape, and
 * judgeNFCe weighs them against the entry and the sale's proof. Marks decide first, content only
 * for sales with an unmarked job, and protocol status last.
 */
#include "app/SaleNFCeMatch.h"

#include "app/SaleAmounts.h"

#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/nfNFeR.h"
#include "platform/Crypto.h"
#include "platform/Currency.h"

#include <algorithm>

namespace app
{

namespace
{

// Written before the mark on its line; readable on the printed receipt, and unlikely in any text a
// cashier types.
constexpr std::string_view kMarkPrefix = "Venda PDV: ";
// newSaleMark draws half this many random bytes, two hex digits each; saleMarksIn accepts exactly
// this many digits, all lowercase hex.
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
        // The quantity is scaled by Currency::Scale and the line total is rounded from the
        // unrounded unit price times the amount, giving the same three fields readNFCe fills from
        // the XML, so the two contents compare item by item.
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
    // An empty observation becomes the mark line alone; "Obs" becomes "Obs", a newline, then the
    // prefix and mark; observationWithoutMark takes that line back out.
    return observation.empty() ? line : observation + "\n" + line;
}

std::vector<std::string> saleMarksIn(const std::string &text)
{
    std::vector<std::string> marks;
    // The search resumes one character past each prefix found, so a prefix inside a rejected
    // candidate is still tried; a prefix with fewer than 32 characters after it ends the search.
    for (std::size_t at = text.find(kMarkPrefix); at != std::string::npos; at = text.find(kMarkPrefix, at + 1)) {
        const std::size_t start = at + kMarkPrefix.size();
        if (text.size() < start + kMarkDigits)
            break;
        const std::string mark = text.substr(start, kMarkDigits);
        // With 33 hex digits after the prefix, the first 32 are not taken as a mark, since the
        // mark would be only part of a longer run.
        const bool followedByMore = text.size() > start + kMarkDigits && lowerHex(text[start + kMarkDigits]);
        if (std::all_of(mark.begin(), mark.end(), lowerHex) && !followedByMore)
            marks.push_back(mark);
    }
    return marks;
}

std::string observationWithoutMark(const std::string &observation)
{
    std::string out;
    std::size_t start = 0;
    // The `<=` lets the text after the last newline, even an empty one, be read as a line.
    while (start <= observation.size()) {
        std::size_t end = observation.find('\n', start);
        if (end == std::string::npos)
            end = observation.size();
        const std::string line = observation.substr(start, end - start);
        // Only a line that is exactly the prefix and one mark is dropped; a line that merely
        // contains a mark is kept.
        const bool markLine = line.rfind(kMarkPrefix, 0) == 0 && saleMarksIn(line).size() == 1 &&
                              line.size() == kMarkPrefix.size() + kMarkDigits;
        if (!markLine)
            out += (out.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return out;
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
    facts.marks = saleMarksIn(nfe.InfAdic.infCpl);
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
    // The key set counts as protocolled when a status was read or a protocol key exists; the
    // download must match the entry's key and number.
    const fiscal::NFeKeys keys{facts.key, facts.protocolStatus != 0 || !facts.protocolKey.empty(), facts.protocolKey};
    return keys.isOf(entry.key) && facts.number == entry.number;
}

NFCeVerdict judgeNFCe(const ListedNFCe &entry, const NFCeFacts &facts, const SaleProof &sale)
{
    // A download that answered another document proves nothing about the entry.
    if (!isEntrysDocument(entry, facts))
        return NFCeVerdict::Unproven;
    if (!facts.marks.empty()) {
        const auto own = [&sale](const std::string &mark) {
            return std::find(sale.marks.begin(), sale.marks.end(), mark) != sale.marks.end();
        };
        const auto owned = std::count_if(facts.marks.begin(), facts.marks.end(), own);
        // Marks were found and none is this sale's, so the document belongs to another sale.
        if (owned == 0)
            return NFCeVerdict::OtherSale;
        // This sale's mark beside another's: no text of ours writes that.
        if (owned != static_cast<std::ptrdiff_t>(facts.marks.size()))
            return NFCeVerdict::Unproven;
    } else if (!sale.unmarkedJobs) {
        // Every job of this sale carried its mark.
        return sale.marksKept ? NFCeVerdict::OtherSale : NFCeVerdict::Unproven;
    } else if (facts.content != sale.content) {
        return NFCeVerdict::OtherSale;
    }
    // Ownership is settled from here on; a status of zero means the document has no protocol yet.
    if (facts.protocolStatus == 0)
        return NFCeVerdict::NotAuthorisedYet;
    if (!facts.authorised())
        return NFCeVerdict::Unproven;
    return entry.cancelled ? NFCeVerdict::Cancelled : NFCeVerdict::ThisSale;
}

} // namespace app
