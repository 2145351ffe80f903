#pragma once

#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// The emission's journal: what the till must not forget about its NFC-e, kept in a small file
// beside the executable. Per issuer CNPJ the highest number seen used (read from the issuer's
// counter, authorised, or found taken by the fiscal-document service) with the series its NFC-e
// went out under; a record of every emission job from before it leaves until the sale's close is
// done (the sale's mark, the number, when it left, the job's parameter as sent, the sale's
// orders); and the imported orders invoiced by an NFC-e whose update the data service has not
// taken yet.
//
// The file carries a checksum of its content. A file that is there but does not read (damaged,
// truncated, not ours) is never written over: it is moved aside under a name with the time, and
// the names are kept for the cashier to be told (takeNotices). Changes are read, made and written
// under a lock, waited for at most LockWaitMs, so that two programs in one folder lose nothing and
// a program that never lets go cannot freeze the other.
class UsedNumbers
{
public:
    // The file beside the executable.
    UsedNumbers();
    explicit UsedNumbers(std::string path);

    static constexpr const char *FileName = "NFCeNumeros.json";
    // The layout's numbers run from 1 to this; anything outside is a damaged entry.
    static constexpr std::int32_t MaxNumber = 999999999;
    // How long a change waits for another program's lock on the file before it gives up.
    static inline int LockWaitMs = 3000;

    // An emission job that left, or is about to: until its sale's close is done, a run that ends
    // (or is killed) leaves it for the next emission to settle.
    struct PendingJob {
        std::string run;                          // the program run that sent it (RunLock)
        std::string sale;                         // the sale's mark; empty in records of old versions
        std::string cnpj;                         // digits
        std::int32_t number = 0;
        std::vector<platform::TDateTime> attempts; // the till's clock each time a job of it left
        nlohmann::ordered_json param;             // the last job's parameter as sent
        std::string store;                        // the store's database, lower case
        std::vector<std::string> orders;          // the sale's imported orders
        // Another sale's job got a definite "taken" for the number: whoever holds it, it is no
        // number to send again.
        bool numberTaken = false;
        platform::TDateTime sentAt() const { return attempts.empty() ? 0 : attempts.front(); }
    };
    // What names one record.
    struct RecordKey {
        std::string run;
        std::string sale;
        std::int32_t number = 0;
        bool operator==(const RecordKey &) const = default;
    };
    static RecordKey keyOf(const PendingJob &job) { return {job.run, job.sale, job.number}; }

    // An order whose invoicing the data service has not taken yet.
    struct HeldOrder {
        std::string store; // the store's database, lower case
        std::string order;
        std::int32_t number = 0; // the NFC-e that invoiced it (or, for an order of a record, its job)
    };

    // An interrupted sale closed with its NFC-e while nobody was at the till to see it: until the
    // cashier says that a sale with one of its products is another purchase, such a sale asks
    // first. Its print is pending while the DANFE the interruption took has not been offered.
    struct ClosedInterrupted {
        std::string cnpj;  // digits
        std::int32_t number = 0;
        platform::TDateTime sentAt = 0; // with the number, what tells it from another
        std::string key;   // its NFC-e's access key
        std::string what;  // its number, total, items and time, as the cashier reads them
        std::vector<std::int32_t> products;
        bool printPending = false;
    };

    // One reading of the file, which every question of a step is answered from. An entry that
    // does not read is skipped; the others still count.
    class Contents
    {
    public:
        // Nothing when no number is remembered for the CNPJ (its digits count, not its
        // punctuation), or the number is out of range.
        std::optional<std::int32_t> highest(const std::string &cnpj) const;
        // The series of the issuer's last NFC-e seen authorised; nothing when unknown.
        std::optional<std::int32_t> series(const std::string &cnpj) const;
        // The issuer's records, oldest first.
        std::vector<PendingJob> pending(const std::string &cnpj) const;
        // The records no living sale answers for: those of runs that ended, and this run's own
        // of sales other than `currentSale` (given up by the cashier). The lock files of ended
        // runs that have no record left are swept on the way.
        std::vector<PendingJob> interrupted(const std::string &cnpj, const std::string &currentSale = {}) const;
        // Whether this till has read an NFC-e of the issuer's that kept its sale's mark.
        bool marksKept(const std::string &cnpj) const;
        // The store's held orders, in the order they were held.
        std::vector<HeldOrder> heldOrders(const std::string &store) const;
        // The issuer's closed interrupted sales still to ask about, oldest first.
        std::vector<ClosedInterrupted> closedInterrupted(const std::string &cnpj) const;
        // The store's orders in a record of any run or issuer, with the number of its job: an
        // order whose sale may have been invoiced.
        std::vector<HeldOrder> ordersInRecords(const std::string &store) const;

