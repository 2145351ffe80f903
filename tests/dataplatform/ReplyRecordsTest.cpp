/*
 * Checks that reading a reply's records one at a time from its text agrees with parsing the whole
 * reply into a tree. fromTree loads a TResultSet through parseJson and LoadData; streamed uses
 * TResultSet::Streamed and ForEachRecord. The tests compare the records, the keys of the first
 * record, and whether anything was raised. They do so over ordinary replies, every cut and
 * single-byte mangling of one reply, and bad text. parseReplyOutline and forEachReplyRecord are
 * also checked directly for the outline they keep, the list they pick, and the exceptions they
 * raise, which must match parseJson's in type and message.
 */
#include "dataplatform/ReplyRecords.h"
#include "dataplatform/TResultSet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <typeinfo>

using namespace dataplatform;

namespace
{

// The records a result set takes from the whole tree, and the keys of its first record.
struct Taken {
    // An empty array, so the comparison with the other reading also holds when nothing was taken.
    Json records = Json::array();
    std::vector<std::string> attributes;
    // Any std::exception counts here. The exception's type is compared only in the test that uses
    // Raised.
    bool raised = false;
};

Taken fromTree(const std::string &text, const std::string &model)
{
    Taken t;
    try {
        // ModelName is set before LoadData, the step that takes the records from the parsed reply.
        TResultSet rs(Json::object());
        rs.ModelName = model;
        rs.LoadData(parseJson(text));
        t.records = rs.Records();
        t.attributes = rs.Attributes();
    } catch (const std::exception &) {
        t.raised = true;
    }
    return t;
}

Taken streamed(const std::string &text, const std::string &model)
{
    Taken t;
    try {
        auto rs = TResultSet::Streamed(text, model);
        rs->ForEachRecord([&](const Json &r) {
            // Attributes are taken when the first record arrives, to match the tree's keys of its
            // first record. With no records they stay empty.
            if (t.records.empty())
                t.attributes = rs->Attributes();
            t.records.push_back(r);
        });
    } catch (const std::exception &) {
        t.raised = true;
    }
    return t;
}

} // namespace

// Reading the records one at a time from the text takes exactly what the tree gives, whatever
// the shape of the reply.
TEST(ReplyRecords, StreamedRecordsAreThoseOfTheTree)
{
    const std::string ok = R"("success":true,"status":200,"count":1,)";
    // The cases cover how the list is chosen (named, first, a repeated key, a repeated "data"),
    // where "data" sits, records of any shape, and replies in which the tree finds no list or
    // fails. In each case the two readings must agree.
    struct Case {
        const char *what;
        std::string text;
        const char *model;
    } cases[] = {
        {"the named list", "{" + ok + R"("data":{"a":[{"id":1}],"b":[{"id":2,"n":"x"},{"id":3,"n":"y"}]}})",
         "b"},
        {"no model named: the first key", "{" + ok + R"("data":{"a":[{"id":1}],"b":[{"id":2}]}})", ""},
        {"a repeated key: the last list in the place of the first",
         "{" + ok + R"("data":{"a":[{"id":1}],"b":[{"id":2}],"a":[{"id":3},{"id":4}]}})", ""},
        {"a later \"data\" replaces the earlier one",
         "{" + ok + R"("data":{"a":[{"id":1}]},"data":{"b":[{"id":5}],"a":[{"id":6}]}})", ""},
        {"\"data\" before the envelope", R"({"data":{"p":[{"id":1},{"id":2}]},)" + ok + R"("message":""})",
         "p"},
        {"records with nested values and unusual keys",
         "{" + ok + R"("data":{"p":[{"id":1,"tags":[1,[2,{"k":null}]],"o":{"x":1.5e3},"\"q\"":"\u00e7"}]}})",
         "p"},
        {"records that are not objects", "{" + ok + R"("data":{"p":[1,"dois",null,[3],{"id":4}]}})", "p"},
        {"an empty list", "{" + ok + R"("data":{"p":[]}})", "p"},
        {"a list inside a record is no record list", "{" + ok + R"("data":{"p":[{"data":{"p":[9]}}]}})", "p"},
        {"the model is not there", "{" + ok + R"("data":{"a":[{"id":1}]}})", "p"},
        {"the model is not a list", "{" + ok + R"("data":{"p":{"id":1}}})", "p"},
        {"a list replaced by a value", "{" + ok + R"("data":{"p":[{"id":1}],"p":7}})", "p"},
        {"no \"data\"", "{" + ok + R"("message":"x"})", "p"},
        {"refused", R"({"success":false,"data":{"p":[{"id":1}]}})", "p"},
        {"not UTF-8", "{" + ok + "\"data\":{\"p\":[{\"nome\":\"Jo\xe3o\"}]}}", "p"},
        {"cut short", "{" + ok + R"("data":{"p":[{"id":1},{"id":2})", "p"},
        {"the root is a list", R"([{"success":true}])", "p"},
        {"a number beyond a double", "{" + ok + R"("data":{"p":[{"id":1e400}]}})", "p"},
    };
    for (const auto &c : cases) {
        const Taken tree = fromTree(c.text, c.model), stream = streamed(c.text, c.model);
        EXPECT_EQ(stream.raised, tree.raised) << c.what;
        EXPECT_EQ(stream.records, tree.records) << c.what;
        EXPECT_EQ(stream.attributes, tree.attributes) << c.what;
    }
}

