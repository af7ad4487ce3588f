/*
 * Tests the program's HTTP helpers against local servers. It covers how GetHtml decodes, follows
 * redirects and fails; how CallRestApi builds addresses, maps statuses and sends headers and
 * bodies; connection reports from worker threads; and how GetRemoteFileSize probes with HEAD.
 * FakeHttpServer answers by path, while RawHttpServer sends fixed bytes so the status line and
 * early closes can be controlled. Many tests watch the connection light through ConnectionState:
 * in these tests only calls made with net::Reachability::Reported change it, and its signals
 * arrive on the main thread.
 */
#include "fakehttp.h"
#include "net/httpclient.h"
#include "net/restcall.h"
#include "nettestutil.h"

#include <QStringEncoder>
#include <QThread>

#include <thread>

namespace {

using Reply = FakeHttpServer::Reply;

const QString kPersian = QStringLiteral("سلام دنیا");
const QString kArabic = QStringLiteral("سلام بر شما"); // all of it in windows-1256

// Encodes text in a named charset, giving bodies the server sends as raw bytes.
QByteArray encodeAs(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

// --- GetHtml -------------------------------------------------------------

struct BodyCase
{
    const char *name;
    QByteArray contentType;
    Reply::Encoding encoding;
    QByteArray body;
    QString expected;
};

class GetHtmlBody : public NetTest, public ::testing::WithParamInterface<BodyCase>
{
};

// The body goes out with the given content type and content encoding. GetHtml must undo the
// encoding first and then decode by charset.
TEST_P(GetHtmlBody, DecodedByItsCharsetAfterContentEncoding)
{
    const BodyCase c = GetParam();
    FakeHttpServer server;
    server.on("/page", [c](const FakeHttpServer::Request &) {
        Reply r = Reply::text(c.body, 200, c.contentType);
        r.encoding = c.encoding;
        return r;
    });
    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/page"))), c.expected);
}

// Charset rules shown by the cases: no charset means UTF-8, quotes around the name are accepted,
// and an unknown name falls back to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Charsets, GetHtmlBody,
    ::testing::Values(
        BodyCase {"utf8", "text/html; charset=utf-8", Reply::Encoding::Identity, kPersian.toUtf8(),
                  kPersian},
        BodyCase {"noCharsetIsUtf8", "text/html", Reply::Encoding::Identity,
                  QStringLiteral("Grüße").toUtf8(), QStringLiteral("Grüße")},
        BodyCase {"windows1256", "text/html; charset=windows-1256", Reply::Encoding::Identity,
                  encodeAs("windows-1256", kArabic), kArabic},
        BodyCase {"quotedLatin1", "text/html; charset=\"ISO-8859-1\"", Reply::Encoding::Identity,
                  QByteArray("Gr\xfc\xdf"
                             "e"),
                  QStringLiteral("Grüße")},
        BodyCase {"utf16", "text/plain;charset=UTF-16LE", Reply::Encoding::Identity,
                  encodeAs("UTF-16LE", kPersian), kPersian},
        BodyCase {"gzipUtf8", "text/html; charset=utf-8", Reply::Encoding::Gzip,
                  kPersian.toUtf8().repeated(50), kPersian.repeated(50)},
        BodyCase {"deflate1256", "text/html; charset=windows-1256", Reply::Encoding::Deflate,
                  encodeAs("windows-1256", kArabic), kArabic},
        BodyCase {"unknownCharsetFallsBackToUtf8", "text/html; charset=x-no-such",
                  Reply::Encoding::Identity, kPersian.toUtf8(), kPersian}),
    [](const ::testing::TestParamInfo<BodyCase> &info) { return info.param.name; });

TEST_F(NetTest, GetHtmlReturnsErrorPagesAndLeavesTheLampAlone)
{
    FakeHttpServer server;
    server.setDefault([](const FakeHttpServer::Request &) {
        return Reply::text("<html>no such title</html>", 404, "text/html");
    });
    // The test starts disconnected and expects no signal: GetHtml reports neither success nor
    // failure, and it hands back the 404 page's text.
    setConnected(false);
    QSignalSpy spy(ConnectionState::instance(), &ConnectionState::connectionReported);

    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/CUSA00001"))),
              QStringLiteral("<html>no such title</html>"));
    EXPECT_EQ(spy.count(), 0); // another site's answer says nothing of the record server
    EXPECT_FALSE(ConnectionState::isConnected());
    // One log line names the URL that was fetched.
    EXPECT_EQ(logLinesWith(QStringLiteral("Utility.GetHtml.url")).size(), 1);
}

