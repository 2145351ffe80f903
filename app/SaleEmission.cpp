#include "app/SaleEmission.h"

#include "app/RunLock.h"
#include "app/SaleAmounts.h"
#include "app/ServiceErrorText.h"
#include "app/TdmPrincipalServices.h"
#include "fiscal/FisUtil.h"
#include "platform/DateFormat.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace app
{

namespace
{

constexpr const char *kErroNumero = "Erro ao atualizar número de NFC-e no banco de dados";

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

// The series written in an access key (its digits 23 to 25); 0 when the key has no such digits.
std::int32_t serieDaChave(const std::string &key)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(key);
    if (digits.size() != 44)
        return 0;
    std::int32_t serie = 0;
    std::from_chars(digits.data() + 22, digits.data() + 25, serie);
    return serie;
}

// A record's sale as its job carried it; a record whose job does not read is judged by no sale.
SaleContent recordContent(const UsedNumbers::PendingJob &record)
{
    try {
        return saleContent(record.param);
    } catch (const std::exception &) {
        SaleContent none;
        none.items.push_back({-1, 0, 0});
        return none;
    }
}

SaleProof recordProof(const UsedNumbers::PendingJob &record)
{
    SaleProof proof;
    if (!record.sale.empty())
        proof.marks.push_back(record.sale);
    proof.content = recordContent(record);
    return proof;
}

// The list's status of a cancelled NFC-e ("Cancelamento de NF-e homologado" and the like).
bool cancelledStatus(const std::string &status)
{
    return platform::asciiLower(status).find("cancel") != std::string::npos;
}

// The orders of `more` that `orders` does not hold yet, added at its end.
void appendNew(std::vector<std::string> &orders, const std::vector<std::string> &more)
{
    for (const std::string &order : more)
        if (std::find(orders.begin(), orders.end(), order) == orders.end())
            orders.push_back(order);
}

std::string whenText(platform::TDateTime when)
{
    return platform::formatDateTime("dd/mm hh:nn", when);
}

// The cashier is told once per start of the program that an earlier sale's NFC-e is unconfirmed.
bool firstTimeThisStart(const UsedNumbers::PendingJob &record)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> guard(mutex);
    return told.insert(record.run + "/" + record.sale + "/" + record.cnpj + "/" + number(record.number)).second;
}

} // namespace

SaleEmission::SaleEmission(TdmPrincipalServices &dm, Screen &screen, std::int32_t &number, std::string &key)
    : m_dm(dm), m_screen(screen), m_number(number), m_key(key)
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
    m_dm.Aviso(text);
}

void SaleEmission::newSale()
{
    m_started = false;
    m_mark.clear();
    m_sent.clear();
    m_doubt = false;
    m_attempts.clear();
    m_numberTaken = false;
    m_earlier.clear();
    m_noNumber = false;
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
    const UsedNumbers::Contents journal = UsedNumbers().read();
    m_dm.AvisosDoDiario();
    // The counter is read first: an interrupted sale's close updates it.
    std::int32_t next = 0;
    m_screen.busy([&] { next = m_dm.GetNumero(issuer->FCorporateCode, &journal); });
    const SaleJob job = m_screen.saleJob();
    std::vector<std::int32_t> unsettled;
    std::int32_t highestSettled = 0;
    if (!settleEarlier(journal, job, unsettled, highestSettled))
        return false;
    if (next > 0 && highestSettled >= next)
        next = highestSettled < UsedNumbers::MaxNumber ? highestSettled + 1 : 0;
    // A number whose job nobody can answer for yet is not freed: it is the next one sent. The
    // service takes a number once, so whichever sale gets it, no second NFC-e comes of it.
    if (!unsettled.empty()) {
        const std::int32_t lowest = *std::min_element(unsettled.begin(), unsettled.end());
        if (next <= 0 || lowest < next)
            next = lowest;
    }
    m_noNumber = next <= 0;
    if (m_noNumber) {
        m_number = 0;
        tell(m_dm.SemNumeroMotivo().empty() ? std::string(kSemNumero) : m_dm.SemNumeroMotivo());
        return false;
    }
    m_number = next;
    return true;
}

