/*
 * Drives the NFC-e emission of one sale at a time and settles the sales an earlier run left
 * interrupted. Before each send, the job is written to the used-numbers journal. The service's
 * reply, or its own list when the reply is in doubt, then decides whether the sale closes, the
 * number moves on, or the run stops and tells the cashier. Per-sale state (mark, sent numbers,
 * doubt, attempts) lasts across retries until newSale clears it. The interrupted sales remembered
 * here outlive single sales, so a later purchase with the same products is questioned. start picks
 * the number that run sends under.
 */
#include "app/SaleEmission.h"

#include "app/RunLock.h"
#include "app/SaleAmounts.h"
#include "fiscal/FisUtil.h"
#include "platform/DateFormat.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace app
{

namespace
{

constexpr const char *kSemNumero =
    "Não foi possível obter o número da NFC-e: o serviço de dados não respondeu.";

constexpr const char *kSemEmitente =
    "Não foi possível emitir a NFC-e: os dados do emitente não foram carregados. Verifique a conexão com o "
    "serviço de dados e a cópia off-line \"Emitente.dat\".";

constexpr std::int32_t kAutorizada = 100;

// The service took the job and has not finished it ("lote recebido", "lote em processamento"):
// the NFC-e may still be authorised, so this is no refusal.
bool emProcessamento(std::int32_t stat)
{
    return stat == 103 || stat == 105;
}

// The service already holds an NFC-e with this number: authorised (204) or cancelled (218).
bool numeroIndisponivel(std::int32_t stat)
{
    return stat == 204 || stat == 218;
}

std::string number(std::int32_t n)
{
    return std::to_string(n);
}

// A record's sale as its job carried it; a record whose job does not read is judged by no sale.
SaleContent recordContent(const UsedNumbers::PendingJob &record)
{
    try {
        return saleContent(record.param);
    } catch (const std::exception &) {
        SaleContent none;
        // An unreadable job is stood in for by one item with no real product, rather than by an
        // empty content.
        none.items.push_back({-1, 0, 0});
        return none;
    }
}

// The sale a record's job carried, as the window holds a sale; nothing when the job does not read.
std::optional<SaleJob> recordSale(const UsedNumbers::PendingJob &record)
{
    try {
        dataplatform::TDFeParam param;
        param.FromJson(record.param);
        SaleJob job;
        job.products = param.FProducts;
        if (param.FCustomer)
            job.customer = *param.FCustomer;
        job.payments = param.FPayment;
        // The mark the emission added to the observation is taken off. A sale put back therefore
        // gets it once again, and not twice, when it is sent.
        job.observation = observationWithoutMark(param.FObs);
        job.orders = record.orders;
        return job;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// What tells an interrupted sale's record from another's, whichever run holds it now.
std::string identity(const UsedNumbers::PendingJob &record)
{
    // Number 57 sent at time t reads "57@t". These identities let start tell a doubtful sale only
    // once, after settleAtStart or an earlier start named it.
    return number(record.number) + "@" + std::to_string(record.sentAt());
}

std::string whenText(platform::TDateTime when)
{
    return platform::formatDateTime("dd/mm hh:nn", when);
}

std::string joined(const std::vector<std::string> &texts, const char *separator)
{
    std::string out;
    for (const std::string &text : texts)
        out += (out.empty() ? "" : separator) + text;
    return out;
}

} // namespace

// number and key are the caller's variables, written as the sale gets its number and its NFC-e
// key. The closer reports its steps through step, so one observer sees both.
SaleEmission::SaleEmission(EmissionServices &services, Screen &screen, std::int32_t &number, std::string &key)
    : m_services(services), m_screen(screen), m_number(number), m_key(key), m_lookup(services, screen),
      m_close(services, screen, [this](EmissionStep s) { step(s); })
{
}

std::string SaleEmission::cnpj() const
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    // Empty when no issuer is loaded; start and settleAtStart stop before using it in that case.
    return issuer ? issuer->FCorporateCode : std::string();
}

void SaleEmission::step(EmissionStep s) const
{
    if (m_observer)
        m_observer(s);
}

void SaleEmission::tell(const std::string &text) const
{
    m_screen.tell(text);
}


void SaleEmission::newSale()
{
    // A sale given up while its number is in doubt is an interrupted sale like any other: a later
    // sale with its products asks again.
    if (m_started && m_doubt)
        for (Interrupted &i : m_interrupted)
            if (std::find(m_sent.begin(), m_sent.end(), i.number) != m_sent.end())
                i.answered = false;
    // Everything below is per sale; m_interrupted, m_named and m_closedOnScreen outlive it.
    m_started = false;
    m_mark.clear();
    m_unmarkedJobs = false;
    m_sent.clear();
    m_doubt = false;
    m_attempts.clear();
    m_numberTaken = false;
    m_noNumber = false;
}

// --- Interrupted sales -------------------------------------------------------------------------

SaleProof SaleEmission::proofOf(const PendingJob &record) const
{
    SaleProof proof;
    if (!record.sale.empty())
        proof.marks.push_back(record.sale);
    proof.content = recordContent(record);
    proof.unmarkedJobs = record.sale.empty();
    proof.marksKept = m_lookup.marksKept();
    return proof;
}

std::string SaleEmission::describe(const PendingJob &record, const NFCeLookup &found) const
{
    // The list's total is used when it found an NFC-e (facts.number set); otherwise the record's
    // items are summed. For example, 1250 cents are shown through formatAmount(12.5).
    std::int64_t cents = 0;
    if (found.facts.number != 0) {
        cents = found.facts.totalCents;
    } else {
        for (const SaleContent::Item &item : recordContent(record).items)
            cents += item.totalCents;
    }
    std::vector<std::string> items;
    if (const std::optional<SaleJob> job = recordSale(record))
        for (const dataplatform::TDFeProduct &p : job->products)
            items.push_back(number(p.FAmmount) + " x " + p.FName);
    // The list's emission time when it has one, or else the time the job was sent.
    const std::string when = found.facts.emitted ? "emitida em " + whenText(found.facts.emitted)
                                                 : "enviada em " + whenText(record.sentAt());
    return "NFC-e " + number(record.number) + " (R$ " + formatAmount(static_cast<double>(cents) / 100) + "; " +
           (items.empty() ? std::string("itens ilegíveis") : joined(items, ", ")) + "; " + when + ")";
}

void SaleEmission::remember(const PendingJob &record, const NFCeLookup &found)
{
    // An interrupted sale is matched on both number and send time, never on the number alone.
    const auto same = [&](const Interrupted &i) { return i.number == record.number && i.sentAt == record.sentAt(); };
    const auto it = std::find_if(m_interrupted.begin(), m_interrupted.end(), same);
    // Without an NFC-e of its own, ringing that sale up again issues no second one.
    if (found.answer == ListAnswer::OtherSale || found.answer == ListAnswer::Cancelled) {
        if (it != m_interrupted.end())
            m_interrupted.erase(it);
        return;
    }
    // Already known, and nothing new to show of it.
    if (it != m_interrupted.end() && found.facts.number == 0)
        return;
    Interrupted entry;
    entry.number = record.number;
    entry.sentAt = record.sentAt();
    entry.what = describe(record, found);
    if (const std::optional<SaleJob> job = recordSale(record))
        for (const dataplatform::TDFeProduct &p : job->products)
            entry.products.push_back(p.FId);
    if (it == m_interrupted.end()) {
        m_interrupted.push_back(std::move(entry));
    } else {
        it->what = entry.what;
        it->products = entry.products;
    }
}

bool SaleEmission::anotherPurchase(const SaleJob &job)
{
    for (Interrupted &i : m_interrupted) {
        if (i.answered)
            continue;
        // Products are compared by FId, and one shared product is enough to ask.
        const bool common = std::any_of(job.products.begin(), job.products.end(), [&](const auto &p) {
            return std::find(i.products.begin(), i.products.end(), p.FId) != i.products.end();
        });
        if (!common)
            continue;
        // Enter and Esc answer No: only a deliberate Yes lets a purchase that may already have
        // its NFC-e go out again.
        if (!m_screen.ask("Esta venda tem produtos em comum com uma venda interrompida, a " + i.what +
                               ".\rSe for a mesma compra, não a emita de novo: confira a lista de NFC-e (F7) e "
                               "cancele esta venda.\rEsta venda é outra compra?", false))
            return false;
        // Once answered, the entry asks no more, until newSale clears the flag for a sale given up
        // in doubt.
        i.answered = true;
        if (i.kept) {
            try {
                // The journal copy of a kept entry is dropped as well, so a later run does not ask
                // again. If that fails, the cashier is told and the answer still stands.
                UsedNumbers().forgetClosedInterrupted(cnpj(), i.number, i.sentAt);
                i.kept = false;
            } catch (const std::exception &e) {
                tell(e.what());
            }
        }
    }
    // True when no unanswered interrupted sale shares a product, or when every one that did was
    // declared another purchase.
    return true;
}

SaleEmission::Settled SaleEmission::settleRecords(const std::vector<PendingJob> &records, bool atStart)
{
    Settled out;
    if (records.empty())
        return out;
    // found[i] below requires lookUp to return one answer per query, in the same order as the
    // records.
    std::vector<EmissionLookup::Query> queries;
    for (const PendingJob &record : records)
        queries.push_back({record.number, record.attempts, proofOf(record)});
    const std::vector<NFCeLookup> found = m_lookup.lookUp(cnpj(), queries);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PendingJob &record = records[i];
        const NFCeLookup &f = found[i];
        // highest covers every record, settled or not; start then gives no number at or below it.
        out.highest = std::max(out.highest, record.number);
        // A sale this run closed on the screen, whose record waits on an order, is no purchase to
        // ask about.
        const RecordKey key = UsedNumbers::keyOf(record);
        if (std::find(m_closedOnScreen.begin(), m_closedOnScreen.end(), key) == m_closedOnScreen.end())
            remember(record, f);
        switch (f.answer) {
        case ListAnswer::ThisSale: {
            // Kept before its record goes: whatever cuts the power from now on, a sale with its
            // products still asks, and its DANFE is still offered.
            const std::string what = describe(record, f);
            UsedNumbers::ClosedInterrupted closed{cnpj(), record.number, record.sentAt(), f.key, what, {}, atStart};
            if (const std::optional<SaleJob> job = recordSale(record))
                for (const dataplatform::TDFeProduct &p : job->products)
                    closed.products.push_back(p.FId);
            const bool asks =
                std::find(m_closedOnScreen.begin(), m_closedOnScreen.end(), key) == m_closedOnScreen.end();
            if (asks) {
                try {
                    UsedNumbers().keepClosedInterrupted(closed);
                    for (Interrupted &i : m_interrupted)
                        if (i.number == record.number && i.sentAt == record.sentAt())
                            i.kept = true;
                } catch (const std::exception &e) {
                    tell(e.what());
                }
            }
            std::string noScreen;
            // noScreen takes the key the close would give the screen and is dropped. Only a
            // successful close of a sale that asks adds it to finished, whose DANFE settleAtStart
            // offers.
            if (m_close.close(cnpj(), record.number, f.key, record.orders, {key}, false, noScreen) && asks)
                out.finished.push_back(closed);
            // A sale closed on the screen was no interrupted one: its close only ends now.
            if (asks)
                out.told.push_back("A " + what +
                                   " de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela.");
            break;
        }
        case ListAnswer::OtherSale:
            // The number belongs to another NFC-e, so the record is settled and the sale has none;
            // its products may come back as an open sale.
            settleNumber(record.number, {record});
            out.withoutNFCe.push_back(record);
            break;
        case ListAnswer::Cancelled:
            settleNumber(record.number, {record});
            out.withoutNFCe.push_back(record);
            out.told.push_back("A NFC-e " + number(record.number) +
                               " de uma venda interrompida foi autorizada e depois cancelada no serviço de documentos "
                               "fiscais (chave " + f.key + "): aquela venda não tem NFC-e válida.");
            break;
        case ListAnswer::Absent:
        case ListAnswer::NotAuthorisedYet:
        case ListAnswer::Unavailable:
        case ListAnswer::NotAsked:
            // Nothing is settled here: the record stays in the journal, and the caller puts it
            // back or tells of it.
            out.doubtful.push_back({record, f});
            break;
        }
    }
    return out;
}

bool SaleEmission::putBack(const PendingJob &record, bool emitting)
{
    const std::optional<SaleJob> job = recordSale(record);
    // An unreadable job cannot be shown, so the caller tells of the record instead.
    if (!job)
        return false;
    if (!emitting) {
        // Without emitting, the products return as an open sale, with no number or record of its
        // own.
        m_screen.restoreSale(*job, false);
        return true;
    }
    RecordKey adopted;
    try {
        // Made this run's, so that no other program in the folder settles it while it waits here.
        adopted = UsedNumbers().adopt(cnpj(), UsedNumbers::keyOf(record), newSaleMark());
    } catch (const std::exception &e) {
        tell("A venda da NFC-e " + number(record.number) + " não voltou para a tela: " + e.what());
        return false;
    }
    m_screen.restoreSale(*job, true);
    // newSale runs after the restore and before the fields below, which it would otherwise clear.
    // The sale goes on under the record's number with its doubt and attempts, so the next run
    // looks the number up before sending anything.
    newSale();
    m_started = true;
    m_mark = adopted.sale;
    m_unmarkedJobs = record.sale.empty();
    m_number = record.number;
    // The adopted record's key is current run, adopted mark and this number. closeSale and
    // settleNumber rebuild exactly that key from m_sent.
    m_sent = {record.number};
    m_doubt = true;
    m_attempts = record.attempts;
    m_noNumber = false;
    for (Interrupted &i : m_interrupted)
        if (i.number == record.number && i.sentAt == record.sentAt())
            i.answered = true; // it is the sale on the screen
    m_screen.runStarted();
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    return true;
}

void SaleEmission::settleAtStart()
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    // Without an issuer nothing is settled at start; start tells why when an emission begins.
    if (!issuer || fiscal::FisUtil::OnlyNumber(issuer->FCorporateCode).empty())
        return;
    const UsedNumbers::Contents journal = UsedNumbers().read();
    m_services.journalNotices();
    m_lookup.knowMarksKept(journal.marksKept(cnpj()));
    rememberClosed(journal);
    const std::vector<PendingJob> records = journal.interrupted(cnpj());
    std::vector<UsedNumbers::ClosedInterrupted> toPrint = journal.closedInterrupted(cnpj());
    // Only closed sales whose DANFE is still to be offered are kept; printOffered below clears
    // that for each offer made.
    std::erase_if(toPrint, [](const UsedNumbers::ClosedInterrupted &sale) { return !sale.printPending; });
    if (records.empty() && toPrint.empty())
        return;
    const Settled settled = settleRecords(records, true);
    toPrint.insert(toPrint.end(), settled.finished.begin(), settled.finished.end());
    std::vector<std::string> told = settled.told;
    bool screenTaken = false;
    for (const auto &[record, found] : settled.doubtful) {
        // Named now, so that start does not tell of this sale a second time.
        m_named.insert(identity(record));
        // At most one sale takes the screen: the first doubtful one that can be put back, emitting
        // under its number. The rest are only told of.
        if (!screenTaken && putBack(record, true)) {
            screenTaken = true;
            const std::string why =
                found.answer == ListAnswer::Absent ? "ela não aparece na lista de NFC-e"
                : found.answer == ListAnswer::NotAuthorisedYet
                    ? "ela está no serviço de documentos fiscais sem o protocolo de autorização"
                    : "não foi possível consultá-la: " + found.error;
            told.push_back("A venda da " + describe(record, found) +
                           " foi interrompida sem que se soubesse se a NFC-e foi autorizada (" + why +
                           "). Ela voltou para a tela com o mesmo número: clique em Tentar Novamente para consultar o "
                           "serviço de documentos fiscais antes de qualquer novo envio, ou tecle F4 para cancelá-la.");
            continue;
        }
        told.push_back("A " + describe(record, found) +
                       " de uma venda interrompida ainda não foi confirmada pelo serviço de documentos fiscais: ela "
                       "será consultada de novo a cada emissão. Confira a lista de NFC-e (F7).");
    }
    // Sales without an NFC-e come back, as an open sale, only when no doubtful sale took the
    // screen.
    for (const PendingJob &record : settled.withoutNFCe) {
        const std::string sale = "venda interrompida da " + describe(record, NFCeLookup{});
        if (!screenTaken && putBack(record, false)) {
            screenTaken = true;
            told.push_back("Os produtos da " + sale +
                           ", que não tem NFC-e, voltaram para a tela como uma venda aberta: emita-a ou cancele-a.");
            continue;
        }
        told.push_back("A NFC-e não foi emitida para a " + sale + ": registre a venda de novo se for preciso.");
    }
    // The band showed the lookups: a window with no sale put back is a free till again.
    if (!screenTaken && !records.empty())
        m_screen.closed();
    if (!told.empty())
        tell(joined(told, "\r\r"));
    // The print the interruption took; the cashier may have the receipt already.
    for (const UsedNumbers::ClosedInterrupted &sale : toPrint) {
        // Here Enter prints, since the default answer is Yes.
        if (m_screen.ask("Imprimir o DANFE da NFC-e " + number(sale.number) + " agora?", true)) {
            try {
                m_screen.print(sale.key);
            } catch (const std::exception &e) {
                tell("Não foi possível imprimir o DANFE da NFC-e " + number(sale.number) + ": " + e.what() +
                     "\rImprima-o pela lista de NFC-e (F7).");
            }
        }
        try {
            // The sale is marked as offered whatever the answer or the print result, so the
            // question comes only once; a failed print is pointed to F7.
            UsedNumbers().printOffered(cnpj(), sale.number, sale.sentAt);
        } catch (const std::exception &e) {
            tell(e.what());
        }
    }
}