TEST_F(NetTest, GetHtmlSendsNoHeadersOfItsOwn)
{
    FakeHttpServer server;
    server.setDefault([](const FakeHttpServer::Request &) { return Reply::text("x"); });
    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/"))), QStringLiteral("x"));
    const FakeHttpServer::Request req = server.lastRequest();
    EXPECT_EQ(req.method, "GET");
    // No user-agent or key header is added.
    EXPECT_FALSE(req.headers.contains("user-agent"));
    EXPECT_FALSE(req.headers.contains("x-api-key"));
}

// /hop/N redirects to /hop/N-1; /hop/0 is the page.
void serveRedirectChain(FakeHttpServer &server)
{
    // Example: /hop/3 goes to /hop/2, /hop/1 and then /hop/0, three redirects. /hop/4 needs a
    // fourth.
    server.setDefault([](const FakeHttpServer::Request &req) {
        if (!req.path.startsWith("/hop/"))
            return Reply::text("Not Found", 404);
        const int n = req.path.mid(5).toInt();
        if (n == 0)
            return Reply::text("arrived");
        return Reply::redirect("/hop/" + QByteArray::number(n - 1));
    });
}

TEST_F(NetTest, GetHtmlFollowsThreeRedirectsButNotFour)
{
    FakeHttpServer server;
    serveRedirectChain(server);
    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/hop/3"))), QStringLiteral("arrived"));
    // One redirect too many gives empty text, not the last page.
    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/hop/4"))), QString());
}

struct FailureCase
{
    const char *name;
    std::function<QString(FakeHttpServer &, RawHttpServer &)> url;
};

class GetHtmlFailure : public NetTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(GetHtmlFailure, GivesEmptyTextAndLeavesTheLampAlone)
{
    FakeHttpServer server;
    // Headers promise 4000 bytes, then the connection drops, which cuts the body short.
    server.on("/cut", [](const FakeHttpServer::Request &) {
        Reply r = Reply::text(QByteArray(4000, 'a'));
        r.dropAfterHeaders = true;
        return r;
    });
    // Returns no bytes, so the connection ends before any status line arrives.
    RawHttpServer reset([](const QByteArray &) { return QByteArray(); });
    // The test starts connected, so a failure must not turn the light off either.
    setConnected(true);
    QSignalSpy spy(ConnectionState::instance(), &ConnectionState::connectionReported);

