// The emission engine on its own, with the services and the window faked in memory: the roads of
// a sale whose job ended unknown, of the records ended runs left, of the counter and of a
// journal full of records, each decided in milliseconds. The journal is the real file.

#include "ExeFolderTest.h"
#include "NFCeXmlFixture.h"

#include "app/RunLock.h"
#include "app/SaleEmission.h"
#include "app/SaleNFCeMatch.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>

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
    };
    std::vector<Document> documents;
    std::int32_t counter = 456;
    std::int32_t counterUpdates = 0;
    std::map<std::string, std::int32_t> orders;
    std::vector<std::int32_t> sent;
    int lists = 0;
    bool listFails = false;
    bool downloadFails = false;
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

    std::string store() const override { return "lojanova"; }
    std::int32_t nextNumber(const std::string &cnpj, const app::UsedNumbers::Contents &journal,
                            std::string &) override
    {
        return std::max(counter, journal.highest(cnpj).value_or(0)) + 1;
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
    bool updateOrder(const std::string &order, std::int32_t number, std::string &) override
    {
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
    dataplatform::TArrayDFeFileXML list(const std::string &, std::int32_t, std::int32_t) override
    {
        ++lists;
        if (listFails)
            throw platform::Exception("Erro: o serviço não respondeu");
        dataplatform::TArrayDFeFileXML out;
        for (const Document &d : documents) {
            if (unlisted.count(d.number))
                continue;
            dataplatform::TDFeFileXML entry;
            entry.FNumber = d.number;
            entry.FKey = d.key;
            entry.FStatus = d.cancelled ? "Cancelamento de NF-e homologado" : "Autorizado o uso da NF-e";
            out.push_back(entry);
        }
        return out;
    }
    dataplatform::TArrayDFeEventFileXML events(const std::string &, std::int32_t, std::int32_t) override
    {
        return {};
    }
    std::string download(const std::string &key) override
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
    void showText(const std::string &) override {}
    app::SaleJob saleJob() override { return sale; }
    void restoreSale(const app::SaleJob &job, bool emitting) override
    {
        restored = {job, emitting};
        sale = job;
    }
    void busy(const std::function<void()> &call) override { call(); }
    void authorised() override {}
    void print(const std::string &key) override { printed.push_back(key); }
    void closed() override { ++closes; }
    void stopped(app::StopReason reason) override { stop = reason; }
};

class SaleEmissionEngine : public ExeFolderTest
{
protected:
    FakeServices services;
    FakeScreen screen;
    std::int32_t number = 0;
    std::string key;
    std::unique_ptr<app::SaleEmission> emission;

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        emission = std::make_unique<app::SaleEmission>(services, screen, number, key);
    }
    // A new window, as after a start of the program.
    void restart() { emission = std::make_unique<app::SaleEmission>(services, screen, number, key); }
    // A case of a table: an empty journal, the services at their start, a new window.
    void startOver()
    {
        forgetUsedNumbers();
        services = FakeServices();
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
            EXPECT_TRUE(records().empty());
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
        if (*c.restored) {
            // On the screen with its number in doubt: the record is this run's now, so that no
            // other program in the folder settles it, and nothing is sent until the list says.
            EXPECT_EQ(number, 457);
            ASSERT_EQ(records().size(), 1u);
            EXPECT_EQ(records()[0].run, app::RunLock::current());
            EXPECT_EQ(records()[0].sale, record.sale);
        } else {
            EXPECT_TRUE(records().empty());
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
    EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).read().closedInterrupted(Issuer).empty());
}

TEST_F(SaleEmissionEngine, ManyRecordsAreLookedUpWithOneListCallPerMonth)
{
    for (std::int32_t n = 900000; n < 900200; ++n)
        endedRun(n);
    emission->settleAtStart();
    EXPECT_EQ(services.lists, 1);
    // One box names them all; the first sale is back on the screen.
    EXPECT_EQ(screen.told.size(), 1u);
    ASSERT_TRUE(screen.restored);

    // Given up; the next sale (other goods) looks them up with one call and says nothing more.
    screen.answers = {true};
    std::string question;
    emission->beforeCancel(question);
    emission->newSale();
    services.lists = 0;
    screen.told.clear();
    screen.sale = coffees();
    screen.sale.products[0].FId = 2001;
    emit();
    EXPECT_EQ(services.lists, 1);
    EXPECT_TRUE(screen.told.empty()) << screen.told.front();
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{900200});
}

TEST_F(SaleEmissionEngine, ASaleGivenUpAndFoundAuthorisedLaterStillAsks)
{
    // The job is authorised and its reply lost; the list lags, so the cashier gives the sale up
    // on the risk question. The next emission finds its NFC-e: its close is finished, and the same
    // goods rung up again wait for the cashier's answer.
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
    emission->newSale();

    services.unlisted.clear();
    screen.told.clear();
    EXPECT_FALSE(emission->start());
    EXPECT_EQ(services.sent, std::vector<std::int32_t>{457});
    ASSERT_EQ(screen.told.size(), 1u);
    EXPECT_NE(screen.told[0].find("de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela."),
              std::string::npos);
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_EQ(screen.asked[0].rfind("Esta venda tem produtos em comum com uma venda interrompida, a NFC-e 457", 0), 0u);
    EXPECT_EQ(services.counter, 457);
    EXPECT_EQ(services.orders["501"], 457);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(services.documents.size(), 1u);
}
