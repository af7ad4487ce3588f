/*
 * Provides two loopback HTTP servers and a helper for tests. FakeHttpServer runs an httplib server
 * on its own thread; every request is recorded, then answered by the handler found under "METHOD
 * path", then " path", then the default, and the handler's Reply can ask for a delay, manual gzip
 * or deflate, or a connection cut mid-body. RawHttpServer accepts one connection at a time on a
 * bare socket, passes the request head to a Responder, and writes back its bytes verbatim or
 * resets the connection when they are empty. Both constructors return only once the server can
 * take connections, and both destructors wake any blocked work before joining the thread.
 * closedLoopbackPort yields a loopback port with no listener.
 */
#include "fakehttp.h"

#include "loopbackbind.h"

#include <httplib.h>

#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, the checksum the gzip trailer needs; the
// register starts as all ones and is inverted at the end. (0 - (crc & 1)) is all ones when the low
// bit is set and zero otherwise, so the polynomial is XORed in only then, without a branch.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray toQ(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

FakeHttpServer::Reply FakeHttpServer::Reply::text(const QByteArray &body, int status,
                                                  const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(const QByteArray &jsonText, int status)
{
    return text(jsonText, status, QByteArrayLiteral("application/json"));
}

// A bodyless reply whose only header is Location; the content type keeps its default.
FakeHttpServer::Reply FakeHttpServer::Reply::redirect(const QByteArray &location, int status)
{
    Reply r;
    r.status = status;
    r.headers.append({QByteArrayLiteral("Location"), location});
    return r;
}

// qCompress prefixes a 4-byte length, so dropping it leaves the zlib-wrapped stream that HTTP
// calls "deflate".
QByteArray FakeHttpServer::deflate(const QByteArray &data)
{
    return qCompress(data).mid(4); // qCompress puts a length in front of the zlib stream
}

// The zlib stream is a 2-byte header, the raw deflate data and a 4-byte Adler-32, so mid(2, size -
// 6) keeps just the raw data. The fixed header bytes go in front, and the CRC-32 and input length
// follow, both little-endian. A 20-byte zlib stream thus gives 10 + 14 + 8 = 32 bytes.
QByteArray FakeHttpServer::gzip(const QByteArray &data)
{
    const QByteArray zlib = deflate(data);
    const QByteArray raw = zlib.mid(2, zlib.size() - 6); // without zlib header and Adler-32
    QByteArray out = QByteArray::fromHex("1f8b0800000000000003");
    out += raw;
    char trailer[8];
    qToLittleEndian<quint32>(crc32(data), trailer);
    qToLittleEndian<quint32>(quint32(data.size()), trailer + 4);
    out.append(trailer, 8);
    return out;
}

// State shared by the listening thread and the test thread; lock guards routes, fallback, requests
// and stopping.
struct FakeHttpServer::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex lock;
    std::condition_variable stopped; // wakes delayed replies when the server goes
    bool stopping = false;
    QMap<QByteArray, Handler> routes; // "METHOD path" or " path" for any method
    // Used when no route matches; the constructor sets it to a 404 handler.
    Handler fallback;
    // Appended before the handler runs, so requests whose answers are later abandoned still count.
    QVector<Request> requests;

    // Copies the httplib request into Qt types, with header names lower-cased. The handler is
    // copied out under the lock and called without it, so a handler can call requests() or on()
    // without blocking itself.
    void serve(const httplib::Request &in, httplib::Response &out)
    {
        Request req;
        req.method = toQ(in.method);
        req.path = toQ(in.path);
        req.target = toQ(in.target);
        for (const auto &h : in.headers)
            req.headers.insert(toQ(h.first).toLower(), toQ(h.second));
        for (const auto &p : in.params)
            req.params.insert(QString::fromStdString(p.first), QString::fromStdString(p.second));
        req.body = toQ(in.body);

        Handler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            requests.append(req);
            handler = routes.value(req.method + ' ' + req.path);
            if (!handler)
                handler = routes.value(' ' + req.path);
            if (!handler)
                handler = fallback;
        }
        // An empty handler, such as one passed to setDefault, yields a 404.
        Reply reply = handler ? handler(req) : Reply::text("Not Found", 404);
        // wait_for returns true only if stopping was set during the wait; out is then left as the
        // library's default response.
        if (reply.delayMs > 0) {
            std::unique_lock<std::mutex> guard(lock);
            if (stopped.wait_for(guard, std::chrono::milliseconds(reply.delayMs),
                                 [this] { return stopping; }))
                return; // the server is going away: answer nothing more
        }

        out.status = reply.status;
        for (const auto &h : reply.headers)
            out.set_header(h.first.toStdString(), h.second.toStdString());
        QByteArray body = reply.body;
        if (reply.encoding == Reply::Encoding::Gzip) {
            body = gzip(body);
            out.set_header("Content-Encoding", "gzip");
        } else if (reply.encoding == Reply::Encoding::Deflate) {
            body = deflate(body);
            out.set_header("Content-Encoding", "deflate");
        }
        // An empty body with no cut goes out through plain set_content.
        if (body.isEmpty() && !reply.dropAfterHeaders) {
            out.set_content(std::string(), reply.contentType.toStdString());
            return;
        }
        // Always through a provider of known length: the library then sends the
        // bytes as they are instead of compressing them on its own.
        const size_t announced = size_t(body.size()) + (reply.dropAfterHeaders ? 1024 : 0);
        // A cut announces 1024 bytes more than the body and sends only its first half: a 100-byte
        // body announces 1124 and sends 50.
        const std::string bytes = reply.dropAfterHeaders ? body.left(body.size() / 2).toStdString()
                                                         : body.toStdString();
        const bool drop = reply.dropAfterHeaders;
        // The first call writes everything from offset onward. Without a cut, offset then equals
        // the announced length and no further call comes. With one, the next call has offset ==
        // bytes.size(), returns false and the connection drops.
        out.set_content_provider(announced, reply.contentType.toStdString(),
                                 [bytes, drop](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset < bytes.size())
                                         sink.write(bytes.data() + offset, bytes.size() - offset);
                                     // Returning false drops the connection before the announced
                                     // end.
                                     return !drop || offset < bytes.size();
                                 });
    }
};

