/*
 * Builds what ties an NFC-e to the sale that sent it, and judges a listed NFC-e against a sale. A
 * job's content comes from its customer, products and payments, or from its sent JSON parameter.
 * Its mark goes on the last line of the observation and is read back from the NFC-e's additional
 * information. readNFCe turns a downloaded XML into facts, isEntrysDocument checks that they are
 * the listed entry's, and judgeNFCe decides whose sale the NFC-e is: by mark, or by content, then
 * by protocol and cancellation.
 */
#include "app/emission/SaleNFCeMatch.h"

#include "app/emission/SaleAmounts.h"

#include "fiscal/FisUtil.h"
#include "fiscal/NFeAtPlaces.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/XmlIndex.h"
#include "fiscal/nfAuxiliar.h"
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
// newSaleMark makes this many hex characters from half as many random bytes, and saleMarkIn reads
// exactly this many after the prefix.
constexpr std::size_t kMarkDigits = 32;

// Lower case only: saleMarkIn folds the text before testing it, so an upper-cased mark still
// passes.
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
    // Without a customer the document stays empty, which compares equal only to another sale
    // without one.
    if (customer)
        sale.document = fiscal::FisUtil::OnlyNumber(customer->FCorporateCode);
    for (const dataplatform::TDFeProduct &p : products) {
        // Each item's quantity is the whole FAmmount times Currency::Scale. Its total is the
        // unrounded unit times the amount, rounded once. For example, 3 at 1.99 gives 3 × Scale,
        // 199 cents and 597 cents.
        const platform::Currency unit = platform::Currency::fromDouble(p.FPrice);
        sale.items.push_back({std::int64_t{p.FAmmount} * platform::Currency::Scale, roundedCents(unit),
                              roundedCents(multiplyCurrency(unit, p.FAmmount))});
    }
    for (const dataplatform::TPaymentForm &p : payments)
        sale.payments.push_back({p.FPayment, roundedCents(p.FValue)});
    return sale;
}

// Goes through the same TDFeParam reading and the same overload as a live job, so a job read back
// from its parameter yields the same content.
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
    // The prefix and 32 digits make a 43-character line, so room is 5000 − 43 − 1 (the newline) =
    // 4956. A 5000-character text keeps its first 4956 characters, and the mark always survives
    // whole.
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
    // The last prefix wins, so a prefix the cashier typed earlier in the text is never taken for
    // the mark.
    const std::size_t at = folded.rfind(platform::asciiLower(std::string(kMarkPrefix)));
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + kMarkPrefix.size();
    // Fewer than 32 characters after the prefix means no mark.
    if (folded.size() < start + kMarkDigits)
        return {};
    const std::string mark = folded.substr(start, kMarkDigits);
    // A 33rd hex digit means the run is longer than a mark. It is refused rather than cut to its
    // first 32.
    const bool followedByMore = folded.size() > start + kMarkDigits && lowerHex(folded[start + kMarkDigits]);
    return std::all_of(mark.begin(), mark.end(), lowerHex) && !followedByMore ? mark : std::string();
}

std::string observationWithoutMark(const std::string &observation)
{
    // Only the program's line, the last: a line the cashier typed stays as typed.
    const std::size_t end = observation.rfind('\n');
    const std::string last = end == std::string::npos ? observation : observation.substr(end + 1);
    // The line counts only when it is exactly the prefix, as written, plus 32 hex digits. For
    // "abc\nVenda PDV: " followed by 32 digits, this returns "abc". Any other last line leaves the
    // observation untouched.
    const bool markLine = last.size() == kMarkPrefix.size() + kMarkDigits && last.rfind(kMarkPrefix, 0) == 0 &&
                          !saleMarkIn(last).empty();
    if (!markLine)
        return observation;
    return end == std::string::npos ? std::string() : observation.substr(0, end);
}

fiscal::OwnNFe ownNFCe(const std::string &cnpj, const std::string &state, std::optional<std::int32_t> series,
                       std::int32_t number)
{
    constexpr std::int32_t kModeloNFCe = 65;
    // The state letters are trimmed and upper-cased before UFparaCodigo turns them into the
    // state's code.
    return {fiscal::nfAuxiliar::UFparaCodigo(platform::asciiUpper(platform::trim(state))), cnpj, kModeloNFCe,
            series, number};
}

