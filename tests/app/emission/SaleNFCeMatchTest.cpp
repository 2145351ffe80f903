#include "app/emission/SaleNFCeMatch.h"

#include "tests/app/NFCeXmlFixture.h"

#include <gtest/gtest.h>

#include "platform/Text.h"

#include <functional>
#include <string>

using namespace app;

namespace
{

const std::string Key = testsupport::nfceKey(457);
const std::string OtherKey = testsupport::nfceKey(458);
const std::string Mark = "0123456789abcdef0123456789abcdef";
const std::string OtherMark = "fedcba9876543210fedcba9876543210";

// Two coffees of 17,955 for 35,91 (never 35,92: the total is the quantity times the unit price,
// rounded once), paid with 36,00 in cash, by the customer 529.982.247-25.
SaleContent twoCoffees()
{
    dataplatform::TDFeProduct coffee;
    coffee.FAmmount = 2;
    coffee.FPrice = 17.955;
    dataplatform::TDFeCustomer customer;
    customer.FCorporateCode = "529.982.247-25";
    dataplatform::TPaymentForm cash;
    cash.FPayment = fiscal::fpDinheiro;
    cash.FValue = 36;
    return saleContent(&customer, {coffee}, {cash});
}

// The NFC-e of that sale as the service stores it; `cStat` empty for one not authorised yet.
std::string nfceXml(const std::string &infCpl, const std::string &cStat = "100", const std::string &key = Key,
                    const std::string &protocolKey = Key)
{
    testsupport::NFCeXmlParts parts;
    parts.key = key;
    parts.protocolKey = protocolKey;
    parts.infCpl = infCpl;
    parts.cStat = cStat;
    return testsupport::nfceXml(parts);
}

} // namespace

TEST(SaleNFCeMatch, TheSalesMarkTravelsOnALineOfItsOwn)
{
    const std::string mark = newSaleMark();
    EXPECT_EQ(mark.size(), 32u);
    EXPECT_NE(mark, newSaleMark());
    EXPECT_EQ(observationWithMark("VOLTE SEMPRE", Mark), "VOLTE SEMPRE\nVenda PDV: " + Mark);
    EXPECT_EQ(observationWithMark("", Mark), "Venda PDV: " + Mark);
    // A sale put back on the screen shows the cashier's text as typed, multi-line included.
    EXPECT_EQ(observationWithoutMark(observationWithMark("VOLTE SEMPRE", Mark)), "VOLTE SEMPRE");
    EXPECT_EQ(observationWithoutMark(observationWithMark("", Mark)), "");
    EXPECT_EQ(observationWithoutMark("ENTREGAR\nVenda PDV: 0123\nAPTO 2"), "ENTREGAR\nVenda PDV: 0123\nAPTO 2");

    // A typed line that reads like a mark stays the cashier's text: only the program's line goes.
    const std::string typed = "ENTREGAR\nVenda PDV: " + OtherMark;
    EXPECT_EQ(observationWithoutMark(observationWithMark(typed, Mark)), typed);
    // The cashier's text gives way so that the mark's line always fits the NFC-e's additional
    // information (5,000 characters), a character never split.
    const std::string longText(6000, 'A');
    const std::string cut = observationWithMark(longText, Mark);
    EXPECT_EQ(platform::utf8Length(cut), MaxAdditionalInformation);
    EXPECT_EQ(saleMarkIn(cut.substr(0, MaxAdditionalInformation)), Mark);
    std::string accents;
    for (int i = 0; i < 6000; ++i)
        accents += "Ç";
    const std::string cutAccents = observationWithMark(accents, Mark);
    EXPECT_EQ(platform::utf8Length(cutAccents), MaxAdditionalInformation);
    EXPECT_TRUE(platform::isValidUtf8(cutAccents));
    EXPECT_EQ(observationWithMark("VOLTE SEMPRE", Mark).size(), std::string("VOLTE SEMPRE\nVenda PDV: ").size() + 32);

    const struct Case {
        const char *what;
        std::string text;
        std::string mark;
    } cases[] = {
        {"after the cashier's text", observationWithMark("VOLTE SEMPRE", Mark), Mark},
        {"lines joined by the service", "VOLTE SEMPRE; Venda PDV: " + Mark + "; Tributos R$ 0,00", Mark},
        {"a typed line like a mark before the program's", observationWithMark(typed, Mark), Mark},
        {"upper-cased by the service", "VENDA PDV: 0123456789ABCDEF0123456789ABCDEF", Mark},
        {"no mark", "Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ 0,00", ""},
        {"too short", "Venda PDV: 0123456789abcdef", ""},
        {"too long", "Venda PDV: " + Mark + "0", ""},
        {"cut at the end", "Venda PDV: " + Mark.substr(0, 31), ""},
        // The last one is the program's: a mark cut short there is no mark, whatever stands before.
        {"the program's line cut, a typed one before", "Venda PDV: " + OtherMark + "\nVenda PDV: 0123", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saleMarkIn(c.text), c.mark);
    }
}

