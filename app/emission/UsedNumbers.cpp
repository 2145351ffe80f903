#include "app/emission/UsedNumbers.h"

#include "app/emission/ExecutableFolder.h"
#include "app/emission/RunLock.h"
#include "dataplatform/JsonText.h"
#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Checksum.h"
#include "platform/Crypto.h"
#include "platform/DateFormat.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace app
{

namespace
{

using Json = nlohmann::ordered_json;

constexpr const char *kNumero = "nfce";
constexpr const char *kSerie = "serie";
constexpr const char *kPendentes = "pendentes";
constexpr const char *kPedidos = "pedidos";
// Earlier versions kept the interrupted sales closed at a start in a list of their own; they read
// as closed records now.
constexpr const char *kPerguntar = "vendasEncerradas";
// The issuer's NFC-e were seen to keep the sale's mark.
constexpr const char *kMarcas = "marcas";
// Sales that went out while a record's goods could come back as an open sale.
constexpr const char *kSaidas = "saidas";

// The first line of the file: what it is, its version, and the checksum of what follows.
constexpr std::string_view kHeader = "NFCeNumeros 2 ";
constexpr std::size_t kChecksumDigits = platform::ChecksumBytes * 2;

// Far beyond what a till ever keeps; a larger file is not ours.
constexpr std::streamsize kMaxFileBytes = 16 << 20;

std::string serialize(const Json &doc)
{
    const std::string body = doc.dump(1) + "\n";
    return std::string(kHeader) + platform::hexText(platform::checksum(body)) + "\n" + body;
}

// What the file holds: nothing yet, a usable document, a file that does not read (to be moved
// aside), or something that is no file of ours to read or replace (a folder in its place).
struct Loaded {
    enum class State { Missing, Read, Damaged, Unusable } state = State::Missing;
    Json doc = Json::object();
    std::string reason;
};

Loaded damaged(std::string reason)
{
    return {Loaded::State::Damaged, Json::object(), std::move(reason)};
}

void takeInLegacyClosed(Json &doc);

// The document of a text: the current form (header, checksum, JSON), or the JSON alone that
// earlier versions wrote, which tills in the shops still have.
Loaded parse(const std::string &text)
{
    std::string_view body = text;
    if (text.compare(0, kHeader.size(), kHeader) == 0) {
        const std::size_t end = kHeader.size() + kChecksumDigits;
        if (text.size() <= end || text[end] != '\n')
            return damaged("cabeçalho incompleto");
        body = std::string_view(text).substr(end + 1);
        if (platform::hexText(platform::checksum(body)) != text.substr(kHeader.size(), kChecksumDigits))
            return damaged("o conteúdo não confere com a soma de verificação");
    } else if (text.empty() || text.front() != '{') {
        return damaged(text.empty() ? "arquivo vazio" : "não é um arquivo de números de NFC-e");
    }
    try {
        Json doc = dataplatform::parseJson(body);
        if (!doc.is_object())
            return damaged("o conteúdo não é um objeto JSON");
        takeInLegacyClosed(doc);
        return {Loaded::State::Read, std::move(doc), {}};
    } catch (const std::exception &e) {
        return damaged(std::string("JSON inválido: ") + e.what());
    }
}

Loaded load(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return {Loaded::State::Unusable, Json::object(), std::strerror(errno)};
    }
    if (!S_ISREG(st.st_mode))
        return {Loaded::State::Unusable, Json::object(), "não é um arquivo"};
    std::string text;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return damaged(std::string("não pôde ser lido: ") + std::strerror(errno));
    // Read in pieces: the file is a few kilobytes, and a buffer of the limit's size would be
    // filled for every question the emission asks.
    char piece[16 * 1024];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxFileBytes)
            return damaged("maior do que um arquivo de números de NFC-e chega a ser");
    }
    if (in.bad())
        return damaged("falha de leitura");
    return parse(text);
}

std::mutex &noticesMutex()
{
    static std::mutex m;
    return m;
}

// What was moved aside, by journal: a program (or a test) with journals in several folders tells
// each folder's cashier only what happened to that folder's file.
std::map<std::string, std::vector<std::string>> &notices()
{
    static std::map<std::string, std::vector<std::string>> n;
    return n;
}