bool SaleEmission::settleEarlier(const UsedNumbers::Contents &journal, const SaleJob &job,
                                 std::vector<std::int32_t> &unsettled, std::int32_t &highestSettled)
{
    const SaleContent content = saleContent(&job.customer, job.products, job.payments);
    m_earlier.clear();
    for (const PendingJob &record : journal.interrupted(cnpj(), m_mark)) {
        const SaleProof proof = recordProof(record);
        const NFCeLookup found = lookUp(record.number, record.attempts, proof);
        const std::string nfce = "A NFC-e " + number(record.number);
        switch (found.answer) {
        case ListAnswer::ThisSale: {
            const std::string what = nfce + " (R$ " + formatAmount(static_cast<double>(found.facts.totalCents) / 100) +
                                     ", emitida em " +
                                     whenText(found.facts.emitted ? found.facts.emitted : record.sentAt()) +
                                     ") de uma venda interrompida foi autorizada";
            highestSettled = std::max(highestSettled, record.number);
            if (found.facts.content == content) {
                // The interrupted sale rung up again: it is closed with the NFC-e it already has.
                tell(what + " com os mesmos itens e pagamentos desta venda: esta venda foi encerrada com ela.");
                m_number = record.number;
                m_screen.runStarted();
                m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
                m_screen.authorised();
                std::vector<std::string> orders = record.orders;
                appendNew(orders, job.orders);
                close(record.number, found.key, std::move(orders), {UsedNumbers::keyOf(record)}, true);
                return false;
            }
            tell(what + ". Confira a lista de NFC-e (F7) para imprimi-la ou cancelá-la.");
            close(record.number, found.key, record.orders, {UsedNumbers::keyOf(record)}, false);
            break;
        }
        case ListAnswer::OtherSale:
            highestSettled = std::max(highestSettled, record.number);
            settleNumber(record.number, {record});
            break;
        case ListAnswer::Cancelled:
            highestSettled = std::max(highestSettled, record.number);
            tell(nfce + " de uma venda interrompida foi autorizada e depois cancelada no serviço de documentos fiscais "
                        "(chave " + found.key + "): aquela venda não tem NFC-e válida. Confira a lista de NFC-e (F7).");
            settleNumber(record.number, {record});
            break;
        case ListAnswer::Absent:
        case ListAnswer::NotAuthorisedYet:
            m_earlier.push_back(record);
            // An NFC-e without its protocol holds the number already.
            if (found.answer == ListAnswer::Absent && !record.numberTaken)
                unsettled.push_back(record.number);
            if (found.answer == ListAnswer::NotAuthorisedYet && proof.content == content) {
                tell(nfce + " de uma venda interrompida com os mesmos itens e pagamentos desta venda está no serviço "
                            "de documentos fiscais sem o protocolo de autorização: ela ainda pode ser autorizada, e "
                            "esta venda não foi emitida. Aguarde e tente de novo, ou confira a lista de NFC-e (F7).");
                return false;
            }
            if (firstTimeThisStart(record))
                tell(nfce + " de uma venda anterior (enviada em " + whenText(record.sentAt()) +
                     ") ainda não foi confirmada pelo serviço de documentos fiscais: ela será consultada de novo a "
                     "cada emissão. Confira a lista de NFC-e (F7).");
            break;
        case ListAnswer::Unavailable:
        case ListAnswer::NotAsked:
            tell("Não foi possível consultar a NFC-e " + number(record.number) +
                 " de uma venda interrompida no serviço de documentos fiscais: a emissão não foi iniciada.\rMotivo: " +
                 found.error);
            return false;
        }
    }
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
        const std::vector<PendingJob> carried = sameSaleEarlier(m_number, content);
        const bool doubt = m_doubt || !carried.empty();
        NFCeLookup found;
        if (needsList(outcome, doubt))
            found = lookUpOwn(content, carried);
        const Reconciliation r = reconcile(outcome, doubt, found.answer);
        switch (r.decision) {
        case Decision::FinishAuthorised:
            if (outcome == JobOutcome::Authorised) {
                m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
                m_screen.authorised();
                step(EmissionStep::Authorised);
                // The number is this sale's now, so no job of an interrupted sale with the same
                // goods ever gets it: that sale, rung up again, is closed by this NFC-e too.
                closeSale(reply.FKey, job, carried);
            } else {
                closeFound(found, carried, job);
            }
            return;
        case Decision::MoveToNext:
            settleNumber(m_number, found.answer == ListAnswer::OtherSale ? carried : std::vector<PendingJob>{});
            m_doubt = false;
            m_attempts.clear();
            if (outcome == JobOutcome::NumberTaken && numeros >= MaxNumbersPerRun) {
                m_numberTaken = true;
                stop(StopReason::Refused, reply, found, false);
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
            stop(r.reason, reply, found, !m_doubt);
            return;
        case Decision::SendSame:
            break;
        }

        m_screen.showText("EMITINDO NFC-e " + number(m_number));
        if (m_mark.empty())
            m_mark = newSaleMark();
        const dataplatform::TDFeParam param =
            m_dm.ParametroDFe(m_number, *m_screen.issuer(), &job.customer, job.products, job.payments,
                              observationWithMark(job.observation, m_mark));
        const platform::TDateTime when = m_clock();
        if (!recordJob(param, when, job.orders))
            return;
        step(EmissionStep::Recorded);
        m_screen.busy([&] { reply = m_dm.EnviarDFe(param); });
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
            outcome = JobOutcome::Refused;
        }
    }
}

