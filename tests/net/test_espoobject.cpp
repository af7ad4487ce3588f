/*
 * Tests TEspoObject against a FakeHttpServer playing the record server. It covers how filters
 * become the query string, when a list answer is kept, how Insert, Edit and Execute send bodies
 * and read ids, file addresses and image fetches, keeping the API key out of the log, and how
 * FillData copies a list into a Table. Environment variables set by the fixture point the object
 * at the fake server and supply the key. Each check reads the request back from the server to
 * compare method, target, headers and body.
 */
#include "fakehttp.h"
#include "foundation/table.h"
#include "net/espoobject.h"
#include "nettestutil.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

using Reply = FakeHttpServer::Reply;

// Compared only by value: it must arrive in the x-api-key header and must not show up in the log.
const QString kKey = QStringLiteral("5f0c7a1e9b3d4c2a8e6f1b0d9c7a5e3f");

// A fake record server: the API below /api/v1/ and the entry points on "/".
class EspoTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The default answer is an empty list, so Filter succeeds for any path without a handler
        // of its own.
        m_server.setDefault([](const FakeHttpServer::Request &) {
            return Reply::json(R"({"total":0,"list":[]})");
        });
    }

    FakeHttpServer m_server;
    // Declared after m_server, so the server and its URL exist before these variables are set.
    ScopedEnv m_address {"VARNOCK_RECORD_SERVER", m_server.url()};
    ScopedEnv m_key {"VARNOCK_API_KEY", kKey};
};

struct QueryCase
{
    const char *name;
    std::function<void(TEspoObject &)> build;
    // An empty query means the target must be the bare resource path with no '?'.
    const char *query; // empty: no "?" at all
};

class EspoQuery : public EspoTest, public ::testing::WithParamInterface<QueryCase>
{
};

TEST_P(EspoQuery, ReachesTheServerAsBuilt)
{
    const QueryCase c = GetParam();
    TEspoObject espo(QStringLiteral("CVersion"));
    c.build(espo);
    // Filter sends the request, and QueryText must then give the same query the server received.
    EXPECT_TRUE(espo.Filter());
    EXPECT_EQ(espo.QueryText(), QString::fromLatin1(c.query));
    const FakeHttpServer::Request req = m_server.lastRequest();
    const QByteArray expected
        = QByteArray("/api/v1/CVersion") + (*c.query ? QByteArray("?") + c.query : QByteArray());
    EXPECT_EQ(req.target, expected);
    EXPECT_EQ(req.header("x-api-key"), kKey.toLatin1());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, EspoQuery,
    ::testing::Values(
        QueryCase {"conditionsOrderSize",
                   [](TEspoObject &e) {
                       // Conditions are numbered from 0 in the order they are added, each as
                       // attribute, type and value. The order and size keys come after all
                       // conditions.
                       e.AddWhere(QStringLiteral("active"), QStringLiteral("equals"),
                                  QStringLiteral("1"));
                       e.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"),
                                  QStringLiteral("PlayStation"));
                       e.AddOrder(QStringLiteral("date"), QStringLiteral("desc"));
                       e.SetMaxRecord(1);
                   },
                   "where[0][attribute]=active&where[0][type]=equals&where[0][value]=1&"
                   "where[1][attribute]=cProductName&where[1][type]=equals&"
                   "where[1][value]=PlayStation&orderBy=date&order=desc&maxSize=1"},
        QueryCase {"sizeOnly", [](TEspoObject &e) { e.SetMaxRecord(1000); }, "maxSize=1000"},
        QueryCase {"nothing", [](TEspoObject &) {}, ""},
        QueryCase {"orderOnlyLastWins",
                   [](TEspoObject &e) {
                       // A second AddOrder replaces the first instead of adding another sort key.
                       e.AddOrder(QStringLiteral("name"), QStringLiteral("asc"));
                       e.AddOrder(QStringLiteral("date"), QStringLiteral("desc"));
                   },
                   "orderBy=date&order=desc"},
        QueryCase {"conditionAndSize",
                   [](TEspoObject &e) {
                       e.AddWhere(QStringLiteral("platform"), QStringLiteral("equals"),
                                  QStringLiteral("PS4"));
                       e.SetMaxRecord(1000);
                   },
                   "where[0][attribute]=platform&where[0][type]=equals&where[0][value]=PS4&"
                   "maxSize=1000"},
        QueryCase {"listOfValues",
                   [](TEspoObject &e) {
                       e.AddWhere(QStringLiteral("active"), QStringLiteral("equals"),
                                  QStringLiteral("1"));
                       // A list value goes out as repeated value[] keys. '&' inside a value
                       // becomes %26, and an empty string still gives an empty entry.
                       e.AddWhere(QStringLiteral("code"), QStringLiteral("in"),
                                  QStringList {QStringLiteral("CUSA00001"), QStringLiteral("a&b"),
                                               QString()});
                       e.SetMaxRecord(3);
                   },
                   "where[0][attribute]=active&where[0][type]=equals&where[0][value]=1&"
                   "where[1][attribute]=code&where[1][type]=in&where[1][value][]=CUSA00001&"
                   "where[1][value][]=a%26b&where[1][value][]=&maxSize=3"}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return info.param.name; });

