// Answers are bounded and redirects are checked hop by hop.

#include "fakehttp.h"
#include "net/curlrequest.h"
#include "net/httpclient.h"
#include "nettestutil.h"

#include <QUrl>

namespace {

using Reply = FakeHttpServer::Reply;

} // namespace

// The limit counts the bytes after gzip/deflate are undone: 8 MiB arrive,
// one byte more does not, however small it was on the wire.
TEST_F(NetTest, PagesAreBoundedAfterDecompression)
{
    // kPageLimit as a qsizetype, so QByteArray(limit, ' ') is exactly at the limit. A body of only
    // spaces gzips to a few bytes, so only a count made after decompression can reach the limit.
    const qsizetype limit = qsizetype(net::kPageLimit);
    FakeHttpServer server;
    server.on("/fits", [&](const FakeHttpServer::Request &) {
        Reply r = Reply::text(QByteArray(limit, ' '));
        r.encoding = Reply::Encoding::Gzip;
        return r;
    });
    // /over is limit + 1 bytes once decompressed, one byte past what a page may be.
    server.on("/over", [&](const FakeHttpServer::Request &) {
        Reply r = Reply::text(QByteArray(limit + 1, ' '));
        r.encoding = Reply::Encoding::Gzip;
        return r;
    });
    // limit spaces inside brackets make limit + 2 bytes, sent uncompressed, so REST answers fall
    // under the same bound.
    server.on("/json", [&](const FakeHttpServer::Request &) {
        return Reply::json("[" + QByteArray(limit, ' ') + "]");
    });
    EXPECT_EQ(GetHtml(server.url(QStringLiteral("/fits"))).size(), limit);
    // A page over the limit comes back empty and logs exactly one TooLarge line.
    EXPECT_TRUE(GetHtml(server.url(QStringLiteral("/over"))).isEmpty());
    EXPECT_EQ(logLinesWith(QStringLiteral("performRequest.TooLarge")).size(), 1);
    // The base "/" and the name "json" reach the /json handler. Its oversized answer fails the
    // call and adds the second TooLarge line.
    EXPECT_FALSE(CallRestApi(server.url(QStringLiteral("/")), QStringLiteral("json"), QString(),
                             QString(), nullptr, RestMethod::Get));
    EXPECT_EQ(logLinesWith(QStringLiteral("performRequest.TooLarge")).size(), 2);

    // A direct request with maxBodyBytes set to kImageLimit fetches the same /over answer, which
    // shows the bound is set per request.
    net::HttpRequest image;
    image.url = server.url(QStringLiteral("/over")).toUtf8();
    image.acceptCompressed = true;
    image.maxBodyBytes = net::kImageLimit;
    // limit + 1 bytes means the body arrives decompressed and whole under the larger bound.
    EXPECT_EQ(net::performRequest(image).body.size(), limit + 1);
}

// A record server answering 307 must not get the key and the body sent to
// the address it names; a catalogue page may move, within bounds.
TEST_F(NetTest, RedirectsOfKeyedCallsAreRefused)
{
    FakeHttpServer elsewhere;
    elsewhere.setDefault([](const FakeHttpServer::Request &) { return Reply::json("{}"); });
    FakeHttpServer record;
    // Every target on the record server answers with a 307 to the same path on elsewhere. A 307
    // keeps the method and the body.
    record.setDefault([&](const FakeHttpServer::Request &req) {
        return Reply::redirect(elsewhere.url(QString::fromUtf8(req.target)).toUtf8(), 307);
    });
    const Json body = Json::parse(R"({"cName":"x"})");
    // GET is sent without a body and POST with one; both carry the caller's x-api-key header.
    for (const RestMethod method : {RestMethod::Get, RestMethod::Post}) {
        EXPECT_FALSE(CallRestApi(record.url(QStringLiteral("/api/v1/")), QStringLiteral("CGame"),
                                 QString(), QString(), method == RestMethod::Post ? &body : nullptr,
                                 method,
                                 RestHeader {QStringLiteral("x-api-key"), QStringLiteral("k1")}));
    }
    // The record server sees exactly the two calls and elsewhere sees none, so neither redirect
    // was followed.
    EXPECT_EQ(record.requestCount(), 2);
    EXPECT_EQ(elsewhere.requestCount(), 0);
    // Here each of the two refused calls accounts for two matching log lines.
    EXPECT_EQ(logLinesWith(QStringLiteral("Redirect refused: HTTP 307")).size(), 4);

    // Without a key of the caller's, the same answer is followed.
    EXPECT_TRUE(CallRestApi(record.url(QStringLiteral("/api/")), QStringLiteral("loadpatches"),
                            QString(), QString(), &body, RestMethod::Post));
    // The followed 307 kept POST and sent the same body on to elsewhere.
    ASSERT_EQ(elsewhere.requestCount(), 1);
    EXPECT_EQ(elsewhere.lastRequest().method, "POST");
    EXPECT_EQ(elsewhere.lastRequest().body, R"({"cName":"x"})");
}

