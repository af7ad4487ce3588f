// The HTTP contract of varnock-recordd: keys, records, errors, files, load.

#include "api/apihandler.h"
#include "serverharness.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>
#include <thread>
#include <vector>

using namespace recordd;
using nlohmann::json;

namespace {

// Base path of the CGame entity; the tests append ids or query strings to it.
const std::string kGames = "/api/v1/CGame";

// Builds a list query with one equals condition on code. The value is appended as it stands, so
// callers pass plain codes.
std::string codeQuery(const std::string &code)
{
    return kGames + "?where[0][attribute]=code&where[0][type]=equals&where[0][value]=" + code;
}

// A CGame body as the desktop program sends it for a new title.
std::string newGameBody(const std::string &code)
{
    // Every field is filled, so a created record round-trips in full. The name and key are built
    // from the code: CUSA1 gives name "Game CUSA1" and key "kCUSA1".
    return json {{"code", code},
                 {"name", "Game " + code},
                 {"version", "01.00"},
                 {"region", "EU"},
                 {"key", "k" + code},
                 {"platform", "PS4"},
                 {"icon", "https://image.example/x"},
                 {"dateUpdate", "2024-08-31 10:35:09"},
                 {"orbispatches", true}}
        .dump();
}

// Checks a refusal: the status matches, the body is a JSON object with an error member, and the
// body contains no SELECT, INSERT or "sql".
void expectJsonError(const httplib::Result &r, int status)
{
    // A failing ASSERT returns only from this helper, so the calling test goes on to its next
    // case.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status) << r->body;
    const json body = parseOrNull(r->body);
    ASSERT_TRUE(body.is_object()) << r->body;
    ASSERT_TRUE(body.contains("error"));
    // Answers never show how the data is stored.
    EXPECT_EQ(r->body.find("SELECT"), std::string::npos) << r->body;
    EXPECT_EQ(r->body.find("INSERT"), std::string::npos) << r->body;
    EXPECT_EQ(r->body.find("sql"), std::string::npos) << r->body;
}

} // namespace

// Each case adds three and a half hours to the UTC time. So 20:30 UTC lands at midnight of the
// next day, one second earlier stays on the same day, and the last case crosses a year boundary.
TEST(TehranTime, ConvertsUtcMomentsToTehranText)
{
    struct Case
    {
        const char *utc;
        const char *tehran;
    } cases[] = {
        {"2024-08-31T10:35:09Z", "2024-08-31 14:05:09"},
        {"2025-03-20T20:30:00Z", "2025-03-21 00:00:00"}, // the new day starts at 20:30 UTC
        {"2025-03-20T20:29:59Z", "2025-03-20 23:59:59"},
        {"2023-12-31T22:00:00Z", "2024-01-01 01:30:00"},
    };
    for (const Case &c : cases) {
        const QDateTime utc = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate);
        EXPECT_EQ(tehranDateTimeText(utc), QString::fromLatin1(c.tehran)) << c.utc;
    }
}

// An empty subclass, so the API tests form their own parameterized suite on the shared harness.
class ApiTest : public RecordServerTest
{
};
VARNOCK_SERVER_SUITE(ApiTest);

