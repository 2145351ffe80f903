#include "app/emission/InterruptedSales.h"

#include "app/emission/RunLock.h"
#include "app/emission/SaleAmounts.h"
#include "app/emission/TillClock.h"
#include "fiscal/FisUtil.h"
#include "platform/DateFormat.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

namespace app
{

namespace
{

using Record = UsedNumbers::PendingJob;
using Stored = UsedNumbers::Stored;

// How many items or products a text names, and how many NFC-e a box tells of in paragraphs,
// before it names the rest a line each: every box must fit a 1024 x 768 screen with its buttons,
// and a paragraph that names an NFC-e takes some six lines of it.
constexpr std::size_t kNamed = 5;
constexpr std::size_t kNameChars = 40;
constexpr std::size_t kParagraphs = 3;

std::string number(std::int32_t n)
{
    return std::to_string(n);
}

std::string count(std::size_t n)
{
    return std::to_string(n);
}

// A time of the till's clock as the boxes give it: Brasília's, as the NFC-e.
std::string whenText(platform::TDateTime tillClock)
{
    return platform::formatDateTime("dd/mm hh:nn", brasiliaTime(tillClock));
}

// The first names, then how many more: "A, B, C e mais 4 itens", "… e mais 1 item". A name
// longer than `chars` characters is cut: a product's name may run to 120, and the first ones tell it.
std::string named(const std::vector<std::string> &names, const std::string &one, const std::string &many,
                  std::size_t chars = kNameChars, const char *separator = ", ")
{
    std::string out;
    const std::size_t shown = std::min(names.size(), kNamed);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string &name = names[i];
        out += (i == 0 ? "" : separator) +
               (platform::utf8Length(name) > chars
                    ? platform::utf8Left(name, static_cast<std::ptrdiff_t>(chars) - 1) + "…"
                    : name);
    }
    const std::size_t more = names.size() - shown;
    if (more > 0)
        out += " e mais " + count(more) + " " + (more == 1 ? one : many);
    return out;
}

// An NFC-e a box tells of: a paragraph while the box has room, a line of its own after that.
struct Told {
    std::string paragraph;
    std::string line;
    platform::TDateTime when = 0; // the newest first
};

// The NFC-e of one list of a box, the newest first: as many paragraphs as the box has room left
// for (`room`, shared by its lists), then one line each under `rest` (which says how many).
void addTold(std::vector<std::string> &box, std::vector<Told> told, std::size_t &room,
             const std::function<std::string(std::size_t)> &rest)
{
    std::stable_sort(told.begin(), told.end(), [](const Told &a, const Told &b) { return a.when > b.when; });
    const std::size_t shown = std::min(told.size(), room);
    room -= shown;
    for (std::size_t i = 0; i < shown; ++i)
        box.push_back(told[i].paragraph);
    if (told.size() == shown)
        return;
    std::string lines = rest(told.size() - shown);
    for (std::size_t i = shown; i < told.size(); ++i)
        lines += "\r" + told[i].line;
    box.push_back(lines);
}

std::string joined(const std::vector<std::string> &texts, const char *separator)
{
    std::string out;
    for (const std::string &text : texts)
        out += (out.empty() ? "" : separator) + text;
    return out;
}

// A record's sale as its job carried it; a record whose job does not read is judged by no sale.
SaleContent recordContent(const Record &record)
{
    try {
        return saleContent(record.param);
    } catch (const std::exception &) {
        SaleContent none;
        none.items.push_back({-1, 0, 0});
        return none;
    }
}

std::vector<std::int32_t> productsOf(const Record &record)
{
    if (record.state == Stored::Closed)
        return record.products;
    std::vector<std::int32_t> out;
    if (const std::optional<SaleJob> sale = InterruptedSales::saleOf(record))
        for (const dataplatform::TDFeProduct &p : sale->products)
            out.push_back(p.FId);
    return out;
}

// The names the sale on the screen gives the products it shares with `products`.
std::vector<std::string> shared(const SaleJob &sale, const std::vector<std::int32_t> &products)
{
    std::vector<std::string> names;
    std::set<std::int32_t> seen;
    for (const dataplatform::TDFeProduct &p : sale.products)
        if (std::find(products.begin(), products.end(), p.FId) != products.end() && seen.insert(p.FId).second)
            names.push_back(p.FName);
    return names;
}

bool sharesAProduct(const std::vector<std::int32_t> &a, const std::vector<std::int32_t> &b)
{
    return std::any_of(a.begin(), a.end(), [&](std::int32_t p) { return std::find(b.begin(), b.end(), p) != b.end(); });
}

// A sale that went out, on a line: "NFC-e 458 (R$ 37,80; emitida em 13/12 09:45)".
std::string wentOutText(const UsedNumbers::WentOut &sale)
{
    return "NFC-e " + number(sale.number) + " (R$ " + formatAmount(static_cast<double>(sale.totalCents) / 100) + "; " +
           (sale.emitted != 0 ? "emitida em " + platform::formatDateTime("dd/mm hh:nn", sale.emitted)
                              : "enviada em " + whenText(sale.when)) +
           ")";
}

// An NFC-e on a line: its number, total and time.
std::string shortText(const Record &record, const NFCeFacts &found)
{
    UsedNumbers::WentOut sale;
    sale.number = record.number;
    sale.totalCents = found.totalCents;
    sale.emitted = found.emitted;
    sale.when = record.sentAt();
    return wentOutText(sale);
}

void checkMove(RecordState from, RecordMove move)
{
    // Nothing the engine does may move a record where its table does not lead.
    if (!canMove(from, move))
        throw std::logic_error("movimento de registro fora da tabela");
}

} // namespace

