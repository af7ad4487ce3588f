/*
 * Simulates the remote catalogue services a client talks to: one local HTTP or HTTPS server per
 * Host, answering searches, patch lists, title pages, covers and fallback update pages from a
 * shared list of Title records. Each handler passes through Private::enter, which counts and logs
 * the request, applies the configured latency and jitter, and may answer with an injected failure
 * instead. Titles, failure rules, the log, canned search answers and cached cover bytes sit behind
 * one mutex; the counters are atomics read without it. setTls, setRoundTripMs and setKeepAlive
 * take effect only if called before start; stop joins the listener threads and also runs in the
 * destructor.
 */
#include "catalogsim.h"

#include "latencyrelay.h"
#include "loopbackbind.h"
#include "tempapphome.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <webp/encode.h>

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace catalogsim {

namespace {

// Both sizes depend on Other and Fallback being the last enumerators of PathKind and Host.
constexpr int kKinds = int(PathKind::Other) + 1;
constexpr size_t kHosts = size_t(Host::Fallback) + 1;
// Enough worker threads per server for a pool of 16 syncs plus the main thread,
// with room for connections the clients have not closed yet.
constexpr size_t kServerThreads = 48;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

struct FailureRule
{
    Failure failure = Failure::None;
    int remaining = 0; // < 0: for ever
};

// Per-server connection figures, written from that server's worker threads by CountingPool and the
// request logger.
struct ServerCounts
{
    // Connections accepted in total, including ones still waiting for a worker.
    std::atomic<int> connections {0};
    // Connections handed over and not yet finished.
    std::atomic<int> open {0};
    // Highest value open has reached since the last reset.
    std::atomic<int> peak {0};
    // Requests answered, one per logger call.
    std::atomic<int> requests {0};

    void reset()
    {
        connections = 0;
        // The peak restarts from the connections still open, not from zero, so live connections
        // remain part of it; open itself is never reset because it tracks tasks still running.
        peak = open.load();
        requests = 0;
    }
};

void raise(std::atomic<int> &peak, int now)
{
    // Lock-free maximum: with peak 3 and now 5 the exchange stores 5; if another thread stored 6
    // first, the failed exchange reloads seen as 6 and the loop ends because 5 is not larger.
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) { }
}

// The server's worker pool, counting connections: the server hands it one
// task per accepted connection, which runs until the connection closes.
class CountingPool : public httplib::TaskQueue
{
public:
    CountingPool(size_t threads, ServerCounts *counts)
        : m_pool(threads)
        , m_counts(counts)
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        // Counted when the server hands the connection over, before a worker takes it, so open
        // also includes queued connections.
        ++m_counts->connections;
        raise(m_counts->peak, ++m_counts->open);
        m_pool.enqueue([fn = std::move(fn), counts = m_counts] {
            fn();
            // The task returns once its connection is closed, so this is the point the connection
            // stops being open.
            --counts->open;
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    ServerCounts *m_counts;
};

} // namespace

// A gradient ARGB pixel: red grows with x, green with y, blue stays 128, and alpha falls from 255
// at the top to about half at the bottom. On 64×64 at (63, 63): r = 255·63/63 = 255, g = 255, a =
// 255 − 255/2 = 255 − 127 = 128. qMax keeps a one-pixel side from dividing by zero.
unsigned int testPixel(int x, int y, int width, int height)
{
    const unsigned a = 255u - (255u * unsigned(y)) / unsigned(qMax(1, height - 1)) / 2u;
    const unsigned r = (255u * unsigned(x)) / unsigned(qMax(1, width - 1));
    const unsigned g = (255u * unsigned(y)) / unsigned(qMax(1, height - 1));
    const unsigned b = 128u;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

QByteArray encodeTestWebP(int width, int height)
{
    // The packed 0xAARRGGBB value is split low byte first, which gives the B, G, R, A byte order
    // the BGRA encoder reads.
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned p = testPixel(x, y, width, height);
            uint8_t *px = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            px[0] = uint8_t(p);
            px[1] = uint8_t(p >> 8);
            px[2] = uint8_t(p >> 16);
            px[3] = uint8_t(p >> 24);
        }
    }
    uint8_t *out = nullptr;
    // Lossless, so decoding the cover gives back exactly the testPixel values.
    const size_t size = WebPEncodeLosslessBGRA(bgra.data(), width, height, width * 4, &out);
    QByteArray bytes(reinterpret_cast<const char *>(out), int(size));
    // The QByteArray holds its own copy, so the encoder's buffer is released here.
    WebPFree(out);
    return bytes;
}

// The simulator's state, shared between the test thread and every server worker thread.
struct Simulator::Private
{
    // Guards titles, failures, log, searchAnswers, the cover size and the cached cover bytes; find
    // expects it held.
    mutable std::mutex mutex;
    QVector<Title> titles;
    std::array<FailureRule, kKinds> failures;
    QStringList log;
    QMap<QString, QByteArray> searchAnswers;
    int coverWidth = 64;
    int coverHeight = 64;
    QByteArray webp; // encoded lazily per size
    // Also encoded lazily; both caches are emptied when the cover size changes.
    QByteArray tiff;

    std::atomic<int> latencyMs {0};
    std::atomic<int> jitterMs {0};
    // Requests currently inside enter's delay, and the most seen at once.
    std::atomic<int> inFlight {0};
    std::atomic<int> maxInFlight {0};
    // Requests per PathKind, counted before any latency or failure.
    std::array<std::atomic<int>, kKinds> counts {};

    // In the order of Host.
    std::array<std::unique_ptr<httplib::Server>, kHosts> servers;
    // Each CountingPool keeps the address of one of these, so they live in a fixed array.
    std::array<ServerCounts, kHosts> serverCounts;
    // Set only when a round trip is configured; clients then connect through the relay.
    std::array<std::unique_ptr<LatencyRelay>, kHosts> relays;
    // Ports the servers actually bound, 0 before start.
    std::array<int, kHosts> ports {};
    std::vector<std::thread> threads;
    bool tls = false;
    // Above 0, start puts a LatencyRelay in front of every server.
    int roundTripMs = 0;
    // Off means one request per connection; on allows up to 1000, closed after keepAliveSec idle
    // seconds.
    bool keepAlive = false;
    int keepAliveSec = 5;

    httplib::Server &server(Host host) { return *servers[size_t(host)]; }

    // The address clients use: the relay's when there is one.
    QString url(Host host) const
    {
        const size_t i = size_t(host);
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(relays[i] ? relays[i]->port() : ports[i]);
    }

    void makeServers(const TestAuthority::Identity *identity)
    {
        // Called again by setTls, which replaces the plain servers and installs every route anew
        // on the TLS ones.
        tls = identity != nullptr;
        for (size_t i = 0; i < kHosts; ++i) {
            if (identity)
                servers[i] = std::make_unique<httplib::SSLServer>(identity->certificate.get(),
                                                                  identity->key.get());
            else
                servers[i] = std::make_unique<httplib::Server>();
            ServerCounts *c = &serverCounts[i];
            // Each server's worker pool is a CountingPool tied to that server's counts.
            servers[i]->new_task_queue = [c] { return new CountingPool(kServerThreads, c); };
            // The logger runs once per answered request, so requests counts answers, including
            // injected failures.
            servers[i]->set_logger(
                [c](const httplib::Request &, const httplib::Response &) { ++c->requests; });
        }
        installCatalogue(server(Host::Ps4), QStringLiteral("PS4"));
        installCatalogue(server(Host::Ps5), QStringLiteral("PS5"));
        installImageHost();
        installFallback();
        // Last on every server, so it only sees requests no earlier route took.
        for (auto &s : servers)
            installOther(*s);
    }

    // Uses up one turn of the rule for kind: remaining 2 returns the failure twice, then None; a
    // negative remaining never counts down, so the failure repeats until cleared.
    Failure takeFailure(PathKind kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        FailureRule &rule = failures[size_t(kind)];
        if (rule.failure == Failure::None || rule.remaining == 0)
            return Failure::None;
        if (rule.remaining > 0)
            --rule.remaining;
        return rule.failure;
    }

    // Counts, logs, waits and applies an injected failure. True when the
    // request was answered by a failure and the handler must stop.
    bool enter(PathKind kind, const httplib::Request &req, httplib::Response &res)
    {
        ++counts[size_t(kind)];
        {
            // The bare path, unless the request has query parameters.
            std::string line = req.method + ' ' + req.path;
            if (!req.params.empty()) {
                // The raw target keeps the client's encoding, which tests look at.
                line = req.method + ' ' + req.target;
            }
            std::lock_guard<std::mutex> lock(mutex);
            log.append(qs(line));
        }
        // The same lock-free maximum as raise, applied to requests in flight.
        const int now = ++inFlight;
        for (int seen = maxInFlight.load();
             now > seen && !maxInFlight.compare_exchange_weak(seen, now);) { }
        const int jitter = jitterMs.load();
        // Latency 100 and jitter 50 give a wait of 100 to 149 ms, since bounded(50) returns 0 to
        // 49.
        const int wait = latencyMs.load()
            + (jitter > 0 ? int(QRandomGenerator::global()->bounded(jitter)) : 0);
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        // Left before the failure is chosen, so inFlight measures only time spent waiting.
        --inFlight;
        // Checked after the wait, so injected failures are as slow as normal answers.
        switch (takeFailure(kind)) {
        case Failure::None:
            return false;
        case Failure::ServerError:
            res.status = 503;
            res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
            return true;
        case Failure::RateLimit:
            res.status = 429;
            res.set_content("<html><body>Too Many Requests. Slow down.</body></html>", "text/html");
            return true;
        case Failure::RateLimitRetryAfter:
            res.status = 429;
            res.set_header("Retry-After", "1");
            res.set_content("<html><body>Too Many Requests. Slow down.</body></html>", "text/html");
            return true;
        case Failure::NonJson:
            res.status = 200;
            res.set_content("<html><body>Checking your browser...</body></html>", "text/html");
            return true;
        case Failure::Empty:
            res.status = 200;
            res.set_content("", "text/html");
            return true;
        // Announces 1000 bytes and then the provider returns false at once, so the connection ends
        // before any body arrives.
        case Failure::Reset:
            res.status = 200;
            res.set_content_provider(1000, "text/html",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return true;
        // A valid empty search result sent one byte a second; it stops early once the client has
        // gone.
        case Failure::Drip: {
            static const std::string body = R"({"success":true,"results":[]})";
            res.status = 200;
            res.set_content_provider(body.size(), "application/json",
                                     [](size_t offset, size_t, httplib::DataSink &sink) {
                                         std::this_thread::sleep_for(std::chrono::seconds(1));
                                         return sink.is_writable()
                                             && sink.write(body.data() + offset, 1);
                                     });
            return true;
        }
        }
        return false;
    }

    // A title marked unavailable: 503, as a catalogue having a bad moment.
    bool isUnavailable(const QString &code, httplib::Response &res)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const Title *t = find(code);
            if (!t || !t->unavailable)
                return false;
        }
        res.status = 503;
        res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
        return true;
    }

    // Caller holds the mutex; the pointer into titles is only good while it is held and titles is
    // not replaced.
    const Title *find(const QString &code) const
    {
        for (const Title &t : titles) {
            if (t.code == code)
                return &t;
        }
        return nullptr;
    }

    QString iconFor(const Title &t) const
    {
        if (!t.icon.isEmpty())
            return t.icon;
        switch (t.cover) {
        case CoverKind::None:
            return QString();
        case CoverKind::WebP:
            return url(Host::Image) + QStringLiteral("/images/%1.webp").arg(t.code);
        case CoverKind::Tiff:
            return QStringLiteral("/icons/%1.tif").arg(t.code);
        case CoverKind::Broken:
            return url(Host::Image) + QStringLiteral("/images/%1.broken").arg(t.code);
        }
        return QString();
    }

    // WebP and TIFF bytes are built on first use and cached until setCoverSize clears them; every
    // other kind gets an HTML page.
    QByteArray coverBytes(CoverKind kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (kind == CoverKind::WebP) {
            if (webp.isEmpty())
                webp = encodeTestWebP(coverWidth, coverHeight);
            return webp;
        }
        if (kind == CoverKind::Tiff) {
            if (tiff.isEmpty()) {
                QImage img(coverWidth, coverHeight, QImage::Format_ARGB32);
                for (int y = 0; y < coverHeight; ++y)
                    for (int x = 0; x < coverWidth; ++x)
                        img.setPixel(x, y, testPixel(x, y, coverWidth, coverHeight));
                QBuffer buf(&tiff);
                buf.open(QIODevice::WriteOnly);
                img.save(&buf, "TIFF");
            }
            return tiff;
        }
        return QByteArray("<html><body>image not available</body></html>");
    }

    void installCatalogue(httplib::Server &server, const QString &platform)
    {
        // A canned answer for the exact term wins; otherwise every searchable title of this
        // server's platform whose code equals the term, or whose searchTerms contain it, is
        // returned.
        server.Get("/api/internal/search",
                   [this, platform](const httplib::Request &req, httplib::Response &res) {
                       if (enter(PathKind::Search, req, res))
                           return;
                       const QString term = qs(req.get_param_value("term"));
                       if (isUnavailable(term, res))
                           return;
                       {
                           std::lock_guard<std::mutex> lock(mutex);
                           const auto raw = searchAnswers.constFind(term);
                           if (raw != searchAnswers.constEnd()) {
                               res.set_content(raw->constData(), size_t(raw->size()),
                                               "application/json");
                               return;
                           }
                       }
                       nlohmann::ordered_json results = nlohmann::ordered_json::array();
                       {
                           std::lock_guard<std::mutex> lock(mutex);
                           for (const Title &t : titles) {
                               if (!t.searchable || t.platform != platform)
                                   continue;
                               // Exact matches only: a term that is part of a code finds nothing.
                               if (t.code != term && !t.searchTerms.contains(term))
                                   continue;
                               nlohmann::ordered_json r;
                               r["titleid"] = utf8(t.code);
                               r["name"] = utf8(t.title);
                               r["region"] = utf8(t.region);
                               r["icon"] = utf8(iconFor(t));
                               results.push_back(r);
                           }
                       }
                       nlohmann::ordered_json body;
                       body["success"] = true;
                       body["results"] = results;
                       res.set_content(body.dump(), "application/json");
                   });

        server.Post("/api/internal/loadpatches",
                    [this](const httplib::Request &req, httplib::Response &res) {
                        if (enter(PathKind::PatchList, req, res))
                            return;
                        // Parsed without exceptions: a body that is not JSON comes back discarded,
                        // is not an object, and gets 400.
                        const auto in = nlohmann::json::parse(req.body, nullptr, false);
                        if (!in.is_object() || !in.contains("titleid") || !in.contains("key")
                            || !in["titleid"].is_string() || !in["key"].is_string()) {
                            res.status = 400;
                            res.set_content(R"({"error":"bad request"})", "application/json");
                            return;
                        }
                        std::lock_guard<std::mutex> lock(mutex);
                        const Title *t = find(qs(in["titleid"].get<std::string>()));
                        // A title without a key can never be unlocked, so its patch list always
                        // answers 403.
                        if (!t || t->key.isEmpty() || utf8(t->key) != in["key"]) {
                            res.status = 403;
                            res.set_content(R"({"error":"invalid key"})", "application/json");
                            return;
                        }
                        // A raw patchList is sent as it is, in place of the generated one.
                        if (!t->patchList.isEmpty()) {
                            res.set_content(t->patchList.constData(), size_t(t->patchList.size()),
                                            "application/json");
                            return;
                        }
                        // Newest first, as the catalogue lists them.
                        nlohmann::ordered_json patches = nlohmann::ordered_json::array();
                        // Versions {01.00, 01.05} give 01.05 first, latest, with size 2097152,
                        // then 01.00 with size 1048576.
                        for (int i = t->versions.size() - 1; i >= 0; --i) {
                            nlohmann::ordered_json p;
                            p["version"] = utf8(t->versions.at(i));
                            p["is_latest"] = (i == t->versions.size() - 1);
                            p["size"] = 1048576 * (i + 1);
                            patches.push_back(p);
                        }
                        nlohmann::ordered_json body;
                        body["titleid"] = utf8(t->code);
                        body["patches"] = patches;
                        res.set_content(body.dump(), "application/json");
                    });

        // Covers are also served here, for the relative paths iconFor gives TIFF covers;
        // serveCover does the counting.
        server.Get("/icons/(.*)", [this](const httplib::Request &req, httplib::Response &res) {
            serveCover(req, res);
        });

        // One path segment only; longer paths fall through to installOther.
        server.Get(
            "/([^/]+)", [this, platform](const httplib::Request &req, httplib::Response &res) {
                if (enter(PathKind::TitlePage, req, res))
                    return;
                const QString code = qs(req.matches[1]);
                if (isUnavailable(code, res))
                    return;
                std::lock_guard<std::mutex> lock(mutex);
                const Title *t = find(code);
                // A title of the other platform is unknown here, as each catalogue server only
                // knows its own platform.
                if (!t || t->platform != platform) {
                    res.status = 404;
                    res.set_content("<html><body><h1>Title not found</h1></body></html>",
                                    "text/html");
                    return;
                }
                QString html = QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head>"
                                              "<body><h1 class=\"title\">%1</h1>")
                                   .arg(t->title.toHtmlEscaped());
                // The patch list placeholder carries the code and key that loadpatches checks.
                if (!t->key.isEmpty()) {
                    html += QStringLiteral("<div id=\"patchlist\" data-loadparams=\"{ 'titleid': "
                                           "'%1', 'key': '%2' }\"></div>")
                                .arg(t->code, t->key);
                }
                html += QStringLiteral("</body></html>");
                res.set_content(utf8(html), "text/html; charset=utf-8");
            });
    }

    void serveCover(const httplib::Request &req, httplib::Response &res)
    {
        if (enter(PathKind::Cover, req, res))
            return;
        const QString file = qs(req.matches[1]);
        // The code is the file name up to its first dot: CUSA00001.webp gives CUSA00001.
        const QString code = file.section(QLatin1Char('.'), 0, 0);
        CoverKind kind = CoverKind::None;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (const Title *t = find(code))
                kind = t->cover;
        }
        // An unknown code also ends up None, so it gets 404.
        if (kind == CoverKind::None) {
            res.status = 404;
            res.set_content("<html><body>no such image</body></html>", "text/html");
            return;
        }
        const QByteArray bytes = coverBytes(kind);
        // A Broken cover is served with status 200 but as HTML, not an image.
        const char *type = kind == CoverKind::WebP ? "image/webp"
            : kind == CoverKind::Tiff              ? "image/tiff"
                                                   : "text/html";
        res.set_content(bytes.constData(), size_t(bytes.size()), type);
    }

    void installImageHost()
    {
        server(Host::Image)
            .Get("/images/(.*)", [this](const httplib::Request &req, httplib::Response &res) {
                serveCover(req, res);
            });
    }

    void installFallback()
    {
        server(Host::Fallback)
            .Get("/updates/CUSA/([^/]*)",
                 [this](const httplib::Request &req, httplib::Response &res) {
                     if (enter(PathKind::Fallback, req, res))
                         return;
                     const QString digits = qs(req.matches[1]);
                     std::lock_guard<std::mutex> lock(mutex);
                     for (const Title &t : titles) {
                         // Matches the five characters after the four-letter prefix: CUSA01234
                         // gives 01234. Titles off the fallback site, or without a latest version,
                         // are passed over.
                         if (t.onFallback && !t.latest().isEmpty() && t.code.mid(4, 5) == digits) {
                             const QString html
                                 = QStringLiteral("<html><body><div class=\"card\"><div "
                                                  "class=\"card-header\">Version "
                                                  "%1</div><div class=\"card-body\">%2 "
                                                  "(%3)</div></div></body></html>")
                                       .arg(t.latest(), t.title.toHtmlEscaped(), t.region);
                             res.set_content(utf8(html), "text/html; charset=utf-8");
                             return;
                         }
                     }
                     res.status = 404;
                     res.set_content("<html><body>No updates found</body></html>", "text/html");
                 });
    }

    // Registered last: whatever no route above took is counted as Other.
    void installOther(httplib::Server &server)
    {
        // Counted as Other before its 404, so stray requests show up in the counts and the log.
        auto other = [this](const httplib::Request &req, httplib::Response &res) {
            if (enter(PathKind::Other, req, res))
                return;
            res.status = 404;
            res.set_content("<html><body>Not Found</body></html>", "text/html");
        };
        server.Get(".*", other);
        server.Post(".*", other);
    }
};

