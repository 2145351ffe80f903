/*
 * Exercises the JSON mapping of models. Each test model lists its fields in DescribeFields, and
 * ToJson, ToJsonString and FromJson use that list to write and read keys made by modelKey. The
 * tests cover key naming, the order of fields, escaping to pure ASCII, reading without regard to
 * case, and refusing values of the wrong kind or range. They also cover ISO date-time parsing, the
 * request and controller envelopes, text that is not UTF-8, and the nesting limit of parseJson.
 * Error messages are compared word for word, so changing their wording means changing these tests.
 */
#include "dataplatform/JsonText.h"
#include "dataplatform/TController.h"
#include "dataplatform/TModel.h"
#include "dataplatform/TRequest.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <array>

using namespace dataplatform;

namespace
{

// The names in FormaIds must stay in the order of the enumerators. The tests expect each
// enumerator to write and read as the name at its own position.
enum class TForma { fpDinheiro, fpCheque, fpCartaoCredito };
constexpr std::array<std::string_view, 3> FormaIds = {"fpDinheiro", "fpCheque", "fpCartaoCredito"};

class TItem : public TModel
{
public:
    std::string FCode;
    double FPrice = 0;

protected:
    // Declares the fields that ToJson writes and FromJson reads, in this order, under the keys
    // "code" and "price".
    void DescribeFields(ModelFields &f) override
    {
        f.text("FCode", FCode);
        f.real("FPrice", FPrice);
        TModel::DescribeFields(f);
    }
};

class TBaseParam : public TModel
{
public:
    std::string FEnterprise;

protected:
    void DescribeFields(ModelFields &f) override
    {
        f.text("FEnterprise", FEnterprise);
        TModel::DescribeFields(f);
    }
};

class TSaleParam : public TBaseParam
{
public:
    std::string FCNPJ;
    std::int32_t FID = 0;
    std::string FCustomerID;
    bool FPaid = false;
    TForma FForma = TForma::fpDinheiro;
    platform::TDateTime FDate = 0;
    platform::Currency FTotal;
    // Left empty in the writing test, so it is written as null. Reading an object under "main"
    // fills it.
    std::unique_ptr<TItem> FMain;
    std::vector<TItem> FItems;
    std::vector<std::string> FNotes;

protected:
    void DescribeFields(ModelFields &f) override
    {
        f.text("FCNPJ", FCNPJ);
        f.integer("FID", FID);
        f.text("FCustomerID", FCustomerID);
        f.boolean("FPaid", FPaid);
        f.enumeration("FForma", FForma, FormaIds);
        f.dateTime("FDate", FDate);
        f.money("FTotal", FTotal);
        f.object("FMain", FMain);
        f.array("FItems", FItems);
        f.array("FNotes", FNotes);
        // The base class is described last, so its "enterprise" key follows every key of this
        // class in the written text.
        TBaseParam::DescribeFields(f);
    }
};

} // namespace

// The expected keys drop a leading F or f and lower the case of the next letter. A name without
// that prefix only has its first letter lowered, and "F" alone gives an empty key.
TEST(ModelJson, KeysComeFromFieldNames)
{
    struct Case {
        const char *field, *key;
    } cases[] = {
        {"FCNPJ", "cNPJ"},
        {"FID", "iD"},
        {"FCustomerID", "customerID"},
        {"FEnterprise", "enterprise"},
        {"fNome", "nome"},
        {"Status", "status"},
        {"F", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modelKey(c.field), c.key) << c.field;
}

TEST(ModelJson, WritesOwnFieldsFirstThenInheritedInPureAscii)
{
    TSaleParam p;
    p.FCNPJ = "11.222.333/0001-81";
    p.FID = 42;
    p.FCustomerID = "João \"Zé\"\tda Silva";
    p.FPaid = true;
    p.FForma = TForma::fpCartaoCredito;
    // The last argument is milliseconds, written as .045 in the text.
    p.FDate = platform::encodeDateTime(2024, 5, 10, 13, 20, 30, 45);
    // Currency counts ten-thousandths: 123450 units are written as 12.345.
    p.FTotal = platform::Currency::fromUnits(123450);
    p.FItems.resize(1);
    p.FItems[0].FCode = "A/1";
    p.FItems[0].FPrice = 2.5;
    p.FNotes = {"€", "😀"};
    p.FEnterprise = "LOJA";
    // The slash is escaped as \/, and the empty FMain appears as null between the own fields.
    EXPECT_EQ(
        p.ToJsonString(),
        R"({"cNPJ":"11.222.333\/0001-81","iD":42,"customerID":"Jo\u00e3o \"Z\u00e9\"\tda Silva","paid":true,)"
        R"("forma":"fpCartaoCredito","date":"2024-05-10T13:20:30.045Z","total":12.345,"main":null,)"
        R"("items":[{"code":"A\/1","price":2.5}],"notes":["\u20ac","\ud83d\ude00"],"enterprise":"LOJA"})");
}