    EXPECT_EQ(GetHtml(GetParam().url(server, reset)), QString());
    EXPECT_TRUE(ConnectionState::isConnected());
    EXPECT_EQ(spy.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GetHtmlFailure,
    ::testing::Values(
        FailureCase {"refused",
                     [](FakeHttpServer &, RawHttpServer &) {
                         return QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort());
                     }},
        FailureCase {
            "resetBeforeAnswer",
            [](FakeHttpServer &, RawHttpServer &raw) { return raw.url(QStringLiteral("/")); }},
        FailureCase {
            "cutMidBody",
            [](FakeHttpServer &s, RawHttpServer &) { return s.url(QStringLiteral("/cut")); }},
        FailureCase {"unknownHost",
                     [](FakeHttpServer &, RawHttpServer &) {
                         // The .invalid top-level name does not resolve.
                         return QStringLiteral("http://varnock-test.invalid/");
                     }},
        FailureCase {"notHttp",
                     [](FakeHttpServer &, RawHttpServer &) {
                         // A file URL is not HTTP and also gives empty text.
                         return QStringLiteral("file:///etc/passwd");
                     }}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// --- CallRestApi ---------------------------------------------------------

struct AddressCase
{
    const char *resource;
    const char *id;
    const char *query;
    const char *target;
};

class CallRestApiAddress : public NetTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(CallRestApiAddress, IsBuiltBelowTheBase)
{
    const AddressCase c = GetParam();
    FakeHttpServer server;
    server.setDefault([](const FakeHttpServer::Request &) { return Reply::json("{}"); });
    // Base, resource, id and query are joined: the id as a path segment and the query after '?'. A
    // space becomes %20, and an existing %26 is left as is.
    EXPECT_TRUE(CallRestApi(server.url(QStringLiteral("/api/v1/")), QString::fromUtf8(c.resource),
                            QString::fromUtf8(c.id), QString::fromUtf8(c.query), nullptr,
                            RestMethod::Get));
    EXPECT_EQ(server.lastRequest().target, QByteArray(c.target));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CallRestApiAddress,
    ::testing::Values(AddressCase {"CGame", "", "maxSize=1", "/api/v1/CGame?maxSize=1"},
                      AddressCase {"utils", "today", "", "/api/v1/utils/today"},
                      AddressCase {"CGame", "abc", "", "/api/v1/CGame/abc"},
                      AddressCase {"CGame", "", "", "/api/v1/CGame"},
                      AddressCase {"CGame", "", "a=b%26c", "/api/v1/CGame?a=b%26c"},
                      AddressCase {"CGame", "", "name=two words",
                                   "/api/v1/CGame?name=two%20words"}));

struct StatusCase
{
    const char *name;
    QByteArray rawAnswer; // verbatim, so the status line's reason phrase is ours
    bool hasResult;
    const char *resultText;
    bool reachable; // what the same answer from the record server tells the light
    // How many CallRestApi.Error lines this answer logs.
    int errorLines;
};

// Builds a whole HTTP/1.1 answer with Content-Length, so the body length is exact, and asks to
// close the connection after it.
QByteArray rawAnswer(const QByteArray &statusLine, const QByteArray &body,
                     const QByteArray &type = "application/json")
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + type
        + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

class CallRestApiStatus : public NetTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(CallRestApiStatus, MapsTheAnswer)
{
    const StatusCase c = GetParam();
    RawHttpServer server([c](const QByteArray &) { return c.rawAnswer; });
    // The light starts opposite to the expected reachability, so the reported call further down
    // has to change it.
    setConnected(!c.reachable);
    QSignalSpy spy(ConnectionState::instance(), &ConnectionState::connectionReported);

    const std::optional<Json> result
        = CallRestApi(server.url(QStringLiteral("/api/v1/")), QStringLiteral("CGame"), QString(),
                      QString(), nullptr, RestMethod::Get);
    ASSERT_EQ(result.has_value(), c.hasResult);
    if (result) {
        EXPECT_EQ(result->dump(), c.resultText);
    }
    EXPECT_EQ(logLinesWith(QStringLiteral("CallRestApi.Error")).size(), c.errorLines);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0) << "another server's answer leaves the connection light alone";

    // The record server's exchanges tell the light whether it is reachable.
    (void)net::callRestApi(server.url(QStringLiteral("/api/v1/")), QStringLiteral("CGame"),
                           QString(), QString(), std::nullopt, RestMethod::Get, std::nullopt,
                           net::Redirects::Refuse, net::Reachability::Reported);
    EXPECT_EQ(ConnectionState::isConnected(), c.reachable);
}

// A 200 body is kept as parsed, with key order intact. Other answers below 500 become a status and
// error object carrying the reason phrase, except 409, which is always "Conflict". A 5xx gives no
// result, logs an error and counts as unreachable. A 200 with an empty or non-JSON body gives no
// result, yet the server still counts as reachable.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CallRestApiStatus,
    ::testing::Values(StatusCase {"ok", rawAnswer("200 OK", R"({"b":1,"a":[2]})"), true,
                                  R"({"b":1,"a":[2]})", true, 0},
                      StatusCase {"createdIsNoSuccess", rawAnswer("201 Created", R"({"id":"x"})"),
                                  true, R"({"status":"201","error":"Created"})", true, 0},
                      StatusCase {"notFoundKeepsReason", rawAnswer("404 Nicht Gefunden", "{}"),
                                  true, R"({"status":"404","error":"Nicht Gefunden"})", true, 0},
                      StatusCase {"conflictAlwaysConflict", rawAnswer("409 Duplicate Code", ""),
                                  true, R"({"status":"409","error":"Conflict"})", true, 0},
                      StatusCase {"serverError",
                                  rawAnswer("500 Internal Server Error", "oops", "text/plain"),
                                  false, "", false, 1},
                      StatusCase {"serverErrorWithJson",
                                  rawAnswer("503 Service Unavailable", R"({"message":"down"})"),
                                  false, "", false, 1},
                      StatusCase {"okButNotJson", rawAnswer("200 OK", "<html></html>", "text/html"),
                                  false, "", true, 1},
                      StatusCase {"okEmpty", rawAnswer("200 OK", ""), false, "", true, 1}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return info.param.name; });

