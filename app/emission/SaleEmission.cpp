#include "app/emission/SaleEmission.h"

#include "app/emission/RunLock.h"
#include "app/emission/SaleAmounts.h"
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

} // namespace

SaleEmission::SaleEmission(EmissionServices &services, Screen &screen, std::int32_t &number, std::string &key)
    : m_services(services), m_screen(screen), m_number(number), m_key(key), m_journal(services.journalPath()),
      m_lookup(services, screen, m_journal), m_close(services, screen, m_journal, [this](EmissionStep s) { step(s); }),
      m_records(services, screen, m_journal, m_lookup, m_close, m_clock,
                [this](const InterruptedSales::OnScreen &sale) { putOnScreen(sale); })
{
}

std::string SaleEmission::cnpj() const
{
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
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

void SaleEmission::write(const UsedNumbers::Deferred &change)
{
    // This run acts on it all the same, and writes it with the journal's next change.
    if (const std::string why = m_journal.applyOrKeep(change); !why.empty())
        tell(why);
}

void SaleEmission::newSale()
{
    m_started = false;
    m_mark.clear();
    m_unmarkedJobs = false;
    m_sent.clear();
    m_doubt = false;
    m_attempts.clear();
    m_numberTaken = false;
    m_noNumber = false;
    m_open.reset();
}

// --- Interrupted sales -------------------------------------------------------------------------

void SaleEmission::settleAtStart()
{
    m_records.settleAtStart();
}

void SaleEmission::screenFree()
{
    m_records.putBackNext();
}

void SaleEmission::putOnScreen(const InterruptedSales::OnScreen &sale)
{
    const PendingJob &record = sale.record;
    m_screen.restoreSale(sale.sale, sale.emitting);
    newSale();
    if (!sale.emitting) {
        // Its number went to another sale: the goods are sold again under a number of their own,
        // and the sale's first job replaces the record.
        m_open = UsedNumbers::keyOf(record);
        m_mark = record.sale;
        return;
    }
    m_started = true;
    m_mark = record.sale;
    // A record of an earlier version went out without a mark: its content is all there is to go by.
    m_unmarkedJobs = saleMarkIn(record.param.value("obs", std::string())).empty();
    m_number = record.number;
    m_sent = {record.number};
    m_doubt = true;
    m_attempts = record.attempts;
    m_noNumber = false;
    m_screen.runStarted();
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
}

// --- The way in --------------------------------------------------------------------------------

bool SaleEmission::start()
{
    m_noNumber = true;
    const dataplatform::TDFeIssuer *issuer = m_screen.issuer();
    if (!issuer || fiscal::FisUtil::OnlyNumber(issuer->FCorporateCode).empty()) {
        // No number and no job can belong to an issuer the till does not know.
        tell(kSemEmitente);
        return false;
    }
    const UsedNumbers::Contents journal = m_journal.read();
    m_services.journalNotices();
    m_lookup.knowMarksKept(journal.marksKept(cnpj()));

    const SaleJob job = m_screen.saleJob();
    const std::vector<PendingJob> records = journal.records(cnpj());
    const InterruptedSales::Before before = m_records.anotherPurchase(job, records);
    if (before.way == InterruptedSales::Before::Way::Stay)
        return false;
    if (before.way == InterruptedSales::Before::Way::SameAsGivenUp) {
        closeAsGivenUp(before, job);
        return false;
    }
    std::int32_t next = 0;
    std::string whyNot;
    m_screen.busy([&] { next = m_services.nextNumber(issuer->FCorporateCode, journal, whyNot); });
    // Numbers a record holds are not given again: whatever became of their jobs, this sale
    // cannot be theirs.
    const std::int32_t held = InterruptedSales::highestHeld(records);
    if (next > 0 && held >= next)
        next = held < UsedNumbers::MaxNumber ? held + 1 : 0;
    m_noNumber = next <= 0;
    if (m_noNumber) {
        // Its answers count only for a sale that goes out: the purchase typed again is asked again.
        m_records.forgetAnswers();
        m_number = 0;
        tell(whyNot.empty() ? std::string(kSemNumero) : whyNot);
        return false;
    }
    m_number = next;
    m_records.numberHad();
    return true;
}

// --- The run -----------------------------------------------------------------------------------

void SaleEmission::run()
{
    // Only the first run of a sale comes from the payment page; the later ones ("Tentar
    // Novamente") find the sale already emitting.
    if (!m_started) {
        m_started = true;
        m_doubt = false;
        m_attempts.clear();
        m_numberTaken = false;
    } else if (m_numberTaken) {
        // The last run stopped at the bound on a number known to be used.
        ++m_number;
    }
    m_numberTaken = false;

    using Outcome = EmissionReply::Outcome;
    JobOutcome outcome = JobOutcome::NotSent;
    EmissionReply reply;
    int numeros = 1;
    for (;;) {
        m_screen.runStarted();
        const SaleJob job = m_screen.saleJob();
        const SaleContent content = saleContent(&job.customer, job.products, job.payments);
        const bool doubt = m_doubt;
        NFCeLookup found;
        if (needsList(outcome, doubt))
            found = lookUpOwn(content);
        const Reconciliation r = reconcile(outcome, doubt, found.answer);
        switch (r.decision) {
        case Decision::FinishAuthorised:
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
            settleNumber(m_number);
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
            if (!m_doubt && (outcome == JobOutcome::Refused || outcome == JobOutcome::NotDelivered))
                settleNumber(m_number, false);
            stop(r.reason, reply, found);
            return;
        case Decision::SendSame:
            break;
        }

        m_screen.showText("EMITINDO NFC-e " + number(m_number));
        if (m_mark.empty())
            m_mark = newSaleMark();
        const dataplatform::TDFeParam param =
            m_services.job(m_number, *m_screen.issuer(), &job.customer, job.products, job.payments,
                           observationWithMark(job.observation, m_mark));
        const platform::TDateTime when = m_clock();
        if (!recordJob(param, when, job))
            return;
        step(EmissionStep::Recorded);
        m_screen.busy([&] { reply = m_services.send(param); });
        step(EmissionStep::Sent);

        // An authorisation counts only with the key of this sale's NFC-e: one that names another,
        // or none, proves nothing, and the list settles it as after a lost reply.
        const std::string otherKey = reply.outcome == Outcome::Answered && reply.FStat == kAutorizada
                                         ? notOwnKey(reply.FKey, ownNFCe(cnpj(), m_screen.issuer()->FState,
                                                                         m_journal.series(cnpj()), m_number))
                                         : std::string();
        reply.FMotive += otherKey;
        if (reply.outcome == Outcome::Unknown ||
            (reply.outcome == Outcome::Answered && emProcessamento(reply.FStat)) || !otherKey.empty()) {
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
            outcome = JobOutcome::Refused;
        }
    }
}

bool SaleEmission::recordJob(const dataplatform::TDFeParam &param, platform::TDateTime when, const SaleJob &sale)
{
    PendingJob job;
    job.run = RunLock::current();
    job.sale = m_mark;
    job.cnpj = cnpj();
    job.number = m_number;
    job.attempts = {when};
    job.store = m_services.store();
    job.orders = sale.orders;
    job.seller = sale.seller;
    job.sellerName = sale.sellerName;
    job.customer = sale.customerId;
    try {
        job.param = param.ToJson();
        // An open sale put back: its record gives way to this one in the same change.
        m_journal.addPending(std::move(job), m_open);
    } catch (const std::exception &e) {
        // Unrecorded, a job whose answer were lost would be forgotten by a run that then ended.
        tell("A NFC-e " + number(m_number) +
             " não foi enviada: não foi possível registrar o envio no arquivo de números usados.\rMotivo: " + e.what());
        m_screen.stopped(StopReason::NotDelivered);
        return false;
    }
    m_open.reset();
    if (std::find(m_sent.begin(), m_sent.end(), m_number) == m_sent.end())
        m_sent.push_back(m_number);
    return true;
}

void SaleEmission::settleNumber(std::int32_t n, bool used)
{
    UsedNumbers::Deferred change{cnpj(), {}, std::nullopt, {}, used ? n : 0, 0};
    if (std::find(m_sent.begin(), m_sent.end(), n) != m_sent.end())
        change.keys.push_back({RunLock::current(), m_mark, n});
    write(change);
    std::erase(m_sent, n);
}

void SaleEmission::noteTaken(std::int32_t n, bool ownStays)
{
    // The sale's record of the number stays until the list settles it, but the number is no
    // longer one to send: later sales start past it.
    if (!ownStays || std::find(m_sent.begin(), m_sent.end(), n) == m_sent.end())
        return;
    try {
        m_journal.markTaken(cnpj(), {{RunLock::current(), m_mark, n}});
    } catch (const std::exception &e) {
        tell(e.what());
    }
}

NFCeLookup SaleEmission::lookUpOwn(const SaleContent &content)
{
    SaleProof proof{{}, content, m_unmarkedJobs, m_lookup.marksKept()};
    if (!m_mark.empty())
        proof.marks.push_back(m_mark);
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

void SaleEmission::closeSale(const std::string &key, const SaleJob &job, std::vector<RecordKey> records,
                             const std::vector<std::string> &orders)
{
    for (const std::int32_t n : m_sent)
        records.push_back({RunLock::current(), m_mark, n});
    m_doubt = false;
    m_attempts.clear();
    UsedNumbers::WentOut wentOut{m_number, 0, {}, m_clock(), 0};
    for (const SaleContent::Item &item : saleContent(&job.customer, job.products, job.payments).items)
        wentOut.totalCents += item.totalCents;
    for (const dataplatform::TDFeProduct &p : job.products)
        wentOut.products.push_back(p.FId);
    m_close.close(cnpj(), m_number, key, orders.empty() ? job.orders : orders, records, true, m_key, std::nullopt,
                  wentOut);
    m_sent.clear();
    // The till is free: the next sale a run that ended left comes back on it.
    m_records.putBackNext();
}

void SaleEmission::closeAsGivenUp(const InterruptedSales::Before &before, const SaleJob &job)
{
    // The sale on the screen is that purchase: it ends with its NFC-e, which invoices the orders
    // of both, and nothing is sent.
    m_started = true;
    m_noNumber = false;
    m_number = before.record.number;
    std::vector<std::string> orders = job.orders;
    for (const std::string &order : before.record.orders)
        if (std::find(orders.begin(), orders.end(), order) == orders.end())
            orders.push_back(order);
    m_screen.runStarted();
    m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
    m_screen.authorised();
    step(EmissionStep::Authorised);
    closeSale(before.found.key, job, {UsedNumbers::keyOf(before.record)}, orders);
}

void SaleEmission::watchWhileFree()
{
    m_records.watchWhileFree();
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
    if (!m_doubt)
        return false;
    const SaleJob job = m_screen.saleJob();
    const NFCeLookup found = lookUpOwn(saleContent(&job.customer, job.products, job.payments));
    if (reconcile(JobOutcome::NotSent, true, found.answer).decision == Decision::FinishAuthorised) {
        closeFound(found, job);
        return true;
    }
    if (found.answer == ListAnswer::Cancelled)
        tell("A NFC-e " + number(m_number) + " desta venda foi cancelada no serviço de documentos fiscais (chave " +
             found.key + "): ela não vale como documento desta venda e não será impressa. Confira a lista de "
                         "NFC-e (F7).");
    if (cancelIsRisky(found.answer)) {
        question = "A NFC-e " + number(m_number) +
                   " pode ter sido autorizada. Confira a lista de NFC-e (F7) antes de registrar a venda "
                   "novamente. Confirma o cancelamento da venda?";
    } else {
        // Another sale's NFC-e, or this sale's cancelled one: the number is settled.
        settleNumber(m_number);
        m_doubt = false;
        m_attempts.clear();
        if (found.answer == ListAnswer::OtherSale)
            ++m_number;
    }
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    return false;
}

void SaleEmission::cancelled()
{
    if (m_open) {
        // An open sale put back holds no job: cancelled, nothing of it is left to watch.
        write({cnpj(), {*m_open}, std::nullopt, {}, 0, 0});
        m_open.reset();
    }
    if (!m_sent.empty()) {
        // Its NFC-e may still be authorised: never sent again, never put back, only watched.
        const UsedNumbers::Contents journal = m_journal.read();
        for (PendingJob record : journal.records(cnpj())) {
            if (record.run != RunLock::current() || record.sale != m_mark ||
                std::find(m_sent.begin(), m_sent.end(), record.number) == m_sent.end() ||
                !canMove(stateOf(record), RecordMove::CancelledInDoubt))
                continue;
            const RecordKey key = UsedNumbers::keyOf(record);
            record.state = UsedNumbers::Stored::GivenUp;
            record.givenUpAt = m_clock();
            write({cnpj(), {key}, record, {}, 0, 0});
        }
    }
    newSale();
}

} // namespace app