std::vector<UsedNumbers::PendingJob> SaleEmission::sameSaleEarlier(std::int32_t n, const SaleContent &content) const
{
    std::vector<PendingJob> out;
    for (const PendingJob &record : m_earlier)
        if (record.number == n && recordContent(record) == content)
            out.push_back(record);
    return out;
}

bool SaleEmission::recordJob(const dataplatform::TDFeParam &param, platform::TDateTime when,
                             const std::vector<std::string> &orders)
{
    PendingJob job;
    job.run = RunLock::current();
    job.sale = m_mark;
    job.cnpj = cnpj();
    job.number = m_number;
    job.attempts = {when};
    job.store = platform::asciiLower(m_dm.FEnterprise);
    job.orders = orders;
    try {
        job.param = param.ToJson();
        UsedNumbers().addPending(std::move(job));
    } catch (const std::exception &e) {
        // Unrecorded, a job whose answer were lost would be forgotten by a run that then ended.
        tell("A NFC-e " + number(m_number) +
             " não foi enviada: não foi possível registrar o envio no arquivo de números usados.\rMotivo: " + e.what());
        m_screen.stopped(StopReason::NotDelivered);
        return false;
    }
    if (std::find(m_sent.begin(), m_sent.end(), m_number) == m_sent.end())
        m_sent.push_back(m_number);
    return true;
}

void SaleEmission::settleNumber(std::int32_t n, const std::vector<PendingJob> &earlier)
{
    std::vector<RecordKey> done;
    if (std::find(m_sent.begin(), m_sent.end(), n) != m_sent.end())
        done.push_back({RunLock::current(), m_mark, n});
    for (const PendingJob &record : earlier) {
        done.push_back(UsedNumbers::keyOf(record));
        std::erase_if(m_earlier, [&](const PendingJob &e) { return UsedNumbers::keyOf(e) == UsedNumbers::keyOf(record); });
    }
    try {
        UsedNumbers().settle(cnpj(), done, n);
        std::erase(m_sent, n);
    } catch (const std::exception &e) {
        tell(e.what());
    }
}

void SaleEmission::noteTaken(std::int32_t n, bool ownStays)
{
    // The records of the number (this sale's, earlier ones) stay until the list settles them, but
    // the number is no longer one to send: later sales start past it.
    std::vector<RecordKey> keys;
    if (ownStays && std::find(m_sent.begin(), m_sent.end(), n) != m_sent.end())
        keys.push_back({RunLock::current(), m_mark, n});
    for (PendingJob &record : m_earlier) {
        if (record.number == n && !record.numberTaken) {
            record.numberTaken = true;
            keys.push_back(UsedNumbers::keyOf(record));
        }
    }
    if (keys.empty())
        return;
    try {
        UsedNumbers().markTaken(cnpj(), keys);
    } catch (const std::exception &e) {
        tell(e.what());
    }
}

NFCeLookup SaleEmission::lookUpOwn(const SaleContent &content, const std::vector<PendingJob> &carried)
{
    SaleProof proof{{}, content};
    if (!m_mark.empty())
        proof.marks.push_back(m_mark);
    std::vector<platform::TDateTime> attempts = m_attempts;
    for (const PendingJob &record : carried) {
        if (!record.sale.empty())
            proof.marks.push_back(record.sale);
        attempts.insert(attempts.end(), record.attempts.begin(), record.attempts.end());
    }
    return lookUp(m_number, std::move(attempts), proof);
}

// --- The lookup --------------------------------------------------------------------------------

