// The emission engine on its own, with the services and the window faked in memory: the roads of
// a sale whose job ended unknown, of the records ended runs left, of the counter and of a
// journal full of records, each decided in milliseconds. The journal is the real file.

#include "tests/app/NFCeXmlFixture.h"

#include "app/emission/RecordLife.h"
#include "app/emission/RunLock.h"
#include "app/emission/SaleEmission.h"
#include "app/emission/SaleNFCeMatch.h"
#include "platform/DateFormat.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{

using app::EmissionReply;
using app::NFCeFacts;
using Strings = std::vector<std::string>;

constexpr const char *Issuer = "11222333000181";

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Two coffees paid in cash, with order 501: the sale of most roads.
app::SaleJob coffees(double price = 18.9)
{
    app::SaleJob job;
    dataplatform::TDFeProduct coffee;
    coffee.FId = 1001;
    coffee.FName = "CAFÉ";
    coffee.FAmmount = 2;
    coffee.FPrice = price;
    job.products = {coffee};
    dataplatform::TPaymentForm cash;
    cash.FValue = 2 * price;
    job.payments = {cash};
    job.orders = {"501"};
    return job;
}

// The two services in memory: the fiscal-document service's NFC-e, the counter and the orders.
class FakeServices : public app::EmissionServices
{
public:
    struct Document {
        std::int32_t number = 0;
        std::string key;
        std::string xml;
        bool cancelled = false;
        // The month whose list shows it (the service's clock); every month's when unset.
        std::pair<std::int32_t, std::int32_t> listedIn{0, 0};
    };
    std::vector<Document> documents;
    std::int32_t counter = 456;
    std::int32_t counterUpdates = 0;
    std::map<std::string, std::int32_t> orders;
    std::vector<std::int32_t> sent;
    int lists = 0;
    // What happens meanwhile, each time the list is asked (another program in the folder acts).
    std::function<void()> onList;
    bool listFails = false;
    bool downloadFails = false;
    bool eventsFail = false;
    bool noNumber = false;
    std::set<std::string> refusedOrders; // orders the data service does not take
    std::set<std::string> cancelledByEvent; // keys of NFC-e cancelled, the list not saying so yet
    std::set<std::int32_t> unlisted; // numbers the list lags behind on
    // What a job's reply is; by default the service authorises it (or says its number is taken).
    std::function<EmissionReply(const dataplatform::TDFeParam &)> onSend;

    // Another emitter's NFC-e: `observation` as its additional information.
    void otherEmitter(std::int32_t number, const std::string &observation, double price = 18.9)
    {
        const app::SaleJob sale = coffees(price);
        dataplatform::TDFeParam p;
        p.FNumber = number;
        p.FProducts = sale.products;
        p.FPayment = sale.payments;
        p.FObs = observation;
        store(p, true, "87654321");
    }
    // Stores the job's NFC-e, authorised or without its protocol yet; its key.
    std::string store(const dataplatform::TDFeParam &p, bool authorised = true, const std::string &code = "12345678")
    {
        testsupport::NFCeXmlParts parts;
        parts.number = p.FNumber;
        parts.key = parts.protocolKey = testsupport::nfceKey(p.FNumber, code);
        parts.infCpl = p.FObs;
        parts.cStat = authorised ? "100" : "";
        parts.cpf = p.FCustomer ? p.FCustomer->FCorporateCode : "";
        const dataplatform::TDFeProduct &item = p.FProducts.at(0);
        parts.quantity = fixed(item.FAmmount, 4);
        parts.unitPrice = fixed(item.FPrice, 4);
        parts.itemTotal = fixed(item.FAmmount * item.FPrice, 2);
        parts.paid = fixed(p.FPayment.at(0).FValue, 2);
        parts.change = "0.00";
        documents.push_back({p.FNumber, parts.key, testsupport::nfceXml(parts)});
        return parts.key;
    }
    EmissionReply authorise(const dataplatform::TDFeParam &p)
    {
        EmissionReply reply;
        for (const Document &d : documents)
            if (d.number == p.FNumber) {
                reply.FStat = 204;
                reply.FMotive = "Duplicidade de NF-e";
                return reply;
            }
        reply.FKey = store(p);
        reply.FStat = 100;
        return reply;
    }

    std::string journal;
    std::string store() const override { return "lojanova"; }
    std::string journalPath() const override { return journal; }
    std::int32_t nextNumber(const std::string &cnpj, const app::UsedNumbers::Contents &journal,
                            std::string &) override
    {
        return noNumber ? 0 : std::max(counter, journal.highest(cnpj).value_or(0)) + 1;
    }
    bool readCounter(const std::string &, std::int32_t &id, std::int32_t &value) override
    {
        id = 3;
        value = counter;
        return true;
    }
    bool updateCounter(std::int32_t number, std::int32_t) override
    {
        counter = number;
        ++counterUpdates;
        return true;
    }
    bool updateOrder(const std::string &order, std::int32_t number, std::string &why) override
    {
        if (refusedOrders.count(order)) {
            why = "O serviço de dados não respondeu.";
            return false;
        }
        orders[order] = number;
        return true;
    }
    void resendHeldOrders() override {}
    void journalNotices() override {}
    dataplatform::TDFeParam job(std::int32_t number, const dataplatform::TDFeIssuer &,
                                const dataplatform::TDFeCustomer *customer,
                                const std::vector<dataplatform::TDFeProduct> &products,
                                const std::vector<dataplatform::TPaymentForm> &payments,
                                const std::string &observation) const override
    {
        dataplatform::TDFeParam p;
        p.FNumber = number;
        if (customer)
            p.FCustomer = std::make_unique<dataplatform::TDFeCustomer>(*customer);
        p.FProducts = products;
        p.FPayment = payments;
        p.FObs = observation;
        return p;
    }
    EmissionReply send(const dataplatform::TDFeParam &p) override
    {
        sent.push_back(p.FNumber);
        return onSend ? onSend(p) : authorise(p);
    }
    long timeOutMs = 60000;
    long lookupTimeOutMs() const override { return timeOutMs; }
    // The time-outs each call was given.
    std::vector<long> timeOuts;
    dataplatform::TArrayDFeFileXML list(const std::string &, std::int32_t year, std::int32_t month,
                                        long timeOut) override
    {
        timeOuts.push_back(timeOut);
        ++lists;
        if (onList)
            onList();
        if (listFails)
            throw platform::Exception("Erro: o serviço não respondeu");
        dataplatform::TArrayDFeFileXML out;
        for (const Document &d : documents) {
            if (unlisted.count(d.number) ||
                (d.listedIn.first != 0 && d.listedIn != std::pair<std::int32_t, std::int32_t>{year, month}))
                continue;
            dataplatform::TDFeFileXML entry;
            entry.FNumber = d.number;
            entry.FKey = d.key;
            entry.FStatus = d.cancelled ? "Cancelamento de NF-e homologado" : "Autorizado o uso da NF-e";
            out.push_back(entry);
        }
        return out;
    }
    dataplatform::TArrayDFeEventFileXML events(const std::string &, std::int32_t, std::int32_t, long) override
    {
        if (eventsFail)
            throw platform::Exception("Erro: a lista de eventos não veio");
        dataplatform::TArrayDFeEventFileXML out;
        for (const std::string &key : cancelledByEvent) {
            dataplatform::TDFeEventFileXML event;
            event.FKey = key;
            event.FDescription = "Cancelamento";
            out.push_back(event);
        }
        return out;
    }
    std::string download(const std::string &key, long) override
    {
        if (downloadFails)
            throw platform::Exception("Falha ao baixar o XML: conexão recusada");
        for (const Document &d : documents)
            if (d.key == key)
                return d.xml;
        throw platform::Exception("não achei");
    }
};

// The sale window in memory: the sale it holds, what it showed, the boxes and the answers.
class FakeScreen : public app::EmissionScreen
{
public:
    dataplatform::TDFeIssuer issuerRecord;
    app::SaleJob sale;
    Strings told;
    Strings asked;
    std::deque<bool> answers; // unanswered questions get Enter's answer
    Strings printed;
    std::optional<std::pair<app::SaleJob, bool>> restored;
    int closes = 0;
    std::optional<app::StopReason> stop;

    FakeScreen()
    {
        issuerRecord.FCorporateCode = Issuer;
        sale = coffees();
    }

