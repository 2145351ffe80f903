#pragma once

#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// What the till must not forget about its NFC-e, kept in a small file beside the executable:
// per issuer CNPJ the highest number seen used (read from the issuer's counter, authorised, or
// found taken by the fiscal-document service) with the series its NFC-e went out under; the
// emission jobs that left without a definite answer yet; and the imported orders invoiced by an
// NFC-e whose update the data service has not taken yet. The file is read like outside input
// (an entry that does not read is skipped, the others still count), replaced whole on every
// change, and changed under a lock, so that two programs in one folder lose nothing.
class UsedNumbers
{
public:
    // The file beside the executable.
    UsedNumbers();
    explicit UsedNumbers(std::string path);

    static constexpr const char *FileName = "NFCeNumeros.json";
    // The layout's numbers run from 1 to this; anything outside is a damaged entry.
    static constexpr std::int32_t MaxNumber = 999999999;

    // Nothing when no number is remembered for the CNPJ (its digits count, not its punctuation),
    // also when the file is missing, unreadable or damaged, or the number is out of range.
    std::optional<std::int32_t> highest(const std::string &cnpj) const;
    // The series of the issuer's last NFC-e seen authorised; nothing when unknown.
    std::optional<std::int32_t> series(const std::string &cnpj) const;

    // Remembers that `number` is used; a number at or below the one remembered changes nothing.
    // A series above 0 is remembered as the issuer's. Raises platform::Exception when the file
    // cannot be written (the old file is then untouched).
    void record(const std::string &cnpj, std::int32_t number, std::int32_t series = 0);

    // An emission job about to leave: until a definite answer or a finished reconciliation
    // clears it, a run that ends (or is killed) leaves it for the next emission to look up.
    struct PendingJob {
        std::string cnpj;               // digits
        std::int32_t number = 0;
        platform::TDateTime sentAt = 0; // the till's clock when it left
        nlohmann::ordered_json param;   // the job's parameter as sent
        std::string run;                // the program run that sent it
        long pid = 0;
    };
    // Records the job, replacing a record of the same issuer and number. Raises like record.
    void addPending(PendingJob job);
    // Forgets the record of the issuer's number, if any. Raises like record.
    void clearPending(const std::string &cnpj, std::int32_t number);
    // The issuer's readable records, oldest first.
    std::vector<PendingJob> pending(const std::string &cnpj) const;
    // Records that no running program will answer for any more: left by a run that ended, or
    // by this run (its sale was given up).
    std::vector<PendingJob> interrupted(const std::string &cnpj) const;

    // An order whose invoicing the data service has not taken yet.
    struct HeldOrder {
        std::string store; // the store's database, lower case
        std::string order;
        std::int32_t number = 0; // the NFC-e that invoiced it
    };
    // Holds the order (replacing an earlier hold of it). Raises like record.
    void holdOrder(const HeldOrder &order);
    // Forgets the order's hold. Raises like record.
    void releaseOrder(const std::string &store, const std::string &order);
    // The store's held orders, in the order they were held.
    std::vector<HeldOrder> heldOrders(const std::string &store) const;

    // This program run's mark on the records it writes.
    static const std::string &currentRun();

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace app