TEST(ModelJson, ControlCharactersAndTheSlashAreEscaped)
{
    const Json j = {{"t", std::string("a/b\\c\b\f\n\r\x01\x1f\x7f")}};
    EXPECT_EQ(jsonText(j), R"({"t":"a\/b\\c\b\f\n\r\u0001\u001f\u007f"})");
    const Json bad = {{"t", std::string("ok\xff")}};
    EXPECT_EQ(jsonText(bad), R"({"t":"ok\ufffd"})") << "a byte that is not UTF-8 never breaks the text";
}

TEST(ModelJson, ReadsKeysWithoutRegardToCaseAndIgnoresUnknownOnes)
{
    TSaleParam p;
    // The date 10:00 at -03:00 is stored as 13:00 UTC, and total 1.5 becomes 15000 units. The
    // second item has no price, so only its code is checked.
    p.FromJson(Json::parse(R"({"CNPJ":"1","id":7,"CUSTOMERid":"x","paid":true,"forma":"fpCheque",)"
                           R"("date":"2024-05-10T10:00:00.000-03:00","total":1.5,"main":{"code":"M"},)"
                           R"("items":[{"Code":"I1","PRICE":3},{"code":"I2"}],"notes":["n"],"other":1,)"
                           R"("ENTERPRISE":"E"})"));
    EXPECT_EQ(p.FCNPJ, "1");
    EXPECT_EQ(p.FID, 7);
    EXPECT_EQ(p.FCustomerID, "x");
    EXPECT_TRUE(p.FPaid);
    EXPECT_EQ(p.FForma, TForma::fpCheque);
    EXPECT_EQ(isoDateTime(p.FDate), "2024-05-10T13:00:00.000Z")
        << "a zone is taken to the UTC time it denotes";
    EXPECT_EQ(p.FTotal.units(), 15000);
    ASSERT_TRUE(p.FMain);
    EXPECT_EQ(p.FMain->FCode, "M");
    ASSERT_EQ(p.FItems.size(), 2u);
    EXPECT_DOUBLE_EQ(p.FItems[0].FPrice, 3);
    EXPECT_EQ(p.FItems[1].FCode, "I2");
    EXPECT_EQ(p.FNotes, std::vector<std::string>{"n"});
    EXPECT_EQ(p.FEnterprise, "E");

    TSaleParam q;
    // A default model written and read back must write exactly as a fresh default model does.
    q.FromJson(q.ToJson());
    EXPECT_EQ(q.ToJsonString(), TSaleParam().ToJsonString()) << "a written model reads back the same";
}

TEST(ModelJson, ValuesOfTheWrongKindRaise)
{
    // Each text holds one value FromJson must refuse: text for an integer, a fraction, a number
    // beyond 32 bits, text for a boolean, an unknown enumeration name, a date not in ISO form, a
    // list for an object, an object for a list, and text for money.
    for (const char *text : {R"({"id":"abc"})", R"({"id":1.5})", R"({"id":99999999999})", R"({"paid":"yes"})",
                             R"({"forma":"fpNada"})", R"({"date":"10/05/2024"})", R"({"main":[1]})",
                             R"({"items":{"a":1}})", R"({"total":"1,5"})"}) {
        TSaleParam p;
        EXPECT_THROW(p.FromJson(Json::parse(text)), EModelMapping) << text;
    }
    TSaleParam p;
    // A root that is a list rather than an object is refused as well.
    EXPECT_THROW(p.FromJson(Json::array()), EModelMapping);
}

