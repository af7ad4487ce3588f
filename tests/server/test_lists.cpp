// List queries as the desktop program sends them: conditions, order, sizes.

#include "serverharness.h"

#include <atomic>
#include <set>
#include <thread>

using namespace recordd;
using nlohmann::json;

namespace {

class ListTest : public RecordServerTest
{
protected:
    // Creates through the admin client, expects 200 and returns the new record's id, or an empty
    // text if the answer has none.
    std::string create(const std::string &entity, const json &body)
    {
        int status = 0;
        const json r
            = server->post("/api/v1/" + entity, body.dump(), &status, TestServer::As::Admin);
        EXPECT_EQ(status, 200) << r.dump();
        return r.value("id", "");
    }

    // Any status other than 200 is a failure that names the target.
    json list(const std::string &target)
    {
        int status = 0;
        json r = server->get(target, &status);
        EXPECT_EQ(status, 200) << target << " " << r.dump();
        return r;
    }

    // Each value is its JSON text, so strings keep their quotes ("\"a\"") and null becomes "null";
    // the expected lists below are written that way.
    static std::vector<std::string> names(const json &answer, const char *field)
    {
        std::vector<std::string> out;
        for (const json &rec : answer["list"])
            out.push_back(rec[field].is_null() ? "null" : rec[field].dump());
        return out;
    }
};
VARNOCK_SERVER_SUITE(ListTest);

} // namespace

TEST_P(ListTest, NewestActiveVersionOfTheProduct)
{
    // Of the four versions, only 1.4.1 and 1.4.2 are both active and PlayStation; 1.5.0 is
    // inactive, and 2.0.0 belongs to another product even though it is the newest.
    create("CVersion",
           {{"name", "1.4.1"},
            {"active", true},
            {"cProductName", "PlayStation"},
            {"date", "2024-01-01 10:00:00"},
            {"fileId", "f1"},
            {"fileName", "a.zip"}});
    create("CVersion",
           {{"name", "1.4.2"},
            {"active", true},
            {"cProductName", "PlayStation"},
            {"date", "2024-06-01 10:00:00"},
            {"fileId", "f2"},
            {"fileName", "b.zip"}});
    create("CVersion",
           {{"name", "1.5.0"},
            {"active", false},
            {"cProductName", "PlayStation"},
            {"date", "2024-09-01 10:00:00"}});
    create("CVersion",
           {{"name", "2.0.0"},
            {"active", true},
            {"cProductName", "Xbox"},
            {"date", "2024-12-01 10:00:00"}});

    // The exact query text of the version check.
    const json newest
        = list("/api/v1/CVersion?where[0][attribute]=active&where[0][type]=equals&where[0][value]=1"
               "&where[1][attribute]=cProductName&where[1][type]=equals&where[1][value]=PlayStation"
               "&orderBy=date&order=desc&maxSize=1");
    // total counts every match (2) while maxSize=1 caps the list; ordering by date descending puts
    // 1.4.2 (2024-06-01) before 1.4.1.
    EXPECT_EQ(newest["total"], 2);
    ASSERT_EQ(newest["list"].size(), 1u);
    EXPECT_EQ(newest["list"][0]["name"], "1.4.2");
    EXPECT_EQ(newest["list"][0]["fileName"], "b.zip");

    // The gate: is the running version published and active?
    const json gate = list(
        "/api/v1/CVersion?where[0][attribute]=name&where[0][type]=equals&where[0][value]=1.5.0"
        "&where[1][attribute]=active&where[1][type]=equals&where[1][value]=1"
        "&where[2][attribute]=cProductName&where[2][type]=equals&where[2][value]=PlayStation");
    // 1.5.0 exists but is inactive, so the gate finds nothing.
    EXPECT_EQ(gate["total"], 0);
    EXPECT_EQ(gate["list"].size(), 0u);
}