    void tell(const std::string &text) override { told.push_back(text); }
    bool ask(const std::string &question, bool yesByDefault) override
    {
        asked.push_back(question);
        if (answers.empty())
            return yesByDefault;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    const dataplatform::TDFeIssuer *issuer() const override { return &issuerRecord; }
    void runStarted() override { stop.reset(); }
    std::string band;
    void showText(const std::string &text) override { band = text; }
    std::string bandText() const override { return band; }
    app::SaleJob saleJob() override { return sale; }
    void restoreSale(const app::SaleJob &job, bool emitting) override
    {
        restored = {job, emitting};
        sale = job;
    }
    void busy(const std::function<void()> &call) override { call(); }
    void authorised() override {}
    std::function<void()> onPrint;
    void print(const std::string &key) override
    {
        printed.push_back(key);
        if (onPrint)
            onPrint();
    }
    void closed() override { ++closes; }
    void stopped(app::StopReason reason) override { stop = reason; }
};

// The engine with the fakes, its journal in a folder of the test's own: no executable folder.
class SaleEmissionEngine : public ::testing::Test
{
protected:
    std::filesystem::path folder;
    FakeServices services;
    FakeScreen screen;
    std::int32_t number = 0;
    std::string key;
    std::unique_ptr<app::SaleEmission> emission;

    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("pdv-engine-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        services.journal = usedNumbersPath();
        restart();
    }
    void TearDown() override
    {
        emission.reset();
        std::filesystem::remove_all(folder);
    }
    std::string usedNumbersPath() const { return (folder / app::UsedNumbers::FileName).string(); }
    void forgetUsedNumbers() const { std::filesystem::remove(usedNumbersPath()); }
    // A new window, as after a start of the program.
    void restart() { emission = std::make_unique<app::SaleEmission>(services, screen, number, key); }
    // A case of a table: an empty journal, the services at their start, a new window.
    void startOver()
    {
        forgetUsedNumbers();
        services = FakeServices();
        services.journal = usedNumbersPath();
        screen = FakeScreen();
        restart();
    }
    void emit()
    {
        if (emission->start())
            emission->run();
    }
    std::vector<app::UsedNumbers::PendingJob> records() const
    {
        return app::UsedNumbers(usedNumbersPath()).pending(Issuer);
    }
    // A record a run that ended left for `n`: its sale's two coffees, its mark, order 501.
    app::UsedNumbers::PendingJob endedRun(std::int32_t n, const std::string &mark = app::newSaleMark())
    {
        app::UsedNumbers::PendingJob job;
        job.run = app::newSaleMark(); // no lock file of that run: it ended
        job.sale = mark;
        job.cnpj = Issuer;
        job.number = n;
        job.attempts = {platform::now()};
        job.store = "lojanova";
        job.orders = {"501"};
        const app::SaleJob sale = coffees();
        job.param = services.job(n, screen.issuerRecord, nullptr, sale.products, sale.payments,
                                 app::observationWithMark("", mark))
                        .ToJson();
        app::UsedNumbers(usedNumbersPath()).addPending(job);
        return job;
    }
    // A record written by a run that ended, in `state`, for the coffees (sent at `sentAt`).
    app::UsedNumbers::PendingJob endedRecord(std::int32_t n, app::UsedNumbers::Stored state,
                                             platform::TDateTime sentAt = platform::now())
    {
        app::UsedNumbers::PendingJob job;
        job.run = app::newSaleMark();
        job.sale = app::newSaleMark();
        job.cnpj = Issuer;
        job.number = n;
        job.attempts = {sentAt};
        job.store = "lojanova";
        job.orders = {"501"};
        const app::SaleJob sale = coffees();
        job.param = services.job(n, screen.issuerRecord, nullptr, sale.products, sale.payments,
                                 app::observationWithMark("", job.sale))
                        .ToJson();
        job.state = state;
        if (state == app::UsedNumbers::Stored::GivenUp)
            job.givenUpAt = sentAt;
        if (state == app::UsedNumbers::Stored::Closed) {
            job.key = testsupport::nfceKey(n);
            job.what = "NFC-e " + std::to_string(n) + " (R$ 37,80; 2 x CAFÉ; emitida em 13/12 10:00)";
            job.products = {1001};
            job.asks = true;
            job.orders.clear();
        }
        app::UsedNumbers(usedNumbersPath()).addPending(job);
        return job;
    }
    // The record of `n` as this run reads it; nothing when there is none.
    std::optional<app::UsedNumbers::PendingJob> recordOf(std::int32_t n) const
    {
        for (const app::UsedNumbers::PendingJob &record : app::UsedNumbers(usedNumbersPath()).read().records(Issuer))
            if (record.number == n)
                return record;
        return std::nullopt;
    }
    app::RecordState stateOf(std::int32_t n) const
    {
        const auto record = recordOf(n);
        return record ? app::stateOf(*record) : app::RecordState::Done;
    }
    // The program ends as a power cut ends it: its lock goes, and its records stay as written
    // (rewritten here under a run that holds no lock).
    void endThisRun()
    {
        std::ifstream in(usedNumbersPath(), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        text = text.substr(text.find('\n') + 1);
        const std::string run = app::RunLock::current();
        for (std::size_t at = text.find(run); at != std::string::npos; at = text.find(run, at))
            text.replace(at, run.size(), "0123456789abcdef0123456789abcdef");
        std::ofstream(usedNumbersPath(), std::ios::binary | std::ios::trunc) << text;
        restart();
    }
    static EmissionReply lost()
    {
        EmissionReply reply;
        reply.outcome = EmissionReply::Outcome::Unknown;
        reply.FStat = -1;
        reply.FMotive = "Erro: tempo esgotado";
        return reply;
    }
};

} // namespace

// A listed NFC-e counts for a number only when its key is the issuer's NFC-e of that number: its
// state, CNPJ, model and number. Another issuer's NFC-e, or one of another state or model, listed
// under the number and carrying the sale's mark, never closes the sale: it stays in doubt.
TEST_F(SaleEmissionEngine, AListedNFCeCountsOnlyWithTheIssuersKeyOfTheNumber)
{
    const auto chave = [](const std::string &uf, const std::string &cnpj, const std::string &modelo) {
        const std::string k = uf + "2612" + cnpj + modelo + "001000000457187654321";
        int digito = 0;
        fiscal::nfAuxiliar::GerarDigito(digito, k);
        return k + std::to_string(digito);
    };
    const struct Case {
        const char *what;
        std::string key;
    } cases[] = {
        {"another issuer's", chave("35", "44555666000181", "65")},
        {"another state's", chave("33", Issuer, "65")},
        {"an NF-e's", chave("35", Issuer, "55")},
        {"no key", ""},
        {"a text that is no key", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        std::string observation;
        services.onSend = [&](const dataplatform::TDFeParam &p) {
            observation = p.FObs;
            services.onSend = nullptr;
            return lost();
        };
        emit();
        ASSERT_EQ(screen.stop, app::StopReason::OutcomeUnknown);
        // The list shows it under 457, and its XML carries the sale's mark.
        testsupport::NFCeXmlParts parts;
        parts.key = parts.protocolKey = c.key;
        parts.infCpl = observation;
        parts.cpf = "";
        parts.quantity = "2.0000";
        parts.unitPrice = "18.9000";
        parts.itemTotal = "37.80";
        parts.paid = "37.80";
        services.documents.push_back({457, c.key, testsupport::nfceXml(parts)});
        emission->run();
        EXPECT_TRUE(screen.printed.empty()) << screen.printed.front();
        EXPECT_TRUE(key.empty()) << key;
        EXPECT_EQ(services.counter, 456);
        EXPECT_EQ(screen.closes, 0);
        EXPECT_EQ(records().size(), 1u);
        EXPECT_TRUE(screen.stop.has_value());
    }
}

TEST_F(SaleEmissionEngine, AfterAnUnknownOutcomeOnlyProofMovesOn)
{
    // The sale's first job ends unknown; what the service did meanwhile decides the next try.
    const struct Case {
        const char *what;
        bool processed;                             // the service authorised the lost job
        std::function<void(FakeServices &)> meanwhile;
        bool marksKept;
        std::vector<std::int32_t> sent; // every job of the sale
        std::int32_t closedWith;        // 0: it stops, nothing sent
        std::string told;               // the start of the last box
    } cases[] = {
        {"authorised, its reply lost", true, [](FakeServices &) {}, false, {457}, 457,
         "A NFC-e 457 já tinha sido autorizada para esta venda."},
        {"never processed: the same number again", false, [](FakeServices &) {}, false, {457, 457}, 457, ""},
        {"another sale's mark under the number", false,
         [](FakeServices &s) { s.otherEmitter(457, app::observationWithMark("", app::newSaleMark())); }, false,
         {457, 458}, 458, ""},
        {"no mark, the service seen to keep marks", false, [](FakeServices &s) { s.otherEmitter(457, ""); }, true,
         {457, 458}, 458, ""},
        {"no mark, the same goods, marks never seen kept", false, [](FakeServices &s) { s.otherEmitter(457, ""); },
         false, {457}, 0, "Não foi possível consultar a NFC-e 457"},
        {"the XML cannot be had", true, [](FakeServices &s) { s.downloadFails = true; }, false, {457}, 0,
         "Não foi possível consultar a NFC-e 457"},
        {"the list cannot be asked", true, [](FakeServices &s) { s.listFails = true; }, false, {457}, 0,
         "Não foi possível consultar a NFC-e 457"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        if (c.marksKept)
            app::UsedNumbers(usedNumbersPath()).rememberMarksKept(Issuer);
        const bool processed = c.processed;
        services.onSend = [&, processed](const dataplatform::TDFeParam &p) {
            if (processed)
                services.authorise(p);
            services.onSend = nullptr;
            return lost();
        };
        emit();
        ASSERT_EQ(screen.stop, app::StopReason::OutcomeUnknown);
        c.meanwhile(services);
        screen.told.clear();
        emission->run();
        EXPECT_EQ(services.sent, c.sent);
        if (!c.told.empty()) {
            ASSERT_FALSE(screen.told.empty());
            EXPECT_EQ(screen.told.back().rfind(c.told, 0), 0u) << screen.told.back();
        }
        if (c.closedWith == 0) {
            EXPECT_EQ(screen.stop, app::StopReason::ListUnavailable);
            EXPECT_TRUE(screen.printed.empty());
            EXPECT_EQ(services.counter, 456);
            EXPECT_EQ(records().size(), 1u);
            continue;
        }
        ASSERT_EQ(screen.printed.size(), 1u);
        EXPECT_EQ(screen.printed[0], testsupport::nfceKey(c.closedWith));
        EXPECT_EQ(services.counter, c.closedWith);
        EXPECT_EQ(services.orders["501"], c.closedWith);
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(screen.closes, 1);
    }
}

TEST_F(SaleEmissionEngine, TheStartSettlesWhatEndedRunsLeft)
{
    // A run that ended left its record of 457 for two coffees with order 501.
    const struct Case {
        const char *what;
        std::function<void(FakeServices &, const app::UsedNumbers::PendingJob &)> service;
        bool finished;              // closed at the start, its DANFE printed
        std::optional<bool> restored; // put back on the screen: emitting, or as an open sale
        std::string why;            // what the box says of it
    } cases[] = {
        {"its NFC-e authorised",
         [](FakeServices &s, const app::UsedNumbers::PendingJob &r) {
             dataplatform::TDFeParam p;
             p.FromJson(r.param);
             s.store(p);
         },
         true, std::nullopt, "de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela."},
        {"nothing of it at the service", [](FakeServices &, const auto &) {}, false, true,
         "(ela não aparece na lista de NFC-e)"},
        {"its NFC-e without its protocol yet",
         [](FakeServices &s, const app::UsedNumbers::PendingJob &r) {
             dataplatform::TDFeParam p;
             p.FromJson(r.param);
             s.store(p, false);
         },
         false, true, "(ela está no serviço de documentos fiscais sem o protocolo de autorização)"},
        {"the service cannot be asked", [](FakeServices &s, const auto &) { s.listFails = true; }, false, true,
         "(não foi possível consultá-la: Erro: o serviço não respondeu)"},
        {"its number another sale's",
         [](FakeServices &s, const auto &) { s.otherEmitter(457, app::observationWithMark("", app::newSaleMark())); },
         false, false, "Os produtos da venda interrompida da NFC-e 457 (R$ 37,80; 2 x CAFÉ; enviada em "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        const app::UsedNumbers::PendingJob record = endedRun(457);
        c.service(services, record);
        screen.answers = {true}; // the print
        emission->settleAtStart();
        EXPECT_TRUE(services.sent.empty());
        ASSERT_FALSE(screen.told.empty());
        EXPECT_NE(screen.told[0].find("NFC-e 457 (R$ 37,80; 2 x CAFÉ; "), std::string::npos) << screen.told[0];
        EXPECT_NE(screen.told[0].find(c.why), std::string::npos) << screen.told[0];
        if (c.finished) {
            EXPECT_EQ(screen.asked, Strings{"Imprimir o DANFE da NFC-e 457 agora?"});
            EXPECT_EQ(screen.printed, Strings{testsupport::nfceKey(457)});
            EXPECT_EQ(services.counter, 457);
            EXPECT_EQ(services.orders["501"], 457);
            // Closed: it stays only to ask about a sale with its products.
            ASSERT_EQ(records().size(), 1u);
            EXPECT_EQ(stateOf(457), app::RecordState::Closed);
            EXPECT_FALSE(records()[0].printPending);
            EXPECT_FALSE(screen.restored);
            continue;
        }
        EXPECT_TRUE(screen.printed.empty());
        EXPECT_EQ(services.counter, 456);
        EXPECT_TRUE(services.orders.empty());
        ASSERT_TRUE(screen.restored);
        EXPECT_EQ(screen.restored->second, *c.restored);
        EXPECT_EQ(screen.restored->first.orders, Strings{"501"});
        ASSERT_EQ(screen.restored->first.products.size(), 1u);
        EXPECT_EQ(screen.restored->first.products[0].FPrice, 18.9);
        // The record is this run's now, so that no other program in the folder puts the same
        // goods back: on the screen with its number in doubt (nothing is sent until the list
        // says), or as an open sale whose first job will replace it.
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].run, app::RunLock::current());
        EXPECT_EQ(records()[0].sale, record.sale);
        EXPECT_EQ(stateOf(457), *c.restored ? app::RecordState::Sending : app::RecordState::Open);
        if (*c.restored) {
            EXPECT_EQ(number, 457);
        }
    }
}

TEST_F(SaleEmissionEngine, TheCounterIsReadAgainAndNeverMovesBack)
{
    services.onSend = [this](const dataplatform::TDFeParam &p) {
        // Other tills closed up to 460 while this job was out.
        services.counter = 460;
        return services.authorise(p);
    };
    emit();
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{457});
    EXPECT_EQ(services.counter, 460);
    EXPECT_EQ(services.counterUpdates, 0);
    EXPECT_EQ(services.orders["501"], 457);
}

TEST_F(SaleEmissionEngine, ASaleThatMayBeAnInterruptedOneAsksUntilAnswered)
{
    // The start finished an interrupted sale of two coffees as 457.
    const app::UsedNumbers::PendingJob record = endedRun(457);
    dataplatform::TDFeParam p;
    p.FromJson(record.param);
    services.store(p);
    screen.answers = {false}; // no print
    emission->settleAtStart();
    screen.asked.clear();
    // The power goes before anything else happens: the journal still knows that sale.
    restart();

    // Coffee again, at another price and without the order: Enter keeps it from going out.
    screen.sale = coffees(17.5);
    screen.sale.orders.clear();
    EXPECT_FALSE(emission->start());
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_EQ(screen.asked[0].rfind("Esta venda tem produtos em comum com uma venda interrompida, a NFC-e 457 (R$ "
                                    "37,80; 2 x CAFÉ; emitida em ",
                                    0),
              0u)
        << screen.asked[0];
    EXPECT_TRUE(services.sent.empty());

    // "Another purchase": it goes out, and that interrupted sale asks no more.
    screen.answers = {true};
    emit();
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
    screen.asked.clear();
    emission->newSale();
    emit();
    EXPECT_TRUE(screen.asked.empty());
    EXPECT_EQ(services.sent, (std::vector<std::int32_t>{458, 459}));
    restart();
    emit();
    EXPECT_TRUE(screen.asked.empty());
    EXPECT_TRUE(records().empty());
}

TEST_F(SaleEmissionEngine, ManyRecordsAreLookedUpWithOneListCallPerMonthAndComeBackTheNewestFirst)
{
    for (std::int32_t n = 900000; n < 900200; ++n)
        endedRun(n);
    emission->settleAtStart();
    EXPECT_EQ(services.lists, 3);
    // One box, of the sale back on the screen (the last written) and how many wait.
    ASSERT_EQ(screen.told.size(), 1u);
    EXPECT_EQ(screen.told[0].rfind("A venda da NFC-e 900199 ", 0), 0u) << screen.told[0];
    EXPECT_NE(screen.told[0].find("Há mais 199 vendas interrompidas"), std::string::npos);
    ASSERT_TRUE(screen.restored);
    EXPECT_EQ(number, 900199);

    // Given up, the next one comes back, told alone.
    screen.answers = {true};
    std::string question;
    EXPECT_FALSE(emission->beforeCancel(question));
    emission->cancelled();
    screen.told.clear();
    emission->screenFree();
    ASSERT_EQ(screen.told.size(), 1u);
    EXPECT_EQ(screen.told[0].rfind("A venda da NFC-e 900198 ", 0), 0u) << screen.told[0];
    EXPECT_NE(screen.told[0].find("Há mais 198 vendas interrompidas"), std::string::npos);
    EXPECT_EQ(number, 900198);
    EXPECT_EQ(stateOf(900199), app::RecordState::GivenUp);
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(SaleEmissionEngine, EveryMoveOfARecordsTable)
{
    // One row per move of the table a record's life follows: the record is put where the move
    // starts, the engine makes the move as the program does, and the record stands where the
    // table says. Record 457 is the one that moves.
    using S = app::RecordState;
    using M = app::RecordMove;
    using Stored = app::UsedNumbers::Stored;
    const platform::TDateTime longAgo = platform::now() - 70;
    const auto authorised = [this](const app::UsedNumbers::PendingJob &record) {
        dataplatform::TDFeParam p;
        p.FromJson(record.param);
        services.store(p);
    };
    const auto lostFirst = [this] {
        services.onSend = [this](const dataplatform::TDFeParam &) { return lost(); };
        emit();
    };
    const auto giveUp = [this] {
        std::string question;
        emission->beforeCancel(question);
        emission->cancelled();
    };
    const auto putBackOpen = [this] {
        endedRecord(457, Stored::Open);
        emission->settleAtStart();
    };
    const struct Row {
        S from;
        M move;
        std::function<void()> act;
        // Where the record stands once the program is done: another move may follow at once.
        std::optional<S> after = std::nullopt;
    } rows[] = {
        {S::None, M::JobRecorded,
         [&] {
             services.onSend = [this](const dataplatform::TDFeParam &) {
                 EXPECT_EQ(stateOf(457), S::Sending);
                 return lost();
             };
             emit();
         }},
        {S::Sending, M::JobRecorded,
         [&] {
             // Each job leaves at a time of its own.
             auto seconds = std::make_shared<int>(0);
             emission->setClock([seconds] { return platform::now() + ++*seconds / 86400.0; });
             lostFirst();
             emission->run();
             EXPECT_EQ(services.sent, (std::vector<std::int32_t>{457, 457}));
             EXPECT_EQ(recordOf(457)->attempts.size(), 2u);
         }},
        {S::Sending, M::SaleClosed, [&] { emit(); }},
        {S::Sending, M::NumberSettled,
         [&] {
             services.onSend = [](const dataplatform::TDFeParam &) {
                 EmissionReply refused;
                 refused.FStat = 539;
                 refused.FMotive = "Rejeição";
                 return refused;
             };
             emit();
         }},
        {S::Sending, M::CancelledInDoubt,
         [&] {
             lostFirst();
             giveUp();
         }},
        {S::Sending, M::RunEnded,
         [&] {
             lostFirst();
             endThisRun();
         }},
        {S::Left, M::FoundAuthorised,
         [&] {
             authorised(endedRun(457));
             emission->settleAtStart();
         }},
        {S::Left, M::FoundWithoutNFCe,
         [&] {
             // Another sale's NFC-e under 457; a newer interrupted sale takes the screen.
             endedRecord(457, Stored::Sending, platform::now() - 1);
             services.otherEmitter(457, app::observationWithMark("", app::newSaleMark()));
             endedRun(458);
             emission->settleAtStart();
             EXPECT_EQ(number, 458);
         }},
        {S::Left, M::FoundInDoubt,
         [&] {
             endedRecord(457, Stored::Sending, platform::now() - 1);
             endedRun(458);
             emission->settleAtStart();
             EXPECT_EQ(number, 458);
         }},
        {S::Left, M::PutBack,
         [&] {
             endedRun(457);
             emission->settleAtStart();
             EXPECT_EQ(number, 457);
         }},
        {S::Left, M::Unreadable,
         [&] {
             app::UsedNumbers::PendingJob job = endedRecord(457, Stored::Sending);
             app::UsedNumbers(usedNumbersPath()).settle(Issuer, {app::UsedNumbers::keyOf(job)});
             job.param = {{"products", "ilegível"}};
             app::UsedNumbers(usedNumbersPath()).addPending(job);
             emission->settleAtStart();
             ASSERT_FALSE(screen.told.empty());
             EXPECT_NE(screen.told.back().find("não pôde voltar para a tela"), std::string::npos);
         }},
        {S::LeftOpen, M::PutBack,
         [&] {
             putBackOpen();
             ASSERT_TRUE(screen.restored);
             EXPECT_FALSE(screen.restored->second);
         }},
        {S::LeftOpen, M::Unreadable,
         [&] {
             app::UsedNumbers::PendingJob job = endedRecord(457, Stored::Open);
             app::UsedNumbers(usedNumbersPath()).settle(Issuer, {app::UsedNumbers::keyOf(job)});
             job.param = {{"products", "ilegível"}};
             app::UsedNumbers(usedNumbersPath()).addPending(job);
             emission->settleAtStart();
         }},
        {S::Open, M::OpenSold,
         [&] {
             putBackOpen();
             emit();
             EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
         }},
        {S::Open, M::OpenCancelled,
         [&] {
             putBackOpen();
             emission->cancelled();
         }},
        {S::Open, M::RunEnded,
         [&] {
             putBackOpen();
             endThisRun();
         }},
        {S::Closed, M::PrintOffered,
         [&] {
             app::UsedNumbers::PendingJob job = endedRecord(457, Stored::Closed);
             app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(job), [](auto &r) {
                 r.printPending = true;
                 return true;
             });
             emission->settleAtStart();
             EXPECT_EQ(screen.printed, Strings{testsupport::nfceKey(457)});
             EXPECT_FALSE(recordOf(457)->printPending);
         }},
        {S::Closed, M::AnotherPurchase,
         [&] {
             endedRecord(457, Stored::Closed);
             screen.answers = {true};
             emit();
             EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
         }},
        {S::Closed, M::BoundPassed,
         [&] {
             endedRecord(457, Stored::Closed, longAgo);
             emission->settleAtStart();
         }},
        {S::Closed, M::NothingLeft,
         [&] {
             app::UsedNumbers::PendingJob job = endedRecord(457, Stored::Closed);
             app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(job), [](auto &r) {
                 r.printPending = true;
                 r.asks = false;
                 return true;
             });
             emission->settleAtStart();
             EXPECT_EQ(screen.printed, Strings{testsupport::nfceKey(457)});
         }},
        {S::GivenUp, M::WatchFoundAuthorised,
         [&] {
             authorised(endedRecord(457, Stored::GivenUp));
             emission->settleAtStart();
             ASSERT_EQ(screen.asked.size(), 1u);
             EXPECT_NE(screen.asked[0].find("Não: cancele a NFC-e 457 na lista de NFC-e (F7)."), std::string::npos);
             EXPECT_EQ(recordOf(457)->key, testsupport::nfceKey(457));
         }},
        {S::GivenUp, M::KeptByCashier,
         [&] {
             authorised(endedRecord(457, Stored::GivenUp));
             screen.answers = {true};
             // Closed as the purchase's while its DANFE is offered; then nothing is left of it.
             screen.onPrint = [&] { EXPECT_EQ(stateOf(457), S::Closed); };
             emission->settleAtStart();
             EXPECT_EQ(screen.printed, Strings{testsupport::nfceKey(457)});
             EXPECT_EQ(services.orders["501"], 457);
         },
         S::Done},
        {S::GivenUp, M::SoldOnScreen,
         [&] {
             authorised(endedRecord(457, Stored::GivenUp));
             screen.answers = {true};
             emit();
             EXPECT_TRUE(services.sent.empty());
             EXPECT_EQ(screen.printed, Strings{testsupport::nfceKey(457)});
         }},
        {S::GivenUp, M::ToBeCancelled,
         [&] {
             authorised(endedRecord(457, Stored::GivenUp));
             screen.answers = {false};
             emission->settleAtStart();
             EXPECT_TRUE(recordOf(457)->toCancel);
         }},
        {S::GivenUp, M::WatchSettled,
         [&] {
             authorised(endedRecord(457, Stored::GivenUp));
             services.documents.back().cancelled = true;
             emission->settleAtStart();
             EXPECT_TRUE(screen.told.empty());
         }},
        {S::GivenUp, M::BoundPassed,
         [&] {
             endedRecord(457, Stored::GivenUp, longAgo);
             emission->settleAtStart();
         }},
    };
    for (const app::RecordMoveRow &move : app::recordMoves()) {
        const auto row = std::find_if(std::begin(rows), std::end(rows),
                                      [&](const Row &r) { return r.from == move.from && r.move == move.move; });
        SCOPED_TRACE(static_cast<int>(move.from) * 100 + static_cast<int>(move.move));
        ASSERT_NE(row, std::end(rows)) << "a move of the table without its row";
        startOver();
        row->act();
        EXPECT_EQ(stateOf(457), row->after.value_or(move.to));
    }
}