Simulator::Simulator(QVector<Title> titles)
    : d(std::make_unique<Private>())
{
    d->titles = std::move(titles);
    // Plain servers are built at once; the URLs carry port 0 until start has bound them.
    d->makeServers(nullptr);
}

Simulator::~Simulator()
{
    stop();
}

void Simulator::setTls(const TestAuthority::Identity &identity)
{
    d->makeServers(&identity);
}

void Simulator::setRoundTripMs(int ms)
{
    d->roundTripMs = ms;
}

void Simulator::setKeepAlive(bool on, int idleSec)
{
    d->keepAlive = on;
    d->keepAliveSec = idleSec;
}

// Binds each server and starts its relay in Host order, stopping at the first failure.
bool Simulator::start(const Ports &ports)
{
    const int wanted[kHosts] = {ports.ps4, ports.ps5, ports.image, ports.fallback};
    for (size_t i = 0; i < kHosts; ++i) {
        httplib::Server &s = *d->servers[i];
        // Without keep-alive every answer closes its connection.
        s.set_keep_alive_max_count(d->keepAlive ? 1000 : 1);
        s.set_keep_alive_timeout(d->keepAliveSec);
        // 0 or less is taken as a failure to bind.
        d->ports[i] = bindLoopback(s, wanted[i]);
        if (d->ports[i] <= 0)
            return false;
        if (d->roundTripMs > 0) {
            d->relays[i] = std::make_unique<LatencyRelay>(d->ports[i], d->roundTripMs);
            if (!d->relays[i]->start())
                return false;
        }
    }
    // Each server listens on its own thread.
    for (auto &s : d->servers)
        d->threads.emplace_back([server = s.get()] { server->listen_after_bind(); });
    for (auto &s : d->servers) {
        // Waits until every server is running, so clients started right after start are not
        // refused.
        while (!s->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Simulator::stop()
{
    // Relays first: their connections end, so no server worker waits out a keep-alive.
    for (auto &r : d->relays) {
        if (r)
            r->stop();
    }
    for (auto &s : d->servers)
        s->stop();
    for (std::thread &t : d->threads)
        t.join();
    // Cleared, so the stop run by the destructor after an explicit stop joins nothing.
    d->threads.clear();
}

QString Simulator::ps4Url() const
{
    return d->url(Host::Ps4);
}
QString Simulator::ps5Url() const
{
    return d->url(Host::Ps5);
}
QString Simulator::imageHostUrl() const
{
    return d->url(Host::Image);
}
QString Simulator::fallbackUrl() const
{
    return d->url(Host::Fallback);
}

// Connections handed to the server's pool since the last reset.
int Simulator::connectionCount(Host host) const
{
    return d->serverCounts[size_t(host)].connections.load();
}

int Simulator::peakConnections(Host host) const
{
    return d->serverCounts[size_t(host)].peak.load();
}

int Simulator::hostRequests(Host host) const
{
    return d->serverCounts[size_t(host)].requests.load();
}

void Simulator::setTitles(const QVector<Title> &titles)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->titles = titles;
}

// Replaces the title with the same code, or appends it when there is none.
void Simulator::upsertTitle(const Title &title)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (Title &t : d->titles) {
        if (t.code == title.code) {
            t = title;
            return;
        }
    }
    d->titles.append(title);
}

QVector<Title> Simulator::titles() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->titles;
}