NFCeLookup SaleEmission::lookUp(std::int32_t n, std::vector<platform::TDateTime> attempts, const SaleProof &proof)
{
    NFCeLookup result;
    const std::vector<std::pair<int, int>> months = monthsToLook(attempts);
    if (months.empty()) {
        // No month to look in proves nothing.
        result.answer = ListAnswer::Unavailable;
        result.error = "não se sabe quando a NFC-e " + number(n) + " foi enviada";
        return result;
    }
    m_screen.showText("CONSULTANDO NFC-e " + number(n));
    const std::string issuer = cnpj();
    bool other = false;
    std::optional<NFCeLookup> doubtful;
    for (const auto &[year, month] : months) {
        try {
            dataplatform::TArrayDFeFileXML list;
            m_screen.busy([&] { list = m_dm.ListarNFCe(issuer, year, month); });
            std::optional<std::set<std::string>> cancelledKeys;
            for (const dataplatform::TDFeFileXML &doc : list) {
                if (doc.FNumber != n)
                    continue;
                ListedNFCe entry{fiscal::FisUtil::OnlyNumber(doc.FKey), n, cancelledStatus(doc.FStatus)};
                std::string xml;
                m_screen.busy([&] { xml = m_dm.BaixarXML(entry.key); });
                const NFCeFacts facts = readNFCe(xml);
                NFCeVerdict verdict = judgeNFCe(entry, facts, proof);
                if (verdict == NFCeVerdict::ThisSale) {
                    // The list's status may lag behind a cancellation: its event settles it.
                    if (!cancelledKeys) {
                        dataplatform::TArrayDFeEventFileXML events;
                        m_screen.busy([&] { events = m_dm.ListarEventos(issuer, year, month); });
                        cancelledKeys.emplace();
                        for (const dataplatform::TDFeEventFileXML &event : events)
                            if (platform::asciiUpper(event.FDescription) == "CANCELAMENTO")
                                cancelledKeys->insert(fiscal::FisUtil::OnlyNumber(event.FKey));
                    }
                    entry.cancelled = cancelledKeys->count(entry.key) > 0;
                    verdict = judgeNFCe(entry, facts, proof);
                }
                NFCeLookup own;
                own.key = entry.key;
                own.facts = facts;
                for (const std::string &mark : facts.marks)
                    if (std::find(proof.marks.begin(), proof.marks.end(), mark) != proof.marks.end())
                        own.mark = mark;
                switch (verdict) {
                case NFCeVerdict::ThisSale:
                    own.answer = ListAnswer::ThisSale;
                    return own;
                case NFCeVerdict::OtherSale:
                    other = true;
                    break;
                case NFCeVerdict::NotAuthorisedYet:
                case NFCeVerdict::Cancelled:
                    own.answer = verdict == NFCeVerdict::Cancelled ? ListAnswer::Cancelled
                                                                   : ListAnswer::NotAuthorisedYet;
                    if (!doubtful)
                        doubtful = own;
                    break;
                case NFCeVerdict::Unproven:
                    if (result.error.empty())
                        result.error = "o XML baixado para a NFC-e " + number(n) + " (chave " + entry.key +
                                       ") não é o dessa NFC-e, ou não traz a autorização dela";
                    break;
                }
            }
        } catch (const std::exception &e) {
            // Another month may still hold this sale's NFC-e; without it nothing is proven.
            if (result.error.empty())
                result.error = serviceErrorText(e);
        }
    }
    if (!result.error.empty())
        result.answer = ListAnswer::Unavailable;
    else if (doubtful)
        return *doubtful;
    else
        result.answer = other ? ListAnswer::OtherSale : ListAnswer::Absent;
    return result;
}

// --- The close ---------------------------------------------------------------------------------

void SaleEmission::updateCounter(std::int32_t n)
{
    // The issuer's counter: GetNumero left its settings record in rvDFeConfig. Without one there
    // is no record to update, and the next emission's number retry absorbs the stale counter. A
    // counter already past the number stays where it is.
    platform::MemTable &config = m_dm.rvDFeConfig;
    const std::int32_t id = config.IsEmpty() ? 0 : config.FieldByName("id").AsInteger();
    if (id != 0 && config.FieldByName("nfce").AsInteger() >= n)
        return;
    bool atualizado = false;
    if (id != 0) {
        try {
            m_screen.busy([&] { atualizado = m_dm.AtualizarNumero(n, id); });
        } catch (const std::exception &e) {
            tell(e.what());
        }
    }
    if (!atualizado)
        tell(kErroNumero);
}

void SaleEmission::updateOrder(const std::string &order, std::int32_t n)
{
    // Each order stands on its own: one that fails is held for another try and the next is still
    // updated.
    std::string motivo;
    bool updated = false;
    m_screen.busy([&] { updated = m_dm.AtualizarPedido(order, n, motivo); });
    if (updated)
        return;
    const std::string aberto = "O pedido " + order + " continua em aberto no serviço de dados";
    try {
        UsedNumbers().holdOrder({platform::asciiLower(m_dm.FEnterprise), order, n});
        tell(motivo + "\r" + aberto + ": a NFC-e " + number(n) + " será gravada nele quando o serviço responder.");
    } catch (const std::exception &e) {
        tell(motivo + "\r" + aberto + " e não foi possível guardá-lo para enviar de novo: " + e.what());
    }
}