void SaleEmission::rememberClosed(const UsedNumbers::Contents &journal)
{
    // Closed interrupted sales from the journal join the list, or mark a known entry as kept, so a
    // sale with their products is asked about in this run too.
    for (const UsedNumbers::ClosedInterrupted &sale : journal.closedInterrupted(cnpj())) {
        const auto it = std::find_if(m_interrupted.begin(), m_interrupted.end(), [&](const Interrupted &i) {
            return i.number == sale.number && i.sentAt == sale.sentAt;
        });
        if (it != m_interrupted.end()) {
            it->kept = true;
            continue;
        }
        Interrupted entry;
        entry.number = sale.number;
        entry.sentAt = sale.sentAt;
        entry.what = sale.what;
        entry.products = sale.products;
        entry.kept = true;
        m_interrupted.push_back(std::move(entry));
    }
}

// --- The way in --------------------------------------------------------------------------------

bool SaleEmission::start()
{
    // Set first, so that every early return leaves the sale without a number.
    m_noNumber = true;
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    if (!issuer || fiscal::FisUtil::OnlyNumber(issuer->FCorporateCode).empty()) {
        // No number and no job can belong to an issuer the till does not know.
        tell(kSemEmitente);
        return false;
    }
    const UsedNumbers::Contents journal = UsedNumbers().read();
    m_services.journalNotices();
    m_lookup.knowMarksKept(journal.marksKept(cnpj()));
    rememberClosed(journal);
    const Settled settled = settleRecords(journal.interrupted(cnpj(), m_mark), false);
    std::vector<std::string> told;
    for (const std::string &text : settled.told)
        told.push_back(text);
    if (!settled.finished.empty())
        told.push_back("Confira a lista de NFC-e (F7) para imprimir ou cancelar as NFC-e de vendas interrompidas.");
    // Each doubtful sale is told of once per SaleEmission: insert fails for an identity already
    // named.
    for (const auto &[record, found] : settled.doubtful)
        if (m_named.insert(identity(record)).second)
            told.push_back("A " + describe(record, found) +
                           " de uma venda anterior ainda não foi confirmada pelo serviço de documentos fiscais: ela "
                           "será consultada de novo a cada emissão. Confira a lista de NFC-e (F7)." +
                           (found.error.empty() ? std::string() : "\rMotivo: " + found.error));
    if (!told.empty())
        tell(joined(told, "\r\r"));

    const SaleJob job = m_screen.saleJob();
    // A No stops here, before any number is taken, so nothing is sent.
    if (!anotherPurchase(job))
        return false;
    std::int32_t next = 0;
    std::string whyNot;
    m_screen.busy([&] { next = m_services.nextNumber(issuer->FCorporateCode, journal, whyNot); });
    // Numbers an interrupted sale holds are not given again: whatever became of their jobs, this
    // sale cannot be theirs.
    if (next > 0 && settled.highest >= next)
        next = settled.highest < UsedNumbers::MaxNumber ? settled.highest + 1 : 0;
    m_noNumber = next <= 0;
    if (m_noNumber) {
        m_number = 0;
        tell(whyNot.empty() ? std::string(kSemNumero) : whyNot);
        return false;
    }
    m_number = next;
    return true;
}