TEST_F(NetTest, CallRestApiErrorAnswerLeavesConnectionAsItWas)
{
    // A 404 still yields a result object, and no report is sent.
    RawHttpServer server([](const QByteArray &) { return rawAnswer("404 Not Found", ""); });
    setConnected(true);
    QSignalSpy spy(ConnectionState::instance(), &ConnectionState::connectionReported);
    const auto result = CallRestApi(server.url(QStringLiteral("/")), QStringLiteral("x"), QString(),
                                    QString(), nullptr, RestMethod::Get);
    ASSERT_TRUE(result);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(ConnectionState::isConnected());
}

TEST_F(NetTest, CallRestApiSendsHeadersBodyAndMethod)
{
    FakeHttpServer server;
    server.setDefault([](const FakeHttpServer::Request &) { return Reply::json("{}"); });
    // For each of the four methods with a body, the body must arrive with its key order and '&'
    // intact.
    const Json body = Json::parse(R"({"titleid":"CUSA00001","key":"k&1","n":3})");
    const struct
    {
        RestMethod method;
        const char *name;
    } methods[] = {{RestMethod::Post, "POST"},
                   {RestMethod::Put, "PUT"},
                   {RestMethod::Patch, "PATCH"},
                   {RestMethod::Delete, "DELETE"}};
    for (const auto &m : methods) {
        ASSERT_TRUE(CallRestApi(server.url(QStringLiteral("/api/")), QStringLiteral("loadpatches"),
                                QString(), QString(), &body, m.method,
                                RestHeader {QStringLiteral("x-api-key"), QStringLiteral("k1")}));
        const FakeHttpServer::Request req = server.lastRequest();
        EXPECT_EQ(req.method, m.name);
        EXPECT_EQ(req.body, R"({"titleid":"CUSA00001","key":"k&1","n":3})") << m.name;
        EXPECT_EQ(req.header("content-type"), "application/json");
        // accept and accept-charset are added on each of these calls, and the caller's RestHeader
        // arrives as given.
        EXPECT_EQ(req.header("accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        EXPECT_EQ(req.header("accept-charset"), "utf-8, *;q=0.8");
        EXPECT_EQ(req.header("x-api-key"), "k1");
    }

    EXPECT_TRUE(CallRestApi(server.url(QStringLiteral("/api/")), QStringLiteral("x"), QString(),
                            QString(), nullptr, RestMethod::Get));
    // A GET without a body has no content-type, and without a RestHeader no key is sent.
    EXPECT_FALSE(server.lastRequest().headers.contains("content-type"));
    EXPECT_FALSE(server.lastRequest().headers.contains("x-api-key"));
    // CallRestApi.Body is logged once per call that has a body: four times here, and not for the
    // GET.
    EXPECT_EQ(logLinesWith(QStringLiteral("CallRestApi.Body")).size(), 4);
}

TEST_F(NetTest, OnlyTheRecordServersFailuresTurnTheLampRed)
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort());
    const QString unknownHost = QStringLiteral("http://varnock-test.invalid/api/v1/");
    // Two kinds of unreachable server, each tried with a plain call and a reported call. Only the
    // reported call turns the light off, and all four calls log an error.
    for (const QString &url : {refused, unknownHost}) {
        setConnected(true);
        EXPECT_FALSE(CallRestApi(url, QStringLiteral("CGame"), QString(), QString(), nullptr,
                                 RestMethod::Get));
        EXPECT_TRUE(ConnectionState::isConnected()) << qPrintable(url);

        EXPECT_FALSE(net::callRestApi(url, QStringLiteral("CGame"), QString(), QString(),
                                      std::nullopt, RestMethod::Get, std::nullopt,
                                      net::Redirects::Refuse, net::Reachability::Reported));
        EXPECT_FALSE(ConnectionState::isConnected()) << qPrintable(url);
    }
    EXPECT_EQ(logLinesWith(QStringLiteral("CallRestApi.Error")).size(), 4);
}