TEST(ModelJson, IsoDateTimes)
{
    // A date alone means midnight UTC, and missing seconds are zero. One fraction digit means
    // tenths. An offset, with or without its colon, is subtracted: 23:00 at -0300 is 02:00 UTC on
    // the next day and year.
    struct Case {
        const char *text, *utc;
    } cases[] = {
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2024-02-29T23:59", "2024-02-29T23:59:00.000Z"},
        {"2024-02-29T23:59:59.9", "2024-02-29T23:59:59.900Z"},
        {"2024-02-29T22:00:00+03:00", "2024-02-29T19:00:00.000Z"},
        {"2024-12-31T23:00:00-0300", "2025-01-01T02:00:00.000Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isoDateTime(parseIsoDateTime(c.text)), c.utc) << c.text;
    // Refused are the empty text, a day the month lacks, digits without leading zeros, hour 25,
    // text after T, and a space in place of T.
    for (const char *bad :
         {"", "2024-02-30", "2024-2-1", "2024-02-29T25:00", "2024-02-29Tx", "2024-02-29 10:00 Z"})
        EXPECT_THROW(parseIsoDateTime(bad), platform::EConvertError) << bad;
    // Zero is written as the first day of the TDateTime calendar, at midnight UTC.
    EXPECT_EQ(isoDateTime(0), "1899-12-30T00:00:00.000Z");
}

TEST(ModelJson, RequestAndControllerEnvelopes)
{
    auto item = std::make_shared<TItem>();
    item->FCode = "1";
    // The request puts the message name under "message" and its models in a "data" list. A price
    // of zero is written as 0.0.
    const TRequest r("Insert", {item});
    EXPECT_EQ(r.ToJsonString(), R"({"message":"Insert","data":[{"code":"1","price":0.0}]})");

    TController c;
    EXPECT_TRUE(c.FSuccess);
    EXPECT_EQ(c.FCode, 200);
    EXPECT_EQ(c.FDataType, "model");
    // The time stamp depends on the clock, so only its length and the slash at index 2 are
    // checked. The written text is compared only up to the stamp's key and from "count" on.
    ASSERT_EQ(c.FTimeStamp.size(), 19u);
    EXPECT_EQ(c.FTimeStamp[2], '/');
    const std::string text = c.ToJsonString();
    EXPECT_EQ(text.substr(0, 46), R"({"success":true,"code":200,"message":"","timeS)");
    EXPECT_NE(text.find(R"("count":0,"offset":0,"limit":0,"dataType":"model","data":[]})"), std::string::npos)
        << text;
}

TEST(ModelJson, TextThatIsNotUtf8StillParses)
{
    EXPECT_EQ(parseJson("{\"a\":\"Jo\xe3o\"}")["a"], "Jo?o") << "a Windows-1252 byte";
    EXPECT_EQ(parseJson("{\"a\":\"\xc3\"}")["a"], "?") << "a sequence cut short";
    EXPECT_EQ(parseJson("{\"a\":\"\xed\xa0\x80\"}")["a"], "???") << "a UTF-16 surrogate written as UTF-8";
    EXPECT_EQ(parseJson(R"({"a":"Jo\u00e3o"})")["a"], "João");
    EXPECT_THROW(parseJson("{\"a\":"), nlohmann::json::parse_error);
    EXPECT_THROW(parseJson(R"({"a":1e400})"), nlohmann::json::parse_error) << "a number beyond a double";
}

TEST(ModelJson, IntegersBeyondTheirTypeAreOfTheWrongKind)
{
    class TCounts : public TModel
    {
    public:
        std::int32_t FSmall = 0;
        std::int64_t FLarge = 0;
        std::vector<std::int32_t> FList;

    protected:
        void DescribeFields(ModelFields &f) override
        {
            f.integer("FSmall", FSmall);
            f.integer("FLarge", FLarge);
            f.array("FList", FList);
        }
    };
    // 18446744073709551516 is 2^64 minus 100 and 4294967296 is 2^32. A wrapping conversion would
    // turn them into -100 and 0, so the test expects each to be refused.
    struct Case {
        const char *text;
        bool taken;
    } cases[] = {
        {R"({"large":9223372036854775807})", true},
        {R"({"large":-9223372036854775808})", true},
        {R"({"large":9223372036854775808})", false},
        {R"({"large":18446744073709551516})", false}, // would read -100
        {R"({"small":2147483647})", true},
        {R"({"small":4294967296})", false}, // would read 0
        {R"({"small":18446744073709551615})", false},
        {R"({"list":[1,-2147483648]})", true},
        {R"({"list":[4294967296]})", false},
        {R"({"list":[1.5]})", false},
    };
    for (const auto &c : cases) {
        TCounts m;
        if (c.taken)
            EXPECT_NO_THROW(m.FromJson(Json::parse(c.text))) << c.text;
        else
            EXPECT_THROW(m.FromJson(Json::parse(c.text)), EModelMapping) << c.text;
    }
    TController envelope;
    // A refused value leaves the field untouched, so FCount stays 0.
    EXPECT_THROW(envelope.FromJson(Json::parse(R"({"count":4294967296})")), EModelMapping);
    EXPECT_EQ(envelope.FCount, 0);
}

TEST(ModelJson, ErrorsNameAValueWithoutQuotingItWhole)
{
    // Ten thousand characters exceed the excerpt, which keeps the first 40 characters and adds
    // "...".
    const std::string longText(10000, 'x');
    struct Case {
        Json value;
        const char *message;
    } cases[] = {
        {Json::parse(R"({"a":[1,2,3],"b":{"c":"segredo"}})"),
         "Valor inválido para o campo FID: um objeto JSON"},
        {Json::array({1, 2}), "Valor inválido para o campo FID: uma lista JSON"},
        {Json(longText), "Valor inválido para o campo FID: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {Json("abc"), "Valor inválido para o campo FID: abc"},
        {Json(true), "Valor inválido para o campo FID: true"},
    };
    for (const auto &c : cases) {
        TSaleParam p;
        try {
            p.FromJson(Json{{"id", c.value}});
            ADD_FAILURE() << c.message;
        } catch (const EModelMapping &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    TSaleParam p;
    try {
        // A list at the root fails before any field is read, with a message naming what was
        // expected.
        p.FromJson(Json::array({Json::array({Json::array()})}));
        FAIL();
    } catch (const EModelMapping &e) {
        EXPECT_STREQ(e.what(), "Esperado um objeto JSON, não uma lista JSON");
    }
    // The cut counts characters, not bytes: the accented text keeps exactly 40 characters, ending
    // with "passa".
    EXPECT_EQ(jsonExcerpt(Json("Ação é só um texto com acentos que passa de quarenta letras")),
              "Ação é só um texto com acentos que passa...")
        << "cut between characters, never inside one";
}

TEST(ModelJson, NestingBeyondTheLimitIsRefused)
{
    // Builds the given number of nested lists, or objects each holding the next under "a", around
    // the number 1. For example, nested(2, '[', ']') is [[1]].
    const auto nested = [](int levels, char open, char close) {
        std::string s;
        for (int i = 0; i < levels; ++i)
            s += open == '{' ? std::string("{\"a\":") : std::string(1, open);
        s += "1";
        s += std::string(static_cast<std::size_t>(levels), close);
        return s;
    };
    // Exactly MaxJsonDepth levels parse, for both lists and objects.
    EXPECT_NO_THROW(parseJson(nested(MaxJsonDepth, '[', ']')));
    EXPECT_NO_THROW(parseJson(nested(MaxJsonDepth, '{', '}')));
    // One level more, 70000 levels, and an unclosed run of brackets are all refused. EJsonTooDeep
    // is also caught as parse_error, so callers that catch parse_error see it.
    for (const std::string &text : {nested(MaxJsonDepth + 1, '[', ']'), nested(MaxJsonDepth + 1, '{', '}'),
                                    nested(70000, '[', ']'), std::string(70000, '[')}) {
        EXPECT_THROW(parseJson(text), EJsonTooDeep) << text.size();
        EXPECT_THROW(parseJson(text), nlohmann::json::parse_error)
            << "refused wherever text that is not JSON is";
    }
    // Brackets inside texts, escaped quotes included, do not nest.
    const std::string inText = "[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]";
    // The string holds 200 '[', one quote unescaped from \", and 200 '{', which makes 401
    // characters.
    EXPECT_EQ(parseJson(inText)[0].get<std::string>().size(), 401u);
    // The string holds a single backslash, so the quote after it closes the string. The 200
    // brackets that follow are structure and count as nesting.
    EXPECT_THROW(parseJson("\"\\\\\"" + std::string(200, '[')), EJsonTooDeep)
        << "an escaped backslash ends before the quote";
}