std::string noticeKey(const std::string &path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

// Moves the damaged file out of the way under a name with the time, and keeps what to tell the
// cashier. Raises when it cannot be moved: it must then not be written over either.
void moveAside(const std::string &path, const std::string &reason)
{
    const std::string stamp = platform::formatDateTime("yyyymmdd-hhnnss", platform::now());
    std::string aside = path + ".danificado-" + stamp;
    for (int i = 2; ::access(aside.c_str(), F_OK) == 0; ++i)
        aside = path + ".danificado-" + stamp + "-" + std::to_string(i);
    if (::rename(path.c_str(), aside.c_str()) != 0)
        throw platform::Exception("O arquivo \"" + path + "\" está danificado (" + reason +
                                  ") e não pôde ser renomeado: " + std::strerror(errno) +
                                  ". Nada será gravado nele; verifique a pasta do PDV.");
    const std::lock_guard<std::mutex> guard(noticesMutex());
    notices()[noticeKey(path)].push_back(
        "O arquivo \"" + path + "\" estava danificado (" + reason + ") e foi guardado como \"" + aside +
        "\". Os números de NFC-e, as vendas em andamento e os pedidos retidos que ele registrava "
        "não foram lidos: confira a lista de NFC-e (F7).");
}

// Holds the lock file beside the journal while a change is read, made and written. A lock that
// another program does not let go within LockWaitMs is given up, naming the file.
class FileLock
{
public:
    explicit FileLock(const std::string &path)
    {
        const std::string lockPath = path + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            throw platform::Exception("Não foi possível travar o arquivo \"" + lockPath + "\": " +
                                      std::strerror(errno));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(UsedNumbers::LockWaitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                ::close(m_fd);
                if (e != EWOULDBLOCK)
                    throw platform::Exception("Não foi possível travar o arquivo \"" + lockPath +
                                              "\": " + std::strerror(e));
                const int seconds = (UsedNumbers::LockWaitMs + 999) / 1000;
                throw platform::Exception("O arquivo \"" + path + "\" está travado por outro programa (\"" +
                                          lockPath + "\") e não foi liberado em " + std::to_string(seconds) +
                                          (seconds == 1 ? " segundo." : " segundos."));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

std::vector<UsedNumbers::Deferred> deferredFor(const std::string &path);
bool applyAll(Json &doc, const std::vector<UsedNumbers::Deferred> &changes);
void forgetDeferred(const std::string &path, std::size_t count);

// Reads, changes and writes the file under the lock; `change` says whether it changed anything.
// This run's changes that could not be written before go in with any write.
template <typename Change> void update(const std::string &path, Change change)
{
    const FileLock lock(path);
    Loaded file = load(path);
    if (file.state == Loaded::State::Unusable)
        throw platform::Exception("Não foi possível gravar o arquivo \"" + path + "\": " + file.reason);
    if (file.state == Loaded::State::Damaged)
        moveAside(path, file.reason);
    const std::vector<UsedNumbers::Deferred> deferred = deferredFor(path);
    const bool late = applyAll(file.doc, deferred);
    if (change(file.doc) || late)
        platform::writeFileAtomically(path, serialize(file.doc));
    forgetDeferred(path, deferred.size());
}

// A number of the layout's range (1 to MaxNumber) held by `value`; nothing otherwise.
std::optional<std::int32_t> nfceNumber(const Json &value)
{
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
    const auto entry = doc.find(fiscal::FisUtil::OnlyNumber(cnpj));
    if (entry == doc.end() || !entry->is_object())
        return std::nullopt;
    const auto value = entry->find(key);
    return value == entry->end() ? std::nullopt : nfceNumber(*value);
}

std::string textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

using Stored = UsedNumbers::Stored;

// The states as the file names them; a record without one is being sent.
constexpr std::pair<Stored, const char *> kStates[] = {
    {Stored::Sending, ""}, {Stored::Open, "aberta"}, {Stored::Closed, "encerrada"}, {Stored::GivenUp, "desistida"}};

std::optional<Stored> storedState(const std::string &text)
{
    for (const auto &[state, name] : kStates)
        if (text == name)
            return state;
    return std::nullopt;
}

const char *stateName(Stored state)
{
    for (const auto &[value, name] : kStates)
        if (value == state)
            return name;
    return "";
}

// A time kept under `key`: 0 when there is none, nothing when it does not read.
std::optional<platform::TDateTime> optionalTime(const Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end())
        return 0.0;
    if (!it->is_string())
        return std::nullopt;
    try {
        return dataplatform::parseIsoDateTime(it->get<std::string>());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool flag(const Json &item, const char *key)
{
    const auto it = item.find(key);
    return it != item.end() && it->is_boolean() && it->get<bool>();
}

// A code of the data service (a seller, a customer); 0 when there is none or it does not read.
std::int32_t code(const Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_number_integer())
        return 0;
    const auto v = it->get<std::int64_t>();
    return v > 0 && v <= UsedNumbers::MaxNumber ? static_cast<std::int32_t>(v) : 0;
}

std::vector<std::int32_t> productCodes(const Json &item)
{
    std::vector<std::int32_t> out;
    const auto products = item.find("produtos");
    if (products != item.end() && products->is_array())
        for (const Json &product : *products)
            if (product.is_number_integer())
                out.push_back(product.get<std::int32_t>());
    return out;
}

// What a record's state is acted on with, beyond the job that every state but a closed one needs:
// a sale given up, the time the cashier gave it up (the start's box names it); a closed sale, its
// NFC-e's key (its print) and what the cashier reads of it (its question). Without it the entry
// is as damaged as one that does not parse.
bool holdsWhatItsStateNeeds(const UsedNumbers::PendingJob &job)
{
    switch (job.state) {
    case Stored::GivenUp:
        return job.givenUpAt != 0;
    case Stored::Closed:
        // Its NFC-e's access key as the journal keeps it: its 44 digits.
        return fiscal::numberingOfKey(job.key).has_value() && !job.what.empty();
    case Stored::Sending:
    case Stored::Open:
        break;
    }
    return true;
}

// A record of the file; without `withJob`, its job's parameter is checked but not copied (a
// question about the records that needs no job costs a close nothing like a copy of every job).
std::optional<UsedNumbers::PendingJob> recordOf(const Json &item, bool withJob)
{
    if (!item.is_object())
        return std::nullopt;
    UsedNumbers::PendingJob job;
    const std::optional<Stored> state = storedState(textOf(item, "estado"));
    if (!state)
        return std::nullopt;
    job.state = *state;
    job.cnpj = fiscal::FisUtil::OnlyNumber(textOf(item, "cnpj"));
    const auto number = item.find("numero");
    const auto param = item.find("param");
    // A closed record needs its job no more: what a sale with its products is asked is kept with it.
    const bool needsJob = job.state != Stored::Closed;
    if (job.cnpj.empty() || number == item.end() || (param != item.end() ? !param->is_object() : needsJob))
        return std::nullopt;
    const std::optional<std::int32_t> n = nfceNumber(*number);
    if (!n)
        return std::nullopt;
    job.number = *n;
    job.param = param != item.end() && withJob ? *param : Json::object();
    try {
        // Old versions kept the one time the job left.
        const auto attempts = item.find("tentativas");
        if (attempts != item.end()) {
            if (!attempts->is_array() || attempts->empty())
                return std::nullopt;
            for (const Json &when : *attempts)
                job.attempts.push_back(dataplatform::parseIsoDateTime(when.is_string() ? when.get<std::string>() : ""));
        } else {
            job.attempts.push_back(dataplatform::parseIsoDateTime(textOf(item, "enviadaEm")));
        }
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const std::optional<platform::TDateTime> claimed = optionalTime(item, "tomadaEm");
    const std::optional<platform::TDateTime> givenUp = optionalTime(item, "desistidaEm");
    const std::optional<platform::TDateTime> watchEnd = optionalTime(item, "vigiaAte");
    if (!claimed || !givenUp || !watchEnd)
        return std::nullopt;
    job.claimedAt = *claimed;
    job.givenUpAt = *givenUp;
    job.watchEnd = *watchEnd;
    job.run = textOf(item, "execucao");
    job.sale = textOf(item, "venda");
    job.store = textOf(item, "loja");
    job.numberTaken = flag(item, "numeroTomado");
    job.seller = code(item, "vendedor");
    job.sellerName = textOf(item, "nomeVendedor");
    job.customer = code(item, "cliente");
    job.key = textOf(item, "chave");
    job.what = textOf(item, "descricao");
    job.products = productCodes(item);
    job.printPending = flag(item, "imprimir");
    job.asks = flag(item, "perguntar");
    job.toCancel = flag(item, "cancelar");
    const auto orders = item.find("pedidos");
    if (orders != item.end()) {
        if (!orders->is_array())
            return std::nullopt;
        for (const Json &order : *orders) {
            if (!order.is_string())
                return std::nullopt;
            job.orders.push_back(order.get<std::string>());
        }
    }
    if (!holdsWhatItsStateNeeds(job))
        return std::nullopt;
    return job;
}

std::optional<UsedNumbers::PendingJob> pendingJob(const Json &item)
{
    return recordOf(item, true);
}

Json pendingEntry(const UsedNumbers::PendingJob &job)
{
    Json item = Json::object();
    item["execucao"] = job.run;
    item["venda"] = job.sale;
    item["cnpj"] = job.cnpj;
    item["numero"] = job.number;
    Json attempts = Json::array();
    for (const platform::TDateTime when : job.attempts)
        attempts.push_back(dataplatform::isoDateTime(when));
    item["tentativas"] = std::move(attempts);
    item["loja"] = job.store;
    item["pedidos"] = job.orders;
    if (job.numberTaken)
        item["numeroTomado"] = true;
    if (job.seller != 0) {
        item["vendedor"] = job.seller;
        item["nomeVendedor"] = job.sellerName;
    }
    if (job.customer != 0)
        item["cliente"] = job.customer;
    if (job.state != Stored::Sending)
        item["estado"] = stateName(job.state);
    if (job.claimedAt != 0)
        item["tomadaEm"] = dataplatform::isoDateTime(job.claimedAt);
    if (job.givenUpAt != 0)
        item["desistidaEm"] = dataplatform::isoDateTime(job.givenUpAt);
    if (job.watchEnd != 0)
        item["vigiaAte"] = dataplatform::isoDateTime(job.watchEnd);
    if (job.state == Stored::Closed) {
        item["chave"] = job.key;
        item["descricao"] = job.what;
        item["produtos"] = job.products;
        item["imprimir"] = job.printPending;
        item["perguntar"] = job.asks;
    } else if (job.state == Stored::GivenUp && !job.key.empty()) {
        item["chave"] = job.key;
        item["descricao"] = job.what;
        if (job.toCancel)
            item["cancelar"] = true;
    }
    item["param"] = job.param;
    return item;
}

Json wentOutEntry(const std::string &cnpj, const UsedNumbers::WentOut &sale)
{
    Json item = Json::object();
    item["cnpj"] = cnpj;
    item["numero"] = sale.number;
    item["total"] = sale.totalCents;
    item["produtos"] = sale.products;
    item["quando"] = dataplatform::isoDateTime(sale.when);
    if (sale.emitted != 0)
        item["emitidaEm"] = dataplatform::isoDateTime(sale.emitted);
    return item;
}

// A sale that went out, with the issuer it went out under; nothing when the entry does not read.
std::optional<std::pair<std::string, UsedNumbers::WentOut>> wentOutOf(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    UsedNumbers::WentOut sale;
    const std::string cnpj = fiscal::FisUtil::OnlyNumber(textOf(item, "cnpj"));
    const auto number = item.find("numero");
    const auto total = item.find("total");
    if (cnpj.empty() || number == item.end() || total == item.end() || !total->is_number_integer())
        return std::nullopt;
    const std::optional<std::int32_t> n = nfceNumber(*number);
    const std::optional<platform::TDateTime> emitted = optionalTime(item, "emitidaEm");
    if (!n || !emitted)
        return std::nullopt;
    sale.number = *n;
    sale.totalCents = total->get<std::int64_t>();
    sale.products = productCodes(item);
    sale.emitted = *emitted;
    try {
        sale.when = dataplatform::parseIsoDateTime(textOf(item, "quando"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return std::pair{cnpj, sale};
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

// An interrupted sale closed at a start, as earlier versions kept it apart: a closed record of no
// run, that asks.
std::optional<UsedNumbers::PendingJob> legacyClosed(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    UsedNumbers::PendingJob job;
    job.state = Stored::Closed;
    job.cnpj = fiscal::FisUtil::OnlyNumber(textOf(item, "cnpj"));
    const auto number = item.find("numero");
    if (job.cnpj.empty() || number == item.end())
        return std::nullopt;
    const std::optional<std::int32_t> n = nfceNumber(*number);
    if (!n)
        return std::nullopt;
    job.number = *n;
    try {
        job.attempts = {dataplatform::parseIsoDateTime(textOf(item, "enviadaEm"))};
    } catch (const std::exception &) {
        return std::nullopt;
    }
    job.param = Json::object();
    job.key = textOf(item, "chave");
    job.what = textOf(item, "descricao");
    job.products = productCodes(item);
    job.printPending = flag(item, "imprimir");
    job.asks = true;
    return job;
}

// The list under `key`, made one when the file holds something else there.
Json &list(Json &doc, const char *key)
{
    Json &l = doc[key];
    if (!l.is_array())
        l = Json::array();
    return l;
}

// Every entry of the list under `key` that `read` makes sense of.
template <typename Read> auto entries(const Json &doc, const char *key, Read read)
{
    std::vector<typename decltype(read(std::declval<const Json &>()))::value_type> out;
    const auto items = doc.find(key);
    if (items == doc.end() || !items->is_array())
        return out;
    for (const Json &item : *items)
        if (auto entry = read(item))
            out.push_back(std::move(*entry));
    return out;
}

// Removes from the list under `key` every entry that `read` makes sense of and `same` picks; true
// when one went. Entries that do not read are kept as they are.
template <typename Read, typename Same> bool eraseEntries(Json &doc, const char *key, Read read, Same same)
{
    const auto items = doc.find(key);
    if (items == doc.end() || !items->is_array())
        return false;
    bool erased = false;
    for (auto it = items->begin(); it != items->end();) {
        const auto entry = read(*it);
        if (entry && same(*entry)) {
            it = items->erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

std::mutex &deferredMutex()
{
    static std::mutex m;
    return m;
}

// The changes this run could not write, by journal: the run is this process, so they are kept in
// its memory until a write of that journal takes them in.
std::map<std::string, std::vector<UsedNumbers::Deferred>> &deferredChanges()
{
    static std::map<std::string, std::vector<UsedNumbers::Deferred>> changes;
    return changes;
}

std::vector<UsedNumbers::Deferred> deferredFor(const std::string &path)
{
    const std::lock_guard<std::mutex> guard(deferredMutex());
    const auto it = deferredChanges().find(noticeKey(path));
    return it == deferredChanges().end() ? std::vector<UsedNumbers::Deferred>() : it->second;
}

// The first `count` changes were written: they go from memory.
void forgetDeferred(const std::string &path, std::size_t count)
{
    if (count == 0)
        return;
    const std::lock_guard<std::mutex> guard(deferredMutex());
    auto &changes = deferredChanges()[noticeKey(path)];
    changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(std::min(count, changes.size())));
}

bool rememberNumber(Json &doc, const std::string &cnpj, std::int32_t number, std::int32_t series);

// Holds the order (replacing an earlier hold of it); true.
bool holdIn(Json &doc, const UsedNumbers::HeldOrder &order)
{
    eraseEntries(doc, kPedidos, heldOrder, [&](const UsedNumbers::HeldOrder &old) {
        return old.store == order.store && old.order == order.order;
    });
    list(doc, kPedidos).push_back(Json{{"loja", order.store}, {"pedido", order.order}, {"nfce", order.number}});
    return true;
}

// Whether a record's goods may come back on a screen as an open sale: a sale being sent or an
// open one, whoever holds it (its run may end before its close).
bool mayComeBackOpen(const UsedNumbers::PendingJob &job)
{
    return job.state == Stored::Sending || job.state == Stored::Open;
}

// Keeps the sale the change closes while another record of the issuer may come back open, and
// lets go of the sales that went out before every such record was last acted on: no sale that
// cannot be one of theirs is kept. True when the list changed.
bool noteWentOut(Json &doc, const std::string &cnpj, const UsedNumbers::Deferred &change)
{
    // A close with no such record, and nothing kept, costs nothing but this.
    const bool had = doc.contains(kSaidas);
    if (!had && !change.wentOut)
        return false;
    std::optional<platform::TDateTime> oldest;
    const auto withoutJob = [](const Json &item) { return recordOf(item, false); };
    for (const UsedNumbers::PendingJob &job : entries(doc, kPendentes, withoutJob))
        if (job.cnpj == cnpj && mayComeBackOpen(job) &&
            std::find(change.keys.begin(), change.keys.end(), UsedNumbers::keyOf(job)) == change.keys.end())
            oldest = std::min(oldest.value_or(job.lastTouched()), job.lastTouched());
    if (!had && !oldest)
        return false;
    const bool erased = eraseEntries(doc, kSaidas, wentOutOf, [&](const auto &entry) {
        return entry.first == cnpj && (!oldest || entry.second.when < *oldest);
    });
    bool added = false;
    if (change.wentOut && oldest) {
        list(doc, kSaidas).push_back(wentOutEntry(cnpj, *change.wentOut));
        added = true;
    }
    if (const auto it = doc.find(kSaidas); it != doc.end() && (!it->is_array() || it->empty())) {
        doc.erase(it);
        return true;
    }
    return erased || added;
}

// Makes one change in the document; true when it changed anything.
bool applyOne(Json &doc, const UsedNumbers::Deferred &change)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(change.cnpj);
    bool changed = false;
    bool replaced = !change.becomes;
    const auto items = doc.find(kPendentes);
    if (items != doc.end() && items->is_array()) {
        for (auto it = items->begin(); it != items->end();) {
            const std::optional<UsedNumbers::PendingJob> job = pendingJob(*it);
            if (!job || job->cnpj != digits ||
                std::find(change.keys.begin(), change.keys.end(), UsedNumbers::keyOf(*job)) == change.keys.end()) {
                ++it;
                continue;
            }
            changed = true;
            if (!replaced) {
                *it = pendingEntry(*change.becomes);
                replaced = true;
                ++it;
            } else {
                it = items->erase(it);
            }
        }
    }
    for (const UsedNumbers::HeldOrder &order : change.holds)
        changed = holdIn(doc, order) || changed;
    changed = noteWentOut(doc, digits, change) || changed;
    return rememberNumber(doc, digits, change.used, change.series) || changed;
}

bool applyAll(Json &doc, const std::vector<UsedNumbers::Deferred> &changes)
{
    bool changed = false;
    for (const UsedNumbers::Deferred &change : changes)
        changed = applyOne(doc, change) || changed;
    return changed;
}

void takeInLegacyClosed(Json &doc)
{
    if (doc.find(kPerguntar) == doc.end())
        return;
    const std::vector<UsedNumbers::PendingJob> closed = entries(doc, kPerguntar, legacyClosed);
    doc.erase(kPerguntar);
    for (const UsedNumbers::PendingJob &job : closed)
        list(doc, kPendentes).push_back(pendingEntry(job));
}

// Remembers `number` (only upwards) and a new series in the issuer's entry; true when it changed.
bool rememberNumber(Json &doc, const std::string &cnpj, std::int32_t number, std::int32_t series)
{
    if (number > UsedNumbers::MaxNumber)
        number = 0;
    const std::optional<std::int32_t> known = issuerNumber(doc, cnpj, kNumero);
    const std::optional<std::int32_t> knownSeries = issuerNumber(doc, cnpj, kSerie);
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
}

} // namespace

UsedNumbers::UsedNumbers() : m_path(executableFolder() + FileName) {}

UsedNumbers::UsedNumbers(std::string path) : m_path(std::move(path)) {}

std::vector<std::string> UsedNumbers::takeNotices() const
{
    const std::lock_guard<std::mutex> guard(noticesMutex());
    const auto kept = notices().find(noticeKey(m_path));
    if (kept == notices().end())
        return {};
    std::vector<std::string> taken = std::move(kept->second);
    notices().erase(kept);
    return taken;
}

UsedNumbers::Contents UsedNumbers::read() const
{
    Contents contents;
    contents.m_runs = RunLock::folderFor(m_path);
    Loaded file = load(m_path);
    if (file.state == Loaded::State::Damaged) {
        // Another program may be replacing it right now: look again under the lock before
        // deciding that it is damaged. A file that cannot be moved now reads as nothing; the
        // change that would write it says why.
        try {
            const FileLock lock(m_path);
            file = load(m_path);
            if (file.state == Loaded::State::Damaged)
                moveAside(m_path, file.reason);
        } catch (const std::exception &) {
        }
    }
    if (file.state == Loaded::State::Read)
        contents.m_doc = std::move(file.doc);
    // What this run changed without being able to write it yet is what it acts on.
    applyAll(contents.m_doc, deferredFor(m_path));
    return contents;
}

std::optional<std::int32_t> UsedNumbers::Contents::highest(const std::string &cnpj) const
{
    return issuerNumber(m_doc, cnpj, kNumero);
}

std::optional<std::int32_t> UsedNumbers::Contents::series(const std::string &cnpj) const
{
    return issuerNumber(m_doc, cnpj, kSerie);
}

std::vector<UsedNumbers::PendingJob> UsedNumbers::Contents::pending(const std::string &cnpj) const
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    std::vector<PendingJob> out = entries(m_doc, kPendentes, pendingJob);
    std::erase_if(out, [&](const PendingJob &job) { return job.cnpj != digits; });
    return out;
}

std::vector<UsedNumbers::PendingJob> UsedNumbers::Contents::records(const std::string &cnpj) const
{
    std::vector<PendingJob> out;
    std::set<std::string> runs;
    for (PendingJob &job : entries(m_doc, kPendentes, pendingJob)) {
        runs.insert(job.run);
        if (job.cnpj != fiscal::FisUtil::OnlyNumber(cnpj))
            continue;
        // Only a record being sent, or an open sale, belongs to the run that holds it: whether
        // another run is alive is asked of its lock only for those.
        const bool heldByItsRun = job.state == Stored::Sending || job.state == Stored::Open;
        job.runEnded = heldByItsRun && job.run != RunLock::current() && !RunLock::alive(m_runs, job.run);
        out.push_back(std::move(job));
    }
    RunLock::sweep(m_runs, runs);
    return out;
}

bool UsedNumbers::Contents::marksKept(const std::string &cnpj) const
{
    const auto entry = m_doc.find(fiscal::FisUtil::OnlyNumber(cnpj));
    if (entry == m_doc.end() || !entry->is_object())
        return false;
    const auto kept = entry->find(kMarcas);
    return kept != entry->end() && kept->is_boolean() && kept->get<bool>();
}

std::vector<UsedNumbers::HeldOrder> UsedNumbers::Contents::heldOrders(const std::string &store) const
{
    std::vector<HeldOrder> out = entries(m_doc, kPedidos, heldOrder);
    std::erase_if(out, [&](const HeldOrder &order) { return order.store != store; });
    return out;
}

std::vector<UsedNumbers::WentOut> UsedNumbers::Contents::wentOut(const std::string &cnpj) const
{
    std::vector<WentOut> out;
    for (auto &[issuer, sale] : entries(m_doc, kSaidas, wentOutOf))
        if (issuer == fiscal::FisUtil::OnlyNumber(cnpj))
            out.push_back(std::move(sale));
    return out;
}

std::vector<UsedNumbers::HeldOrder> UsedNumbers::Contents::ordersInRecords(const std::string &store) const
{
    std::vector<HeldOrder> out;
    for (const PendingJob &job : entries(m_doc, kPendentes, pendingJob)) {
        // A sale given up whose NFC-e turned up authorised may be the purchase that NFC-e
        // invoiced: its orders wait for the cashier's answer.
        const bool awaitsAnswer = job.state == Stored::GivenUp && !job.key.empty() && !job.toCancel;
        if (job.store == store && (mayComeBackOpen(job) || awaitsAnswer))
            for (const std::string &order : job.orders)
                out.push_back({store, order, job.number});
    }
    return out;
}

void UsedNumbers::record(const std::string &cnpj, std::int32_t number, std::int32_t series)
{
    settle(cnpj, {}, number, series);
}

void UsedNumbers::addPending(PendingJob job, const std::optional<RecordKey> &replacing)
{
    job.cnpj = fiscal::FisUtil::OnlyNumber(job.cnpj);
    if (job.run.empty())
        job.run = RunLock::current();
    // The record is only as good as the lock that tells this run alive: without it another
    // program in the folder would settle the record while this sale still waits.
    RunLock::hold(RunLock::folderFor(m_path));
    update(m_path, [&](Json &doc) {
        if (replacing)
            eraseEntries(doc, kPendentes, pendingJob, [&](const PendingJob &old) {
                return old.cnpj == job.cnpj && keyOf(old) == *replacing;
            });
        Json &records = list(doc, kPendentes);
        for (Json &item : records) {
            std::optional<PendingJob> old = pendingJob(item);
            if (!old || old->cnpj != job.cnpj || keyOf(*old) != keyOf(job))
                continue;
            std::vector<platform::TDateTime> attempts = old->attempts;
            for (const platform::TDateTime when : job.attempts)
                if (std::find(attempts.begin(), attempts.end(), when) == attempts.end())
                    attempts.push_back(when);
            job.attempts = std::move(attempts);
            job.claimedAt = old->claimedAt;
            item = pendingEntry(job);
            return true;
        }
        records.push_back(pendingEntry(job));
        return true;
    });
}

void UsedNumbers::settle(const std::string &cnpj, const std::vector<RecordKey> &done, std::int32_t used,
                         std::int32_t series)
{
    apply({cnpj, done, std::nullopt, {}, used, series});
}

void UsedNumbers::apply(const Deferred &change)
{
    update(m_path, [&](Json &doc) { return applyOne(doc, change); });
}

std::string UsedNumbers::applyOrKeep(const Deferred &change)
{
    try {
        apply(change);
        return {};
    } catch (const std::exception &e) {
        Deferred kept = change;
        kept.cnpj = fiscal::FisUtil::OnlyNumber(change.cnpj);
        const std::lock_guard<std::mutex> guard(deferredMutex());
        deferredChanges()[noticeKey(m_path)].push_back(std::move(kept));
        return e.what();
    }
}

void UsedNumbers::rememberMarksKept(const std::string &cnpj)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    update(m_path, [&](Json &doc) {
        Json &entry = doc[digits];
        if (!entry.is_object())
            entry = Json::object();
        const auto kept = entry.find(kMarcas);
        if (kept != entry.end() && kept->is_boolean() && kept->get<bool>())
            return false;
        entry[kMarcas] = true;
        return true;
    });
}

std::optional<UsedNumbers::RecordKey>
UsedNumbers::claim(const std::string &cnpj, const RecordKey &key, const std::string &sale,
                   platform::TDateTime when, const std::function<bool(const PendingJob &)> &stillToDo)
{
    const std::string runs = RunLock::folderFor(m_path);
    RunLock::hold(runs);
    std::optional<RecordKey> claimed;
    change(cnpj, key, [&](PendingJob &job) {
        // Another program alive holds it: it is that program's to put back or close.
        if (job.run != RunLock::current() && RunLock::alive(runs, job.run))
            return false;
        // Another program that has ended since did the step: done once is done.
        if (!stillToDo(job))
            return false;
        job.run = RunLock::current();
        if (job.sale.empty())
            job.sale = sale;
        job.claimedAt = when;
        claimed = keyOf(job);
        return true;
    });
    return claimed;
}

bool UsedNumbers::change(const std::string &cnpj, const RecordKey &key,
                         const std::function<bool(PendingJob &)> &change)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    bool found = false;
    update(m_path, [&](Json &doc) {
        const auto items = doc.find(kPendentes);
        if (items == doc.end() || !items->is_array())
            return false;
        for (Json &item : *items) {
            std::optional<PendingJob> job = pendingJob(item);
            if (!job || job->cnpj != digits || keyOf(*job) != key)
                continue;
            found = true;
            if (!change(*job))
                return false;
            item = pendingEntry(*job);
            return true;
        }
        return false;
    });
    return found;
}

void UsedNumbers::markTaken(const std::string &cnpj, const std::vector<RecordKey> &keys)
{
    const std::string digits = fiscal::FisUtil::OnlyNumber(cnpj);
    update(m_path, [&](Json &doc) {
        bool changed = false;
        const auto items = doc.find(kPendentes);
        if (items == doc.end() || !items->is_array())
            return false;
        for (Json &item : *items) {
            std::optional<PendingJob> job = pendingJob(item);
            if (!job || job->numberTaken || job->cnpj != digits ||
                std::find(keys.begin(), keys.end(), keyOf(*job)) == keys.end())
                continue;
            job->numberTaken = true;
            item = pendingEntry(*job);
            changed = true;
        }
        return changed;
    });
}

void UsedNumbers::holdOrder(const HeldOrder &order)
{
    update(m_path, [&](Json &doc) { return holdIn(doc, order); });
}

void UsedNumbers::releaseOrder(const std::string &store, const std::string &order)
{
    update(m_path, [&](Json &doc) {
        return eraseEntries(doc, kPedidos, heldOrder,
                            [&](const HeldOrder &old) { return old.store == store && old.order == order; });
    });
}

} // namespace app