// --- The run -----------------------------------------------------------------------------------

void SaleEmission::run()
{
    // Only the first run of a sale comes from the payment page; the later ones ("Tentar
    // Novamente") find the sale already emitting.
    if (!m_started) {
        // A fresh sale starts with no doubt and no attempts; a retry keeps both, so its lookup
        // covers every earlier send.
        m_started = true;
        m_doubt = false;
        m_attempts.clear();
        m_numberTaken = false;
    } else if (m_numberTaken) {
        // The last run stopped at the bound on a number known to be used.
        ++m_number;
    }
    // Cleared on every run; only a run that stops again at the bound sets it.
    m_numberTaken = false;

    using Outcome = EmissionReply::Outcome;
    JobOutcome outcome = JobOutcome::NotSent;
    EmissionReply reply;
    // Counts the numbers given up because the service already holds them. With a bound of 3,
    // numbers 57 and 58 taken lead to 59; if 59 is taken too, the run stops and the retry sends
    // 60.
    int numeros = 1;
    for (;;) {
        m_screen.runStarted();
        const SaleJob job = m_screen.saleJob();
        // The sale is read from the screen on every pass, so the lookup and the job both use what
        // it shows now.
        const SaleContent content = saleContent(&job.customer, job.products, job.payments);
        const bool doubt = m_doubt;
        NFCeLookup found;
        // The list is asked only when needsList requires it; otherwise found keeps its default
        // answer.
        if (needsList(outcome, doubt))
            found = lookUpOwn(content);
        const Reconciliation r = reconcile(outcome, doubt, found.answer);
        switch (r.decision) {
        case Decision::FinishAuthorised:
            // An authorisation in this run's reply closes the sale with the reply's key. Otherwise
            // the list found the sale's NFC-e, and closeFound tells the cashier it already
            // existed.
            if (outcome == JobOutcome::Authorised) {
                m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
                m_screen.authorised();
                step(EmissionStep::Authorised);
                closeSale(reply.FKey, job);
            } else {
                closeFound(found, job);
            }
            return;
        case Decision::MoveToNext:
            // The number is settled before moving on. At the bound, m_numberTaken makes the next
            // run start past it.
            settleNumber(m_number, {});
            m_doubt = false;
            m_attempts.clear();
            if (outcome == JobOutcome::NumberTaken && numeros >= MaxNumbersPerRun) {
                m_numberTaken = true;
                stop(StopReason::Refused, reply, found);
                return;
            }
            m_screen.showText("NFC-e " + number(m_number) + " NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!");
            ++m_number;
            if (outcome == JobOutcome::NumberTaken)
                ++numeros;
            outcome = JobOutcome::NotSent;
            continue;
        case Decision::StopAndTell:
            // A definite answer settles this sale's record of the number, unless an earlier job of
            // it may still have been authorised.
            if (!m_doubt && (outcome == JobOutcome::Refused || outcome == JobOutcome::NotDelivered)) {
                try {
                    UsedNumbers().settle(cnpj(), {{RunLock::current(), m_mark, m_number}});
                    std::erase(m_sent, m_number);
                } catch (const std::exception &e) {
                    tell(e.what());
                }
            }
            stop(r.reason, reply, found);
            return;
        case Decision::SendSame:
            break;
        }

        m_screen.showText("EMITINDO NFC-e " + number(m_number));
        // One mark per sale, made at its first send and kept for every retry and number; its jobs
        // carry it in the observation.
        if (m_mark.empty())
            m_mark = newSaleMark();
        const dataplatform::TDFeParam param =
            m_services.job(m_number, *m_screen.issuer(), &job.customer, job.products, job.payments,
                           observationWithMark(job.observation, m_mark));
        // Taken before recording, so the journal record and m_attempts hold the same instant.
        const platform::TDateTime when = m_clock();
        // Recorded before sending: if recording fails, the run stops with nothing sent.
        if (!recordJob(param, when, job.orders))
            return;
        step(EmissionStep::Recorded);
        m_screen.busy([&] { reply = m_services.send(param); });
        step(EmissionStep::Sent);

        if (reply.outcome == Outcome::Unknown || (reply.outcome == Outcome::Answered && emProcessamento(reply.FStat))) {
            // The service may have authorised this sale under the number: nothing is sent again,
            // for this number or the next, before its list says what became of it.
            m_doubt = true;
            m_attempts.push_back(when);
            outcome = JobOutcome::Unknown;
        } else if (reply.outcome == Outcome::NotDelivered) {
            outcome = JobOutcome::NotDelivered;
        } else if (reply.FStat == kAutorizada) {
            outcome = JobOutcome::Authorised;
        } else if (numeroIndisponivel(reply.FStat)) {
            outcome = JobOutcome::NumberTaken;
            // Without a doubt the number moves on at once, and the sale's record of it goes.
            noteTaken(m_number, doubt);
        } else {
            // Any other answered status counts as a refusal.
            outcome = JobOutcome::Refused;
        }
    }
}

