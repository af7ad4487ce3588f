#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// An HTTP server for tests on 127.0.0.1 with a random port, running on its own
// threads. Routes answer by exact path (any method, or one method); anything
// else gets the default handler (404). Every request is recorded.
//
//   FakeHttpServer server;
//   server.on("/page", [](const FakeHttpServer::Request &) {
//       return FakeHttpServer::Reply::text("hello");
//   });
//   GetHtml(server.url("/page"));
class FakeHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path; // decoded path, no query
        QByteArray target; // path and query exactly as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QMultiMap<QString, QString> params; // decoded query parameters
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QString param(const QString &name) const { return params.value(name); }
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("text/plain");
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait before answering
        bool dropAfterHeaders = false; // send the headers, then close mid-body
        enum class Encoding { Identity, Gzip, Deflate } encoding = Encoding::Identity;

        static Reply text(const QByteArray &body, int status = 200,
                          const QByteArray &contentType = QByteArrayLiteral("text/plain"));
        static Reply json(const QByteArray &jsonText, int status = 200);
        static Reply redirect(const QByteArray &location, int status = 302);
    };

    using Handler = std::function<Reply(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // Handlers run on the server's threads: guard what they share with the test.
    void on(const QByteArray &path, Handler handler);
    void on(const QByteArray &method, const QByteArray &path, Handler handler);
    void setDefault(Handler handler);

    int port() const;
    // "http://127.0.0.1:PORT" followed by `path`.
    QString url(const QString &path = QString()) const;

    QVector<Request> requests() const;
    int requestCount() const;
    Request lastRequest() const; // an empty request when none arrived
    void clearRequests();

    // gzip and zlib ("deflate") forms of `data`, for hand-made replies.
    static QByteArray gzip(const QByteArray &data);
    static QByteArray deflate(const QByteArray &data);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A bare TCP server on 127.0.0.1 for answers an HTTP library will not produce:
// it reads one request head, writes the bytes the responder returns verbatim
// and closes the connection. An empty answer closes without a byte (a reset
// as the client sees it).
class RawHttpServer
{
public:
    using Responder = std::function<QByteArray(const QByteArray &requestHead)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;

    int port() const;
    QString url(const QString &path = QString()) const;
    int connectionCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A loopback port with nothing listening on it (connections are refused).
int closedLoopbackPort();