// Each case sends one request with a given key. Only the today service answers without the right
// key, and the match is exact: a prefix, an extra character, other letter case or a wrong key of
// the same length all get 401.
TEST_P(ApiTest, EveryRequestButTodayNeedsTheKey)
{
    struct Case
    {
        const char *what;
        std::string method;
        std::string target;
        std::string key;
        int status;
    } cases[] = {
        {"no key", "GET", kGames, "", 401},
        {"wrong key of the same length", "GET", kGames, "0123456789abcdef0123456789abcdee", 401},
        {"prefix of the key", "GET", kGames, "0123456789abcdef", 401},
        {"key with extra characters", "GET", kGames, std::string(TestServer::kKey) + "0", 401},
        {"upper-case key", "GET", kGames, "0123456789ABCDEF0123456789ABCDEF", 401},
        {"right key", "GET", kGames, TestServer::kKey, 200},
        {"unknown entity without key", "GET", "/api/v1/CSecret", "", 401},
        {"unknown entity with key", "GET", "/api/v1/CSecret", TestServer::kKey, 404},
        {"create without key", "POST", kGames, "", 401},
        {"update without key", "PUT", kGames + "/fedcba98765432100", "", 401},
        {"picture without key", "GET", "/?entryPoint=image&id=fedcba98765432100", "", 401},
        {"download with wrong key", "GET", "/?entryPoint=download&id=fedcba98765432100", "nope",
         401},
        {"today without key", "GET", "/api/v1/utils/today", "", 200},
        {"today with wrong key", "GET", "/api/v1/utils/today", "nope", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto cli = server->clientWithKey(c.key);
        // The method comes from the case. POST sends a complete, valid new game, so a 401 can only
        // come from the key.
        const httplib::Result r = c.method == "GET" ? cli->Get(c.target.c_str())
            : c.method == "POST"
            ? cli->Post(c.target.c_str(), newGameBody("CUSA00001"), "application/json")
            : cli->Put(c.target.c_str(), "{}", "application/json");
        ASSERT_TRUE(r);
        // The key is checked before the entity is looked up, so an unknown entity answers 401
        // without a key and 404 with one.
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.status == 401)
            expectJsonError(r, 401);
    }
    int status = 0;
    // A total of 0 shows the refused create stored nothing.
    EXPECT_EQ(server->get(kGames, &status)["total"], 0) << "a refused create stored nothing";

    // The access log has every request but none of the keys (complete once the server stopped).
    server.reset();
    QFile log(db->dir().filePath(QStringLiteral("access.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // There must be at least one log line per case. Neither the first 16 characters of the key nor
    // the wrong key "nope" may appear, so no full or partial key is logged.
    EXPECT_GE(text.count('\n'), qsizetype(std::size(cases)));
    EXPECT_FALSE(text.contains("0123456789abcdef")) << text.constData();
    EXPECT_FALSE(text.contains("nope"));
}

// Checks the today answer's yyyy-MM-dd HH:mm:ss form, then compares it with the current
// Asia/Tehran time within 60 seconds.
TEST_P(ApiTest, TodayAnswersTheTehranTime)
{
    int status = 0;
    const json today = server->get("/api/v1/utils/today", &status);
    ASSERT_EQ(status, 200);
    const QString text = QString::fromStdString(today.value("currentDateTehran", ""));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    const QDateTime asTehran = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime nowTehran
        = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tehran")));
    // Rebuilding from the date and time drops the zone, so both values are local wall-clock times
    // and secsTo compares their digits rather than instants.
    const QDateTime wall = QDateTime(nowTehran.date(), nowTehran.time());
    EXPECT_LE(std::abs(asTehran.secsTo(wall)), 60);
}

TEST_P(ApiTest, CreateAndUpdateAnswerTheRecordWithItsId)
{
    int status = 0;
    const json created = server->post(kGames, newGameBody("CUSA12345"), &status);
    ASSERT_EQ(status, 200) << created.dump();
    const std::string id = created.value("id", "");
    // An id is 17 lower-case hex characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{17}$"))
                    .match(QString::fromStdString(id))
                    .hasMatch())
        << id;
    EXPECT_EQ(created["code"], "CUSA12345");
    EXPECT_EQ(created["orbispatches"], true); // a JSON boolean, as the clients read it
    // The date text is stored and answered exactly as sent.
    EXPECT_EQ(created["dateUpdate"], "2024-08-31 10:35:09");

    // The fields the desktop program changes when it refreshes a cached title.
    const json changed = server->put(
        kGames + "/" + id,
        R"({"orbispatches":false,"dateUpdate":"2024-09-01 08:00:00","version":"01.07","key":"new"})",
        &status);
    ASSERT_EQ(status, 200) << changed.dump();
    EXPECT_EQ(changed["id"], id);
    EXPECT_EQ(changed["version"], "01.07");
    EXPECT_EQ(changed["orbispatches"], false);
    EXPECT_EQ(changed["name"], "Game CUSA12345") << "fields not sent stay as they were";

    const json listed = server->get(codeQuery("CUSA12345"), &status);
    ASSERT_EQ(status, 200);
    ASSERT_EQ(listed["total"], 1);
    // The list entry and the GET by id must both equal the PUT answer, so all three views agree.
    EXPECT_EQ(listed["list"][0], changed);
    EXPECT_EQ(server->get(kGames + "/" + id, &status), changed);

    // A report record with text members only, as the usage reports send it.
    const json click = server->post(
        "/api/v1/CAdvertisingClick",
        R"({"cAdvertisingId":"a1b2c3d4e5f6a7b8c","date":"2024-08-31 10:35:09","ip":"","computerName":"PC"})",
        &status);
    ASSERT_EQ(status, 200);
    EXPECT_NE(click["id"], id);
    EXPECT_EQ(click["computerName"], "PC");
}

TEST_P(ApiTest, NewGameGetsTheFieldsEveryClientParses)
{
    // A title created without a date or flag must not spoil the cache load of
    // every installation, which rejects null dates and non-boolean flags.
    int status = 0;
    const json created = server->post(kGames, R"({"code":"CUSA00002","name":"Bare"})", &status);
    ASSERT_EQ(status, 200);
    // A missing date is filled with a text and a missing flag with false. Setting dateUpdate to
    // null later is refused with 400.
    EXPECT_TRUE(created["dateUpdate"].is_string());
    EXPECT_EQ(created["orbispatches"], false);
    server->put(kGames + "/" + created["id"].get<std::string>(), R"({"dateUpdate":null})", &status);
    EXPECT_EQ(status, 400);
}

// code is unique. A second create gets 409, an admin update to a taken code gets 409, and an
// update that keeps the record's own code succeeds.
TEST_P(ApiTest, TakenCodeIsAConflict)
{
    int status = 0;
    server->post(kGames, newGameBody("CUSA00001"), &status);
    ASSERT_EQ(status, 200);
    server->post(kGames, newGameBody("CUSA00001"), &status);
    EXPECT_EQ(status, 409);
    const json other = server->post(kGames, newGameBody("CUSA00002"), &status);
    const std::string otherUrl = kGames + "/" + other["id"].get<std::string>();
    // Only the administrator may change a code.
    server->put(otherUrl, R"({"code":"CUSA00001"})", &status, TestServer::As::Admin);
    EXPECT_EQ(status, 409) << "an update may not take another title's code either";
    server->put(otherUrl, R"({"code":"CUSA00002","name":"same code again"})", &status,
                TestServer::As::Admin);
    EXPECT_EQ(status, 200);

    // Many installations adding the same new title at once: exactly one wins.
    std::atomic<int> ok {0}, conflict {0}, other_ {0};
    std::vector<std::thread> threads;
    threads.reserve(16);
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            auto r = server->client()->Post(kGames.c_str(), newGameBody("CUSA77777"),
                                            "application/json");
            (r && r->status == 200 ? ok : r && r->status == 409 ? conflict : other_)++;
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(conflict, 15);
    EXPECT_EQ(other_, 0);
    // Only one CUSA77777 record exists afterwards.
    EXPECT_EQ(server->get(codeQuery("CUSA77777"), &status)["total"], 1);
}

// Each malformed request must get a JSON error with its status. The final count shows none of them
// stored anything besides the one good game.
TEST_P(ApiTest, MalformedRequestsAreRefusedWithAReason)
{
    int status = 0;
    const json game = server->post(kGames, newGameBody("CUSA00001"), &status);
    const std::string gameUrl = kGames + "/" + game["id"].get<std::string>();
    // Opens 200 arrays after the code member and never closes them, refused as nested too deeply.
    std::string deep = R"({"code":)";
    for (int i = 0; i < 200; ++i)
        deep += "[";
    // Valid JSON that would parse to one member: refused for its size alone.
    std::string repeated = R"({"code":"CUSA00002")";
    for (int i = 0; i < 64; ++i)
        repeated += R"(,"name":"n")";
    repeated += '}';

    struct Case
    {
        const char *what;
        std::string method;
        std::string target;
        std::string body;
        int status;
    } cases[] = {
        {"unknown entity", "GET", "/api/v1/CNothing", "", 404},
        {"unknown id", "PUT", kGames + "/fedcba98765432100", "{}", 404},
        {"id of another form", "PUT", kGames + "/abc", "{}", 404},
        {"id with a path in it", "GET", kGames + "/..%2F..%2Fetc", "", 404},
        {"other service", "GET", "/api/v1/utils/tomorrow", "", 404},
        {"not JSON", "POST", kGames, "code=CUSA1", 400},
        {"JSON array", "POST", kGames, "[1,2]", 400},
        {"truncated JSON", "POST", kGames, R"({"code":"CUSA1")", 400},
        {"nested too deeply", "POST", kGames, deep, 400},
        {"more members than any entity has", "POST", kGames, repeated, 400},
        {"invalid UTF-8", "POST", kGames, "{\"code\":\"\xff\xfe\"}", 400},
        {"NUL in a text", "POST", kGames, R"({"code":"CUSA\u00001"})", 400},
        {"unknown field", "POST", kGames, R"({"code":"CUSA2","owner":"me"})", 400},
        {"text for a boolean", "POST", kGames, R"({"code":"CUSA3","orbispatches":"maybe"})", 400},
        {"object for a text", "POST", kGames, R"({"code":{"a":1}})", 400},
        {"date of another form", "POST", kGames, R"({"code":"CUSA4","dateUpdate":"31/08/2024"})",
         400},
        {"missing code", "POST", kGames, R"({"name":"no code"})", 400},
        {"empty code", "POST", kGames, R"({"code":""})", 400},
        {"fraction for an integer", "POST", "/api/v1/CAdvertising", R"({"priority":1.5})", 400},
        {"integer too large", "POST", "/api/v1/CAdvertising",
         R"({"priority":99999999999999999999})", 400},
        {"update with a bad value", "PUT", gameUrl, R"({"orbispatches":[]})", 400},
        {"maxSize above the limit", "GET", kGames + "?maxSize=1001", "", 400},
        {"negative maxSize", "GET", kGames + "?maxSize=-1", "", 400},
        {"maxSize not a number", "GET", kGames + "?maxSize=ten", "", 400},
        {"order neither asc nor desc", "GET", kGames + "?orderBy=code&order=sideways", "", 400},
        {"unknown condition type", "GET",
         kGames + "?where[0][attribute]=code&where[0][type]=like&where[0][value]=C%25", "", 400},
        {"condition without type", "GET", kGames + "?where[0][attribute]=code&where[0][value]=x",
         "", 400},
        {"condition without value", "GET",
         kGames + "?where[0][attribute]=code&where[0][type]=equals", "", 400},
        {"condition index out of range", "GET",
         kGames + "?where[99][attribute]=code&where[99][type]=isNull", "", 400},
        {"condition part unknown", "GET", kGames + "?where[0][field]=code", "", 400},
        {"parameter twice", "GET", kGames + "?maxSize=1&maxSize=2", "", 400},
        {"text for an integer condition", "GET",
         "/api/v1/"
         "CAdvertising?where[0][attribute]=priority&where[0][type]=equals&where[0][value]=high",
         "", 400},
    };
    // The administrator's key may write every entity: the checks of form apply to it too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto cli = server->clientWithKey(TestServer::kAdminKey);
        const httplib::Result r = c.method == "GET" ? cli->Get(c.target.c_str())
            : c.method == "POST" ? cli->Post(c.target.c_str(), c.body, "application/json")
                                 : cli->Put(c.target.c_str(), c.body, "application/json");
        expectJsonError(r, c.status);
    }
    // Only the game created at the start is stored.
    EXPECT_EQ(server->get(kGames, &status)["total"], 1) << "no refused request stored anything";
}

// The client key is limited to clientMaxBody bytes and the admin key is not.
TEST_P(ApiTest, BodiesAreLimitedByKey)
{
    // The largest record the client key may write: every text at its longest
    // and every character escaped, as a client may send it.
    const auto escaped = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "\\u672c";
        return s;
    };
    // Texts at their longest: 512 characters for name and key, 20 for region and platform, and
    // 1024 for icon including its leading slash. The whole body must still fit under the client
    // limit, which the last check confirms.
    const std::string largest = R"({"code":"CUSA00001","name":")" + escaped(512)
        + R"(","version":"01.00","region":")" + escaped(20) + R"(","key":")" + escaped(512)
        + R"(","platform":")" + escaped(20) + R"(","icon":"/)" + escaped(1023)
        + R"(","dateUpdate":"2024-08-31 10:35:09","orbispatches":true})";
    // A single name as long as the whole client limit pushes the body past it.
    const std::string tooLarge = R"({"code":"CUSA00002","name":")"
        + std::string(TestServer::defaultOptions().clientMaxBody, 'x') + R"("})";

    // A body over the limit gets 413 even without a key or with a wrong one, so size is judged
    // before the key. Only the admin key passes that size.
    struct Case
    {
        const char *what;
        const char *key;
        const std::string &body;
        int status;
    } cases[] = {
        {"the largest client record", TestServer::kKey, largest, 200},
        {"past the client limit", TestServer::kKey, tooLarge, 413},
        {"past the client limit without a key", "", tooLarge, 413},
        {"past the client limit with a wrong key", "not-the-key-0123456789", tooLarge, 413},
        {"the admin key past the client limit", TestServer::kAdminKey, tooLarge, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = server->clientWithKey(c.key)->Post(kGames.c_str(), c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body.substr(0, 200);
    }
    EXPECT_LT(largest.size(), TestServer::defaultOptions().clientMaxBody);
}

// A 2 MiB body is refused with 413, both with a declared length and chunked, and the server still
// stores a good request made afterwards.
TEST_P(ApiTest, OversizedBodiesAreRefusedAndTheServerGoesOn)
{
    // 2 << 20 is 2,097,152 filler bytes.
    const std::string huge = R"({"code":"CUSA1","name":")" + std::string(2 << 20, 'x') + "\"}";
    auto cli = server->client();
    expectJsonError(cli->Post(kGames.c_str(), huge, "application/json"), 413);

    // The same without a length up front (chunked).
    size_t sent = 0;
    // The content provider sends the body in 64 KiB pieces with no Content-Length up front.
    auto chunked = server->client()->Post(
        kGames.c_str(),
        [&](size_t, httplib::DataSink &sink) {
            if (sent >= huge.size()) {
                sink.done();
                return true;
            }
            // The filler is exactly 32 pieces of 65,536 bytes, so the last piece carries only the
            // leftover JSON framing.
            const size_t n = std::min(size_t(64) * 1024, huge.size() - sent);
            sink.write(huge.data() + sent, n);
            sent += n;
            return true;
        },
        "application/json");
    if (chunked) { // the server may close the connection before taking the whole body
        EXPECT_EQ(chunked->status, 413);
    }

    int status = 0;
    server->post(kGames, newGameBody("CUSA00009"), &status);
    EXPECT_EQ(status, 200);
    // A total of 1 shows neither oversized body was stored.
    EXPECT_EQ(server->get(kGames, &status)["total"], 1);
}

