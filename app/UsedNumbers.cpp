/*
 * Keeps the emission journal as one JSON object: per issuer, an entry keyed by its CNPJ reduced by
 * FisUtil::OnlyNumber, plus the arrays "pendentes" (jobs) and "pedidos" (held orders). Reads go
 * through load, which turns every failure into an empty object. Changes go through update: an
 * exclusive flock on "<path>.lock", a fresh load, the change, and an atomic write only when the
 * change reports one. Entries are made sense of by pendingJob and heldOrder; any that do not read
 * are skipped by questions and left in place by changes.
 */
#include "app/UsedNumbers.h"

#include "app/ExecutableFolder.h"
#include "dataplatform/JsonText.h"
#include "fiscal/FisUtil.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <unistd.h>

namespace app
{

namespace
{

using Json = nlohmann::ordered_json;

constexpr const char *kNumero = "nfce";
constexpr const char *kSerie = "serie";
constexpr const char *kPendentes = "pendentes";
constexpr const char *kPedidos = "pedidos";

// Far beyond what a till ever keeps; a larger file is not ours.
constexpr std::streamsize kMaxFileBytes = 16 << 20;

// The whole file as a JSON object; anything else (missing, unreadable, too large, too deep, not
// an object) reads as nothing remembered.
Json load(const std::string &path)
{
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Json::object();
        // Read in pieces: the file is a few hundred bytes, and a buffer of the limit's size
        // would be filled for every question the emission asks.
        char piece[16 * 1024];
        // A short last read fails the stream yet leaves gcount above zero, so its bytes are still
        // kept: a 300-byte file takes one failed read of 300, then a read of 0 that ends the loop.
        while (in.read(piece, sizeof piece) || in.gcount() > 0) {
            text.append(piece, static_cast<std::size_t>(in.gcount()));
            // Checked after each piece, so a file over the limit is dropped after reading at most
            // one piece beyond it.
            if (static_cast<std::streamsize>(text.size()) > kMaxFileBytes)
                return Json::object();
        }
    } catch (const std::exception &) {
        // Unreadable (a folder in its place, say): nothing remembered.
        return Json::object();
    }
    try {
        Json doc = dataplatform::parseJson(text);
        // Valid JSON that is not an object (an array, a number) also reads as nothing remembered.
        return doc.is_object() ? doc : Json::object();
    } catch (const std::exception &) {
        return Json::object();
    }
}

// A number of the layout's range (1 to MaxNumber) held by `value`; nothing otherwise.
std::optional<std::int32_t> nfceNumber(const Json &value)
{
    // A positive integer may be held as unsigned; comparing it as uint64 keeps one above the int64
    // range from wrapping into 1..MaxNumber. Floats and strings fall through to nothing.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u >= 1 && u <= static_cast<std::uint64_t>(UsedNumbers::MaxNumber))
            return static_cast<std::int32_t>(u);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 1 && v <= UsedNumbers::MaxNumber)
            return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

// A number stored under `key` of the issuer's entry.
std::optional<std::int32_t> issuerNumber(const Json &doc, const std::string &cnpj, const char *key)
{
    // The key is reduced the same way record and addPending write it, so lookups and writes agree.
    const auto entry = doc.find(fiscal::FisUtil::OnlyNumber(cnpj));
    if (entry == doc.end() || !entry->is_object())
        return std::nullopt;
    const auto value = entry->find(key);
    return value == entry->end() ? std::nullopt : nfceNumber(*value);
}

// A missing or non-string value gives an empty string, which the readers below treat as absent.
std::string textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<UsedNumbers::PendingJob> pendingJob(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    UsedNumbers::PendingJob job;
    job.cnpj = fiscal::FisUtil::OnlyNumber(textOf(item, "cnpj"));
    const auto number = item.find("numero");
    const auto param = item.find("param");
    // A job needs a CNPJ, a number and an object parameter; lacking any, the entry does not read.
    if (job.cnpj.empty() || number == item.end() || param == item.end() || !param->is_object())
        return std::nullopt;
    const std::optional<std::int32_t> n = nfceNumber(*number);
    if (!n)
        return std::nullopt;
    job.number = *n;
    job.param = *param;
    try {
        // A date that parseIsoDateTime rejects by throwing drops the whole entry.
        job.sentAt = dataplatform::parseIsoDateTime(textOf(item, "enviadaEm"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    job.run = textOf(item, "execucao");
    const auto pid = item.find("pid");
    // The pid is optional; a missing or non-integer one leaves the job's default.
    if (pid != item.end() && pid->is_number_integer())
        job.pid = pid->get<long>();
    return job;
}

std::optional<UsedNumbers::HeldOrder> heldOrder(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    UsedNumbers::HeldOrder order;
    order.store = textOf(item, "loja");
    order.order = textOf(item, "pedido");
    const auto number = item.find("nfce");
    if (order.store.empty() || order.order.empty() || number == item.end())
        return std::nullopt;
    const std::optional<std::int32_t> n = nfceNumber(*number);
    if (!n)
        return std::nullopt;
    order.number = *n;
    return order;
}

// The list under `key`, made one when the file holds something else there.
Json &list(Json &doc, const char *key)
{
    // operator[] adds the key when it is missing; whatever non-array is there is replaced by an
    // empty array.
    Json &l = doc[key];
    if (!l.is_array())
        l = Json::array();
    return l;
}

// Removes from the list under `key` every entry that `read` makes sense of and `same` picks; true
// when one went. Entries that do not read are kept as they are.
template <typename Read, typename Same> bool eraseEntries(Json &doc, const char *key, Read read, Same same)
{
    const auto entries = doc.find(key);
    if (entries == doc.end() || !entries->is_array())
        return false;
    bool erased = false;
    // erase returns the next element, so the iterator advances only when nothing was removed.
    for (auto it = entries->begin(); it != entries->end();) {
        const auto entry = read(*it);
        if (entry && same(*entry)) {
            it = entries->erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

// Holds the lock file beside the remembered numbers while a change is read, made and written.
class FileLock
{
public:
    explicit FileLock(const std::string &path)
    {
        const std::string lockPath = path + ".lock";
        // The lock file is made when missing and never removed; O_CLOEXEC keeps child processes
        // from inheriting the descriptor.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            throw platform::Exception("Não foi possível travar o arquivo \"" + lockPath + "\": " +
                                      std::strerror(errno));
        // flock waits without limit; a signal (EINTR) retries, and any other error is kept before
        // close can change errno.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int e = errno;
                ::close(m_fd);
                throw platform::Exception("Não foi possível travar o arquivo \"" + lockPath + "\": " +
                                          std::strerror(e));
            }
        }
    }
    ~FileLock()
    {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd = -1;
};

// Reads, changes and writes the file under the lock; `change` says whether it changed anything.
template <typename Change> void update(const std::string &path, Change change)
{
    // The lock is taken before the load and held until after the write, so a change another
    // program makes between them cannot be lost.
    const FileLock lock(path);
    Json doc = load(path);
    // Written with a one-space indent; when the change reports nothing, the file is not rewritten.
    if (change(doc))
        platform::writeFileAtomically(path, doc.dump(1) + "\n");
}

bool processAlive(long pid)
{
    // Zero or a negative pid would address process groups with kill, so it counts as not alive.
    if (pid <= 0)
        return false;
    // Signal 0 only probes; EPERM means the process exists under another user, so it counts as
    // alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

UsedNumbers::UsedNumbers() : m_path(executableFolder() + FileName) {}

UsedNumbers::UsedNumbers(std::string path) : m_path(std::move(path)) {}

const std::string &UsedNumbers::currentRun()
{
    // Computed on the first call and kept: the pid with the clock's ticks, so a later run that
    // reuses the pid gets another identifier.
    static const std::string run =
        std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    return run;
}

std::optional<std::int32_t> UsedNumbers::highest(const std::string &cnpj) const
{
    return issuerNumber(load(m_path), cnpj, kNumero);
}

std::optional<std::int32_t> UsedNumbers::series(const std::string &cnpj) const
{
    return issuerNumber(load(m_path), cnpj, kSerie);
}

void UsedNumbers::record(const std::string &cnpj, std::int32_t number, std::int32_t series)
{
    // A number beyond the layout is turned into 0, which is never recorded; a new series can still
    // be.
    if (number > MaxNumber)
        number = 0;
    update(m_path, [&](Json &doc) {
        const std::optional<std::int32_t> known = issuerNumber(doc, cnpj, kNumero);
        const std::optional<std::int32_t> knownSeries = issuerNumber(doc, cnpj, kSerie);
        // Known 120 with a new 118 and series 2 over a known 1: higher is false and newSeries
        // true, so the series becomes 2 and 120 stays.
        const bool higher = number > 0 && (!known || number > *known);
        const bool newSeries = series > 0 && knownSeries != series;
        if (!higher && !newSeries)
            return false;
        Json &entry = doc[fiscal::FisUtil::OnlyNumber(cnpj)];
        if (!entry.is_object())
            entry = Json::object();
        if (higher)
            entry[kNumero] = number;
        else if (!known)
            entry.erase(kNumero);
        if (newSeries)
            entry[kSerie] = series;
        return true;
    });
}

void UsedNumbers::addPending(PendingJob job)
{
    job.cnpj = fiscal::FisUtil::OnlyNumber(job.cnpj);
    update(m_path, [&](Json &doc) {
        // Any earlier record of the same CNPJ and number goes first, so each pair is kept once,
        // the newest at the end.
        eraseEntries(doc, kPendentes, pendingJob, [&](const PendingJob &old) {
            return old.cnpj == job.cnpj && old.number == job.number;
        });
        Json item = Json::object();
        item["cnpj"] = job.cnpj;
        item["numero"] = job.number;
        item["enviadaEm"] = dataplatform::isoDateTime(job.sentAt);
        // An empty run or a pid at or below 0 takes this process's own.
        item["execucao"] = job.run.empty() ? currentRun() : job.run;
        item["pid"] = job.pid > 0 ? job.pid : static_cast<long>(::getpid());
        item["param"] = job.param;
        list(doc, kPendentes).push_back(std::move(item));
        return true;
    });
}

void UsedNumbers::clearPending(const std::string &cnpj, std::int32_t number)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    update(m_path, [&](Json &doc) {
        // Only the result of the erase is returned, so the file is rewritten only when a record
        // went.
        return eraseEntries(doc, kPendentes, pendingJob,
                            [&](const PendingJob &old) { return old.cnpj == digits && old.number == number; });
    });
}

std::vector<UsedNumbers::PendingJob> UsedNumbers::pending(const std::string &cnpj) const
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    const Json doc = load(m_path);
    std::vector<PendingJob> out;
    const auto jobs = doc.find(kPendentes);
    if (jobs == doc.end() || !jobs->is_array())
        return out;
    for (const Json &item : *jobs)
        if (std::optional<PendingJob> job = pendingJob(item); job && job->cnpj == digits)
            out.push_back(std::move(*job));
    return out;
}

std::vector<UsedNumbers::PendingJob> UsedNumbers::interrupted(const std::string &cnpj) const
{
    std::vector<PendingJob> out;
    // A job of this run counts as interrupted whatever its pid; one of another run counts only
    // once its process is gone, or when it has no pid.
    for (PendingJob &job : pending(cnpj))
        if (job.run == currentRun() || !processAlive(job.pid))
            out.push_back(std::move(job));
    return out;
}

void UsedNumbers::holdOrder(const HeldOrder &order)
{
    update(m_path, [&](Json &doc) {
        // An earlier hold of the same store and order is dropped, so the new one replaces it at
        // the end.
        eraseEntries(doc, kPedidos, heldOrder, [&](const HeldOrder &old) {
            return old.store == order.store && old.order == order.order;
        });
        list(doc, kPedidos).push_back(Json{{"loja", order.store}, {"pedido", order.order}, {"nfce", order.number}});
        return true;
    });
}

void UsedNumbers::releaseOrder(const std::string &store, const std::string &order)
{
    update(m_path, [&](Json &doc) {
        return eraseEntries(doc, kPedidos, heldOrder,
                            [&](const HeldOrder &old) { return old.store == store && old.order == order; });
    });
}

std::vector<UsedNumbers::HeldOrder> UsedNumbers::heldOrders(const std::string &store) const
{
    const Json doc = load(m_path);
    std::vector<HeldOrder> out;
    const auto orders = doc.find(kPedidos);
    if (orders == doc.end() || !orders->is_array())
        return out;
    // The store is compared exactly, with no change of case.
    for (const Json &item : *orders)
        if (std::optional<HeldOrder> order = heldOrder(item); order && order->store == store)
            out.push_back(std::move(*order));
    return out;
}

} // namespace app