TEST_F(SaleEmissionEngine, ASaleGivenUpAndFoundAuthorisedLaterIsAskedAboutUntilTheCashierAnswers)
{
    // The job is authorised and its reply lost; the list lags, so the cashier gives the sale up
    // on the risk question. The same goods are rung up again: the sale given up is looked up
    // first, is not listed yet, and the sale goes out as 458, the cashier told that 457 may still
    // turn up. At the next starts the cashier is asked whose 457 is; Enter says it is to be
    // cancelled in F7 (its order free again), and it is asked again while it stands valid. Nothing
    // of it comes back on the screen.
    services.onSend = [this](const dataplatform::TDFeParam &p) {
        services.authorise(p);
        services.onSend = nullptr;
        return lost();
    };
    services.unlisted = {457};
    emit();
    std::string question;
    EXPECT_FALSE(emission->beforeCancel(question));
    EXPECT_NE(question.find("pode ter sido autorizada"), std::string::npos);
    emission->cancelled();

    screen.told.clear();
    screen.sale.orders = {"501"};
    emit();
    EXPECT_TRUE(screen.asked.empty());
    ASSERT_EQ(screen.told.size(), 1u);
    EXPECT_NE(screen.told[0].find("se a NFC-e 457 for autorizada, o programa avisa"), std::string::npos) << screen.told[0];
    EXPECT_EQ(services.sent, (std::vector<std::int32_t>{457, 458}));
    EXPECT_EQ(services.orders["501"], 458);

    services.unlisted.clear();
    for (int start = 0; start < 2; ++start) {
        restart();
        screen.told.clear();
        screen.asked.clear();
        screen.restored.reset();
        emission->settleAtStart();
        EXPECT_TRUE(screen.told.empty());
        ASSERT_EQ(screen.asked.size(), 1u);
        EXPECT_EQ(screen.asked[0].rfind("A NFC-e 457 (R$ 37,80; 2 x CAFÉ; emitida em ", 0), 0u) << screen.asked[0];
        EXPECT_NE(screen.asked[0].find("é de uma venda cancelada no caixa em "), std::string::npos);
        EXPECT_FALSE(screen.restored);
        EXPECT_EQ(stateOf(457), app::RecordState::GivenUp);
        EXPECT_TRUE(recordOf(457)->toCancel);
        EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).read().ordersInRecords("lojanova").empty());
    }
    EXPECT_EQ(services.counter, 458);
    EXPECT_EQ(services.orders["501"], 458);
    EXPECT_EQ(services.sent, (std::vector<std::int32_t>{457, 458}));
}