// Replaces any earlier answer for the same exact term.
void Simulator::setSearchAnswer(const QString &term, const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->searchAnswers.insert(term, body);
}

int Simulator::maxConcurrent() const
{
    return d->maxInFlight.load();
}

void Simulator::setLatencyJitterMs(int ms)
{
    d->jitterMs = ms;
}

void Simulator::setLatencyMs(int ms)
{
    d->latencyMs = ms;
}

// The cached covers are dropped, so the next request encodes at the new size.
void Simulator::setCoverSize(int width, int height)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->coverWidth = width;
    d->coverHeight = height;
    d->webp.clear();
    d->tiff.clear();
}

// A negative count repeats the failure until cleared; 0 leaves the rule inert.
void Simulator::injectFailure(PathKind kind, Failure failure, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures[size_t(kind)] = FailureRule {failure, count};
}

void Simulator::clearFailures()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.fill(FailureRule {});
}

int Simulator::requestCount(PathKind kind) const
{
    return d->counts[size_t(kind)].load();
}

// Read counter by counter, so requests arriving meanwhile may or may not be included.
int Simulator::totalRequests() const
{
    int sum = 0;
    for (const auto &c : d->counts)
        sum += c.load();
    return sum;
}

QStringList Simulator::requestLog() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log;
}

