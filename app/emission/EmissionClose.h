#pragma once

#include "app/emission/EmissionScreen.h"
#include "app/emission/EmissionServices.h"
#include "app/emission/UsedNumbers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// The close of an authorised NFC-e: the issuer's counter (read again, never moved back), the
// sale's orders (each updated or held), for the sale on the screen its print, and last, in one
// change of the journal, its records (gone, or the first one replaced by `closed`) with the orders
// whose hold could not be written then. A close whose change cannot be written is kept by this run
// and written with the journal's next change: the record that names the order stays until then.
class EmissionClose
{
public:
    EmissionClose(EmissionServices &services, EmissionScreen &screen, UsedNumbers &journal,
                  std::function<void(EmissionStep)> step)
        : m_services(services), m_screen(screen), m_journal(journal), m_step(std::move(step))
    {
    }

    // True when its change was written. `onScreen`: the sale on the screen, printed and freed;
    // its NFC-e's key goes into `screenKey` before the print. `wentOut`: the sale as a box names it
    // when the goods of a record come back on a screen (the journal keeps it only then).
    bool close(const std::string &cnpj, std::int32_t number, const std::string &key,
               const std::vector<std::string> &orders, const std::vector<UsedNumbers::RecordKey> &records,
               bool onScreen, std::string &screenKey,
               const std::optional<UsedNumbers::PendingJob> &closed = std::nullopt,
               const std::optional<UsedNumbers::WentOut> &wentOut = std::nullopt);
    // The counter moves to `number` only when it is below it.
    void updateCounter(const std::string &cnpj, std::int32_t number);
    // An order the service does not take is held in the journal and sent again later, and the
    // cashier is told. False when it is neither updated nor held.
    bool updateOrder(const std::string &order, std::int32_t number);

private:
    void step(EmissionStep s) const
    {
        if (m_step)
            m_step(s);
    }

    EmissionServices &m_services;
    EmissionScreen &m_screen;
    UsedNumbers &m_journal;
    std::function<void(EmissionStep)> m_step;
};

} // namespace app