TEST(ReplyRecords, TheOutlineKeepsTheEnvelopeAndEmptiesTheLists)
{
    const std::string text = R"({"success":true,"status":200,"count":2,"message":"m","datatype":"x",)"
                             R"("data":{"x":[{"id":1},{"id":2}],"y":[3],"z":{"k":[4]},"w":5},"extra":[6]})";
    // The outline keeps everything but empties each list directly under "data", even "y", whose
    // item is no object. Objects, other values and lists outside "data" stay whole.
    const ReplyOutline outline = parseReplyOutline(text, "x");
    EXPECT_EQ(outline.document,
              Json::parse(R"({"success":true,"status":200,"count":2,"message":"m","datatype":"x",)"
                          R"("data":{"x":[],"y":[],"z":{"k":[4]},"w":5},"extra":[6]})"));
    // recordList counts from 1 among the keys of "data": "x" is 1 and "y" is 2. A value of 0 means
    // no list, as for the object "z". An empty model name picks the first list.
    EXPECT_EQ(outline.recordList, 1u);
    EXPECT_EQ(parseReplyOutline(text, "y").recordList, 2u);
    EXPECT_EQ(parseReplyOutline(text, "z").recordList, 0u) << "an object is no record list";
    EXPECT_EQ(parseReplyOutline(text, "").recordList, 1u);

    std::vector<Json> records;
    // Walking list 2 yields the single record of "y", the number 3.
    forEachReplyRecord(text, 2, [&](const Json &r) { records.push_back(r); });
    EXPECT_EQ(records, std::vector<Json>{Json(3)});
}