TEST(SaleNFCeMatch, TheXmlSaysWhatTheNFCeIsAndHolds)
{
    const NFCeFacts facts = readNFCe(nfceXml("VOLTE SEMPRE\nVenda PDV: " + Mark));
    EXPECT_EQ(facts.key, Key);
    EXPECT_EQ(facts.protocolKey, Key);
    EXPECT_EQ(facts.number, 457);
    EXPECT_EQ(facts.protocolStatus, 100);
    EXPECT_TRUE(facts.authorised());
    EXPECT_EQ(facts.mark, Mark);
    EXPECT_EQ(facts.totalCents, 3591);
    // The content the till computes from its job is the content the XML holds: 2 x 17,955 is
    // 35,91 on both sides.
    const SaleContent sale = twoCoffees();
    ASSERT_EQ(sale.items.size(), 1u);
    EXPECT_EQ(sale.items[0].totalCents, 3591);
    EXPECT_EQ(sale.items[0].unitCents, 1796);
    EXPECT_EQ(sale.items[0].quantity, 20000);
    EXPECT_EQ(sale.document, "52998224725");
    EXPECT_EQ(facts.content, sale);

    const NFCeFacts pending = readNFCe(nfceXml("Venda PDV: " + Mark, ""));
    EXPECT_EQ(pending.protocolStatus, 0);
    EXPECT_TRUE(pending.protocolKey.empty());
    EXPECT_EQ(pending.key, Key);
    EXPECT_FALSE(pending.authorised());
}