TEST_P(ListTest, AdvertisementsOfTodayIncludeBothBoundaryDays)
{
    // Dates are written as year/month/day with fixed widths; the query below takes 1403/06/10 as
    // today.
    struct Ad
    {
        const char *hint;
        const char *start;
        const char *end;
        bool active;
        const char *product;
    } ads[] = {
        {"starts today", "1403/06/10", "1403/07/01", true, "PlayStation"},
        {"ends today", "1403/05/01", "1403/06/10", true, "PlayStation"},
        {"around today", "1402/12/29", "1404/01/01", true, "PlayStation"},
        {"ended yesterday", "1403/05/01", "1403/06/09", true, "PlayStation"},
        {"starts tomorrow", "1403/06/11", "1403/12/29", true, "PlayStation"},
        {"inactive", "1403/01/01", "1403/12/29", false, "PlayStation"},
        {"other product", "1403/01/01", "1403/12/29", true, "Xbox"},
    };
    for (const Ad &a : ads)
        create("CAdvertising",
               {{"hint", a.hint},
                {"startDate", a.start},
                {"endDate", a.end},
                {"active", a.active},
                {"cProductName", a.product},
                {"adType", "MAIN"},
                {"priority", 1}});

    // "lessThanOrEquals" on the start and "greaterThanOrEquals" on the end keep both boundary
    // days, so "starts today" and "ends today" match; "ended yesterday" (06/09) and "starts
    // tomorrow" (06/11) do not.
    const json today = list(
        "/api/v1/"
        "CAdvertising?where[0][attribute]=startDate&where[0][type]=lessThanOrEquals&where[0][value]"
        "=1403/06/10"
        "&where[1][attribute]=endDate&where[1][type]=greaterThanOrEquals&where[1][value]=1403/06/10"
        "&where[2][attribute]=active&where[2][type]=equals&where[2][value]=1"
        "&where[3][attribute]=cProductName&where[3][type]=equals&where[3][value]=PlayStation");
    // The three matches come back in the order they were created, as no order is asked for.
    EXPECT_EQ(
        names(today, "hint"),
        (std::vector<std::string> {"\"starts today\"", "\"ends today\"", "\"around today\""}));
    // priority and active come back as a number and a boolean, not as texts.
    EXPECT_EQ(today["list"][0]["priority"], 1);
    EXPECT_EQ(today["list"][0]["active"], true);
}

TEST_P(ListTest, SizeLimitTotalAndDefaultOrder)
{
    std::vector<FieldValues> games;
    games.reserve(1520);
    const EntityDef &e = *findEntity("CGame");
    // Codes are padded to five digits, so their text order is their number order: CUSA00000 to
    // CUSA01499 are PS4, and CUSA01500 to CUSA01519 are PS5.
    for (int i = 0; i < 1520; ++i) {
        games.push_back(
            {{e.field("code"), QStringLiteral("CUSA%1").arg(i, 5, 10, QLatin1Char('0'))},
             {e.field("platform"), i < 1500 ? QStringLiteral("PS4") : QStringLiteral("PS5")}});
    }
    ASSERT_TRUE(backend().records->importRecords(e, games, false).ok);

    const std::string ps4
        = "/api/v1/CGame?where[0][attribute]=platform&where[0][type]=equals&where[0][value]=PS4";
    const json first = list(ps4 + "&maxSize=1000");
    EXPECT_EQ(first["total"], 1500);
    ASSERT_EQ(first["list"].size(), 1000u);
    EXPECT_EQ(first["list"][0]["code"], "CUSA00000")
        << "without an order the records come as they were created";
    EXPECT_EQ(first["list"][999]["code"], "CUSA00999");

    // Offset 1400 leaves only 100 of the 1500 matches, even though maxSize would allow 1000; total
    // still counts all of them.
    const json rest = list(ps4 + "&maxSize=1000&offset=1400");
    EXPECT_EQ(rest["total"], 1500);
    EXPECT_EQ(rest["list"].size(), 100u);

    // Without maxSize the list holds ListQuery::kDefaultSize records.
    const json byDefault = list(ps4);
    EXPECT_EQ(byDefault["list"].size(), size_t(ListQuery::kDefaultSize));
    EXPECT_EQ(byDefault["total"], 1500);

    // maxSize=0 gives only the count, with an empty list.
    const json countOnly = list(ps4 + "&maxSize=0");
    EXPECT_EQ(countOnly["total"], 1500);
    EXPECT_TRUE(countOnly["list"].empty());

    // No condition, so all 1520 games are ordered, and the PS5 codes come first.
    const json descending = list("/api/v1/CGame?orderBy=code&order=desc&maxSize=2");
    EXPECT_EQ(names(descending, "code"),
              (std::vector<std::string> {"\"CUSA01519\"", "\"CUSA01518\""}));
}