bool SaleEmission::recordJob(const dataplatform::TDFeParam &param, platform::TDateTime when,
                             const std::vector<std::string> &orders)
{
    PendingJob job;
    // Run, mark and number form the key that settleNumber and closeSale rebuild to find this
    // record later.
    job.run = RunLock::current();
    job.sale = m_mark;
    job.cnpj = cnpj();
    job.number = m_number;
    job.attempts = {when};
    job.store = m_services.store();
    job.orders = orders;
    try {
        // Serialised inside the try, so a job that fails to convert is reported like a failed
        // journal write.
        job.param = param.ToJson();
        UsedNumbers().addPending(std::move(job));
    } catch (const std::exception &e) {
        // Unrecorded, a job whose answer were lost would be forgotten by a run that then ended.
        tell("A NFC-e " + number(m_number) +
             " não foi enviada: não foi possível registrar o envio no arquivo de números usados.\rMotivo: " + e.what());
        m_screen.stopped(StopReason::NotDelivered);
        return false;
    }
    // Each number is listed once, however many sends it took.
    if (std::find(m_sent.begin(), m_sent.end(), m_number) == m_sent.end())
        m_sent.push_back(m_number);
    return true;
}

void SaleEmission::settleNumber(std::int32_t n, const std::vector<PendingJob> &earlier)
{
    std::vector<RecordKey> done;
    // This sale's own record is included only if it sent under n; the earlier records are those of
    // interrupted sales.
    if (std::find(m_sent.begin(), m_sent.end(), n) != m_sent.end())
        done.push_back({RunLock::current(), m_mark, n});
    for (const PendingJob &record : earlier)
        done.push_back(UsedNumbers::keyOf(record));
    try {
        UsedNumbers().settle(cnpj(), done, n);
        // Dropped from m_sent only once the journal took the settle; if it fails, the number stays
        // to be settled later.
        std::erase(m_sent, n);
    } catch (const std::exception &e) {
        tell(e.what());
    }
}