// The proof reads each field at its place in the layout, by its exact name: an element spelt in
// another letter case, or a same-named one elsewhere, before the real field is never taken for it,
// as the document tree's lenient reading takes it. Read so, the sale's own NFC-e with another
// mark in an "<INFCPL>" was another sale's, and the sale would have gone out again.
TEST(SaleNFCeMatch, TheProofReadsEachFieldAtItsPlace)
{
    const ListedNFCe entry{Key, 457, false};
    const SaleProof sale{{Mark}, twoCoffees()};
    const std::string own = nfceXml("Venda PDV: " + Mark);
    const auto spelt = [&](const std::string &from, const std::string &to) {
        std::string xml = own;
        const std::size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return xml.replace(at, from.size(), to);
    };
    const struct Case {
        const char *what;
        std::string xml;
        NFCeVerdict verdict;
    } cases[] = {
        {"another mark in an <INFCPL> before the real one",
         spelt("<infCpl>", "<INFCPL>Venda PDV: " + OtherMark + "</INFCPL><infCpl>"), NFCeVerdict::ThisSale},
        {"another mark in an infCpl inside the additional information's other groups",
         spelt("<infCpl>", "<obsCont xCampo=\"obs\"><xTexto>x</xTexto><infCpl>Venda PDV: " + OtherMark +
                               "</infCpl></obsCont><infCpl>"),
         NFCeVerdict::ThisSale},
        {"the sale's mark in an <INFCPL>, another in the real one",
         spelt("<infCpl>Venda PDV: " + Mark,
               "<INFCPL>Venda PDV: " + Mark + "</INFCPL><infCpl>Venda PDV: " + OtherMark),
         NFCeVerdict::OtherSale},
        {"the key asked for in a <CHNFE> before another NFC-e's protocol key",
         spelt("<chNFe>" + Key, "<CHNFE>" + Key + "</CHNFE><chNFe>" + OtherKey), NFCeVerdict::Unproven},
        {"the number in an <NNF> before another", spelt("<nNF>457", "<NNF>457</NNF><nNF>458"),
         NFCeVerdict::Unproven},
        {"an authorisation in a <CSTAT> before a rejection",
         spelt("<cStat>100", "<CSTAT>100</CSTAT><cStat>539"), NFCeVerdict::Unproven},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NFCeFacts facts;
        try {
            facts = readNFCe(c.xml);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(judgeNFCe(entry, facts, sale), c.verdict);
    }
    // The content the proof compares, at its places too.
    const NFCeFacts facts = readNFCe(spelt("<qCom>", "<QCOM>9.0000</QCOM><qCom>"));
    ASSERT_EQ(facts.content.items.size(), 1u);
    EXPECT_EQ(facts.content.items[0].quantity, 20000);
}

TEST(SaleNFCeMatch, WhatAListedNFCeIsToASale)
{
    const ListedNFCe entry{Key, 457, false};
    NFCeFacts base;
    base.key = Key;
    base.hasProtocol = true;
    base.protocolKey = Key;
    base.number = 457;
    base.numbering = *fiscal::numberingOfKey(Key);
    base.protocolStatus = 100;
    base.mark = Mark;
    base.content = twoCoffees();
    const SaleProof sale{{Mark}, twoCoffees()};

    using V = NFCeVerdict;
    using Change = std::function<void(ListedNFCe &, NFCeFacts &, SaleProof &)>;
    // An NFC-e without a mark, for a sale one of whose jobs went out without one (an interrupted
    // sale of an earlier version): its content is all there is to go by.
    const auto unmarked = [](NFCeFacts &f, SaleProof &s) {
        f.mark.clear();
        s.unmarkedJobs = true;
    };
    const auto noProtocol = [](NFCeFacts &f) {
        f.hasProtocol = false;
        f.protocolKey.clear();
        f.protocolStatus = 0;
    };
    const struct Case {
        const char *what;
        Change change;
        V verdict;
    } cases[] = {
        {"this sale's mark, authorised", [](auto &, auto &, auto &) {}, V::ThisSale},
        {"authorised out of time (150)", [](auto &, NFCeFacts &f, auto &) { f.protocolStatus = 150; },
         V::ThisSale},
        {"the XML is another key's", [](auto &, NFCeFacts &f, auto &) { f.key = OtherKey; }, V::Unproven},
        {"the XML is another number's", [](auto &, NFCeFacts &f, auto &) { f.number = 458; }, V::Unproven},
        {"the protocol is another key's", [](auto &, NFCeFacts &f, auto &) { f.protocolKey = OtherKey; },
         V::Unproven},
        {"the protocol denies it", [](auto &, NFCeFacts &f, auto &) { f.protocolStatus = 110; }, V::Unproven},
        {"the protocol rejects it", [](auto &, NFCeFacts &f, auto &) { f.protocolStatus = 539; },
         V::Unproven},
        {"a protocol without its status", [](auto &, NFCeFacts &f, auto &) { f.protocolStatus = 0; },
         V::Unproven},
        {"another key's protocol without its status",
         [](auto &, NFCeFacts &f, auto &) {
             f.protocolKey = OtherKey;
             f.protocolStatus = 0;
         },
         V::Unproven},
        {"its own numbering another issuer's",
         [](auto &, NFCeFacts &f, auto &) { f.numbering.cnpj = "44555666000181"; }, V::Unproven},
        {"its own numbering another series'", [](auto &, NFCeFacts &f, auto &) { f.numbering.series = 2; },
         V::Unproven},
        {"no protocol yet", [&](auto &, NFCeFacts &f, auto &) { noProtocol(f); }, V::NotAuthorisedYet},
        {"cancelled", [](ListedNFCe &e, auto &, auto &) { e.cancelled = true; }, V::Cancelled},
        {"another sale's mark", [](auto &, NFCeFacts &f, auto &) { f.mark = OtherMark; }, V::OtherSale},
        {"another sale's mark, no protocol",
         [&](auto &, NFCeFacts &f, auto &) {
             f.mark = OtherMark;
             noProtocol(f);
         },
         V::OtherSale},
        {"another sale's mark, cancelled",
         [](ListedNFCe &e, NFCeFacts &f, auto &) {
             f.mark = OtherMark;
             e.cancelled = true;
         },
         V::OtherSale},
        {"this sale's mark, other content: the mark decides",
         [](auto &, NFCeFacts &f, auto &) { f.content.items[0].quantity = 10000; }, V::ThisSale},
        {"an interrupted sale's mark the sale carries",
         [](auto &, NFCeFacts &f, SaleProof &s) {
             f.mark = OtherMark;
             s.marks = {Mark, OtherMark};
         },
         V::ThisSale},
        // Every job of the sale carried its mark: an NFC-e without one is not its own, whatever it
        // holds, once the service is known to keep marks; until then nothing is proven.
        {"no mark, every job marked, marks known kept",
         [](auto &, NFCeFacts &f, SaleProof &s) {
             f.mark.clear();
             s.marksKept = true;
         },
         V::OtherSale},
        {"no mark, every job marked, marks not known kept",
         [](auto &, NFCeFacts &f, auto &) { f.mark.clear(); }, V::Unproven},
        {"no mark, same content", [&](auto &, NFCeFacts &f, SaleProof &s) { unmarked(f, s); }, V::ThisSale},
        {"no mark, same content, no protocol",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             noProtocol(f);
         },
         V::NotAuthorisedYet},
        {"no mark, same content, cancelled",
         [&](ListedNFCe &e, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             e.cancelled = true;
         },
         V::Cancelled},
        {"no mark, another customer",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.document = "71460238001";
         },
         V::OtherSale},
        {"no mark, no customer",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.document.clear();
         },
         V::OtherSale},
        {"no mark, another quantity",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.items[0].quantity = 10000;
         },
         V::OtherSale},
        {"no mark, another unit price",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.items[0].unitCents = 1795;
         },
         V::OtherSale},
        {"no mark, the total of a unit price rounded first (2 x 17,96)",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.items[0].totalCents = 3592;
         },
         V::OtherSale},
        {"no mark, an item more",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.items.push_back(f.content.items[0]);
         },
         V::OtherSale},
        {"no mark, another payment kind",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.payments[0].kind = fiscal::fpCartaoDebito;
         },
         V::OtherSale},
        {"no mark, another amount paid",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.payments[0].cents = 3591;
         },
         V::OtherSale},
        {"no mark, a payment less",
         [&](auto &, NFCeFacts &f, SaleProof &s) {
             unmarked(f, s);
             f.content.payments.clear();
         },
         V::OtherSale},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListedNFCe e = entry;
        NFCeFacts f = base;
        SaleProof s = sale;
        c.change(e, f, s);
        EXPECT_EQ(judgeNFCe(e, f, s), c.verdict);
    }

    // What an unproven NFC-e lacks, for the cashier to read truly.
    const struct Why {
        const char *what;
        std::function<void(NFCeFacts &)> change;
        Unproven why;
    } whys[] = {
        {"another document", [](NFCeFacts &f) { f.key = OtherKey; }, Unproven::NotTheEntrys},
        {"another key's protocol", [](NFCeFacts &f) { f.protocolKey = OtherKey; }, Unproven::NotTheEntrys},
        {"its own numbering another's", [](NFCeFacts &f) { f.numbering.number = 9000; },
         Unproven::NotTheEntrys},
        {"a denial", [](NFCeFacts &f) { f.protocolStatus = 110; }, Unproven::NoAuthorisation},
        {"a protocol without its status", [](NFCeFacts &f) { f.protocolStatus = 0; },
         Unproven::NoAuthorisation},
        {"no mark", [](NFCeFacts &f) { f.mark.clear(); }, Unproven::MarksNotKnownKept},
        {"proven", [](NFCeFacts &) {}, Unproven::None},
    };
    for (const Why &w : whys) {
        SCOPED_TRACE(w.what);
        NFCeFacts f = base;
        w.change(f);
        Unproven why = Unproven::None;
        judgeNFCe(entry, f, sale, &why);
        EXPECT_EQ(why, w.why);
    }

    // Read from the XML, end to end: the sale's own NFC-e, and a download that answered another
    // document.
    EXPECT_EQ(judgeNFCe(entry, readNFCe(nfceXml("Venda PDV: " + Mark)), sale), V::ThisSale);
    EXPECT_EQ(judgeNFCe(entry, readNFCe(nfceXml("Venda PDV: " + Mark, "100", OtherKey, OtherKey)), sale),
              V::Unproven);
}