void SaleEmission::close(std::int32_t n, const std::string &key, std::vector<std::string> orders,
                         std::vector<RecordKey> records, bool onScreen)
{
    updateCounter(n);
    step(EmissionStep::CounterUpdated);
    // Orders an earlier close could not update go first, now that the service may answer again.
    m_screen.busy([this] { m_dm.ReenviarPedidos(); });
    for (const std::string &order : orders)
        updateOrder(order, n);
    step(EmissionStep::OrdersUpdated);

    // The records go once everything after the authorisation is done: the print asked for, be it
    // printed or not (a failing print leaves the page with "Imprimir").
    const auto settle = [&] {
        try {
            UsedNumbers().settle(cnpj(), records, n, serieDaChave(key));
        } catch (const std::exception &e) {
            tell(e.what());
        }
        m_dm.AvisosDoDiario();
    };
    if (onScreen) {
        m_key = key;
        step(EmissionStep::Printing);
        try {
            m_screen.print(m_key);
        } catch (...) {
            settle();
            throw;
        }
    }
    settle();
    step(EmissionStep::Closed);
    if (onScreen)
        m_screen.closed();
}

void SaleEmission::closeFound(const NFCeLookup &found, const std::vector<PendingJob> &carried, const SaleJob &job)
{
    m_screen.showText("NFC-e " + number(m_number) + "   AUTORIZADA");
    m_screen.authorised();
    const auto interrupted = std::find_if(carried.begin(), carried.end(), [&](const PendingJob &record) {
        return !found.mark.empty() && record.sale == found.mark;
    });
    if (interrupted != carried.end())
        tell("A NFC-e " + number(m_number) + " (R$ " +
             formatAmount(static_cast<double>(found.facts.totalCents) / 100) + ", emitida em " +
             whenText(found.facts.emitted ? found.facts.emitted : interrupted->sentAt()) +
             ") de uma venda interrompida foi autorizada com os mesmos itens e pagamentos desta venda: esta venda "
             "foi encerrada com ela.");
    else
        tell("A NFC-e " + number(m_number) + " já tinha sido autorizada para esta venda.");
    step(EmissionStep::Authorised);
    closeSale(found.key, job, carried);
}

void SaleEmission::closeSale(const std::string &key, const SaleJob &job, const std::vector<PendingJob> &carried)
{
    std::vector<RecordKey> records;
    for (const std::int32_t n : m_sent)
        records.push_back({RunLock::current(), m_mark, n});
    std::vector<std::string> orders = job.orders;
    for (const PendingJob &record : carried) {
        records.push_back(UsedNumbers::keyOf(record));
        appendNew(orders, record.orders);
        std::erase_if(m_earlier, [&](const PendingJob &e) { return UsedNumbers::keyOf(e) == UsedNumbers::keyOf(record); });
    }
    m_doubt = false;
    m_attempts.clear();
    close(m_number, key, std::move(orders), std::move(records), true);
}

void SaleEmission::stop(StopReason reason, const EmissionReply &reply, const NFCeLookup &list, bool carriedOnly)
{
    const std::string nfce = "A NFC-e " + number(m_number);
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    switch (reason) {
    case StopReason::TakenNotListed:
        tell(nfce + " consta como usada no serviço, mas ainda não aparece na lista de NFC-e: " +
             (carriedOnly ? "pode ser de uma venda interrompida com os mesmos itens e pagamentos desta."
                          : "pode ser desta venda.") +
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
    const SaleContent content = saleContent(&job.customer, job.products, job.payments);
    const std::vector<PendingJob> carried = sameSaleEarlier(m_number, content);
    const NFCeLookup found = lookUpOwn(content, carried);
    if (reconcile(JobOutcome::NotSent, true, found.answer).decision == Decision::FinishAuthorised) {
        closeFound(found, carried, job);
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
        settleNumber(m_number, found.answer == ListAnswer::OtherSale ? carried : std::vector<PendingJob>{});
        m_doubt = false;
        m_attempts.clear();
        if (found.answer == ListAnswer::OtherSale)
            ++m_number;
    }
    m_screen.showText("EMITINDO NFC-e " + number(m_number));
    return false;
}

} // namespace app