TEST_F(SaleEmissionEngine, WhatProvesASalesNFCe)
{
    // What each lookup takes for proof, where a slip would let a second NFC-e through: the
    // service is known to keep the marks only from this till's own, never from a text that
    // looks like one in another emitter's NFC-e nor from the issuer having an entry; a record's
    // own sale is judged by its mark, as marks are really known; a cancellation the list does
    // not show yet is looked for in the events, and without them nothing is proven.
    const auto lostAndAuthorised = [this](bool authorise) {
        services.onSend = [this, authorise](const dataplatform::TDFeParam &p) {
            if (authorise)
                services.authorise(p);
            services.onSend = nullptr;
            return lost();
        };
        emit();
        ASSERT_EQ(screen.stop, app::StopReason::OutcomeUnknown);
    };

    // Another emitter's NFC-e carries a mark-like text: read, it shows nothing about marks.
    services.otherEmitter(457, app::observationWithMark("", app::newSaleMark()));
    services.unlisted = {457};
    lostAndAuthorised(false);
    services.unlisted.clear();
    emission->run();
    EXPECT_EQ(services.sent, (std::vector<std::int32_t>{457, 458}));
    EXPECT_FALSE(app::UsedNumbers(usedNumbersPath()).read().marksKept(Issuer));
    // So an NFC-e without a mark under the next sale's number proves nothing either way.
    emission->newSale();
    services.otherEmitter(459, "");
    services.unlisted = {459};
    lostAndAuthorised(false);
    services.unlisted.clear();
    screen.told.clear();
    emission->run();
    EXPECT_EQ(screen.stop, app::StopReason::ListUnavailable);
    ASSERT_FALSE(screen.told.empty());
    EXPECT_NE(screen.told.back().find("não traz marca de venda"), std::string::npos) << screen.told.back();

    // The issuer's entry (its counter remembered) is no sign that marks are kept.
    startOver();
    app::UsedNumbers(usedNumbersPath()).record(Issuer, 456);
    services.otherEmitter(457, "");
    services.unlisted = {457};
    lostAndAuthorised(false);
    services.unlisted.clear();
    emission->run();
    EXPECT_EQ(screen.stop, app::StopReason::ListUnavailable);
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{457});

    // A record of a run that ended, marked: an NFC-e under its number without a mark, with its
    // very content, is not taken for its own, nor for another sale's.
    startOver();
    endedRun(457);
    services.otherEmitter(457, "");
    emission->settleAtStart();
    ASSERT_TRUE(screen.restored);
    EXPECT_TRUE(screen.restored->second) << "back in doubt, not as an open sale";
    EXPECT_EQ(services.counter, 456);
    EXPECT_TRUE(services.orders.empty());
    ASSERT_FALSE(screen.told.empty());
    EXPECT_NE(screen.told[0].find("não traz marca de venda"), std::string::npos) << screen.told[0];

    // This sale's NFC-e, cancelled by an event the list does not show yet; or the events cannot
    // be had: neither is taken for a valid NFC-e of the sale.
    for (const bool eventsFail : {false, true}) {
        SCOPED_TRACE(eventsFail);
        startOver();
        lostAndAuthorised(true);
        if (eventsFail)
            services.eventsFail = true;
        else
            services.cancelledByEvent = {services.documents.at(0).key};
        emission->run();
        EXPECT_EQ(screen.stop, eventsFail ? app::StopReason::ListUnavailable : app::StopReason::Cancelled);
        EXPECT_TRUE(screen.printed.empty());
        EXPECT_EQ(services.counter, 456);
        EXPECT_EQ(services.sent, std::vector<std::int32_t>{457});
    }
}