// The size probe of a download link follows a file host to its download
// server, but no further than a page does, and only to http/https addresses.
TEST_F(NetTest, SizeProbeRedirectsAreCheckedHopByHop)
{
    FakeHttpServer files;
    files.on("/part1.rar", [](const FakeHttpServer::Request &) {
        return Reply::text(QByteArray(4096, 'x'), 200, "application/octet-stream");
    });
    FakeHttpServer host;
    // /hop/N redirects N times, alternating between the two servers, then lands on the file.
    const auto hops = [&](int n) {
        // Odd n lands on files and even n on host, so hops(3) goes files -> host -> files ->
        // /part1.rar, which is three redirects.
        return n == 0 ? files.url(QStringLiteral("/part1.rar"))
                      : (n % 2 ? files : host).url(QStringLiteral("/hop/%1").arg(n));
    };
    const auto chain = [&](const FakeHttpServer::Request &req) {
        // "/hop/N".mid(5) leaves N, and the answer points to hop N - 1.
        return Reply::redirect(hops(req.target.mid(5).toInt() - 1).toUtf8(), 307);
    };
    host.setDefault(chain);
    files.setDefault(chain);
    host.on("/file-scheme",
            [](const FakeHttpServer::Request &) { return Reply::redirect("file:///etc/passwd"); });

    // Three redirects are still followed, and the size comes from the final HEAD response: 4096
    // bytes.
    EXPECT_EQ(GetRemoteFileSize(hops(3)), 4096.0);
    EXPECT_EQ(files.lastRequest().method, "HEAD");
    // hops(4) needs a fourth redirect, which is refused. The probe then returns 1.0 and logs a
    // single "Too many redirects" line.
    EXPECT_EQ(GetRemoteFileSize(hops(4)), 1.0);
    const QStringList refusals = logLinesWith(QStringLiteral("performRequest.Redirect"));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("Too many redirects: HTTP 307")));
    // Reply::redirect without a status sends 302, and a file: target is refused on the first hop.
    EXPECT_EQ(GetRemoteFileSize(host.url(QStringLiteral("/file-scheme"))), 1.0);
    // The filter keeps only the refusal for the file: target among the Redirect lines logged so
    // far.
    EXPECT_EQ(logLinesWith(QStringLiteral("performRequest.Redirect"))
                  .filter(QStringLiteral("Redirect not allowed: HTTP 302 to file:"))
                  .size(),
              1);
}

TEST(Redirects, EachHopIsCheckedByTheRuleOfTheFirst)
{
    using net::Redirects;
    // first is the URL of the first request and is passed to every check. In the SameOrigin rows,
    // first and from share the host img.example.
    const QUrl first(QStringLiteral("https://img.example/c/CUSA00001.png"));
    struct Case
    {
        Redirects rule;
        const char *from;
        const char *to;
        bool allowed;
    };
    // Refuse turns down even a same-host move. NoDowngrade accepts any host over http or https,
    // but not https to http in any letter case, and no other scheme. SameOrigin needs the same
    // scheme, host (letter case ignored) and port, with 443 counting as https's own port.
    const Case cases[] = {
        {Redirects::Refuse, "https://img.example/a", "https://img.example/b", false},
        {Redirects::NoDowngrade, "https://a.example/", "https://b.example/x", true},
        {Redirects::NoDowngrade, "http://a.example/", "https://b.example/x", true},
        {Redirects::NoDowngrade, "http://a.example/", "http://b.example/x", true},
        {Redirects::NoDowngrade, "https://a.example/", "http://a.example/x", false},
        {Redirects::NoDowngrade, "https://a.example/", "HTTP://a.example/x", false},
        {Redirects::NoDowngrade, "https://a.example/", "file:///etc/passwd", false},
        {Redirects::NoDowngrade, "https://a.example/", "ftp://a.example/x", false},
        {Redirects::SameOrigin, "https://img.example/a", "https://IMG.example/b", true},
        {Redirects::SameOrigin, "https://img.example/a", "https://img.example:443/b", true},
        {Redirects::SameOrigin, "https://img.example/a", "https://img.example:8443/b", false},
        {Redirects::SameOrigin, "https://img.example/a", "http://img.example/b", false},
        {Redirects::SameOrigin, "https://img.example/a", "https://evil.example/b", false},
        {Redirects::SameOrigin, "https://img.example/a", "https://img.example.evil/b", false},
        {Redirects::NoDowngrade, "https://a.example/", "gopher://b.example/", false},
    };
    for (const Case &c : cases) {
        // On a mismatch the rule is printed as its number, along with the hop that was checked.
        EXPECT_EQ(net::redirectAllowed(c.rule, first, QUrl(QString::fromLatin1(c.from)),
                                       QUrl(QString::fromLatin1(c.to))),
                  c.allowed)
            << int(c.rule) << " " << c.from << " -> " << c.to;
    }
}
