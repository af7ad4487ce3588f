// Outside values converted to stored ones: integer edges and condition indexes.

#include "api/entities.h"
#include "api/listquery.h"

#include <gtest/gtest.h>

#include <limits>

using namespace recordd;

// Each JSON text goes through jsonToValue for one integer field. The outcome must match ok, and an
// accepted value must equal value exactly.
TEST(IntegerValues, OnlyExactIntegersInRangeAreTaken)
{
    // The priority field of CAdvertising is the field whose conversion is exercised.
    const FieldDef &priority = *findEntity("CAdvertising")->field("priority");
    struct Case
    {
        const char *json;
        bool ok;
        qint64 value;
    } cases[] = {
        {"0", true, 0},
        {"-5", true, -5},
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", false, 0}, // one past the top, read as unsigned
        {"18446744073709551615", false, 0},
        {"99999999999999999999", false, 0},
        {"-9223372036854775809", false, 0}, // a double that rounds to -2^63
        {"9223372036854775807.0", false, 0}, // 2^63 as a double: no qint64
        {"-9223372036854775808.0", false, 0},
        {"1e19", false, 0},
        {"1e300", false, 0},
        {"9007199254740992.0", true, 9007199254740992}, // 2^53: still exact
        {"9007199254740994.0", false, 0},
        {"42.0", true, 42},
        {"-0.0", true, 0},
        {"1.5", false, 0},
        {"\"123\"", true, 123},
        {"\"9223372036854775808\"", false, 0},
        {"\"1e3\"", false, 0},
        {"true", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        QVariant value;
        QString error;
        const bool ok = jsonToValue(priority, nlohmann::json::parse(c.json), &value, &error);
        EXPECT_EQ(ok, c.ok) << error.toStdString();
        // The value is compared only when both sides agree the input was taken; a disagreement has
        // already failed above.
        if (ok && c.ok) {
            EXPECT_EQ(value.toLongLong(), c.value);
        }
        // Every refusal must come with a reason.
        if (!ok) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

// An index must be plain decimal. 0 and 10 together are accepted, so gaps are fine, but a leading
// zero, a double zero or a sign is refused even when used alone. That way no condition can be
// named two ways, such as 1 and 01.
TEST(ConditionIndexes, EachConditionHasOneSpelling)
{
    const EntityDef &games = *findEntity("CGame");
    struct Case
    {
        const char *what;
        std::multimap<std::string, std::string> params;
        bool ok;
    } cases[] = {
        {"plain indexes",
         {{"where[0][attribute]", "code"},
          {"where[0][type]", "equals"},
          {"where[0][value]", "CUSA00001"},
          {"where[10][attribute]", "platform"},
          {"where[10][type]", "isNull"}},
         true},
        {"leading zero beside the plain index",
         {{"where[1][attribute]", "code"},
          {"where[1][type]", "equals"},
          {"where[1][value]", "CUSA00001"},
          {"where[01][value]", "CUSA00002"}},
         false},
        {"leading zero alone",
         {{"where[01][attribute]", "code"}, {"where[01][type]", "isNull"}},
         false},
        {"two zeros", {{"where[00][attribute]", "code"}, {"where[00][type]", "isNull"}}, false},
        {"sign", {{"where[+1][attribute]", "code"}, {"where[+1][type]", "isNull"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListQuery q;
        QString error;
        // Only whether parse accepts is checked; the error text is printed when the result
        // differs.
        EXPECT_EQ(ListQuery::parse(games, c.params, &q, &error), c.ok) << error.toStdString();
    }
}
