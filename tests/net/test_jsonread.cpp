/*
 * Checks the JSON reading helpers against one sample object that holds every JSON kind. Each Try
 * form returns success and writes an output, while each Get form returns the value and reports
 * success through an optional flag. The tests expect the two forms to agree, and to leave an empty
 * or false value when a read fails. The last test checks the nesting bound of parseJson and the
 * refusal reason it reports.
 */
#include "net/jsonread.h"

#include <gtest/gtest.h>

namespace {

// Built once and shared by all tests. The members cover a string, an empty string, positive and
// negative integers, a float, both booleans, null, an array and an object, so each read rule meets
// each kind.
const Json kSample = Json::parse(R"({
    "s": "text", "empty": "", "i": 42, "neg": -7, "f": 1.5, "t": true, "f0": false,
    "n": null, "arr": [1, 2], "obj": {"a": 1}
})");

// One row of the parameterized text test: the member name, whether a text read should succeed, and
// the text expected afterwards, which is empty whenever the read fails.
struct TextCase
{
    const char *member;
    bool readable;
    const char *text;
};

class JsonTextRead : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(JsonTextRead, ReadsScalarsAndRefusesContainers)
{
    const TextCase c = GetParam();
    // Seeded with a non-empty value so the check below proves a failed read clears the output
    // rather than leaving it untouched.
    QString text = QStringLiteral("stale");
    EXPECT_EQ(TryGetJsonText(kSample, QString::fromLatin1(c.member), text), c.readable);
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << "output is emptied on failure";

    // Starts opposite to the expected result, so the check below proves GetJsonText writes the
    // flag in both directions.
    bool ok = !c.readable;
    EXPECT_EQ(GetJsonText(kSample, QString::fromLatin1(c.member), &ok), QString::fromUtf8(c.text));
    EXPECT_EQ(ok, c.readable);
}

// Null reads as an empty string yet counts as readable, while arrays, objects and absent members
// fail. Numbers and booleans come back in their JSON spelling.
INSTANTIATE_TEST_SUITE_P(Members, JsonTextRead,
                         ::testing::Values(TextCase {"s", true, "text"},
                                           TextCase {"empty", true, ""}, TextCase {"i", true, "42"},
                                           TextCase {"neg", true, "-7"},
                                           TextCase {"f", true, "1.5"},
                                           TextCase {"t", true, "true"},
                                           TextCase {"f0", true, "false"}, TextCase {"n", true, ""},
                                           TextCase {"arr", false, ""}, TextCase {"obj", false, ""},
                                           TextCase {"missing", false, ""}));

TEST(JsonRead, BoolOnlyFromBooleans)
{
    bool value = true;
    EXPECT_TRUE(TryGetJsonBool(kSample, QStringLiteral("f0"), value));
    EXPECT_FALSE(value);
    for (const char *notBool : {"s", "i", "n", "missing"}) {
        bool ok = true;
        EXPECT_FALSE(GetJsonBool(kSample, QString::fromLatin1(notBool), &ok)) << notBool;
        EXPECT_FALSE(ok) << notBool;
    }
    bool ok = false;
    EXPECT_TRUE(GetJsonBool(kSample, QStringLiteral("t"), &ok));
    EXPECT_TRUE(ok);
}

TEST(JsonRead, ArrayOnlyFromArrays)
{
    Json array;
    EXPECT_FALSE(TryGetJsonArray(kSample, QStringLiteral("obj"), array));
    EXPECT_FALSE(TryGetJsonArray(Json::array({1}), QStringLiteral("arr"), array))
        << "members are read from objects only";
    ASSERT_TRUE(TryGetJsonArray(kSample, QStringLiteral("arr"), array));
    EXPECT_EQ(array, Json::parse("[1,2]"));
}

TEST(JsonRead, TextOfInvalidUtf8DoesNotThrow)
{
    // A 0xff byte between two letters; the test requires only that the conversion does not throw,
    // not any particular text.
    const Json value = std::string("a\xff"
                                   "b");
    EXPECT_NO_THROW(JsonText(value));
}

} // namespace

// The depth bound counts real nesting only: brackets in strings, escaped
// quotes and the exact limit must not refuse an answer that is fine.
TEST(JsonRead, ParseRefusesOnlyWhatNestsTooDeep)
{
    // Builds depth opening brackets followed by as many closing ones, so nested(3) gives [[[]]]
    // with nesting exactly 3.
    const auto nested = [](int depth) {
        return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
    };
    const std::string brackets(1000, '[');
    struct Case
    {
        const char *name;
        std::string text;
        JsonRefusal why;
    };
    const Case cases[] = {
        {"at the limit", nested(kMaxJsonDepth), JsonRefusal::None},
        {"one past the limit", nested(kMaxJsonDepth + 1), JsonRefusal::TooDeep},
        {"objects past the limit",
         [] {
             std::string s;
             for (int i = 0; i <= kMaxJsonDepth; ++i)
                 s += R"({"a":)";
             // With kMaxJsonDepth+1 openings, each object wraps the next and the innermost holds
             // 1, so object nesting is one past the limit.
             return s + "1" + std::string(size_t(kMaxJsonDepth + 1), '}');
         }(),
         JsonRefusal::TooDeep},
        {"brackets inside a string", R"({"name":")" + brackets + R"("})", JsonRefusal::None},
        {"escaped quote inside a string", R"({"name":"\")" + brackets + R"(\\"})",
         JsonRefusal::None},
        {"unclosed and deep", brackets, JsonRefusal::TooDeep},
        {"not JSON", "<html>[[[</html>", JsonRefusal::NotJson},
        {"empty", "", JsonRefusal::NotJson},
    };
    for (const Case &c : cases) {
        // Preset to NotJson, so a parse that never sets the reason can only pass the NotJson rows.
        JsonRefusal why = JsonRefusal::NotJson;
        const std::optional<Json> value = parseJson(c.text, &why);
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(value.has_value(), c.why == JsonRefusal::None) << c.name;
    }
}