TEST(ReplyRecords, WhatTheCallerRaisesStopsTheWalk)
{
    const std::string text = R"({"data":{"p":[{"id":1},{"id":2},{"id":3}]}})";
    int seen = 0;
    // The callback throws on the second record; the exception passes out unchanged and the third
    // record is never visited.
    EXPECT_THROW(forEachReplyRecord(text, 1,
                                    [&](const Json &) {
                                        if (++seen == 2)
                                            throw std::runtime_error("parou");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(seen, 2);
}

// Cut and mangled replies: whatever the tree makes of them, reading from the text makes the same.
TEST(ReplyRecords, MangledRepliesReadAsTheTreeReadsThem)
{
    const std::string reply =
        R"({"success":true,"status":200,"count":2,"data":{"a":[{"id":1,"n":"A\u00e7o"}],)"
        R"("p":[{"id":1,"n":[1,{"x":"\"]"}]},{"id":2,"n":"B"}],"q":[3]},"message":"ok"})";
    std::vector<std::string> texts;
    // Every prefix from the empty text to the whole reply, then every reply with one byte replaced
    // by each of nine characters.
    for (std::size_t n = 0; n <= reply.size(); ++n)
        texts.push_back(reply.substr(0, n));
    for (std::size_t i = 0; i < reply.size(); ++i)
        for (const char c : {'"', '[', '{', ']', '}', ',', ':', '\\', '\xff'})
            texts.push_back(std::string(reply).replace(i, 1, 1, c));
    // ASSERT ends the test at the first disagreement rather than reporting one for each of the
    // many texts and both model names.
    for (const std::string &text : texts)
        for (const char *model : {"p", ""}) {
            const Taken tree = fromTree(text, model), stream = streamed(text, model);
            ASSERT_EQ(stream.raised, tree.raised) << text;
            ASSERT_EQ(stream.records, tree.records) << text;
            ASSERT_EQ(stream.attributes, tree.attributes) << text;
        }
}

namespace
{

// What a reader raised: the exception's own type and its text; empty when it raised nothing.
struct Raised {
    std::string type;
    std::string message;
    // Defaulted equality compares both type and message, so the same text from another exception
    // class still differs.
    bool operator==(const Raised &) const = default;
};

// Lets googletest print a Raised in a failed expectation.
std::ostream &operator<<(std::ostream &out, const Raised &r)
{
    return out << (r.type.empty() ? "nothing" : r.type + ": " + r.message);
}

template <class Read> Raised raisedBy(Read read)
{
    try {
        read();
    } catch (const std::exception &e) {
        // typeid on a reference to a polymorphic type gives the dynamic type, so a subclass of the
        // expected exception is told apart.
        return {typeid(e).name(), e.what()};
    }
    return {};
}

} // namespace

// A caller that tells text that is not JSON from other failures catches parse_error: reading from
// the text must raise exactly what parseJson raises, type and message.
TEST(ReplyRecords, BadTextRaisesWhatParseJsonRaises)
{
    struct Case {
        const char *what;
        std::string text;
        bool beforeTheListEnds; // the walk of the records reads as far as the error
    } cases[] = {
        {"a record that is not JSON", R"({"success":true,"data":{"p":[{"id":1},{"id":}]}})", true},
        {"a number beyond a double", R"({"success":true,"data":{"p":[{"id":1e400}]}})", true},
        {"a negative number beyond a double", R"({"data":{"p":[{"preco":-2e308}]}})", true},
        {"a number beyond a double in the envelope", R"({"count":1e999,"data":{"p":[]}})", true},
        {"cut inside the list", R"({"success":true,"data":{"p":[{"id":1})", true},
        {"a lone surrogate", R"({"data":{"p":["\ud800"]}})", true},
        {"a control character in a text", "{\"data\":{\"p\":[\"a\tb\"]}}", true},
        {"an envelope that is not JSON", R"({"success":tru,"data":{"p":[]}})", true},
        {"no text at all", "", true},
        {"nested too deep", std::string(200, '['), true},
        {"something after the reply", R"({"data":{"p":[{"id":1}]}} x)", false},
        {"a bad value after the list", R"({"data":{"p":[{"id":1}],"q":[nul]}})", false},
    };
    for (const auto &c : cases) {
        const Raised expected = raisedBy([&] { (void)parseJson(c.text); });
        // Each case must really be refused by parseJson, or the comparisons below could pass on
        // two empty Raised values.
        ASSERT_FALSE(expected.type.empty()) << c.what;
        EXPECT_EQ(raisedBy([&] { (void)parseReplyOutline(c.text, "p"); }), expected) << c.what;
        const Raised walked = raisedBy([&] { forEachReplyRecord(c.text, 1, [](const Json &) {}); });
        if (c.beforeTheListEnds)
            EXPECT_EQ(walked, expected) << c.what;
        else
            EXPECT_EQ(walked, Raised{}) << c.what << ": the walk ends with the list";
    }
}