// Priorities are a = 2, b = null, c = 1 and d = 2.
TEST_P(ListTest, OrderAndConditionsTreatNullAlike)
{
    // Same priority: creation order decides (reversed for desc); null sorts lowest.
    const std::pair<const char *, json> ads[] = {{"a", 2}, {"b", nullptr}, {"c", 1}, {"d", 2}};
    for (const auto &[hint, priority] : ads)
        create("CAdvertising", {{"hint", hint}, {"priority", priority}});

    // In descending order the whole ascending result is reversed, ties included: d before a, and
    // null b last.
    struct Case
    {
        std::string query;
        std::vector<std::string> hints;
    } cases[] = {
        {"orderBy=priority&order=asc", {"\"b\"", "\"c\"", "\"a\"", "\"d\""}},
        {"orderBy=priority&order=desc", {"\"d\"", "\"a\"", "\"c\"", "\"b\""}},
        {"where[0][attribute]=priority&where[0][type]=isNull", {"\"b\""}},
        {"where[0][attribute]=priority&where[0][type]=isNotNull", {"\"a\"", "\"c\"", "\"d\""}},
        {"where[0][attribute]=priority&where[0][type]=notEquals&where[0][value]=2",
         {"\"b\"", "\"c\""}},
        {"where[0][attribute]=priority&where[0][type]=greaterThan&where[0][value]=1",
         {"\"a\"", "\"d\""}},
        {"where[0][attribute]=priority&where[0][type]=lessThan&where[0][value]=2", {"\"c\""}},
        // Integers compare as numbers, not as texts.
        {"where[0][attribute]=priority&where[0][type]=lessThanOrEquals&where[0][value]=10",
         {"\"a\"", "\"c\"", "\"d\""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(list("/api/v1/CAdvertising?" + c.query), "hint"), c.hints) << c.query;
}

TEST_P(ListTest, CodeLookupsAtOnceEachFindTheirOwnRecord)
{
    // Codes that must stay plain text wherever lookups are combined into one
    // statement, and names whose every character must come back unchanged.
    const std::vector<std::pair<std::string, std::string>> games = {
        {"CUSA00001", "plain"},
        {"cusa00001", "case differs"},
        {"CUSA00001 ", "trailing space"},
        {"NULL", "the word null"},
        {"a,b", "comma"},
        {"{c}", "braces"},
        {"q\"uote", "quote \" inside"},
        {"back\\slash", "back\\slash and tab\t and newline\n"},
        {"ctl\x01", std::string("control \x01\x1f and DEL \x7f")},
        {"\xc3\xa9t\xc3\xa9", "\xf0\x9f\x8e\xae </script>"},
    };
    // Each game's name must come back byte for byte, including quotes, control characters and
    // non-ASCII text.
    for (const auto &[code, name] : games)
        create("CGame", {{"code", code}, {"name", name}});

    // The code is encoded as a query value, so characters such as "," "{" or a space reach the
    // server unchanged.
    auto query = [](const std::string &code) {
        return "/api/v1/CGame?where[0][attribute]=code&where[0][type]=equals&where[0][value]="
            + httplib::detail::encode_query_param(code);
    };
    constexpr int kClients = 24;
    constexpr int kRounds = 4;
    std::atomic<int> wrong {0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    // 24 clients each make 4 rounds over the 10 codes, starting at a different code (c modulo 10),
    // so different codes are asked for at the same time.
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            auto cli = server->client();
            cli->set_keep_alive(true);
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < games.size(); ++i) {
                    const auto &[code, name] = games[(i + size_t(c)) % games.size()];
                    const auto r = cli->Get(query(code).c_str());
                    const json answer = r ? parseOrNull(r->body) : json();
                    // Any failed request, wrong count or wrong record counts as one wrong answer.
                    if (!r || r->status != 200 || answer["total"] != 1 || answer["list"].size() != 1
                        || answer["list"][0]["code"] != code || answer["list"][0]["name"] != name)
                        ++wrong;
                }
                // A code that is absent must give exactly an empty list with total 0, and nothing
                // else.
                const auto missing = cli->Get(query("CUSA99999").c_str());
                if (!missing
                    || parseOrNull(missing->body) != json::parse(R"({"total":0,"list":[]})"))
                    ++wrong;
            }
        });
    }
    for (auto &t : clients)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST_P(ListTest, InListFindsExactlyTheListedCodes)
{
    // Codes with characters that must stay literal: no pattern matching ("%", "_"),
    // no escaping games (quotes, backslash), any script, the empty text.
    const std::vector<std::string> awkward = {
        "a_c",
        "a%c",
        "q'uote",
        "q\"uote",
        "back\\slash",
        "a,b",
        "{c}",
        "NULL",
        "\xd8\xb4\xd8\xa7\xd9\x87",
        "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0",
        "sp ace",
        "plus+sign",
    };
    const EntityDef &e = *findEntity("CGame");
    std::vector<FieldValues> games;
    games.reserve(150);
    // CUSA00000 to CUSA00149 exist; the look-alikes and the awkward codes are added after them.
    for (int i = 0; i < 150; ++i)
        games.push_back(
            {{e.field("code"), QStringLiteral("CUSA%1").arg(i, 5, 10, QLatin1Char('0'))}});
    // Look-alikes that a pattern or a lost escape would match.
    for (const char *code : {"abc", "aXc", "quote", "backslash", "a", "b"})
        games.push_back({{e.field("code"), QString::fromUtf8(code)}});
    for (const std::string &code : awkward)
        games.push_back({{e.field("code"), QString::fromStdString(code)}});
    ASSERT_TRUE(backend().records->importRecords(e, games, false).ok);

    // Each code becomes a "where[0][value][]" entry; extra adds more query text after the list.
    auto inQuery = [](const std::vector<std::string> &codes, const std::string &extra = {}) {
        std::string target = "/api/v1/CGame?where[0][attribute]=code&where[0][type]=in";
        for (const std::string &c : codes)
            target += "&where[0][value][]=" + httplib::detail::encode_query_param(c);
        return target + extra;
    };
    auto codesOf = [](const json &answer) {
        std::set<std::string> out;
        for (const json &rec : answer["list"])
            out.insert(rec["code"].get<std::string>());
        return out;
    };

    // 100 codes in one request: the awkward ones, known numbered ones, unknown
    // ones and the empty text.
    std::vector<std::string> asked = awkward;
    std::set<std::string> expected(awkward.begin(), awkward.end());
    // The 12 awkward codes plus even numbers CUSA00000 to CUSA00172 (i from 0 to 86) make 99
    // values; only the 75 below 150 exist, so 87 records are expected.
    for (int i = 0; asked.size() < 99; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "CUSA%05d", i * 2);
        asked.push_back(code);
        if (i * 2 < 150)
            expected.insert(code);
    }
    // The empty text is asked for too, but no game has an empty code, so it matches nothing and is
    // the 100th value.
    asked.push_back("");
    ASSERT_EQ(asked.size(), 100u);
    const json all = list(inQuery(asked, "&maxSize=100"));
    EXPECT_EQ(codesOf(all), expected);
    EXPECT_EQ(all["total"], int(expected.size()));

    struct Case
    {
        const char *name;
        std::string target;
        std::set<std::string> codes;
    } cases[] = {
        {"one listed value", inQuery({"a_c"}), {"a_c"}},
        {"a plain value is a list of one",
         "/api/v1/CGame?where[0][attribute]=code&where[0][type]=in&where[0][value]=a%25c",
         {"a%c"}},
        {"only the empty text", inQuery({""}), {}},
        {"with another condition",
         inQuery({"CUSA00001", "CUSA00002", "abc"},
                 "&where[1][attribute]=code&where[1][type]=notEquals&where[1][value]=abc"),
         {"CUSA00001", "CUSA00002"}},
        {"a repeated code", inQuery({"aXc", "aXc"}), {"aXc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codesOf(list(c.target)), c.codes) << c.name;

    // Requests the server refuses.
    std::vector<std::string> tooMany;
    tooMany.reserve(101);
    // 101 values, one more than the 100 accepted above.
    for (int i = 0; i < 101; ++i)
        tooMany.push_back("CUSA" + std::to_string(10000 + i));
    // Refused, in order: too many values, in with no value, equals given a list, a list with a
    // named key instead of "[]", and an unknown attribute.
    const std::string refused[] = {
        inQuery(tooMany),
        "/api/v1/CGame?where[0][attribute]=code&where[0][type]=in",
        "/api/v1/CGame?where[0][attribute]=code&where[0][type]=equals&where[0][value][]=a",
        "/api/v1/CGame?where[0][attribute]=code&where[0][type]=in&where[0][value][x]=a",
        "/api/v1/CGame?where[0][attribute]=nope&where[0][type]=in&where[0][value][]=a",
    };
    for (const std::string &target : refused) {
        int status = 0;
        const json r = server->get(target, &status);
        // Only the start of the target is printed, as the first one is long.
        EXPECT_EQ(status, 400) << target.substr(0, 120) << " " << r.dump();
    }
}
