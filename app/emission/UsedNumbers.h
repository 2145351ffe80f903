#pragma once

#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// The emission's journal: what the till must not forget about its NFC-e, kept in a small file
// beside the executable. Per issuer CNPJ the highest number seen used (read from the issuer's
// counter, authorised, or found taken by the fiscal-document service) with the series its NFC-e
// went out under; a record of every emission job from before it leaves until nothing of its sale
// is left to do (the sale's mark, the number, when it left, the job's parameter as sent, the
// sale's orders, seller and customer, and where the record stands in its life: RecordLife); and
// the imported orders invoiced by an NFC-e whose update the data service has not taken yet.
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

    // Where a record stands, as the file keeps it. Whether the run that holds it is alive is the
    // other half of its state: the engine's table of a record's life (RecordLife) has both.
    enum class Stored {
        Sending, // a job of a sale on a screen is out, or about to leave
        Open,    // the number went to another sale, or its NFC-e was cancelled: the goods are to be sold again
        Closed,  // its NFC-e is authorised and its close done; its print, its question may be pending
        GivenUp, // the cashier cancelled the sale while its NFC-e was in doubt: only watched
    };

    // A record of a sale's emission job: written before its first job leaves, and kept until its
    // sale's close is done or, for a sale that ended in doubt, until its watch ends.
    struct PendingJob {
        std::string run;                          // the program run that holds it (RunLock)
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
        // The sale's seller and customer as its window had them (0 and empty: none).
        std::int32_t seller = 0;
        std::string sellerName;
        std::int32_t customer = 0;

        Stored state = Stored::Sending;
        platform::TDateTime claimedAt = 0; // when a run took it over to put it back on its screen
        platform::TDateTime givenUpAt = 0; // GivenUp: when the cashier cancelled the sale
        // GivenUp, Closed: when its watch, or its question, ends; 0 for the bound of its first job
        // (RecordLife: watchEndOf).
        platform::TDateTime watchEnd = 0;
        // Closed: its NFC-e, what the cashier reads of it, its products (for the question), and
        // what is still to be done.
        std::string key;
        std::string what;
        std::vector<std::int32_t> products;
        bool printPending = false;
        bool asks = false;
        // GivenUp: its NFC-e turned up authorised (`key`, `what`); until the cashier answers, its
        // orders are not offered again. `toCancel`: the cashier answered that it is no purchase's
        // and is to be cancelled in the NFC-e list.
        bool toCancel = false;

        // Not kept: whether the run that holds it has ended, as its lock told when read.
        bool runEnded = false;

        platform::TDateTime sentAt() const { return attempts.empty() ? 0 : attempts.front(); }
        // When it was last acted on: its last job, or the run that took it over.
        platform::TDateTime lastTouched() const
        {
            platform::TDateTime last = claimedAt;
            for (const platform::TDateTime when : attempts)
                last = std::max(last, when);
            return last;
        }
    };
    // What names one record.
    struct RecordKey {
        std::string run;
        std::string sale;
        std::int32_t number = 0;
        bool operator==(const RecordKey &) const = default;
    };
    static RecordKey keyOf(const PendingJob &job) { return {job.run, job.sale, job.number}; }

    // A sale that went out while the journal held a record whose goods may come back on a screen
    // as an open sale: what the cashier reads of it when they do, to tell whether it is the same
    // purchase.
    struct WentOut {
        std::int32_t number = 0;
        std::int64_t totalCents = 0;
        std::vector<std::int32_t> products;
        platform::TDateTime when = 0; // the till's clock when its job left
        platform::TDateTime emitted = 0; // as its NFC-e says; 0 when not known
    };

    // An order whose invoicing the data service has not taken yet.
    struct HeldOrder {
        std::string store; // the store's database, lower case
        std::string order;
        std::int32_t number = 0; // the NFC-e that invoiced it (or, for an order of a record, its job)
    };

    // One change of the file, made in one write: the records `keys` go, the first one replaced by
    // `becomes` when given; the orders are held; `used` (with its series) is remembered. One that
    // could not be written is kept by this run (defer), which acts as if it were made, and goes
    // into the file with the next change that is written. `wentOut`, the sale the change closes,
    // is kept only while another record's goods may come back as an open sale.
    struct Deferred {
        std::string cnpj;
        std::vector<RecordKey> keys;
        std::optional<PendingJob> becomes;
        std::vector<HeldOrder> holds;
        std::int32_t used = 0;
        std::int32_t series = 0;
        std::optional<WentOut> wentOut = std::nullopt;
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
        // The issuer's records as the file holds them, oldest first.
        std::vector<PendingJob> pending(const std::string &cnpj) const;
        // The issuer's records as this run knows them (its changes not written yet included),
        // each with whether its run has ended, oldest first. The lock files of ended runs that
        // have no record left are swept on the way.
        std::vector<PendingJob> records(const std::string &cnpj) const;
        // Whether this till has read an NFC-e of the issuer's that kept its sale's mark.
        bool marksKept(const std::string &cnpj) const;
        // The store's held orders, in the order they were held.
        std::vector<HeldOrder> heldOrders(const std::string &store) const;
        // The sales that went out while a record's goods could come back, the oldest first.
        std::vector<WentOut> wentOut(const std::string &cnpj) const;
        // The store's orders of a sale whose NFC-e may be authorised, or that is on a screen, with
        // the number of its job; and of a sale given up whose NFC-e turned up authorised, until
        // the cashier answers. A sale closed holds none.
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
    std::vector<HeldOrder> heldOrders(const std::string &store) const { return read().heldOrders(store); }

    // Remembers that `number` is used; a number at or below the one remembered changes nothing.
    // A series above 0 is remembered as the issuer's. Raises platform::Exception when the file
    // cannot be written (the old file is then untouched), also when its lock is not had in time.
    void record(const std::string &cnpj, std::int32_t number, std::int32_t series = 0);

    // Records the job about to leave, under this run's lock (RunLock), replacing the record of the
    // same run, sale and number (the attempts add up), and the record `replacing` when given (the
    // open sale whose goods this job now sells). Raises like record, and when the run's lock
    // cannot be held: a job must not leave unrecorded.
    void addPending(PendingJob job, const std::optional<RecordKey> &replacing = std::nullopt);
    // Forgets the issuer's records `done` and remembers `used` (and its series) in one change: a
    // sale's close, or records settled. Raises like record.
    void settle(const std::string &cnpj, const std::vector<RecordKey> &done, std::int32_t used = 0,
                std::int32_t series = 0);
    // Makes the change in one write. Raises like record.
    void apply(const Deferred &change);
    // Makes the change; when it cannot be written now, keeps it instead: this run acts on it at
    // once, and the next write of this journal by this process makes it. Why it could not be
    // written, for the cashier; empty when it was.
    std::string applyOrKeep(const Deferred &change);

    // Remembers that the service keeps the sale's marks. Raises like record.
    void rememberMarksKept(const std::string &cnpj);
    // Takes the issuer's record `key` over for this run, to put it back on its screen, close it or
    // offer its print: only when it is still there as `key`, its run has ended (or is this one),
    // and `stillToDo` holds of it as the file has it now (the step it is taken for was not done
    // meanwhile by another program that read it too), so that of two programs only one takes it,
    // and only while there is something to do. The record then carries this run, the time, and
    // `sale` when it had no mark. Its new key; nothing when another program has it, its step is
    // done or it is gone. Raises like addPending.
    std::optional<RecordKey> claim(const std::string &cnpj, const RecordKey &key, const std::string &sale,
                                   platform::TDateTime when,
                                   const std::function<bool(const PendingJob &)> &stillToDo);
    // Changes the issuer's record `key` with `change` (which says whether it changed anything).
    // False when the record is gone. Raises like record.
    bool change(const std::string &cnpj, const RecordKey &key, const std::function<bool(PendingJob &)> &change);

    // Notes in the issuer's records `keys` that their number was found taken. Raises like record.
    void markTaken(const std::string &cnpj, const std::vector<RecordKey> &keys);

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