TEST_F(SaleEmissionEngine, TheQuestionAsksAboutAnyProductInCommonAndCountsOnceTheSaleHasItsNumber)
{
    // A sale closed at a start sold coffee (1001) and a helmet (2001). A sale of sugar and a helmet
    // has the helmet in common: it asks, naming the helmet only.
    const app::UsedNumbers::PendingJob closed = endedRecord(457, app::UsedNumbers::Stored::Closed);
    app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(closed), [](auto &r) {
        r.products = {1001, 2001};
        return true;
    });
    dataplatform::TDFeProduct sugar;
    sugar.FId = 3001;
    sugar.FName = "AÇÚCAR";
    sugar.FAmmount = 1;
    sugar.FPrice = 4.99;
    dataplatform::TDFeProduct helmet = sugar;
    helmet.FId = 2001;
    helmet.FName = "CAPACETE";
    helmet.FPrice = 249.9;
    screen.sale.products = {sugar, helmet};

    // Yes, but no number can be had: the answer is not spent, and the purchase typed again asks.
    services.noNumber = true;
    screen.answers = {true};
    EXPECT_FALSE(emission->start());
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_NE(screen.asked[0].find("): CAPACETE.\r"), std::string::npos) << screen.asked[0];
    EXPECT_EQ(stateOf(457), app::RecordState::Closed);
    services.noNumber = false;
    screen.asked.clear();
    EXPECT_FALSE(emission->start());
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_EQ(screen.told.back().rfind("Esta venda não foi emitida. Se ela for a mesma compra da NFC-e 457, ", 0), 0u);
    // Yes with a number: it asks no more.
    screen.answers = {true};
    emit();
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
    EXPECT_EQ(stateOf(457), app::RecordState::Done);
}