void SaleEmission::noteTaken(std::int32_t n, bool ownStays)
{
    // The sale's record of the number stays until the list settles it, but the number is no
    // longer one to send: later sales start past it.
    if (!ownStays || std::find(m_sent.begin(), m_sent.end(), n) == m_sent.end())
        return;
    try {
        UsedNumbers().markTaken(cnpj(), {{RunLock::current(), m_mark, n}});
    } catch (const std::exception &e) {
        tell(e.what());
    }
}

NFCeLookup SaleEmission::lookUpOwn(const SaleContent &content)
{
    SaleProof proof{{}, content, m_unmarkedJobs, m_lookup.marksKept()};
    if (!m_mark.empty())
        proof.marks.push_back(m_mark);
    // A single query, so front() is its answer. m_attempts holds the send times whose outcome was
    // unknown.
    return m_lookup.lookUp(cnpj(), {{m_number, m_attempts, proof}}).front();
}

// --- The lookup --------------------------------------------------------------------------------

// --- The close ---------------------------------------------------------------------------------

bool SaleEmission::updateOrder(const std::string &order, std::int32_t n)
{
    return m_close.updateOrder(order, n);
}

void SaleEmission::closeFound(const NFCeLookup &found, const SaleJob &job)
{
    m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
    m_screen.authorised();
    tell("A NFC-e " + number(m_number) + " já tinha sido autorizada para esta venda.");
    step(EmissionStep::Authorised);
    closeSale(found.key, job);
}