// Server figures are reset too, keeping their open counts; the log is cleared under the mutex.
void Simulator::resetCounters()
{
    for (auto &c : d->counts)
        c = 0;
    for (auto &c : d->serverCounts)
        c.reset();
    d->maxInFlight = 0;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

QByteArray Simulator::webpCover() const
{
    return d->coverBytes(CoverKind::WebP);
}

QByteArray Simulator::tiffCover() const
{
    return d->coverBytes(CoverKind::Tiff);
}

// With n 1 and firstNumber 7: code CUSA00007, title "Simulated Game 7", region EUR because 7 % 3
// is not 0, and versions 01.00 and 01.08, since 7 % 90 + 1 is 8. The key is k followed by eight
// hex digits.
QVector<Title> Simulator::generateTitles(int n, int firstNumber)
{
    QVector<Title> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int number = firstNumber + i;
        Title t;
        t.code = QStringLiteral("CUSA%1").arg(number, 5, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Simulated Game %1").arg(number);
        t.region = (number % 3 == 0) ? QStringLiteral("USA") : QStringLiteral("EUR");
        t.key = QStringLiteral("k%1").arg(quint64(number) * 2654435761u % 0xffffffffu, 8, 16,
                                          QLatin1Char('0'));
        t.versions = {QStringLiteral("01.00"),
                      QStringLiteral("01.%1").arg(number % 90 + 1, 2, 10, QLatin1Char('0'))};
        out.append(t);
    }
    return out;
}

// Accepts a bare array of titles, or an object whose optional "generate" count adds generated
// titles before those in its "titles" array. Any malformed title ends the parse with an empty list
// and a reason in error.
QVector<Title> Simulator::titlesFromJson(const QByteArray &json, QString *error)
{
    QVector<Title> out;
    const auto doc
        = nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QVector<Title>();
    };
    if (doc.is_discarded())
        return fail(QStringLiteral("not JSON"));
    // For an object, a missing "titles" becomes an empty array, so "generate" alone is enough.
    nlohmann::json list = doc;
    if (doc.is_object()) {
        if (doc.contains("generate") && doc["generate"].is_number_integer())
            out = generateTitles(doc["generate"].get<int>());
        list = doc.value("titles", nlohmann::json::array());
    }
    if (!list.is_array())
        return fail(QStringLiteral("\"titles\" is not an array"));
    static const QMap<QString, CoverKind> covers = {
        {QStringLiteral("none"), CoverKind::None},
        {QStringLiteral("webp"), CoverKind::WebP},
        {QStringLiteral("tiff"), CoverKind::Tiff},
        {QStringLiteral("broken"), CoverKind::Broken},
    };
    for (const auto &item : list) {
        if (!item.is_object() || !item.contains("code") || !item["code"].is_string())
            return fail(QStringLiteral("every title needs a \"code\" text"));
        auto text = [&](const char *name, const QString &def) {
            return item.contains(name) && item[name].is_string() ? qs(item[name].get<std::string>())
                                                                 : def;
        };
        Title t;
        t.code = text("code", QString());
        // The title defaults to the code; region and platform keep the defaults of Title.
        t.title = text("title", t.code);
        t.region = text("region", t.region);
        t.key = text("key", QString());
        t.platform = text("platform", t.platform);
        t.icon = text("icon", QString());
        // Without "cover", PS5 titles get TIFF covers and all others WebP.
        const QString cover = text("cover",
                                   t.platform == QLatin1String("PS5") ? QStringLiteral("tiff")
                                                                      : QStringLiteral("webp"));
        if (!covers.contains(cover))
            return fail(QStringLiteral("unknown cover kind \"%1\"").arg(cover));
        t.cover = covers.value(cover);
        // Missing flags leave a title on the fallback site, searchable and available.
        t.onFallback = item.value("fallback", true);
        t.searchable = item.value("searchable", true);
        t.unavailable = item.value("unavailable", false);
        if (item.contains("versions") && item["versions"].is_array()) {
            for (const auto &v : item["versions"])
                if (v.is_string())
                    t.versions.append(qs(v.get<std::string>()));
        }
        if (item.contains("searchTerms") && item["searchTerms"].is_array()) {
            for (const auto &v : item["searchTerms"])
                if (v.is_string())
                    t.searchTerms.append(qs(v.get<std::string>()));
        }
        out.append(t);
    }
    return out;
}

// Sets the client's catalogue variables to this simulator's URLs; without fallback the fallback
// site variable is set to an empty value.
Environment::Environment(const Simulator &sim, bool withFallback)
{
    m_env.push_back(std::make_unique<ScopedEnv>("VARNOCK_PS4_CATALOGUE", sim.ps4Url()));
    m_env.push_back(std::make_unique<ScopedEnv>("VARNOCK_PS5_CATALOGUE", sim.ps5Url()));
    m_env.push_back(std::make_unique<ScopedEnv>("VARNOCK_PS4_IMAGE_HOST", sim.imageHostUrl()));
    m_env.push_back(std::make_unique<ScopedEnv>("VARNOCK_FALLBACK_SITE",
                                                withFallback ? sim.fallbackUrl() : QString()));
}

Environment::~Environment() = default;

} // namespace catalogsim