TEST_F(SaleEmissionEngine, WhatAStartPutsBackAndOffersOnce)
{
    // A record whose NFC-e was cancelled: its goods come back as an open sale, the cashier told.
    {
        const app::UsedNumbers::PendingJob record = endedRun(457);
        dataplatform::TDFeParam p;
        p.FromJson(record.param);
        services.store(p);
        services.documents.back().cancelled = true;
        emission->settleAtStart();
        ASSERT_TRUE(screen.restored);
        EXPECT_FALSE(screen.restored->second);
        ASSERT_EQ(screen.told.size(), 1u);
        EXPECT_EQ(screen.told[0].rfind("A NFC-e 457 de uma venda interrompida foi autorizada e depois cancelada", 0), 0u)
            << screen.told[0];
        EXPECT_EQ(stateOf(457), app::RecordState::Open);
    }

    // A start cut in the close of a record found authorised, its counter updated and its orders
    // not: the next start finishes it and offers its DANFE once. The first of its two orders is
    // refused and held; the second is still updated.
    startOver();
    const app::UsedNumbers::PendingJob record = endedRun(457);
    app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(record), [](auto &r) {
        r.orders = {"501", "502"};
        r.claimedAt = platform::now();
        return true;
    });
    dataplatform::TDFeParam p;
    p.FromJson(record.param);
    services.store(p);
    services.counter = 457;
    services.refusedOrders = {"501"};
    emission->settleAtStart();
    EXPECT_EQ(screen.asked, Strings{"Imprimir o DANFE da NFC-e 457 agora?"});
    EXPECT_EQ(screen.printed.size(), 1u);
    EXPECT_EQ(services.orders.count("501"), 0u);
    EXPECT_EQ(services.orders["502"], 457);
    const auto held = app::UsedNumbers(usedNumbersPath()).read().heldOrders("lojanova");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].order, "501");
    // The next start offers nothing more.
    restart();
    screen.asked.clear();
    emission->settleAtStart();
    EXPECT_TRUE(screen.asked.empty());
}

TEST_F(SaleEmissionEngine, ASaleClosedOnTheScreenWhoseOrderWaitedIsNotToldAsInterruptedAfterARestart)
{
    // The order's update is refused while another program holds the journal, so its hold cannot
    // be written either; the journal is free again by the print. The close's change then holds
    // the order and ends the record: after the program ends and starts again, the sale is not
    // told as an interrupted one, its DANFE is not offered, and the order goes out with the next
    // close.
    const std::string lock = usedNumbersPath() + ".lock";
    int fd = -1;
    services.refusedOrders = {"501"};
    services.onSend = [&](const dataplatform::TDFeParam &p) {
        fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        return services.authorise(p);
    };
    const int saved = app::UsedNumbers::LockWaitMs;
    app::UsedNumbers::LockWaitMs = 100;
    screen.onPrint = [&] {
        ::close(fd);
        fd = -1;
    };
    emit();
    app::UsedNumbers::LockWaitMs = saved;
    EXPECT_EQ(screen.closes, 1);
    EXPECT_EQ(services.orders.count("501"), 0u);

    endThisRun();
    screen.told.clear();
    screen.asked.clear();
    emission->settleAtStart();
    EXPECT_TRUE(screen.told.empty()) << screen.told.front();
    EXPECT_TRUE(screen.asked.empty());
    EXPECT_TRUE(records().empty());
    const auto held = app::UsedNumbers(usedNumbersPath()).read().heldOrders("lojanova");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].number, 457);
}

TEST_F(SaleEmissionEngine, WhatIsOnlyWatchedOrAskedAboutEndsAtItsBound)
{
    // A sale given up and one closed at a start, both sent two months ago: the start lets them go,
    // their numbers remembered, and a sale of the same goods asks nothing and asks no list.
    const platform::TDateTime longAgo = platform::now() - 62;
    endedRecord(457, app::UsedNumbers::Stored::GivenUp, longAgo);
    endedRecord(458, app::UsedNumbers::Stored::Closed, longAgo);
    endedRecord(459, app::UsedNumbers::Stored::Closed);
    emission->settleAtStart();
    EXPECT_EQ(stateOf(457), app::RecordState::Done);
    EXPECT_EQ(stateOf(458), app::RecordState::Done);
    EXPECT_EQ(stateOf(459), app::RecordState::Closed);
    EXPECT_EQ(app::UsedNumbers(usedNumbersPath()).highest(Issuer), 458);
    EXPECT_EQ(app::watchEnds(platform::encodeDateTime(2026, 12, 13, 10, 0, 0)), platform::encodeDate(2027, 2, 1));
    EXPECT_EQ(app::watchEnds(platform::encodeDateTime(2026, 11, 30, 23, 59, 0)), platform::encodeDate(2027, 1, 1));

    services.lists = 0;
    screen.answers = {true};
    emit();
    EXPECT_EQ(screen.asked.size(), 1u) << "the recent one asks";
    EXPECT_EQ(services.lists, 0);
}

TEST_F(SaleEmissionEngine, ALookupReadsTheAttemptsMonthAndTheMonthsAroundItOnlyWhenThatDoesNotShowTheSale)
{
    // An interrupted sale of mid-December: its NFC-e in its own month costs one list; not there,
    // the months before and after are read too, where a service whose clock is ahead may have
    // dated it.
    const platform::TDateTime midDecember = platform::encodeDateTime(2026, 12, 15, 10, 0, 0);
    const struct Case {
        const char *what;
        std::pair<std::int32_t, std::int32_t> listedIn; // {0, 0}: not there at all
        int lists;
        app::ListAnswer answer;
    } cases[] = {
        {"in its own month", {2026, 12}, 1, app::ListAnswer::ThisSale},
        {"in the month after", {2027, 1}, 3, app::ListAnswer::ThisSale},
        {"nowhere", {0, 0}, 3, app::ListAnswer::Absent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        const app::UsedNumbers::PendingJob record = endedRecord(457, app::UsedNumbers::Stored::Sending, midDecember);
        if (c.listedIn.first != 0) {
            dataplatform::TDFeParam p;
            p.FromJson(record.param);
            services.store(p);
            services.documents.back().listedIn = c.listedIn;
        }
        app::UsedNumbers journal(usedNumbersPath());
        app::EmissionLookup lookup(services, screen, journal);
        const app::SaleProof proof{{record.sale}, app::saleContent(record.param), false, false};
        const std::vector<app::NFCeLookup> found = lookup.lookUp(Issuer, {{457, record.attempts, proof}});
        EXPECT_EQ(services.lists, c.lists);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].answer, c.answer);
    }
}

TEST_F(SaleEmissionEngine, OneLookupWaitsForTheServiceOnceForAllItsCalls)
{
    // Two sales given up in two months, and a list that takes its whole time-out: the first call
    // spends the lookup's time, and what is left is not asked but unavailable, saying that the
    // service did not answer.
    services.timeOutMs = 200;
    services.listFails = true;
    // The list does not answer before its time-out.
    services.onList = [this] { std::this_thread::sleep_for(std::chrono::milliseconds(services.timeOuts.back())); };
    app::UsedNumbers journal(usedNumbersPath());
    app::EmissionLookup lookup(services, screen, journal);
    const platform::TDateTime november = platform::encodeDateTime(2026, 11, 15, 10, 0, 0);
    const platform::TDateTime december = platform::encodeDateTime(2026, 12, 15, 10, 0, 0);
    const std::vector<app::NFCeLookup> found = lookup.lookUp(Issuer, {{457, {november}, {}}, {458, {december}, {}}});
    EXPECT_EQ(services.lists, 1);
    ASSERT_EQ(services.timeOuts.size(), 1u);
    EXPECT_LE(services.timeOuts[0], 200);
    ASSERT_EQ(found.size(), 2u);
    for (const app::NFCeLookup &f : found)
        EXPECT_EQ(f.answer, app::ListAnswer::Unavailable);
    EXPECT_EQ(found[1].error, "o serviço de documentos fiscais não respondeu em 1 segundo");
}