// One catch-all pattern per method sends everything to serve(). A keep-alive count of 1 makes each
// connection carry a single request.
FakeHttpServer::FakeHttpServer()
    : d(std::make_unique<Private>())
{
    d->fallback = [](const Request &) { return Reply::text("Not Found", 404); };
    auto handler
        = [this](const httplib::Request &in, httplib::Response &out) { d->serve(in, out); };
    for (const char *pattern : {".*"}) {
        d->server.Get(pattern, handler);
        d->server.Post(pattern, handler);
        d->server.Put(pattern, handler);
        d->server.Patch(pattern, handler);
        d->server.Delete(pattern, handler);
        d->server.Options(pattern, handler);
    }
    // HEAD is answered by the GET route, without the body.
    d->server.set_keep_alive_max_count(1);
    d->port = bindLoopback(d->server);
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Setting stopping and notifying first makes delayed replies return at once, so server.stop() and
// the join are not held up by their waits.
FakeHttpServer::~FakeHttpServer()
{
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->stopping = true;
    }
    d->stopped.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

// Routes for any method use the key " path"; registering the same path again replaces the handler.
void FakeHttpServer::on(const QByteArray &path, Handler handler)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->routes[' ' + path] = std::move(handler);
}

// The method is upper-cased to match httplib's method strings, so on("get", "/x", h) is stored as
// "GET /x".
void FakeHttpServer::on(const QByteArray &method, const QByteArray &path, Handler handler)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->routes[method.toUpper() + ' ' + path] = std::move(handler);
}

void FakeHttpServer::setDefault(Handler handler)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->fallback = std::move(handler);
}

int FakeHttpServer::port() const
{
    return d->port;
}

QString FakeHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

QVector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->requests;
}

int FakeHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->requests.size();
}

// A default-constructed Request when nothing was received.
FakeHttpServer::Request FakeHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->requests.isEmpty() ? Request() : d->requests.last();
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->requests.clear();
}

struct RawHttpServer::Private
{
    Responder responder;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping {false};
    std::atomic<int> connections {0};
    std::thread thread;

    // Serves one connection at a time on a single thread. It reads until the blank line ending the
    // head, or until EOF or an error; any body is never read. A failed accept is retried. stopping
    // is checked after accept because the destructor wakes it with a connection of its own.
    void loop()
    {
        while (!stopping.load()) {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (stopping.load()) {
                ::close(fd);
                break;
            }
            // Counts accepted connections, leaving out the destructor's wake-up connection.
            ++connections;
            QByteArray head;
            char buffer[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, qsizetype(n));
            }
            // A non-empty answer is sent with a single send(); MSG_NOSIGNAL keeps a vanished peer
            // from raising SIGPIPE.
            const QByteArray answer = responder(head);
            if (!answer.isEmpty())
                (void)!::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            else {
                // Abort rather than close politely: the peer sees a reset.
                struct linger lg = {1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            }
            ::close(fd);
        }
    }
};

// Port 0 lets the system choose, and getsockname reads back the chosen number. A failure to bind
// or listen aborts the test via qFatal.
RawHttpServer::RawHttpServer(Responder responder)
    : d(std::make_unique<Private>())
{
    d->responder = std::move(responder);
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(d->listenFd, 16) != 0
        || ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        qFatal("RawHttpServer: cannot listen on 127.0.0.1: %s", strerror(errno));
    d->port = ntohs(addr.sin_port);
    d->thread = std::thread([this] { d->loop(); });
}

// stopping is set before the wake-up connection, so the loop closes that connection and exits. If
// connect fails, shutting down the listener ends the blocked accept instead.
RawHttpServer::~RawHttpServer()
{
    d->stopping.store(true);
    // Wake the blocking accept() with a connection of our own.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(d->port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        ::shutdown(d->listenFd, SHUT_RDWR); // also ends a blocked accept() on Linux
    ::close(fd);
    if (d->thread.joinable())
        d->thread.join();
    ::close(d->listenFd);
}

int RawHttpServer::port() const
{
    return d->port;
}

QString RawHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

// Connections accepted since construction; the count is never reset.
int RawHttpServer::connectionCount() const
{
    return d->connections.load();
}

int closedLoopbackPort()
{
    // Bind a port, then close it without listening: nothing will accept there
    // until the system hands the number out again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        qFatal("closedLoopbackPort: cannot bind 127.0.0.1: %s", strerror(errno));
    ::close(fd);
    return ntohs(addr.sin_port);
}