TEST_F(EspoTest, ValuesWithReservedCharactersArriveUnchanged)
{
    // A crafted title ID must not add conditions of its own or select another record.
    const QString crafted = QStringLiteral("CUSA1&where[1][attribute]=code+x#=%20 ش");
    TEspoObject espo(QStringLiteral("CGame"));
    espo.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), crafted);
    espo.Filter();
    const FakeHttpServer::Request req = m_server.lastRequest();
    // The server decodes the value back to the exact text and finds it once. No injected where[1]
    // key appears, and only the three keys of condition 0 arrive.
    EXPECT_EQ(req.param(QStringLiteral("where[0][value]")), crafted);
    EXPECT_EQ(req.params.count(QStringLiteral("where[0][value]")), 1);
    EXPECT_FALSE(req.params.contains(QStringLiteral("where[1][attribute]")));
    EXPECT_EQ(req.params.size(), 3);
}

TEST_F(EspoTest, FilterKeepsTheListOnlyFromAListAnswer)
{
    QMutex lock;
    QByteArray status = "200";
    // Status and body sit behind the mutex because the handler may run on another thread while the
    // test changes them.
    QByteArray answer = R"({"total":2,"list":[{"code":"A"},{"code":"B"}]})";
    m_server.setDefault([&](const FakeHttpServer::Request &) {
        QMutexLocker locker(&lock);
        return Reply::json(answer, status.toInt());
    });

    TEspoObject espo(QStringLiteral("CGame"));
    // Before any Filter the object has no data at all, not an empty list.
    EXPECT_EQ(espo.GetData(), nullptr);
    ASSERT_TRUE(espo.Filter());
    ASSERT_NE(espo.GetData(), nullptr);
    EXPECT_EQ(espo.GetData()->size(), 2u);

    // None of these answers has a usable list: the list is missing or not an array, the status is
    // an error, or the body is not JSON. Filter must report false each time and keep the data of
    // the last good answer.
    const struct
    {
        QByteArray status;
        QByteArray body;
    } failures[] = {{"200", R"({"total":0})"},
                    {"200", R"({"list":"not an array"})"},
                    {"401", R"({"list":[]})"},
                    {"500", R"({"list":[]})"},
                    {"200", "not json"}};
    for (const auto &f : failures) {
        {
            QMutexLocker locker(&lock);
            status = f.status;
            answer = f.body;
        }
        EXPECT_FALSE(espo.Filter()) << f.status.constData() << " " << f.body.constData();
        ASSERT_NE(espo.GetData(), nullptr) << "the last list stays";
        EXPECT_EQ(espo.GetData()->size(), 2u);
    }

    // A fresh object whose first Filter fails keeps null data. Its failure is the sixth false
    // result in the log, after the five above.
    TEspoObject fresh(QStringLiteral("CGame"));
    EXPECT_FALSE(fresh.Filter());
    EXPECT_EQ(fresh.GetData(), nullptr);
    EXPECT_EQ(logLinesWith(QStringLiteral("TEspoObject.Filter.Result: False")).size(), 6);
}