TEST_F(SaleEmissionEngine, TheStartNamesEveryNFCeItClosedTheNewestFirst)
{
    // Five interrupted sales are found authorised at a start: the three newest are told in
    // paragraphs, the other two named a line each, the newest first; with four, the one left is
    // named in the singular.
    for (const int count : {5, 4}) {
        SCOPED_TRACE(count);
        startOver();
        for (int i = 0; i < count; ++i) {
            const app::UsedNumbers::PendingJob record =
                endedRecord(457 + i, app::UsedNumbers::Stored::Sending, platform::now() - (count - i) / 1440.0);
            dataplatform::TDFeParam p;
            p.FromJson(record.param);
            services.store(p);
        }
        screen.answers = std::deque<bool>(static_cast<std::size_t>(count), false); // no print now
        emission->settleAtStart();
        ASSERT_FALSE(screen.told.empty());
        const std::string &box = screen.told[0];
        const std::size_t newest = box.find("A NFC-e " + std::to_string(456 + count) + " ");
        const std::size_t third = box.find("A NFC-e " + std::to_string(454 + count) + " ");
        EXPECT_EQ(newest, 0u) << box;
        EXPECT_NE(third, std::string::npos) << box;
        const std::string rest = count == 5 ? "Outras 2 vendas interrompidas também foram encerradas com as suas "
                                              "NFC-e, autorizadas:\rNFC-e 458 (R$ 37,80; emitida em "
                                            : "Outra venda interrompida também foi encerrada com a sua NFC-e, "
                                              "autorizada:\rNFC-e 457 (R$ 37,80; emitida em ";
        EXPECT_NE(box.find(rest), std::string::npos) << box;
        if (count == 5) {
            EXPECT_NE(box.find(")\rNFC-e 457 (R$ 37,80; emitida em "), std::string::npos) << box;
        }
    }
}

TEST_F(SaleEmissionEngine, WhatABoxNamesSaysOneInTheSingular)
{
    // A sale of six, seven items is named by its first five and how many more.
    for (const int items : {6, 7}) {
        app::UsedNumbers::PendingJob record;
        record.number = 457;
        record.attempts = {platform::now()};
        dataplatform::TDFeParam p;
        for (int i = 0; i < items; ++i) {
            dataplatform::TDFeProduct product;
            product.FId = 1000 + i;
            product.FName = "ITEM " + std::to_string(i);
            product.FAmmount = 1;
            product.FPrice = 1;
            p.FProducts.push_back(product);
        }
        record.param = p.ToJson();
        const std::string text = app::InterruptedSales::describe(record);
        EXPECT_NE(text.find(items == 6 ? "1 x ITEM 4 e mais 1 item;" : "1 x ITEM 4 e mais 2 itens;"),
                  std::string::npos)
            << text;
    }
}

TEST_F(SaleEmissionEngine, TheBandSaysWhatTheSaleIsOnceTheLookupsOfItsWayInAreDone)
{
    // A sale that may be an interrupted one stays on its page with the box that says so: the band
    // does not keep saying that the program consults the service.
    endedRun(457);
    screen.band = "TOTAL R$ 37,80";
    emit();
    EXPECT_EQ(services.lists, 3);
    EXPECT_EQ(screen.band, "TOTAL R$ 37,80");
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(SaleEmissionEngine, ASaleInDoubtOrOpenOutlivesTheBoundOfWhatIsOnlyWatched)
{
    // The bound ends only what is watched or asked about (a sale given up, one closed at a start).
    // A sale a run that ended left, in doubt or open, is still to be sold: however old, the start
    // puts it back on the screen and the cashier reads of it; nothing of it goes without a word.
    using Stored = app::UsedNumbers::Stored;
    for (const Stored state : {Stored::Sending, Stored::Open}) {
        const bool inDoubt = state == Stored::Sending;
        SCOPED_TRACE(inDoubt ? "in doubt" : "open");
        startOver();
        endedRecord(457, state, platform::now() - 70);
        emission->settleAtStart();
        ASSERT_TRUE(screen.restored);
        EXPECT_EQ(screen.restored->second, inDoubt);
        EXPECT_EQ(stateOf(457), inDoubt ? app::RecordState::Sending : app::RecordState::Open);
        ASSERT_EQ(screen.told.size(), 1u);
        EXPECT_NE(screen.told[0].find("NFC-e 457 (R$ 37,80; 2 x CAFÉ; enviada em "), std::string::npos)
            << screen.told[0];
    }
}

TEST_F(SaleEmissionEngine, ASaleBackOnTheScreenIsJudgedByItsMarkUnlessItsJobWentOutWithout)
{
    // The list cannot be read at the start, so the sale comes back in doubt; then an NFC-e without
    // a mark, with the sale's very content, turns up under its number. A sale whose job carried
    // its mark did not get that NFC-e (another emitter's, or another purchase of the same goods):
    // "Tentar Novamente" proves nothing with it, closes nothing and prints nothing. A sale of an
    // earlier version sent its job without a mark: its content is all there is to go by, and that
    // NFC-e is its own.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "its job marked" : "its job sent by an earlier version, without a mark");
        startOver();
        app::UsedNumbers::PendingJob record = endedRun(457);
        if (!marked) {
            app::UsedNumbers(usedNumbersPath()).settle(Issuer, {app::UsedNumbers::keyOf(record)});
            record.sale.clear();
            record.param["obs"] = "";
            app::UsedNumbers(usedNumbersPath()).addPending(record);
        }
        services.listFails = true;
        emission->settleAtStart();
        ASSERT_TRUE(screen.restored);
        ASSERT_TRUE(screen.restored->second);
        services.listFails = false;
        services.otherEmitter(457, "");
        screen.told.clear();

        emission->run();
        EXPECT_TRUE(services.sent.empty());
        if (marked) {
            EXPECT_EQ(screen.stop, app::StopReason::ListUnavailable);
            ASSERT_FALSE(screen.told.empty());
            EXPECT_NE(screen.told.back().find("não traz marca de venda"), std::string::npos)
                << screen.told.back();
            EXPECT_TRUE(screen.printed.empty());
            EXPECT_EQ(services.counter, 456);
            EXPECT_TRUE(services.orders.empty());
            EXPECT_EQ(stateOf(457), app::RecordState::Sending);
        } else {
            EXPECT_EQ(screen.printed, Strings{services.documents.at(0).key});
            EXPECT_EQ(services.counter, 457);
            EXPECT_EQ(services.orders["501"], 457);
            EXPECT_TRUE(records().empty());
        }
    }
}

TEST_F(SaleEmissionEngine, ARecordFoundWithoutAValidNFCeAtASaleLeavesNoDoubt)
{
    // While this program sells, a run that ended leaves a sale of coffees whose NFC-e was then
    // cancelled at the service, or whose number went to another sale. A sale of coffees looks it
    // up first: that sale has no valid NFC-e, so this one is no doubt of it. It goes out at once,
    // past the record's number, and the cashier reads nothing of "não se sabe".
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "its NFC-e cancelled" : "its number another sale's");
        startOver();
        const app::UsedNumbers::PendingJob record = endedRun(457);
        if (cancelled) {
            dataplatform::TDFeParam p;
            p.FromJson(record.param);
            services.store(p);
            services.documents.back().cancelled = true;
        } else {
            services.otherEmitter(457, app::observationWithMark("", app::newSaleMark()));
        }
        emit();
        EXPECT_GT(services.lists, 0) << "looked up before the sale";
        EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
        EXPECT_EQ(services.orders["501"], 458);
        EXPECT_TRUE(screen.told.empty()) << screen.told.front();
        EXPECT_TRUE(screen.asked.empty());
        // What became of it is settled at the next start, as any record of a run that ended.
        EXPECT_EQ(stateOf(457), app::RecordState::Left);
    }
}