    private:
        friend class UsedNumbers;
        nlohmann::ordered_json m_doc = nlohmann::ordered_json::object();
        std::string m_runs; // the folder of the runs' locks
    };

    // Reads the file once. Missing, or not usable, it reads as nothing remembered; a damaged one
    // is moved aside first (takeNotices).
    Contents read() const;

    // Single questions, each one reading of the file.
    std::optional<std::int32_t> highest(const std::string &cnpj) const { return read().highest(cnpj); }
    std::optional<std::int32_t> series(const std::string &cnpj) const { return read().series(cnpj); }
    std::vector<PendingJob> pending(const std::string &cnpj) const { return read().pending(cnpj); }
    std::vector<PendingJob> interrupted(const std::string &cnpj, const std::string &currentSale = {}) const
    {
        return read().interrupted(cnpj, currentSale);
    }
    std::vector<HeldOrder> heldOrders(const std::string &store) const { return read().heldOrders(store); }

    // Remembers that `number` is used; a number at or below the one remembered changes nothing.
    // A series above 0 is remembered as the issuer's. Raises platform::Exception when the file
    // cannot be written (the old file is then untouched), also when its lock is not had in time.
    void record(const std::string &cnpj, std::int32_t number, std::int32_t series = 0);

    // Records the job about to leave, under this run's lock (RunLock), replacing the record of the
    // same run, sale and number (the attempts add up). Raises like record, and when the run's
    // lock cannot be held: a job must not leave unrecorded.
    void addPending(PendingJob job);
    // Forgets the issuer's records `done` and remembers `used` (and its series) in one change: a
    // sale's close, or records settled. Raises like record.
    void settle(const std::string &cnpj, const std::vector<RecordKey> &done, std::int32_t used = 0,
                std::int32_t series = 0);

    // Remembers that the service keeps the sale's marks in the issuer's NFC-e. Raises like record.
    void rememberMarksKept(const std::string &cnpj);
    // The records `keys` of this run whose close is done but whose removal failed: never
    // interrupted, and removed with the next write of any journal.
    static void keepClosed(const std::vector<RecordKey> &keys);
    // Makes the issuer's record `key` (of a run that ended) this run's, for the sale that goes on
    // with it; a record without a mark gets `sale`. Its new key. Raises like addPending, and when
    // the record is gone.
    RecordKey adopt(const std::string &cnpj, const RecordKey &key, const std::string &sale);

    // Notes in the issuer's records `keys` that their number was found taken. Raises like record.
    void markTaken(const std::string &cnpj, const std::vector<RecordKey> &keys);

    // Keeps the closed interrupted sale (replacing an earlier entry of it). Raises like record.
    void keepClosedInterrupted(const ClosedInterrupted &sale);
    // Its print was offered: it only asks now. Raises like record.
    void printOffered(const std::string &cnpj, std::int32_t number, platform::TDateTime sentAt);
    // The cashier said that a sale with its products was another purchase: it is forgotten.
    // Raises like record.
    void forgetClosedInterrupted(const std::string &cnpj, std::int32_t number, platform::TDateTime sentAt);

    // Holds the order (replacing an earlier hold of it). Raises like record.
    void holdOrder(const HeldOrder &order);
    // Forgets the order's hold. Raises like record.
    void releaseOrder(const std::string &store, const std::string &order);

    // What this program found damaged in this journal and moved aside since the last call, one
    // text for the cashier each (both names, and where to check).
    std::vector<std::string> takeNotices() const;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace app