TEST_F(EspoTest, InsertSendsFieldsInOrderAndReadsTheId)
{
    // Only the id of the answer is read, and the other keys are ignored.
    m_server.on("POST", "/api/v1/CExecuteProduct", [](const FakeHttpServer::Request &) {
        return Reply::json(R"({"name":"x","id":"65a1f0c2b3d4e5f60"})");
    });
    TEspoObject espo(QStringLiteral("CExecuteProduct"));
    espo.SetData(QStringLiteral("cProductId"), ftString, QStringLiteral("A"));
    // ftInteger sends the double 3.0 as 3 and the text "2.5" as the number 2.5, so no digits are
    // cut.
    espo.SetData(QStringLiteral("count"), ftInteger, 3.0);
    espo.SetData(QStringLiteral("ratio"), ftInteger, QStringLiteral("2.5"));
    espo.SetData(QStringLiteral("when"), ftDateTime, QDateTime::currentDateTime());
    espo.SetData(QStringLiteral("active"), ftBoolean, true);
    // Setting "active" twice sends the key twice instead of replacing it. The body also shows the
    // date-time field left out.
    espo.SetData(QStringLiteral("active"), ftBoolean, false);

    EXPECT_EQ(espo.Insert(), QStringLiteral("65a1f0c2b3d4e5f60"));
    const FakeHttpServer::Request req = m_server.lastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api/v1/CExecuteProduct");
    EXPECT_EQ(req.body, R"({"cProductId":"A","count":3,"ratio":2.5,"active":true,"active":false})");
    EXPECT_EQ(req.header("content-type"), "application/json");
    EXPECT_EQ(req.header("x-api-key"), kKey.toLatin1());
}