TEST_F(SaleEmissionEngine, InterruptedSalesComeBackTheLastInterruptedFirst)
{
    // The journal keeps the records in the order they were first written, and rewrites a record
    // in its place (another attempt, a run taking it over). What comes back first is the sale the
    // last power cut interrupted: its latest job, or the latest run that took it over, the newest;
    // of two at the same moment, the one written last.
    const platform::TDateTime now = platform::now();
    const double hour = 1.0 / 24;
    const struct Written {
        std::int32_t number;
        platform::TDateTime sentAt;
        platform::TDateTime claimedAt; // 0: never taken over
    } journal[] = {
        {457, now - 3 * hour, 0}, {458, now - 6 * hour, now - 1 * hour},
        {459, now - 5 * hour, 0}, {460, now - 2 * hour, 0},
        {461, now - 2 * hour, 0},
    };
    for (const Written &w : journal) {
        const app::UsedNumbers::PendingJob record =
            endedRecord(w.number, app::UsedNumbers::Stored::Sending, w.sentAt);
        if (w.claimedAt != 0)
            app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(record), [&](auto &r) {
                r.claimedAt = w.claimedAt;
                return true;
            });
    }
    emission->settleAtStart();
    std::vector<std::int32_t> back{number};
    for (int next = 0; next < 4; ++next) {
        std::string question;
        EXPECT_FALSE(emission->beforeCancel(question));
        emission->cancelled();
        emission->screenFree();
        back.push_back(number);
    }
    EXPECT_EQ(back, (std::vector<std::int32_t>{458, 461, 460, 457, 459}));
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(SaleEmissionEngine, AStartDoesNotDoAgainWhatAnotherProgramDidMeanwhile)
{
    // Two programs in one folder start together, each reading the journal before the other acted
    // on it; while this one asks the list, the other acts and ends. A record this one then claims
    // must still need the step it is claimed for: a DANFE the other offered is not offered again,
    // and a sale the other found without its NFC-e (its goods back on a screen), or closed, is not
    // closed again here.
    using Stored = app::UsedNumbers::Stored;
    const auto authorised = [this](const app::UsedNumbers::PendingJob &record) {
        dataplatform::TDFeParam p;
        p.FromJson(record.param);
        services.store(p);
    };
    const struct Case {
        const char *what;
        bool printPending; // a sale closed at a start whose print is to be offered; else one found authorised
        std::function<void(app::UsedNumbers::PendingJob &)> other;
        app::RecordState after;
    } cases[] = {
        {"its DANFE offered by the other", true, [](auto &r) { r.printPending = false; },
         app::RecordState::Closed},
        {"found without its NFC-e by the other", false, [](auto &r) { r.state = Stored::Open; },
         app::RecordState::LeftOpen},
        {"closed by the other", false,
         [](auto &r) {
             r.state = Stored::Closed;
             r.key = testsupport::nfceKey(457);
             r.what = "NFC-e 457 (R$ 37,80; 2 x CAFÉ; emitida em 13/12 10:00)";
         },
         app::RecordState::Closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        app::UsedNumbers::PendingJob record;
        if (c.printPending) {
            record = endedRecord(457, Stored::Closed);
            app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(record), [](auto &r) {
                r.printPending = true;
                return true;
            });
            // Something for the start to look up, so that it asks the list.
            endedRecord(458, Stored::GivenUp);
        } else {
            record = endedRun(457);
            authorised(record);
        }
        bool acted = false;
        services.onList = [&] {
            if (std::exchange(acted, true))
                return;
            app::UsedNumbers(usedNumbersPath()).change(Issuer, app::UsedNumbers::keyOf(record), [&](auto &r) {
                c.other(r);
                return true;
            });
        };
        emission->settleAtStart();
        EXPECT_GT(services.lists, 0);
        EXPECT_TRUE(screen.asked.empty()) << screen.asked.front();
        EXPECT_TRUE(screen.printed.empty());
        EXPECT_EQ(services.counter, 456);
        EXPECT_TRUE(services.orders.empty());
        for (const std::string &text : screen.told)
            EXPECT_EQ(text.find("NFC-e 457"), std::string::npos) << text;
        EXPECT_EQ(stateOf(457), c.after);
    }
}

TEST_F(SaleEmissionEngine, AWatchNeverLastsPastTwoMonthsAfterTheTillsDate)
{
    // A sale given up and one closed at a start whose first jobs were stamped by a clock set years
    // ahead, and two stamped by a clock that was right. At the first start the far ones' watch is
    // brought within two months of the till's date, and kept so: later starts do not move it on,
    // and it ends with the right ones' at the start of February. The right ones keep their end.
    using Stored = app::UsedNumbers::Stored;
    const platform::TDateTime ahead = platform::encodeDateTime(2030, 6, 1, 9, 0, 0);
    const platform::TDateTime right = platform::encodeDateTime(2026, 12, 13, 9, 0, 0);
    endedRecord(457, Stored::GivenUp, ahead);
    endedRecord(458, Stored::Closed, ahead);
    endedRecord(459, Stored::GivenUp, right);
    endedRecord(460, Stored::Closed, right);
    const platform::TDateTime february = platform::encodeDate(2027, 2, 1);
    const struct Start {
        platform::TDateTime at;
        bool watched;
    } starts[] = {
        {platform::encodeDateTime(2026, 12, 13, 10, 0, 0), true},
        {platform::encodeDateTime(2027, 1, 31, 23, 0, 0), true},
        {platform::encodeDateTime(2027, 2, 1, 8, 0, 0), false},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(platform::formatDateTime("dd/mm/yyyy hh:nn", start.at));
        restart();
        emission->setClock([at = start.at] { return at; });
        emission->settleAtStart();
        for (const std::int32_t n : {457, 458, 459, 460}) {
            SCOPED_TRACE(n);
            const auto record = recordOf(n);
            ASSERT_EQ(record.has_value(), start.watched);
            if (record) {
                EXPECT_EQ(record->watchEnd, n < 459 ? february : 0);
            }
        }
    }
    EXPECT_TRUE(screen.asked.empty());
    EXPECT_TRUE(screen.told.empty()) << screen.told.front();
}

TEST_F(SaleEmissionEngine, AnotherPurchaseBesideASaleGivenUpAsksWhoseItsNFCeIs)
{
    // A sale given up a moment ago turns up authorised as 457; the next sale has its coffee. The
    // cashier says this sale is not that purchase, and is then asked whether that customer took
    // the goods with 457. Yes keeps 457 as theirs (its order invoiced, its DANFE offered) and this
    // sale goes out as 458, told nothing of a cancel; No leaves 457 to be cancelled in F7, which
    // the cashier reads at once.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "the customer took the goods" : "the customer left");
        startOver();
        const app::UsedNumbers::PendingJob record = endedRecord(457, app::UsedNumbers::Stored::GivenUp);
        dataplatform::TDFeParam p;
        p.FromJson(record.param);
        services.store(p);
        screen.sale = coffees(19.9);
        screen.sale.orders = {"502"};
        screen.answers = {false, kept};
        emit();
        ASSERT_GE(screen.asked.size(), 2u);
        EXPECT_NE(screen.asked[0].find("Esta venda é aquela compra?"), std::string::npos) << screen.asked[0];
        EXPECT_NE(screen.asked[1].find("O cliente levou as mercadorias dessa venda"), std::string::npos);
        EXPECT_EQ(services.sent, std::vector<std::int32_t>{458});
        EXPECT_EQ(services.orders["502"], 458);
        const bool toldToCancel = std::any_of(screen.told.begin(), screen.told.end(), [](const std::string &t) {
            return t.find("A NFC-e 457 continua válida e não é desta venda: cancele-a") != std::string::npos;
        });
        EXPECT_EQ(toldToCancel, !kept);
        if (kept) {
            EXPECT_EQ(services.orders["501"], 457);
            EXPECT_EQ(screen.printed.front(), testsupport::nfceKey(457));
            EXPECT_EQ(stateOf(457), app::RecordState::Done);
        } else {
            EXPECT_EQ(services.orders.count("501"), 0u);
            EXPECT_TRUE(recordOf(457)->toCancel);
        }
    }
}

TEST_F(SaleEmissionEngine, SalesGivenUpWhoseNFCeMayStillTurnUpAreToldInOneBoxOnceARun)
{
    // Three sales of coffee given up a moment ago, none listed yet: the next sale of coffee goes
    // out, told of all three in one box; the one after is told nothing more.
    for (std::int32_t n = 457; n < 460; ++n)
        endedRecord(n, app::UsedNumbers::Stored::GivenUp);
    emit();
    ASSERT_EQ(screen.told.size(), 1u);
    EXPECT_EQ(screen.told[0].rfind("Esta venda tem produtos em comum com 3 vendas canceladas no caixa cujas NFC-e ainda "
                                   "podem ser autorizadas: a venda cancelada no caixa em ",
                                   0),
              0u)
        << screen.told[0];
    for (const char *nfce : {"NFC-e 457 ", "NFC-e 458 ", "NFC-e 459 "})
        EXPECT_NE(screen.told[0].find(nfce), std::string::npos) << nfce;
    EXPECT_NE(screen.told[0].find("se alguma delas for autorizada, o programa avisa"), std::string::npos);
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{460});

    screen.told.clear();
    emission->newSale();
    emit();
    EXPECT_TRUE(screen.told.empty()) << screen.told.front();
    EXPECT_EQ(services.sent, (std::vector<std::int32_t>{460, 461}));
}