void SaleEmission::closeSale(const std::string &key, const SaleJob &job)
{
    std::vector<RecordKey> records;
    // Every number this sale sent is closed with the NFC-e, not only the authorised one.
    for (const std::int32_t n : m_sent)
        records.push_back({RunLock::current(), m_mark, n});
    m_doubt = false;
    m_attempts.clear();
    // When the close returns false, its records go to m_closedOnScreen. settleRecords then
    // finishes them later without asking about the sale as an interrupted one.
    if (!m_close.close(cnpj(), m_number, key, job.orders, records, true, m_key))
        m_closedOnScreen.insert(m_closedOnScreen.end(), records.begin(), records.end());
}

void SaleEmission::stop(StopReason reason, const EmissionReply &reply, const NFCeLookup &list)
{
    const std::string nfce = "A NFC-e " + number(m_number);
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    switch (reason) {
    case StopReason::TakenNotListed:
        tell(nfce + " consta como usada no serviço, mas ainda não aparece na lista de NFC-e: pode ser desta venda."
                    " Aguarde e clique em Tentar Novamente, ou confira a lista (F7).");
        break;
    case StopReason::ListUnavailable:
        tell("Não foi possível consultar a NFC-e " + number(m_number) +
             " no serviço de documentos fiscais: a situação dela continua desconhecida e nada foi enviado.\rMotivo: " +
             list.error);
        break;
    case StopReason::NotAuthorisedYet:
        tell(nfce + " desta venda está no serviço de documentos fiscais sem o protocolo de autorização: ela ainda "
                    "pode ser autorizada, e nada foi enviado. Aguarde e clique em Tentar Novamente, ou confira a "
                    "lista (F7).");
        break;
    case StopReason::Cancelled:
        tell(nfce + " desta venda foi cancelada no serviço de documentos fiscais (chave " + list.key +
             "): ela não vale como documento desta venda e não será impressa. Confira a lista de NFC-e (F7).");
        break;
    case StopReason::OutcomeUnknown:
        tell("O resultado da NFC-e " + number(m_number) +
             " é desconhecido: ela pode ter sido autorizada. Clique em Tentar Novamente para consultar o serviço de "
             "documentos fiscais antes de qualquer novo envio.\rMotivo: " +
             number(reply.FStat) + " - " + reply.FMotive);
        break;
    case StopReason::None:
    case StopReason::Refused:
    case StopReason::NotDelivered:
        // An earlier job of this sale whose outcome is unknown may still be the sale's NFC-e.
        tell("Não foi possível emitir a NFC-e " + number(m_number) + ".\rMotivo: " + number(reply.FStat) + " - " +
             reply.FMotive +
             (m_doubt ? "\rUm envio anterior desta venda teve resultado desconhecido: a NFC-e " + number(m_number) +
                            " pode ter sido autorizada. Clique em Tentar Novamente para consultá-la."
                      : std::string()));
        break;
    }
    m_screen.stopped(reason);
}