TEST_F(EspoTest, EditPutsToTheRecord)
{
    m_server.on("PUT", "/api/v1/CGame/abc", [](const FakeHttpServer::Request &) {
        return Reply::json(R"({"id":"abc","version":"01.05"})");
    });
    TEspoObject espo(QStringLiteral("CGame"));
    espo.SetData(QStringLiteral("version"), ftString, QStringLiteral("01.05"));
    // Edit sends a PUT to the resource plus "/" plus the id and returns the id from the answer.
    EXPECT_EQ(espo.Edit(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(m_server.lastRequest().method, "PUT");
    EXPECT_EQ(m_server.lastRequest().body, R"({"version":"01.05"})");
}

TEST_F(EspoTest, InsertGivesEmptyIdForEveryFailure)
{
    QMutex lock;
    Reply reply;
    m_server.setDefault([&](const FakeHttpServer::Request &) {
        QMutexLocker locker(&lock);
        return reply;
    });
    // Each of these answers has to give an empty id: a 409, a 201 (which reaches Insert as an
    // error object with no id), JSON without an id, an HTML body, and a 500.
    const Reply answers[]
        = {Reply::json(R"({"id":"x1"})", 409), Reply::json(R"({"id":"x1"})", 201),
           Reply::json(R"({"name":"no id"})"), Reply::text("<html/>", 200, "text/html"),
           Reply::json(R"({"id":"x1"})", 500)};
    for (const Reply &answer : answers) {
        {
            QMutexLocker locker(&lock);
            reply = answer;
        }
        TEspoObject espo(QStringLiteral("CGame"));
        espo.SetData(QStringLiteral("code"), ftString, QStringLiteral("CUSA00001"));
        EXPECT_EQ(espo.Insert(), QString()) << answer.status;
    }

    // A text that cannot be read as an integer makes Insert stop before sending, so the request
    // count stays the same.
    const int sent = m_server.requestCount();
    TEspoObject bad(QStringLiteral("CGame"));
    bad.SetData(QStringLiteral("count"), ftInteger, QStringLiteral("three"));
    EXPECT_EQ(bad.Insert(), QString());
    EXPECT_EQ(m_server.requestCount(), sent) << "a body that cannot be built is not sent";
}

TEST_F(EspoTest, ExecuteCallsTheServiceWithoutKey)
{
    m_server.on("GET", "/api/v1/utils/today", [](const FakeHttpServer::Request &) {
        return Reply::json(R"({"currentDateTehran":"2024-08-31 14:05:09"})");
    });
    TEspoObject espo(QStringLiteral("utils"));
    // Execute calls the resource path plus the action with no key header and hands back the
    // answer's JSON.
    const std::optional<Json> answer = espo.Execute(QStringLiteral("today"), RestMethod::Get);
    ASSERT_TRUE(answer);
    EXPECT_EQ(GetJsonText(*answer, QStringLiteral("currentDateTehran")),
              QStringLiteral("2024-08-31 14:05:09"));
    EXPECT_FALSE(m_server.lastRequest().headers.contains("x-api-key"));
}

TEST_F(EspoTest, FileAddressesAndImageFetch)
{
    // Image and download addresses are the server root with an entryPoint query, not paths below
    // /api/v1/.
    EXPECT_EQ(TEspoObject::GetImageUrl(QStringLiteral("f1")),
              m_server.url(QStringLiteral("?entryPoint=image&id=f1")));
    EXPECT_EQ(TEspoObject::GetDownloadUrl(QStringLiteral("f2")),
              m_server.url(QStringLiteral("?entryPoint=download&id=f2")));
    EXPECT_EQ(TEspoObject::GetApiKey(), kKey);

    m_server.on("/", [](const FakeHttpServer::Request &req) {
        if (req.param(QStringLiteral("id")) == QLatin1String("f1"))
            return Reply::text("PNGDATA", 200, "image/png");
        return Reply::text("missing", 404);
    });
    // The test starts disconnected to show that a successful image fetch marks the server
    // reachable. The fetch also sends the key header.
    setConnected(false);
    EXPECT_EQ(TEspoObject::getImage(TEspoObject::GetImageUrl(QStringLiteral("f1"))),
              QByteArray("PNGDATA"));
    EXPECT_EQ(m_server.lastRequest().header("x-api-key"), kKey.toLatin1());
    EXPECT_TRUE(ConnectionState::isConnected());
    EXPECT_EQ(TEspoObject::getImage(TEspoObject::GetImageUrl(QStringLiteral("zz"))),
              QByteArray("missing"))
        << "an answer of any status is handed back";
}

TEST_F(EspoTest, GetImageGivesUpAfterTwoSilentSeconds)
{
    m_server.on("/", [](const FakeHttpServer::Request &) {
        Reply r = Reply::text("late");
        // The 3.5 s delay runs past the two seconds getImage waits. It then gives up, marks the
        // server unreachable and logs one error.
        r.delayMs = 3500;
        return r;
    });
    setConnected(true);
    EXPECT_EQ(TEspoObject::getImage(TEspoObject::GetImageUrl(QStringLiteral("f1"))), std::nullopt);
    EXPECT_FALSE(ConnectionState::isConnected());
    EXPECT_EQ(logLinesWith(QStringLiteral("TEspoObject.getImage.Error")).size(), 1);
}

TEST_F(EspoTest, ApiKeyNeverReachesTheLog)
{
    m_server.on("/", [](const FakeHttpServer::Request &) { return Reply::text("img"); });
    // Goes through the calls that use the key: a list, an insert, an edit, an image fetch that
    // succeeds and one sent to a port with no listener.
    TEspoObject list(QStringLiteral("CGame"));
    list.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), QStringLiteral("CUSA1"));
    list.Filter();
    TEspoObject insert(QStringLiteral("CGame"));
    insert.SetData(QStringLiteral("code"), ftString, QStringLiteral("CUSA1"));
    insert.Insert();
    insert.Edit(QStringLiteral("abc"));
    EXPECT_TRUE(TEspoObject::getImage(TEspoObject::GetImageUrl(QStringLiteral("f1"))));
    EXPECT_FALSE(
        TEspoObject::getImage(QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort())));
    AddLog(QStringLiteral("test"), QStringLiteral("flush"), QString(), true);

    // Both the log file and the in-memory lines are searched for the key. The first check shows
    // the file was written at all.
    const QByteArray file = m_home.readFile(QStringLiteral("data/log.txt"));
    EXPECT_TRUE(file.contains("CallRestApi.Resource")) << "the log was written";
    EXPECT_FALSE(file.contains(kKey.toLatin1()));
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(kKey));
}

class FillDataTest : public EspoTest
{
protected:
    void SetUp() override
    {
        EspoTest::SetUp();
        // Each image request answers "IMG:" plus its id, so the stored bytes show which id was
        // asked for.
        m_server.on("/", [](const FakeHttpServer::Request &req) {
            return Reply::text("IMG:" + req.param(QStringLiteral("id")).toUtf8(), 200, "image/png");
        });
    }