std::string notOwnKey(const std::string &key, const fiscal::OwnNFe &own)
{
    if (fiscal::keyNames(key, own))
        return {};
    // The text begins with a space so that it reads on from the service's reason.
    return key.empty() ? " (a resposta não traz a chave de acesso da NFC-e)"
                       : " (a resposta traz a chave " + key + ", que não é a da NFC-e " +
                             std::to_string(own.number) + " deste emitente)";
}

NFCeFacts readNFCe(const std::string &xml)
{
    // The reader refuses, in its own words, whatever it cannot read; the proof then reads every
    // field at its place.
    fiscal::TNFe nfe;
    // The document tree is read only so that the fiscal reader raises on an XML it cannot read.
    // Every fact below comes from readAtPlaces over an index of the same text.
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo = xml;
    reader.LerXml();
    const fiscal::NFeAtPlaces nfce = fiscal::readAtPlaces(fiscal::XmlIndex(xml));

    NFCeFacts facts;
    facts.key = nfce.key;
    facts.hasProtocol = nfce.hasProtocol;
    facts.protocolKey = nfce.protocolKey;
    facts.number = nfce.numbering.number;
    facts.numbering = nfce.numbering;
    facts.protocolStatus = nfce.protocolStatus;
    facts.mark = saleMarkIn(nfce.additionalInformation);
    facts.content.document = nfce.recipient;
    for (const fiscal::NFeAtPlaces::Item &item : nfce.items)
        facts.content.items.push_back(
            {item.quantity.units(), roundedCents(item.unitPrice), roundedCents(item.total)});
    for (const fiscal::NFeAtPlaces::Payment &p : nfce.payments)
        facts.content.payments.push_back({p.kind, roundedCents(p.amount)});
    facts.totalCents = roundedCents(nfce.total);
    facts.emitted = nfce.emitted;
    return facts;
}

std::string documentHeld(const NFCeFacts &facts)
{
    if (facts.key.empty())
        return "um documento sem chave de acesso";
    // For a key K, number 12 and a protocol of key P, this reads "a chave K, número 12, com o
    // protocolo da chave P". Any disagreements of its numbering with K follow.
    std::string held = "a chave " + facts.key + ", número " + std::to_string(facts.number);
    if (facts.hasProtocol && facts.protocolKey != facts.key)
        held += ", com o protocolo " +
                (facts.protocolKey.empty() ? std::string("sem chave") : "da chave " + facts.protocolKey);
    const std::optional<fiscal::NFeNumbering> ofKey = fiscal::numberingOfKey(facts.key);
    const std::vector<std::string> disagree =
        ofKey ? fiscal::disagreements(facts.numbering, *ofKey) : std::vector<std::string>();
    for (std::size_t i = 0; i < disagree.size(); ++i)
        held += (i == 0 ? ", que não confere com ela: " : ", ") + disagree[i];
    return held;
}

bool isEntrysDocument(const ListedNFCe &entry, const NFCeFacts &facts)
{
    const fiscal::NFeKeys keys{facts.key, facts.hasProtocol, facts.protocolKey};
    const std::optional<fiscal::NFeNumbering> ofKey = fiscal::numberingOfKey(entry.key);
    // An entry key whose numbering does not parse never matches.
    return keys.isOf(entry.key) && facts.number == entry.number && ofKey &&
           fiscal::disagreements(facts.numbering, *ofKey).empty();
}

NFCeVerdict judgeNFCe(const ListedNFCe &entry, const NFCeFacts &facts, const SaleProof &sale, Unproven *why)
{
    const auto unproven = [why](Unproven reason) {
        if (why)
            *why = reason;
        return NFCeVerdict::Unproven;
    };
    // Reset first, so that a caller reads None whenever the verdict is not Unproven.
    if (why)
        *why = Unproven::None;
    // A download that answered another document proves nothing about the entry.
    if (!isEntrysDocument(entry, facts))
        return unproven(Unproven::NotTheEntrys);
    // A mark decides alone, and content is not consulted. facts.mark is already lower case, so
    // only the sale's marks are folded.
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
    // Ownership is settled before the protocol is looked at. Only the sale's own NFC-e is reported
    // as not yet authorised or cancelled.
    if (!facts.hasProtocol)
        return NFCeVerdict::NotAuthorisedYet;
    if (!facts.authorised())
        return unproven(Unproven::NoAuthorisation);
    return entry.cancelled ? NFCeVerdict::Cancelled : NFCeVerdict::ThisSale;
}

} // namespace app