// --- Cancelling ---------------------------------------------------------------------------------

bool SaleEmission::beforeCancel(std::string &question)
{
    // Without a doubt nothing may have been authorised, and the cancel needs no extra question.
    if (!m_doubt)
        return false;
    const SaleJob job = m_screen.saleJob();
    const NFCeLookup found = lookUpOwn(saleContent(&job.customer, job.products, job.payments));
    // With NotSent and a doubt, only the list decides. If it holds this sale's NFC-e, the sale
    // closes instead, and true reports that.
    if (reconcile(JobOutcome::NotSent, true, found.answer).decision == Decision::FinishAuthorised) {
        closeFound(found, job);
        return true;
    }
    if (found.answer == ListAnswer::Cancelled)
        tell("A NFC-e " + number(m_number) + " desta venda foi cancelada no serviço de documentos fiscais (chave " +
             found.key + "): ela não vale como documento desta venda e não será impressa. Confira a lista de "
                         "NFC-e (F7).");
    // When the NFC-e may still be this sale's, question is filled for the caller to confirm the
    // cancel; otherwise question is left untouched.
    if (cancelIsRisky(found.answer)) {
        question = "A NFC-e " + number(m_number) +
                   " pode ter sido autorizada. Confira a lista de NFC-e (F7) antes de registrar a venda "
                   "novamente. Confirma o cancelamento da venda?";
    } else {
        // Another sale's NFC-e, or this sale's cancelled one: the number is settled.
        settleNumber(m_number, {});
        m_doubt = false;
        m_attempts.clear();
        // Another sale holds the number, so this sale's next number lies past it.
        if (found.answer == ListAnswer::OtherSale)
            ++m_number;
    }
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    return false;
}

} // namespace app