    void answerList(const QByteArray &list)
    {
        m_server.on("GET", "/api/v1/CAdvertising", [list](const FakeHttpServer::Request &) {
            return Reply::json(R"({"total":9,"list":)" + list + "}");
        });
    }
};

TEST_F(FillDataTest, CopiesTheListIntoTheTable)
{
    // Booleans arrive as true, the text "FALSE", null and 0, and priority arrives as a number and
    // as text. An inline "image" is kept as given instead of being fetched.
    answerList(R"([
        {"active": true, "adType": "Menu", "imageId": "i1", "priority": 5, "id": "a1"},
        {"active": "FALSE", "adType": "Game", "imageId": "i2", "priority": "7", "id": "a2",
         "image": "inline"},
        {"active": null, "adType": "Menu", "imageId": "i3", "priority": 1, "id": "a3"},
        {"active": 0, "adType": "VeryLongTypeNameThatIsCut", "priority": 2, "id": "a4"}
    ])");
    // Text fields have widths, so adType keeps 10 characters. Fields missing from the table, such
    // as adType's neighbours in the answer, are not copied.
    Table table(QStringLiteral("cdsAdvertising"),
                {{QStringLiteral("active"), FieldType::Boolean, 0},
                 {QStringLiteral("adType"), FieldType::Text, 10},
                 {QStringLiteral("imageId"), FieldType::Text, 20},
                 {QStringLiteral("image"), FieldType::Binary, 0},
                 {QStringLiteral("id"), FieldType::Text, 20},
                 {QStringLiteral("priority"), FieldType::Integer, 0}});
    TEspoObject espo(QStringLiteral("CAdvertising"));
    ASSERT_TRUE(espo.Filter());
    espo.FillData(&table);

    // The record with a null boolean cannot be read; the ones after it still arrive.
    ASSERT_EQ(table.recordCount(), 3);
    table.first();
    EXPECT_TRUE(table.boolean(QStringLiteral("active")));
    EXPECT_EQ(table.bytes(QStringLiteral("image")), QByteArray("IMG:i1"));
    EXPECT_EQ(table.integer(QStringLiteral("priority")), 5);
    table.next();
    EXPECT_FALSE(table.boolean(QStringLiteral("active")));
    EXPECT_EQ(table.bytes(QStringLiteral("image")), QByteArray("inline"));
    EXPECT_EQ(table.integer(QStringLiteral("priority")), 7);
    table.next();
    EXPECT_EQ(table.text(QStringLiteral("id")), QStringLiteral("a4"));
    EXPECT_FALSE(table.boolean(QStringLiteral("active")));
    // "VeryLongTypeNameThatIsCut" is cut to the field's 10 characters.
    EXPECT_EQ(table.text(QStringLiteral("adType")), QStringLiteral("VeryLongTy"));
    EXPECT_EQ(table.bytes(QStringLiteral("image")), QByteArray("IMG:"))
        << "no imageId: the picture of the empty id is asked for";
    // One log line per record written, three here.
    EXPECT_EQ(logLinesWith(QStringLiteral("TEspoObject.FillData.InsertRecord")).size(), 3);
}

TEST_F(FillDataTest, PictureBeforeItsIdAsksForTheEmptyId)
{
    answerList(R"([{"imageId": "i9"}])");
    // The image field comes before imageId, so when the picture is fetched the id is still empty
    // and the request asks for "id=".
    Table table(QStringLiteral("t"),
                {{QStringLiteral("image"), FieldType::Binary, 0},
                 {QStringLiteral("imageId"), FieldType::Text, 20}});
    TEspoObject espo(QStringLiteral("CAdvertising"));
    ASSERT_TRUE(espo.Filter());
    espo.FillData(&table);
    ASSERT_EQ(table.recordCount(), 1);
    table.first();
    EXPECT_EQ(table.bytes(QStringLiteral("image")), QByteArray("IMG:"));
    EXPECT_EQ(table.text(QStringLiteral("imageId")), QStringLiteral("i9"));
    EXPECT_EQ(m_server.lastRequest().target, "/?entryPoint=image&id=");
}

} // namespace