// --- connection state ----------------------------------------------------

TEST_F(NetTest, ReportsFromWorkersArriveOnTheMainThread)
{
    setConnected(true);
    ConnectionState *state = ConnectionState::instance();
    QVector<bool> seen;
    QVector<QThread *> threads;
    QStringList messages;
    QObject receiver;
    // Both handlers note the thread they ran on, which must be the application's thread.
    QObject::connect(state, &ConnectionState::connectionReported, &receiver, [&](bool c) {
        seen << c;
        threads << QThread::currentThread();
    });
    QObject::connect(state, &ConnectionState::messageRequested, &receiver,
                     [&](const QString &text) {
                         messages << text;
                         threads << QThread::currentThread();
                     });

    // Reports from a plain std::thread set the flag at once, but their signals wait until the main
    // thread processes events.
    std::thread worker([] {
        InternetConnection(false);
        InternetConnection(false); // every report counts: the monitor restarts each time
        ConnectionState::requestMessage(QStringLiteral("{\"error\":1}"));
    });
    worker.join();
    EXPECT_FALSE(ConnectionState::isConnected()) << "the flag itself is set at once";
    EXPECT_TRUE(seen.isEmpty()) << "signals wait for the main thread's event loop";

    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QVector<bool> {false, false}));
    EXPECT_EQ(messages, QStringList {QStringLiteral("{\"error\":1}")});
    for (QThread *t : threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_EQ(logLinesWith(QStringLiteral("Utility.InternetConnection: False")).size(), 2);
}

// --- GetRemoteFileSize ---------------------------------------------------

TEST_F(NetTest, RemoteFileSizeFromHeadAnswer)
{
    FakeHttpServer server;
    server.on("/part1.rar", [](const FakeHttpServer::Request &) {
        // A 123456-byte body. The HEAD answer's Content-Length gives the size without the body
        // being sent.
        return Reply::text(QByteArray(123456, 'x'), 200, "application/octet-stream");
    });
    // The redirect is followed, and the size comes from the target.
    server.on("/moved.rar",
              [](const FakeHttpServer::Request &) { return Reply::redirect("/part1.rar"); });
    // A 200 answer without Content-Length.
    RawHttpServer noLength([](const QByteArray &) {
        return QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    });

    EXPECT_EQ(GetRemoteFileSize(server.url(QStringLiteral("/part1.rar"))), 123456.0);
    EXPECT_EQ(server.lastRequest().method, "HEAD");
    EXPECT_FALSE(server.lastRequest().headers.contains("user-agent"));
    EXPECT_EQ(GetRemoteFileSize(server.url(QStringLiteral("/moved.rar"))), 123456.0);
    // A 404, a refused connection and an unknown host each give 1.0, while a missing length gives
    // -1.0.
    EXPECT_EQ(GetRemoteFileSize(server.url(QStringLiteral("/part9.rar"))), 1.0) << "404";
    EXPECT_EQ(GetRemoteFileSize(noLength.url(QStringLiteral("/x"))), -1.0);
    EXPECT_EQ(GetRemoteFileSize(QStringLiteral("http://127.0.0.1:%1/x").arg(closedLoopbackPort())),
              1.0);
    EXPECT_EQ(GetRemoteFileSize(QStringLiteral("http://varnock-test.invalid/x")), 1.0);
}

} // namespace