InterruptedSales::InterruptedSales(EmissionServices &services, EmissionScreen &screen, UsedNumbers &journal,
                                   EmissionLookup &lookup, EmissionClose &close,
                                   std::function<platform::TDateTime()> &clock,
                                   std::function<void(const OnScreen &)> putOnScreen)
    : m_services(services), m_screen(screen), m_journal(journal), m_lookup(lookup), m_close(close), m_clock(clock),
      m_putOnScreen(std::move(putOnScreen))
{
}

std::string InterruptedSales::cnpj() const
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    return issuer ? issuer->FCorporateCode : std::string();
}

void InterruptedSales::tell(const std::string &text) const
{
    m_screen.tell(text);
}

std::optional<SaleJob> InterruptedSales::saleOf(const Record &record)
{
    try {
        dataplatform::TDFeParam param;
        param.FromJson(record.param);
        SaleJob job;
        job.products = param.FProducts;
        if (param.FCustomer)
            job.customer = *param.FCustomer;
        job.payments = param.FPayment;
        job.observation = observationWithoutMark(param.FObs);
        job.orders = record.orders;
        job.seller = record.seller;
        job.sellerName = record.sellerName;
        job.customerId = record.customer;
        return job;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::string InterruptedSales::describe(const Record &record, const NFCeFacts &found)
{
    if (record.state == Stored::Closed && !record.what.empty())
        return record.what;
    std::int64_t cents = 0;
    if (found.number != 0) {
        cents = found.totalCents;
    } else {
        for (const SaleContent::Item &item : recordContent(record).items)
            cents += item.totalCents;
    }
    std::vector<std::string> items;
    if (const std::optional<SaleJob> job = saleOf(record))
        for (const dataplatform::TDFeProduct &p : job->products)
            items.push_back(number(p.FAmmount) + " x " + p.FName);
    // The NFC-e's own time is Brasília's; the till's clock is given so too.
    const std::string when = found.emitted ? "emitida em " + platform::formatDateTime("dd/mm hh:nn", found.emitted)
                                           : "enviada em " + whenText(record.sentAt());
    return "NFC-e " + number(record.number) + " (R$ " + formatAmount(static_cast<double>(cents) / 100) + "; " +
           (items.empty() ? std::string("itens ilegíveis") : named(items, "item", "itens")) + "; " + when + ")";
}

SaleProof InterruptedSales::proofOf(const Record &record) const
{
    // A record written with a mark is proven by its mark alone: its content would take another
    // purchase of the same goods for it.
    SaleProof proof;
    if (!record.sale.empty())
        proof.marks.push_back(record.sale);
    proof.content = recordContent(record);
    proof.unmarkedJobs = record.sale.empty();
    proof.marksKept = m_lookup.marksKept();
    return proof;
}

bool InterruptedSales::inDayWatch(const Record &record) const
{
    // A clock set back or ahead since the give-up makes no record young for long.
    return stateOf(record) == RecordState::GivenUp && record.givenUpAt != 0 &&
           std::abs(m_clock() - record.givenUpAt) < DayWatch;
}

std::int32_t InterruptedSales::highestHeld(const std::vector<Record> &records)
{
    std::int32_t highest = 0;
    for (const Record &record : records)
        highest = std::max(highest, record.number);
    return highest;
}

void InterruptedSales::done(const std::vector<Record> &records)
{
    if (records.empty())
        return;
    UsedNumbers::Deferred change{cnpj(), {}, std::nullopt, {}, 0, 0};
    for (const Record &record : records) {
        change.keys.push_back(UsedNumbers::keyOf(record));
        change.used = std::max(change.used, record.number);
    }
    if (const std::string why = m_journal.applyOrKeep(change); !why.empty())
        tell(why);
}

std::optional<Record> InterruptedSales::closeFound(const Record &record, const NFCeLookup &found, bool printPending)
{
    checkMove(stateOf(record), RecordMove::FoundAuthorised);
    std::optional<UsedNumbers::RecordKey> claimed;
    try {
        // Of two programs in the folder, only the one that takes it over closes it, and only while
        // it is still a sale in doubt: not found without its NFC-e, nor closed, by the other.
        claimed = m_journal.claim(cnpj(), UsedNumbers::keyOf(record), newSaleMark(), m_clock(),
                                  [](const Record &r) { return r.state == Stored::Sending; });
    } catch (const std::exception &e) {
        tell(e.what());
        return std::nullopt;
    }
    if (!claimed)
        return std::nullopt;
    Record closed = record;
    closed.run = claimed->run;
    closed.sale = claimed->sale;
    closed.state = Stored::Closed;
    closed.key = found.key;
    closed.what = describe(record, found.facts);
    closed.products = productsOf(record);
    closed.orders.clear();
    closed.printPending = printPending;
    closed.asks = true;
    const UsedNumbers::WentOut wentOut{record.number, found.facts.totalCents, closed.products, record.lastTouched(),
                                       found.facts.emitted};
    std::string noScreen;
    m_close.close(cnpj(), record.number, found.key, record.orders, {*claimed}, false, noScreen, closed, wentOut);
    return closed;
}

InterruptedSales::Waiting InterruptedSales::waitingFor(const Record &record, const NFCeLookup &found,
                                                       const std::vector<UsedNumbers::WentOut> &wentOut) const
{
    if (found.answer == ListAnswer::OtherSale || found.answer == ListAnswer::Cancelled) {
        const std::string cancelled =
            found.answer == ListAnswer::Cancelled
                ? "A NFC-e " + number(record.number) +
                      " de uma venda interrompida foi autorizada e depois cancelada no serviço de documentos fiscais "
                      "(chave " + found.key + "): aquela venda não tem NFC-e válida. "
                : std::string();
        Waiting waiting{record, false,
                        cancelled + "Os produtos da venda interrompida da " + describe(record) +
                            ", que não tem NFC-e, voltaram para a tela como uma venda aberta: emita-a ou cancele-a."};
        // The purchase may have gone out already, at this till or at another program of the
        // folder: the cashier tells by the NFC-e named, before a second one is issued.
        std::vector<UsedNumbers::WentOut> sales;
        for (const UsedNumbers::WentOut &sale : wentOut)
            if (sale.number != record.number && sale.when >= record.lastTouched() &&
                sharesAProduct(sale.products, productsOf(record)))
                sales.push_back(sale);
        std::stable_sort(
            sales.begin(), sales.end(),
            [](const UsedNumbers::WentOut &a, const UsedNumbers::WentOut &b) { return a.when < b.when; });
        std::vector<std::string> since;
        for (const UsedNumbers::WentOut &sale : sales)
            since.push_back(wentOutText(sale));
        // A busy day may have sent out many: the first after the cut are named (the purchase rung
        // up again comes soonest), the others are in the NFC-e list.
        if (!since.empty())
            waiting.why +=
                "\rDepois que ela foi interrompida, " +
                std::string(since.size() == 1 ? "saiu uma venda" : "saíram vendas") +
                " com produtos dela, neste caixa ou em outro programa desta pasta: " +
                named(since, "venda", "vendas", std::string::npos) +
                (since.size() > kNamed ? ", na lista de NFC-e (F7)" : "") +
                ". Se uma delas for esta mesma compra, cancele esta venda (F4) em vez de emiti-la.";
        return waiting;
    }
    const std::string why = found.answer == ListAnswer::Absent ? "ela não aparece na lista de NFC-e"
                            : found.answer == ListAnswer::NotAuthorisedYet
                                ? "ela está no serviço de documentos fiscais sem o protocolo de autorização"
                                : "não foi possível consultá-la: " + found.error;
    return {record, true,
            "A venda da " + describe(record, found.facts) +
                " foi interrompida sem que se soubesse se a NFC-e foi autorizada (" + why +
                "). Ela voltou para a tela com o mesmo número: clique em Tentar Novamente para consultar o serviço de "
                "documentos fiscais antes de qualquer novo envio, ou tecle F4 para cancelá-la."};
}

std::string InterruptedSales::putBackFirst()
{
    while (!m_waiting.empty()) {
        const Waiting waiting = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        const Record &record = waiting.record;
        const std::optional<SaleJob> sale = saleOf(record);
        const RecordState from = stateOf(record);
        if (!sale) {
            // Nothing of it can come back: what it may have become is watched, like a sale given up.
            checkMove(from, RecordMove::Unreadable);
            if (from == RecordState::Left) {
                Record givenUp = record;
                givenUp.state = Stored::GivenUp;
                givenUp.givenUpAt = m_clock();
                if (const std::string why =
                        m_journal.applyOrKeep({cnpj(), {UsedNumbers::keyOf(record)}, givenUp, {}, 0, 0});
                    !why.empty())
                    tell(why);
            } else {
                done({record});
            }
            return "A venda interrompida da NFC-e " + number(record.number) +
                   " não pôde voltar para a tela: o registro dela no arquivo de números usados não pôde ser lido. "
                   "Confira a lista de NFC-e (F7).";
        }
        checkMove(from, RecordMove::PutBack);
        std::optional<UsedNumbers::RecordKey> claimed;
        try {
            // Claimed before its goods come back: of two programs, only one puts them back. What
            // the other found of it meanwhile (its NFC-e cancelled, its number another sale's)
            // leaves them to come back all the same: a sale back in doubt asks the list before
            // anything of it is sent.
            claimed = m_journal.claim(cnpj(), UsedNumbers::keyOf(record), newSaleMark(), m_clock(),
                                      [](const Record &) { return true; });
        } catch (const std::exception &e) {
            return "A venda da NFC-e " + number(record.number) + " não voltou para a tela: " + e.what();
        }
        if (!claimed)
            continue;
        OnScreen onScreen{record, *sale, waiting.emitting};
        onScreen.record.run = claimed->run;
        onScreen.record.sale = claimed->sale;
        onScreen.record.claimedAt = m_clock();
        m_putOnScreen(onScreen);
        std::string text = waiting.why;
        if (!m_waiting.empty())
            text += "\r\rHá mais " + count(m_waiting.size()) +
                    (m_waiting.size() == 1 ? " venda interrompida: ela volta" : " vendas interrompidas: cada uma volta") +
                    " para a tela, a mais recente primeiro, quando esta for emitida ou cancelada.";
        return text;
    }
    return {};
}

bool InterruptedSales::putBackNext()
{
    const std::string text = putBackFirst();
    if (text.empty())
        return false;
    tell(text);
    return true;
}

// --- Sales given up ----------------------------------------------------------------------------

std::optional<Record> InterruptedSales::noteFound(const Record &record, const NFCeLookup &found, bool toCancel)
{
    Record noted = record;
    noted.key = found.key;
    noted.what = describe(record, found.facts);
    noted.toCancel = toCancel;
    if (record.key == noted.key && record.what == noted.what && record.toCancel == toCancel)
        return noted;
    bool there = false;
    try {
        there = m_journal.change(cnpj(), UsedNumbers::keyOf(record), [&](Record &r) {
            if (r.state != Stored::GivenUp)
                return false;
            r.key = noted.key;
            r.what = noted.what;
            r.toCancel = toCancel;
            return true;
        });
    } catch (const std::exception &e) {
        // The answer still counts for this run; the next lookup notes it again.
        tell(e.what());
        return noted;
    }
    return there ? std::optional<Record>(noted) : std::nullopt;
}

std::optional<Record> InterruptedSales::takeGivenUp(const Record &record)
{
    std::optional<Record> taken;
    try {
        m_journal.change(cnpj(), UsedNumbers::keyOf(record), [&](Record &r) {
            if (r.state != Stored::GivenUp)
                return false;
            r.run = RunLock::current();
            taken = r;
            return true;
        });
    } catch (const std::exception &e) {
        tell(e.what());
        return std::nullopt;
    }
    return taken;
}

InterruptedSales::Whose InterruptedSales::askWhoseIs(const Record &record, const NFCeLookup &found)
{
    checkMove(RecordState::GivenUp, RecordMove::WatchFoundAuthorised);
    // Noted before the question: until the cashier answers, its orders are not offered again,
    // whatever cuts the power.
    const std::optional<Record> noted = noteFound(record, found, record.toCancel);
    if (!noted)
        return Whose::Gone;
    const std::string nfce = "NFC-e " + number(record.number);
    const bool kept = m_screen.ask(
        "A " + describe(record, found.facts) + " é de uma venda cancelada no caixa em " + whenText(record.givenUpAt) +
            ", mas foi autorizada e continua válida.\rO cliente levou as mercadorias dessa venda, sem que elas saíssem "
            "em outra NFC-e?\rSim: a " + nfce + " fica valendo como o documento daquela compra.\rNão: cancele a " + nfce +
            " na lista de NFC-e (F7).",
        false);
    if (!kept) {
        checkMove(RecordState::GivenUp, RecordMove::ToBeCancelled);
        noteFound(*noted, found, true);
        return Whose::ToCancel;
    }
    checkMove(RecordState::GivenUp, RecordMove::KeptByCashier);
    const std::optional<Record> taken = takeGivenUp(*noted);
    if (!taken)
        return Whose::Gone;
    Record closed = *taken;
    closed.state = Stored::Closed;
    closed.products = productsOf(record);
    closed.orders.clear();
    closed.printPending = true;
    closed.asks = false;
    closed.toCancel = false;
    const UsedNumbers::WentOut wentOut{record.number, found.facts.totalCents, closed.products, record.lastTouched(),
                                       found.facts.emitted};
    std::string noScreen;
    m_close.close(cnpj(), record.number, found.key, taken->orders, {UsedNumbers::keyOf(*taken)}, false, noScreen,
                  closed, wentOut);
    offerPrints({closed});
    return Whose::Kept;
}

void InterruptedSales::settleWatched(const std::vector<Record> &watched, const std::vector<NFCeLookup> &found,
                                     const std::function<void(const Record &, const NFCeLookup &)> &ask)
{
    std::vector<std::pair<Record, NFCeLookup>> authorised;
    std::vector<Record> settled;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (found[i].answer == ListAnswer::ThisSale) {
            authorised.emplace_back(watched[i], found[i]);
        } else if (found[i].answer == ListAnswer::Cancelled || found[i].answer == ListAnswer::OtherSale) {
            checkMove(RecordState::GivenUp, RecordMove::WatchSettled);
            settled.push_back(watched[i]);
        }
    }
    done(settled);
    // The sale given up last is asked about first.
    std::stable_sort(authorised.begin(), authorised.end(),
                     [](const auto &a, const auto &b) { return a.first.givenUpAt > b.first.givenUpAt; });
    for (const auto &[record, f] : authorised)
        ask(record, f);
}

void InterruptedSales::watchWhileFree()
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    if (!issuer || fiscal::FisUtil::OnlyNumber(issuer->FCorporateCode).empty())
        return;
    const UsedNumbers::Contents journal = m_journal.read();
    m_lookup.knowMarksKept(journal.marksKept(cnpj()));
    std::vector<Record> watched;
    for (const Record &record : journal.records(cnpj()))
        if (inDayWatch(record))
            watched.push_back(record);
    if (watched.empty())
        return;
    std::vector<EmissionLookup::Query> queries;
    for (const Record &record : watched)
        queries.push_back({record.number, record.attempts, proofOf(record)});
    const std::string band = m_screen.bandText();
    const std::vector<NFCeLookup> found =
        m_lookup.lookUp(cnpj(), queries, std::min(DayWatchTimeOutMs, m_services.lookupTimeOutMs()));
    m_screen.showText(band);
    settleWatched(watched, found, [this](const Record &record, const NFCeLookup &f) { askWhoseIs(record, f); });
    m_services.journalNotices();
}