// SQL in an attribute, type, sort field, order or entity name is refused with 400 or 404. In a
// condition value it is only compared as text: equals finds 0 titles, and lessThanOrEquals finds
// all 3 because a value starting with "x" sorts after each stored "CUSA" code.
TEST_P(ApiTest, InjectionAttemptsChangeNothing)
{
    int status = 0;
    for (const char *code : {"CUSA00001", "CUSA00002", "CUSA00003"})
        server->post(kGames, newGameBody(code), &status);

    struct Case
    {
        const char *what;
        std::string target;
        int status;
        int total; // for answered queries
    } cases[] = {
        {"attribute with SQL",
         kGames
             + "?where[0][attribute]=code%29%20OR%201%3D1%20--&where[0][type]=equals&where[0]["
               "value]=x",
         400, 0},
        {"attribute in quotes",
         kGames + "?where[0][attribute]=%22code%22&where[0][type]=equals&where[0][value]=x", 400,
         0},
        {"type with SQL",
         kGames + "?where[0][attribute]=code&where[0][type]=equals%20OR%201%3D1&where[0][value]=x",
         400, 0},
        {"orderBy with a statement", kGames + "?orderBy=code%3B%20DROP%20TABLE%20cgame", 400, 0},
        {"orderBy with a sub-select", kGames + "?orderBy=%28SELECT%201%29", 400, 0},
        {"order with a statement", kGames + "?orderBy=code&order=desc%3B%20DROP%20TABLE%20cgame",
         400, 0},
        {"value closing the quote",
         kGames
             + "?where[0][attribute]=code&where[0][type]=equals&where[0][value]=%27%20OR%20%271%27%"
               "3D%271",
         200, 0},
        {"value with a comment",
         kGames
             + "?where[0][attribute]=code&where[0][type]=equals&where[0][value]=CUSA00001%27%20--",
         200, 0},
        {"value with a statement",
         kGames
             + "?where[0][attribute]=code&where[0][type]=lessThanOrEquals&where[0][value]=x%22%3B%"
               "20DROP%20TABLE%20cgame%3B%20--",
         200, 3},
        {"entity with SQL", "/api/v1/CGame%3BDROP%20TABLE%20cgame", 404, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = server->client()->Get(c.target.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.status == 200) {
            EXPECT_EQ(parseOrNull(r->body)["total"], c.total)
                << "the value was compared as a plain text";
        }
    }
    // Texts that look like SQL are stored and answered as they are.
    const std::string evil = "Robert'); DROP TABLE cgame; --";
    // The quote-laden name is stored and answered unchanged, and a total of 4 shows the table is
    // intact.
    const json created
        = server->post(kGames, json {{"code", "CUSA00004"}, {"name", evil}}.dump(), &status);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(created["name"], evil);
    EXPECT_EQ(server->get(kGames, &status)["total"], 4);
}

// Each thread creates 8 games, then lists each one by code and asks for today. Any missing,
// non-200 or wrong answer counts as a failure.
TEST_P(ApiTest, ManyClientsAtOnce)
{
    // More clients than database connections, each on its own keep-alive
    // connection; all from one address, so with the key the write limit spares.
    constexpr int kClients = 48;
    constexpr int kGamesEach = 8;
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            auto cli = server->clientWithKey(TestServer::kAdminKey);
            cli->set_keep_alive(true);
            for (int g = 0; g < kGamesEach; ++g) {
                // Codes are 10000 + 100·c + g; client 3's game 5 gives CUSA10305. Since g stays
                // below 100, no two threads share a code.
                const std::string code = "CUSA" + std::to_string(10000 + c * 100 + g);
                auto created = cli->Post(kGames.c_str(), newGameBody(code), "application/json");
                auto found = cli->Get(codeQuery(code).c_str());
                auto today = cli->Get("/api/v1/utils/today");
                if (!created || created->status != 200 || !found || found->status != 200 || !today
                    || today->status != 200 || parseOrNull(found->body)["list"][0]["code"] != code)
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    int status = 0;
    // The total must be 48 × 8 = 384.
    EXPECT_EQ(server->get(kGames + "?maxSize=0", &status)["total"], kClients * kGamesEach);
}

// A file added straight to the backend's file store is served by download with attachment headers,
// answers HEAD and byte ranges, and is served by image without a Content-Disposition header.
// Unknown ids, a path in the id, a missing id, another entry point and the bare root all give 404.
TEST_P(ApiTest, StoredFilesAreServedByEntryPoint)
{
    // 100,000 bytes of i·7 cut to char form a varied pattern, so any offset error in a range shows
    // up.
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.append(char(i * 7));
    const QString source = db->dir().filePath(QStringLiteral("source.bin"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString error;
    // A name with a quote and a line break must not break the header it goes into.
    const QString id = backend().files->add(source, QStringLiteral("update \"1.4.3\"\r\nX: y.zip"),
                                            QStringLiteral("application/zip"), &error);
    ASSERT_FALSE(id.isEmpty()) << error.toStdString();
    const std::string download = "/?entryPoint=download&id=" + id.toStdString();

    auto cli = server->client();
    auto r = cli->Get(download.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, bytes.toStdString());
    EXPECT_EQ(r->get_header_value("Content-Length"), "100000");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/zip");
    // The two quotes, the CR and the LF each become an underscore, so the header stays one line
    // and no X header is injected.
    EXPECT_EQ(r->get_header_value("Content-Disposition"),
              "attachment; filename=\"update _1.4.3___X: y.zip\"");
    EXPECT_FALSE(r->has_header("X"));

    // The update window asks for the headers first, then may fetch in parts.
    auto head = cli->Head(download.c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "100000");
    EXPECT_TRUE(head->has_header("Content-Disposition"));
    // Bytes 50000 to 50009 inclusive are ten bytes, answered with status 206.
    auto part = cli->Get(download.c_str(), {{"Range", "bytes=50000-50009"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, bytes.mid(50000, 10).toStdString());

    auto image = cli->Get(("/?entryPoint=image&id=" + id.toStdString()).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_FALSE(image->has_header("Content-Disposition"));
    // Served as image, the whole file comes back with the same length and no attachment header.
    EXPECT_EQ(image->body.size(), size_t(bytes.size()));

    const std::string missing[]
        = {"/?entryPoint=download&id=fedcba98765432100", "/?entryPoint=image&id=..%2Fsource.bin",
           "/?entryPoint=image", "/?entryPoint=other&id=" + id.toStdString(), "/"};
    for (const std::string &target : missing) {
        SCOPED_TRACE(target);
        expectJsonError(cli->Get(target.c_str()), 404);
    }
}
