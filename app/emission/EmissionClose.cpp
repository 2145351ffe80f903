#include "app/emission/EmissionClose.h"

#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"

#include <exception>
#include <optional>

namespace app
{

namespace
{

constexpr const char *kErroNumero = "Erro ao atualizar número de NFC-e no banco de dados";

std::string number(std::int32_t n)
{
    return std::to_string(n);
}

// The series written in an access key; 0 when the text is no access key.
std::int32_t serieDaChave(const std::string &key)
{
    const std::optional<fiscal::NFeNumbering> numeracao =
        fiscal::numberingOfKey(fiscal::FisUtil::OnlyNumber(key));
    return numeracao ? numeracao->series : 0;
}

} // namespace

void EmissionClose::updateCounter(const std::string &cnpj, std::int32_t n)
{
    // Read again now: other tills may have closed past this number while the sale waited, and the
    // counter never moves back. Without a settings record there is nothing to update, and the
    // next emission's number retry absorbs the stale counter.
    std::int32_t id = 0;
    std::int32_t counter = 0;
    bool read = false;
    m_screen.busy([&] { read = m_services.readCounter(cnpj, id, counter); });
    if (read && counter >= n)
        return;
    bool atualizado = false;
    if (read) {
        try {
            m_screen.busy([&] { atualizado = m_services.updateCounter(n, id); });
        } catch (const std::exception &e) {
            m_screen.tell(e.what());
        }
    }
    if (!atualizado)
        m_screen.tell(kErroNumero);
}

bool EmissionClose::updateOrder(const std::string &order, std::int32_t n)
{
    // Each order stands on its own: one that fails is held for another try and the next is still
    // updated.
    std::string motivo;
    bool updated = false;
    m_screen.busy([&] { updated = m_services.updateOrder(order, n, motivo); });
    if (updated)
        return true;
    const std::string aberto = "O pedido " + order + " continua em aberto no serviço de dados";
    try {
        m_journal.holdOrder({m_services.store(), order, n});
        m_screen.tell(motivo + "\r" + aberto + ": a NFC-e " + number(n) +
                      " será gravada nele quando o serviço responder.");
        return true;
    } catch (const std::exception &e) {
        m_screen.tell(motivo + "\r" + aberto + " e não foi possível guardá-lo para enviar de novo: " + e.what() +
             "\rO registro da NFC-e " + number(n) + " fica guardado até que o pedido seja atualizado.");
        return false;
    }
}

bool EmissionClose::close(const std::string &cnpj, std::int32_t n, const std::string &key,
                          const std::vector<std::string> &orders, const std::vector<UsedNumbers::RecordKey> &records,
                          bool onScreen, std::string &screenKey, const std::optional<UsedNumbers::PendingJob> &closed,
                          const std::optional<UsedNumbers::WentOut> &wentOut)
{
    updateCounter(cnpj, n);
    step(EmissionStep::CounterUpdated);
    // Orders an earlier close could not update go first, now that the service may answer again.
    m_screen.busy([this] { m_services.resendHeldOrders(); });
    UsedNumbers::Deferred change{cnpj, records, closed, {}, n, serieDaChave(key), wentOut};
    for (const std::string &order : orders)
        if (!updateOrder(order, n))
            change.holds.push_back({m_services.store(), order, n});
    step(EmissionStep::OrdersUpdated);

    // The records go once everything after the authorisation is done: the print asked for, be it
    // printed or not (a failing print leaves the page with "Imprimir"). An order whose hold could
    // not be written is held in the same change: until it is written, the record names it.
    bool written = false;
    const auto finish = [&] {
        // Closed all the same when it cannot be written: this run acts on it, and writes it with
        // the next change.
        const std::string why = m_journal.applyOrKeep(change);
        written = why.empty();
        if (!written)
            m_screen.tell(why);
        m_services.journalNotices();
    };
    if (onScreen) {
        screenKey = key;
        step(EmissionStep::Printing);
        try {
            m_screen.print(key);
        } catch (...) {
            finish();
            throw;
        }
    }
    finish();
    step(EmissionStep::Closed);
    if (onScreen)
        m_screen.closed();
    return written;
}

} // namespace app