// --- The start ---------------------------------------------------------------------------------

void InterruptedSales::settleAtStart()
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    if (!issuer || fiscal::FisUtil::OnlyNumber(issuer->FCorporateCode).empty())
        return;
    const UsedNumbers::Contents journal = m_journal.read();
    m_services.journalNotices();
    m_lookup.knowMarksKept(journal.marksKept(cnpj()));
    std::vector<Record> records = journal.records(cnpj());
    const std::vector<UsedNumbers::WentOut> wentOut = journal.wentOut(cnpj());

    // Nothing is kept for ever: a watch, or a question, whose time is over ends.
    const platform::TDateTime now = m_clock();
    for (Record &record : records)
        if (canMove(stateOf(record), RecordMove::BoundPassed) && keepWatchWithin(record, now))
            if (const std::string why =
                    m_journal.applyOrKeep({cnpj(), {UsedNumbers::keyOf(record)}, record, {}, 0, 0});
                !why.empty())
                tell(why);
    std::vector<Record> over;
    std::erase_if(records, [&](const Record &record) {
        const RecordState state = stateOf(record);
        if (!canMove(state, RecordMove::BoundPassed) || now < watchEndOf(record))
            return false;
        over.push_back(record);
        return true;
    });
    done(over);

    std::vector<Record> lookups;
    std::vector<Record> toPrint;
    m_waiting.clear();
    for (const Record &record : records) {
        switch (stateOf(record)) {
        case RecordState::Left:
        case RecordState::GivenUp:
            lookups.push_back(record);
            break;
        case RecordState::LeftOpen: {
            // Already known to have no NFC-e: its number went to another sale.
            NFCeLookup otherSale;
            otherSale.answer = ListAnswer::OtherSale;
            m_waiting.push_back(waitingFor(record, otherSale, wentOut));
            break;
        }
        case RecordState::Closed:
            if (record.printPending)
                toPrint.push_back(record);
            break;
        default:
            break;
        }
    }
    if (lookups.empty() && toPrint.empty() && m_waiting.empty())
        return;

    // One time-out for every lookup of the start.
    std::vector<EmissionLookup::Query> queries;
    for (const Record &record : lookups)
        queries.push_back({record.number, record.attempts, proofOf(record)});
    const std::vector<NFCeLookup> found = m_lookup.lookUp(cnpj(), queries);

    std::vector<Told> closedTold;
    std::vector<Record> watched;
    std::vector<NFCeLookup> watchedFound;
    std::vector<std::int32_t> notAsked;
    std::string notAskedWhy;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        const Record &record = lookups[i];
        const NFCeLookup &f = found[i];
        if (stateOf(record) == RecordState::GivenUp) {
            watched.push_back(record);
            watchedFound.push_back(f);
            if (f.answer == ListAnswer::Unavailable) {
                notAsked.push_back(record.number);
                if (notAskedWhy.empty())
                    notAskedWhy = f.error;
            }
            continue;
        }
        switch (f.answer) {
        case ListAnswer::ThisSale:
            if (const std::optional<Record> closed = closeFound(record, f, true)) {
                closedTold.push_back({"A " + closed->what +
                                          " de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela.",
                                      shortText(record, f.facts), record.lastTouched()});
                toPrint.push_back(*closed);
            }
            break;
        case ListAnswer::OtherSale:
        case ListAnswer::Cancelled: {
            checkMove(RecordState::Left, RecordMove::FoundWithoutNFCe);
            // Its goods come back as an open sale: kept so, whatever cuts the power before.
            Waiting waiting = waitingFor(record, f, wentOut);
            try {
                m_journal.change(cnpj(), UsedNumbers::keyOf(record), [](Record &r) {
                    r.state = Stored::Open;
                    return true;
                });
                waiting.record.state = Stored::Open;
            } catch (const std::exception &e) {
                tell(e.what());
            }
            m_waiting.push_back(std::move(waiting));
            break;
        }
        case ListAnswer::Absent:
        case ListAnswer::NotAuthorisedYet:
        case ListAnswer::Unavailable:
        case ListAnswer::NotAsked:
            checkMove(RecordState::Left, RecordMove::FoundInDoubt);
            m_waiting.push_back(waitingFor(record, f, wentOut));
            break;
        }
    }

    // The sale the last power cut interrupted comes back first; of two left at the same moment,
    // the one written last.
    std::reverse(m_waiting.begin(), m_waiting.end());
    std::stable_sort(m_waiting.begin(), m_waiting.end(), [](const Waiting &a, const Waiting &b) {
        return a.record.lastTouched() > b.record.lastTouched();
    });
    const std::string putBack = putBackFirst();
    // The band showed the lookups: a window with no sale put back is a free till again.
    if (putBack.empty() && !lookups.empty())
        m_screen.closed();

    std::vector<std::string> box;
    std::size_t room = kParagraphs;
    addTold(box, closedTold, room, [](std::size_t more) {
        return more == 1 ? std::string("Outra venda interrompida também foi encerrada com a sua NFC-e, autorizada:")
                         : "Outras " + count(more) +
                               " vendas interrompidas também foram encerradas com as suas NFC-e, autorizadas:";
    });
    if (!notAsked.empty()) {
        std::string numbers;
        for (std::size_t i = 0; i < notAsked.size(); ++i)
            numbers += (i == 0 ? "" : i + 1 == notAsked.size() ? " e " : ", ") + number(notAsked[i]);
        box.push_back(notAsked.size() == 1
                          ? "Não foi possível consultar a NFC-e " + numbers + ", de uma venda cancelada no caixa: " +
                                notAskedWhy + ". Ela continua sendo consultada: se for autorizada, o programa avisa."
                          : "Não foi possível consultar as NFC-e " + numbers + ", de vendas canceladas no caixa: " +
                                notAskedWhy +
                                ". Elas continuam sendo consultadas: se alguma for autorizada, o programa avisa.");
    }
    if (!putBack.empty())
        box.push_back(putBack);
    if (!box.empty())
        tell(joined(box, "\r\r"));
    settleWatched(watched, watchedFound, [this](const Record &record, const NFCeLookup &f) { askWhoseIs(record, f); });
    offerPrints(std::move(toPrint));
}

