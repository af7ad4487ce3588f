// Least privilege: what the client key (public in effect: every installation
// carries it) may do, what only the admin key may do, and what the client key
// may write into the shared cache.

#include "serverharness.h"

#include <QFile>

using namespace recordd;
using nlohmann::json;

namespace {

using As = TestServer::As;

// Adds two helpers to the harness fixture. create makes a record with the admin key so that a case
// can point at it by id. send issues one request with any key and method, so the same table of
// cases can be replayed once as the client and once as the admin.
class PrivilegeTest : public RecordServerTest
{
protected:
    // The record is posted as the admin, so it exists whatever the client key may do. A non-200
    // answer fails the test but still returns, giving an empty id when the reply holds no "id"
    // field.
    std::string create(const std::string &entity, const json &body)
    {
        int status = 0;
        const json r = server->post("/api/v1/" + entity, body.dump(), &status, As::Admin);
        EXPECT_EQ(status, 200) << r.dump();
        return r.value("id", "");
    }

    // The httplib call is chosen from the method string. Any method other than GET, POST or PATCH
    // is sent as PUT, and GET drops the body. The result is empty when the request fails before
    // any answer arrives, so callers assert on it before reading status.
    httplib::Result send(const std::string &key, const std::string &method,
                         const std::string &target, const std::string &body)
    {
        auto cli = server->clientWithKey(key);
        if (method == "GET")
            return cli->Get(target.c_str());
        if (method == "POST")
            return cli->Post(target.c_str(), body, "application/json");
        if (method == "PATCH")
            return cli->Patch(target.c_str(), body, "application/json");
        return cli->Put(target.c_str(), body, "application/json");
    }
};
VARNOCK_SERVER_SUITE(PrivilegeTest);

// A game that passes every value check. The cases below change one or two of its fields. After
// each privilege case the admin puts all of it back, so every case finds the same game.
const json kGame = {{"code", "CUSA12345"},
                    {"name", "Game"},
                    {"version", "01.00"},
                    {"region", "EU"},
                    {"key", "k"},
                    {"platform", "PS4"},
                    {"icon", "https://image.example/a/b.webp"},
                    {"dateUpdate", "2024-08-31 10:35:09"},
                    {"orbispatches", true}};

// Shallow merge: each top-level key of changes replaces the one in base. A null value is set, not
// removed, so with(kGame, {{"version", nullptr}}) keeps every field and sends "version":null. base
// is a by-value parameter, so kGame itself never changes.
json with(json base, const json &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

} // namespace

TEST_P(PrivilegeTest, ClientKeyDoesOnlyWhatTheDesktopProgramDoes)
{
    // Targets for the cases. start and click exist only so that reading or changing one report by
    // id has a record to hit. report is the body of a new start report.
    const std::string version = create("CVersion",
                                       {{"name", "1.4.2"},
                                        {"active", true},
                                        {"cProductName", "PlayStation"},
                                        {"date", "2024-08-31 10:00:00"},
                                        {"fileId", ""},
                                        {"fileName", ""}});
    const std::string ad
        = create("CAdvertising", {{"active", true}, {"link", "https://a.example"}});
    const std::string game = create("CGame", kGame);
    const std::string start = create("CExecuteProduct", {{"cProductId", "p"}});
    const std::string click = create("CAdvertisingClick", {{"cAdvertisingId", ad}});
    const std::string report
        = json {{"cProductId", "21e7a8a1ecb0e00b9"}, {"date", "2024-08-31 10:00:00"}}.dump();

    // One row per action. The same method, target and body are sent with each key, and each key's
    // expected status is compared.
    struct Case
    {
        const char *what;
        std::string method;
        std::string target;
        std::string body;
        int client; // status with the client key
        int admin; // status with the admin key
    } cases[] = {
        {"read games", "GET", "/api/v1/CGame", "", 200, 200},
        {"read versions", "GET", "/api/v1/CVersion", "", 200, 200},
        {"read advertisements", "GET", "/api/v1/CAdvertising", "", 200, 200},
        {"read one game", "GET", "/api/v1/CGame/" + game, "", 200, 200},
        {"read start reports", "GET", "/api/v1/CExecuteProduct", "", 403, 200},
        {"read click reports", "GET", "/api/v1/CAdvertisingClick", "", 403, 200},
        {"read one start report", "GET", "/api/v1/CExecuteProduct/" + start, "", 403, 200},
        {"read one click report", "GET", "/api/v1/CAdvertisingClick/" + click, "", 403, 200},
        {"report a start", "POST", "/api/v1/CExecuteProduct", report, 200, 200},
        {"report a click", "POST", "/api/v1/CAdvertisingClick", R"({"cAdvertisingId":"a1"})", 200,
         200},
        {"publish a version", "POST", "/api/v1/CVersion", R"({"name":"9.9.9","active":true})", 403,
         200},
        {"add an advertisement", "POST", "/api/v1/CAdvertising",
         R"({"active":true,"link":"https://evil.example"})", 403, 200},
        {"retire a version", "PUT", "/api/v1/CVersion/" + version, R"({"active":false})", 403, 200},
        {"retire a version by PATCH", "PATCH", "/api/v1/CVersion/" + version, R"({"active":false})",
         403, 200},
        {"change an advertisement's link", "PUT", "/api/v1/CAdvertising/" + ad,
         R"({"link":"https://evil.example"})", 403, 200},
        {"change a start report", "PUT", "/api/v1/CExecuteProduct/" + start, R"({"ip":"1"})", 403,
         200},
        {"change a click report", "PUT", "/api/v1/CAdvertisingClick/" + click, R"({"ip":"1"})", 403,
         200},
        {"rename a game", "PUT", "/api/v1/CGame/" + game, R"({"name":"Spam"})", 403, 200},
        {"change a game's icon", "PUT", "/api/v1/CGame/" + game,
         R"({"icon":"https://image.example/other.webp"})", 403, 200},
        {"change a game's platform", "PUT", "/api/v1/CGame/" + game, R"({"platform":"PS5"})", 403,
         200},
        {"change a game's region", "PUT", "/api/v1/CGame/" + game, R"({"region":"US"})", 403, 200},
        {"move a game to another code", "PUT", "/api/v1/CGame/" + game, R"({"code":"CUSA54321"})",
         403, 200},
        {"refresh fields beside another one", "PUT", "/api/v1/CGame/" + game,
         R"({"version":"01.05","name":"Spam"})", 403, 200},
        {"refresh a cached title", "PUT", "/api/v1/CGame/" + game,
         R"({"orbispatches":true,"dateUpdate":"2024-09-01 08:00:00","version":"01.07","key":"n"})",
         200, 200},
        {"refresh a title by PATCH", "PATCH", "/api/v1/CGame/" + game, R"({"version":"01.08"})",
         200, 200},
        {"a write of an unknown id", "PUT", "/api/v1/CVersion/fedcba98765432100",
         R"({"active":false})", 403, 404},
    };
    // The order within a case matters: the client tries first, then the version is checked, then
    // the admin repeats the request, then the records are restored for the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto asClient = send(TestServer::kKey, c.method, c.target, c.body);
        ASSERT_TRUE(asClient);
        EXPECT_EQ(asClient->status, c.client) << asClient->body;
        // An error body is required only for refusals; the content of accepted answers is left to
        // other tests.
        if (c.client == 403) {
            EXPECT_TRUE(parseOrNull(asClient->body).contains("error")) << asClient->body;
        }
        // The refused write changed nothing: the administrator's version still stands.
        int status = 0;
        // This read follows every client attempt. Only the version rows send active:false, so true
        // here after those rows shows that the client's PUT or PATCH wrote nothing.
        EXPECT_EQ(server->get("/api/v1/CVersion/" + version, &status, As::Admin)["active"], true);
        // For the unknown id the admin gets 404 while the client got 403. The client's refusal is
        // therefore the same whether or not the record exists.
        const auto asAdmin = send(TestServer::kAdminKey, c.method, c.target, c.body);
        ASSERT_TRUE(asAdmin);
        EXPECT_EQ(asAdmin->status, c.admin) << asAdmin->body;
        // Put back what the admin changed, so that each case starts alike.
        server->put("/api/v1/CVersion/" + version, R"({"active":true})", &status, As::Admin);
        // The statuses of both restores are left unchecked. Putting the whole of kGame back undoes
        // renames, the icon change and the code move.
        server->put("/api/v1/CGame/" + game, kGame.dump(), &status, As::Admin);
    }
    // Two versions: the one created above and the one from the admin's "publish a version" row.
    // The client's attempt added none. There are likewise two advertisements: the created one and
    // the admin's.
    int status = 0;
    EXPECT_EQ(server->get("/api/v1/CVersion?maxSize=0", &status, As::Admin)["total"], 2)
        << "the client key published nothing";
    EXPECT_EQ(server->get("/api/v1/CAdvertising?maxSize=0", &status, As::Admin)["total"], 2);
}

// Each case posts a new game without As::Admin, starting from kGame with one or two fields
// changed. Accepted values and refused ones sit side by side, so each limit is pinned from both
// sides, e.g. a name of 512 characters passes and one of 513 fails.
TEST_P(PrivilegeTest, ClientCacheValuesAreChecked)
{
    struct Case
    {
        const char *what;
        json changes;
        int status;
    } cases[] = {
        {"as the desktop program writes it", json::object(), 200},
        {"a PS5 title", {{"code", "PPSA01234"}, {"platform", "PS5"}}, 200},
        {"an icon path on the catalogue", {{"icon", "/icons/CUSA12345.tif"}}, 200},
        {"no icon", {{"icon", ""}}, 200},
        {"an icon on the image host's port", {{"icon", "https://image.example:443/x"}}, 200},
        {"a name of 512 characters", {{"name", std::string(512, 'n')}}, 200},
        {"a name of 512 characters, not ASCII",
         {{"name",
           [] {
               // 512 copies of the two-byte UTF-8 sequence for é give 1024 bytes but 512
               // characters. Since this is accepted while 513 ASCII characters are refused, the
               // name limit is counted in characters.
               std::string s;
               for (int i = 0; i < 512; ++i)
                   s += "\xc3\xa9";
               return s;
           }()}},
         200},
        {"code too short", {{"code", "CUSA1234"}}, 400},
        {"code too long", {{"code", "CUSA123456"}}, 400},
        {"code in lower case", {{"code", "cusa12345"}}, 400},
        {"code of another prefix", {{"code", "BLES12345"}}, 400},
        {"code with a letter", {{"code", "CUSA1234a"}}, 400},
        {"code with a path", {{"code", "../../x"}}, 400},
        {"version without point", {{"version", "0100"}}, 400},
        {"version of one digit", {{"version", "1.00"}}, 400},
        {"version with a letter", {{"version", "01.0a"}}, 400},
        {"empty version", {{"version", ""}}, 400},
        {"null version", {{"version", nullptr}}, 400},
        {"icon on another host", {{"icon", "https://evil.example/x.webp"}}, 400},
        {"icon on the image host over plain HTTP", {{"icon", "http://image.example/x"}}, 400},
        {"icon on another port", {{"icon", "https://image.example:8443/x"}}, 400},
        {"icon with a user", {{"icon", "https://me@image.example/x"}}, 400},
        {"icon naming another host by path", {{"icon", "//evil.example/x"}}, 400},
        {"icon as script", {{"icon", "javascript:alert(1)"}}, 400},
        {"icon with a line break", {{"icon", "/x\r\nSet-Cookie: a"}}, 400},
        {"icon too long", {{"icon", "/" + std::string(1024, 'i')}}, 400},
        {"name too long", {{"name", std::string(513, 'n')}}, 400},
        {"region too long", {{"region", std::string(21, 'r')}}, 400},
        {"key too long", {{"key", std::string(513, 'k')}}, 400},
        {"platform too long", {{"platform", std::string(21, 'p')}}, 400},
    };
    // n gives each case its own code: CUSA20000, CUSA20001 and so on.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A code of its own per case, unless the case is about the code.
        json body = with(kGame, {{"code", "CUSA" + std::to_string(20000 + n++)}});
        // The case's changes are merged after the numbered code, so a case about the code
        // overrides it.
        body = with(body, c.changes);
        int status = 0;
        const json created = server->post("/api/v1/CGame", body.dump(), &status);
        EXPECT_EQ(status, c.status) << created.dump();
        // A refusal must also say why in an "error" field.
        if (c.status == 400) {
            EXPECT_TRUE(created.contains("error"));
        }
    }
    // The same checks hold for a refresh of the fields the client may change.
    int status = 0;
    // A fresh game from kGame, to check that the same rules apply to the update path.
    const json game = server->post("/api/v1/CGame", kGame.dump(), &status);
    ASSERT_EQ(status, 200);
    const std::string url = "/api/v1/CGame/" + game["id"].get<std::string>();
    // "1.2" fails for the same reason as the "version of one digit" case.
    server->put(url, R"({"version":"1.2"})", &status);
    EXPECT_EQ(status, 400);
    server->put(url, json {{"key", std::string(513, 'k')}}.dump(), &status);
    EXPECT_EQ(status, 400);
    // The whole record read back must equal the one returned at creation.
    EXPECT_EQ(server->get(url, &status), game) << "refused refreshes changed nothing";
}

TEST_P(PrivilegeTest, ClientWritesAreLimitedPerAddressAndLogged)
{
    ServerOptions o = TestServer::defaultOptions();
    // A token every 100 s: however slowly a loaded machine makes the five
    // writes, none is earned back before the sixth.
    o.writeRate = 0.01;
    o.writeBurst = 5;
    // The fixture's server is replaced by one with these limits, on the same database.
    server.reset();
    server = std::make_unique<TestServer>(*db, o);

    int status = 0;
    std::string id;
    // Five writes use up the burst of 5.
    for (int i = 0; i < 5; ++i) {
        json body = with(kGame, {{"code", "CUSA" + std::to_string(30000 + i)}});
        id = server->post("/api/v1/CGame", body.dump(), &status).value("id", "");
        EXPECT_EQ(status, 200) << i;
    }
    auto cli = server->client();
    // The sixth write is refused. Retry-After is 1 / 0.01 = 100 seconds, the time to earn one
    // token back.
    auto refused
        = cli->Put(("/api/v1/CGame/" + id).c_str(), R"({"version":"02.00"})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "100");
    // A new record is refused as well, so the limit counts requests, not the records they touch.
    server->post("/api/v1/CGame", with(kGame, {{"code", "CUSA39999"}}).dump(), &status);
    EXPECT_EQ(status, 429);

    // Usage reports share the limit: they would fill the disk as readily.
    server->post("/api/v1/CExecuteProduct", R"({"cProductId":"p"})", &status);
    // Usage reports are refused here too, because the five game writes already spent the shared
    // budget.
    EXPECT_EQ(status, 429);
    server->post("/api/v1/CAdvertisingClick", R"({"cAdvertisingId":"a"})", &status);
    EXPECT_EQ(status, 429);

    // Reads and the administrator are not held back.
    server->get("/api/v1/CGame", &status);
    EXPECT_EQ(status, 200);
    server->put("/api/v1/CGame/" + id, R"({"name":"by the vendor"})", &status, As::Admin);
    EXPECT_EQ(status, 200);
    // Only the five creations that were accepted are stored.
    EXPECT_EQ(server->get("/api/v1/CGame?maxSize=0", &status)["total"], 5);

    // The access log tells who wrote which record, never with which key.
    server.reset();
    QFile log(db->dir().filePath(QStringLiteral("access.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Accepted client writes are logged with the status and " client wrote CGame/".
    EXPECT_TRUE(text.contains(QByteArray("200 ")) && text.contains(" client wrote CGame/"))
        << text.constData();
    EXPECT_TRUE(text.contains(QByteArray(" admin wrote CGame/") + id.c_str())) << text.constData();
    // The refused PUT is logged too, with its 429.
    EXPECT_TRUE(text.contains("\"PUT /api/v1/CGame/" + QByteArray(id.c_str()) + "\" 429"));
    // Neither key appears anywhere in the log.
    EXPECT_FALSE(text.contains(TestServer::kKey));
    EXPECT_FALSE(text.contains(TestServer::kAdminKey));
}

TEST_P(PrivilegeTest, ReadsAreLimitedPerAddressButNotForTheAdminOrTheProxy)
{
    ServerOptions o = TestServer::defaultOptions();
    o.readRate = 0.01; // as above: no read is earned back during the test
    o.readBurst = 3;
    o.trustedProxies = {"127.0.0.1"}; // the test client stands in for a balancer
    server.reset();
    server = std::make_unique<TestServer>(*db, o);

    // The answer is 0 when no response came, which fails any comparison with 200.
    const auto read = [&](const std::string &key, const char *forwardedFor) {
        auto cli = server->clientWithKey(key);
        httplib::Headers headers;
        if (forwardedFor)
            headers.emplace("X-Forwarded-For", forwardedFor);
        auto r = cli->Get("/api/v1/CGame?maxSize=1", headers);
        return r ? r->status : 0;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(TestServer::kKey, "198.51.100.1"), 200) << i;
    auto cli = server->client();
    // The fourth request from that address is refused even on another path: the share belongs to
    // the address, not to the path.
    auto refused = cli->Get("/api/v1/utils/today", {{"X-Forwarded-For", "198.51.100.1"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "100");

    // Another address has its own share; the admin key and the balancer's
    // own requests (no client named) are not limited.
    EXPECT_EQ(read(TestServer::kKey, "198.51.100.2"), 200);
    // Five reads each, more than the burst of 3, show that these two are not counted at all.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read(TestServer::kAdminKey, "198.51.100.1"), 200) << i;
        EXPECT_EQ(read(TestServer::kKey, nullptr), 200) << i;
    }
}

// Both a game name and a start report's computerName pass through the same filter. The admin's
// text is checked at the end.
TEST_P(PrivilegeTest, ReadableTextsLoseControlAndBidirectionalMarks)
{
    // UTF-16 in, the stored text out; the admin key's texts stay as written.
    struct Case
    {
        const char *what;
        std::u16string sent;
        std::u16string stored;
    } cases[] = {
        {"right-to-left override", u"Game\u202Eexe.gnp", u"Gameexe.gnp"},
        {"embeddings, pop and isolates", u"\u202A\u202B\u202C\u202Da\u2066\u2067\u2068\u2069b",
         u"ab"},
        {"zero-width space", u"Bl\u200Bood\u200Bborne", u"Bloodborne"},
        {"controls: bell, DEL, C1", u"Three\u0007\u007F\u0085!", u"Three!"},
        {"line breaks, tabs and separators become blanks", u"One\nTwo\tThree\r\u2028Four\u2029",
         u"One Two Three  Four "},
        {"Persian with its zero-width non-joiner and marks",
         u"\u0628\u0627\u0632\u06CC\u200C\u0647\u0627 \u200F(PS4)",
         u"\u0628\u0627\u0632\u06CC\u200C\u0647\u0627 \u200F(PS4)"},
    };
    // QString turns the UTF-16 test text into the UTF-8 string that is sent and compared.
    const auto utf8 = [](const std::u16string &s) {
        return QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString();
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Codes start at 40000 so that each case creates its own game.
        const std::string code = "CUSA" + std::to_string(40000 + n++);
        int status = 0;
        const json created = server->post(
            "/api/v1/CGame", with(kGame, {{"code", code}, {"name", utf8(c.sent)}}).dump(), &status);
        ASSERT_EQ(status, 200) << created.dump();
        EXPECT_EQ(created.value("name", ""), utf8(c.stored));
        // The same text sent as a report's computerName must be stored the same way as the name.
        const json report = server->post("/api/v1/CExecuteProduct",
                                         json {{"computerName", utf8(c.sent)}}.dump(), &status);
        ASSERT_EQ(status, 200);
        EXPECT_EQ(report.value("computerName", ""), utf8(c.stored));
    }
    int status = 0;
    // Written with the admin key, U+202E stays in the stored name.
    const json byVendor = server->post(
        "/api/v1/CGame", with(kGame, {{"code", "CUSA49999"}, {"name", "a\u202Eb"}}).dump(), &status,
        As::Admin);
    EXPECT_EQ(byVendor.value("name", ""), "a\u202Eb");
}