void InterruptedSales::offerPrints(std::vector<Record> closed)
{
    for (Record &record : closed) {
        // Another program alive took it over: the offer is its own.
        std::optional<UsedNumbers::RecordKey> key = UsedNumbers::keyOf(record);
        if (record.run != RunLock::current()) {
            try {
                key = m_journal.claim(cnpj(), *key, record.sale, m_clock(), [](const Record &r) {
                    return r.state == Stored::Closed && r.printPending;
                });
            } catch (const std::exception &e) {
                tell(e.what());
                continue;
            }
            if (!key)
                continue;
        }
        checkMove(RecordState::Closed, RecordMove::PrintOffered);
        // The print the interruption took; the cashier may have the receipt already.
        if (m_screen.ask("Imprimir o DANFE da NFC-e " + number(record.number) + " agora?", true)) {
            try {
                m_screen.print(record.key);
            } catch (const std::exception &e) {
                tell("Não foi possível imprimir o DANFE da NFC-e " + number(record.number) + ": " + e.what() +
                     "\rImprima-o pela lista de NFC-e (F7).");
            }
        }
        try {
            if (record.asks) {
                m_journal.change(cnpj(), *key, [](Record &r) {
                    r.printPending = false;
                    return true;
                });
            } else {
                // Nothing else is to be done of it: it goes.
                checkMove(RecordState::Closed, RecordMove::NothingLeft);
                m_journal.settle(cnpj(), {*key});
            }
        } catch (const std::exception &e) {
            tell(e.what());
        }
    }
}

// --- A sale on the screen ------------------------------------------------------------------------

InterruptedSales::Before InterruptedSales::anotherPurchase(const SaleJob &sale, const std::vector<Record> &records)
{
    m_answered.clear();
    const auto sharesWith = [&](const Record &record) { return !shared(sale, productsOf(record)).empty(); };

    // A sale that shares no product with any record costs nothing: no list is asked for.
    std::vector<Record> candidates;
    std::vector<Record> left;
    std::vector<Record> watched;
    for (const Record &record : records) {
        const RecordState state = stateOf(record);
        if (state == RecordState::Closed && record.asks && sharesWith(record))
            candidates.push_back(record);
        else if (state == RecordState::Left && sharesWith(record))
            left.push_back(record);
        else if (inDayWatch(record) && sharesWith(record))
            watched.push_back(record);
    }
    if (!left.empty() || !watched.empty()) {
        // A run that ended while this program sold may have left this very purchase; a sale given
        // up this day may have turned up authorised as this very purchase.
        std::vector<EmissionLookup::Query> queries;
        for (const Record &record : left)
            queries.push_back({record.number, record.attempts, proofOf(record)});
        for (const Record &record : watched)
            queries.push_back({record.number, record.attempts, proofOf(record)});
        const std::string band = m_screen.bandText();
        const std::vector<NFCeLookup> found = m_lookup.lookUp(
            cnpj(), queries, left.empty() ? std::min(DayWatchTimeOutMs, m_services.lookupTimeOutMs()) : 0);
        // The sale stays on its page, whatever comes next: the band says so again.
        m_screen.showText(band);
        std::vector<Told> told;
        std::optional<Waiting> doubt;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const NFCeLookup &f = found[i];
            if (f.answer == ListAnswer::ThisSale) {
                if (const std::optional<Record> closed = closeFound(left[i], f, false)) {
                    told.push_back({"A " + closed->what +
                                        " de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela.",
                                    shortText(left[i], f.facts), left[i].lastTouched()});
                    candidates.push_back(*closed);
                }
            } else if (f.answer != ListAnswer::OtherSale && f.answer != ListAnswer::Cancelled && !doubt) {
                checkMove(RecordState::Left, RecordMove::FoundInDoubt);
                doubt = waitingFor(left[i], f, {});
            }
        }
        if (!told.empty()) {
            std::vector<std::string> box;
            std::size_t room = kParagraphs;
            addTold(box, told, room, [](std::size_t more) {
                return more == 1 ? std::string("Outra NFC-e de venda interrompida também foi autorizada:")
                                 : "Outras " + count(more) + " NFC-e de vendas interrompidas também foram autorizadas:";
            });
            box.push_back("Confira a lista de NFC-e (F7) para imprimir ou cancelar as NFC-e de vendas interrompidas.");
            tell(joined(box, "\r\r"));
        }
        if (doubt) {
            // It may be this very purchase, and nothing proves what became of its NFC-e: it comes
            // back on the screen first, with its number, once this sale is cancelled.
            tell("Esta venda tem produtos em comum com a venda interrompida da " + describe(doubt->record) +
                 ", e não se sabe se a NFC-e dela foi autorizada. Tecle F4 para cancelar esta venda: aquela venda "
                 "volta para a tela com o mesmo número, para ser emitida ou cancelada. Depois, se esta for outra "
                 "compra, registre-a de novo.");
            std::erase_if(m_waiting, [&](const Waiting &w) {
                return UsedNumbers::keyOf(w.record) == UsedNumbers::keyOf(doubt->record);
            });
            m_waiting.insert(m_waiting.begin(), *doubt);
            return {Before::Way::Stay, {}, {}};
        }

        std::vector<Record> given(watched);
        std::vector<NFCeLookup> givenFound(found.begin() + static_cast<std::ptrdiff_t>(left.size()), found.end());
        std::optional<Before> same;
        settleWatched(given, givenFound, [&](const Record &record, const NFCeLookup &f) {
            if (same)
                return;
            checkMove(RecordState::GivenUp, RecordMove::WatchFoundAuthorised);
            const std::optional<Record> noted = noteFound(record, f, record.toCancel);
            if (!noted)
                return;
            const std::string nfce = "NFC-e " + number(record.number);
            // Enter and Esc answer No: only a deliberate Yes closes this sale without an NFC-e of
            // its own.
            if (m_screen.ask("Esta venda tem produtos em comum com uma venda cancelada no caixa em " +
                                 whenText(record.givenUpAt) + " cuja NFC-e foi autorizada e continua válida, a " +
                                 describe(record, f.facts) + ": " +
                                 named(shared(sale, productsOf(record)), "produto", "produtos") +
                                 ".\rEsta venda é aquela compra?\rSim: esta venda é encerrada com a " + nfce +
                                 ", sem emitir outra.\rNão: esta venda é emitida com um número próprio.",
                             false)) {
                checkMove(RecordState::GivenUp, RecordMove::SoldOnScreen);
                if (const std::optional<Record> taken = takeGivenUp(*noted))
                    same = Before{Before::Way::SameAsGivenUp, *taken, f};
                return;
            }
            // Not this purchase: the customer of that sale may still have taken its goods with it,
            // which only the cashier knows.
            if (askWhoseIs(*noted, f) == Whose::ToCancel)
                tell("A " + nfce + " continua válida e não é desta venda: cancele-a na lista de NFC-e (F7). Esta venda "
                     "será emitida com um número próprio.");
        });
        if (same)
            return *same;
        // Those whose NFC-e may still turn up are told once a run, all in one box.
        std::vector<std::string> mayTurnUp;
        std::int32_t firstNumber = 0;
        for (std::size_t i = 0; i < given.size(); ++i) {
            const NFCeLookup &f = givenFound[i];
            const UsedNumbers::RecordKey key = UsedNumbers::keyOf(given[i]);
            if (f.answer == ListAnswer::ThisSale || f.answer == ListAnswer::Cancelled ||
                f.answer == ListAnswer::OtherSale ||
                std::find(m_toldMayTurnUp.begin(), m_toldMayTurnUp.end(), key) != m_toldMayTurnUp.end())
                continue;
            m_toldMayTurnUp.push_back(key);
            const std::string why = f.answer == ListAnswer::Absent ? "ela ainda não aparece na lista de NFC-e"
                                    : f.answer == ListAnswer::NotAuthorisedYet
                                        ? "ela está no serviço de documentos fiscais sem o protocolo de autorização"
                                        : "não foi possível consultá-la: " + f.error;
            if (mayTurnUp.empty())
                firstNumber = given[i].number;
            mayTurnUp.push_back("a venda cancelada no caixa em " + whenText(given[i].givenUpAt) + ", a da " +
                                describe(given[i], f.facts) + ", cuja NFC-e ainda pode ser autorizada (" + why + ")");
        }
        if (mayTurnUp.size() == 1) {
            tell("Esta venda tem produtos em comum com uma" + mayTurnUp[0].substr(1) +
                 ". Esta venda será emitida; se a NFC-e " + number(firstNumber) +
                 " for autorizada, o programa avisa, para que ela seja cancelada na lista de NFC-e (F7).");
        } else if (!mayTurnUp.empty()) {
            // The first few, then how many more: the box fits the screen however many there are.
            tell("Esta venda tem produtos em comum com " + count(mayTurnUp.size()) +
                 " vendas canceladas no caixa cujas NFC-e ainda podem ser autorizadas: " +
                 named(mayTurnUp, "venda", "vendas", std::string::npos, "; ") +
                 ". Esta venda será emitida; se alguma delas for autorizada, o programa avisa, para que ela seja "
                 "cancelada na lista de NFC-e (F7).");
        }
    }
    for (const Record &record : candidates) {
        const std::string nfce = "NFC-e " + number(record.number);
        // Enter and Esc answer No: only a deliberate Yes lets a purchase that may already have
        // its NFC-e go out again.
        if (!m_screen.ask("Esta venda tem produtos em comum com uma venda interrompida, a " + record.what + ": " +
                              named(shared(sale, productsOf(record)), "produto", "produtos") +
                              ".\rSe for a mesma compra, ela já tem a " + nfce +
                              ": não a emita de novo.\rEsta venda é outra compra?",
                          false)) {
            m_answered.clear();
            tell("Esta venda não foi emitida. Se ela for a mesma compra da " + nfce + ", confira essa NFC-e na lista de "
                 "NFC-e (F7) e tecle F4 para cancelar esta venda. Se for outra compra, tecle Enter para emiti-la e "
                 "responda Sim.");
            return {Before::Way::Stay, {}, {}};
        }
        checkMove(RecordState::Closed, RecordMove::AnotherPurchase);
        m_answered.push_back(record);
    }
    return {};
}

void InterruptedSales::numberHad()
{
    done(m_answered);
    m_answered.clear();
}

} // namespace app
