#pragma once

#include "testauthority.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ScopedEnv;

// A simulated PS4/PS5 patch catalogue, fallback version site and image host on
// loopback, driven by a small table of titles. Four servers on 127.0.0.1:
//
//   PS4 catalogue   GET  /api/internal/search?term=CODE   search answer (JSON)
//                   GET  /CODE                            title page with data-loadparams
//                   POST /api/internal/loadpatches        patch list for {"titleid","key"}
//                   GET  /icons/CODE.tif                  TIFF cover (PS5 titles' relative icon)
//   PS5 catalogue   GET  search and title page as above, for PS5 titles
//   image host      GET  /images/CODE.webp                WebP cover (PS4 titles)
//   fallback site   GET  /updates/CUSA/DIGITS             page with "card-header">Version X
//
// Every request waits the set latency first; failures can be injected per kind
// of path; every request is counted and logged. The servers can speak HTTPS
// and sit behind latency relays, as far away as real catalogues are.
namespace catalogsim {

enum class PathKind { Search, TitlePage, PatchList, Fallback, Cover, Other };
enum class Host { Ps4, Ps5, Image, Fallback };
enum class Failure {
    None,
    ServerError, // 503 with an HTML body
    Reset, // headers, then the connection is dropped mid-body
    NonJson, // 200 with an HTML body
    RateLimit, // 429 "Too Many Requests" page
    RateLimitRetryAfter, // 429 with "Retry-After: 1"
    Empty, // 200 with an empty body
    Drip, // 200 with a JSON body sent one byte a second (never idle, never done in time)
};
enum class CoverKind { None, WebP, Tiff, Broken };

struct Title
{
    QString code;
    QString title;
    QString region = QStringLiteral("EUR");
    QString key; // empty: the title page carries no key
    QStringList versions; // oldest first; the last is the latest
    QString platform = QStringLiteral("PS4");
    CoverKind cover = CoverKind::WebP;
    bool onFallback = true; // the fallback site knows it
    bool searchable = true; // the search finds it
    bool unavailable = false; // its search and title page answer 503
    QStringList searchTerms; // further terms that find it (a changed title ID)
    QString icon; // when set, the search's "icon" exactly as given
    QByteArray patchList; // when set, the patch-list answer exactly as given

    QString latest() const { return versions.isEmpty() ? QString() : versions.last(); }

    // A title named "Game <code>" with the given key and versions.
    static Title make(const QString &code, const QString &key, const QStringList &versions)
    {
        Title t;
        t.code = code;
        t.title = QStringLiteral("Game ") + code;
        t.key = key;
        t.versions = versions;
        return t;
    }
};

class Simulator
{
public:
    explicit Simulator(QVector<Title> titles = {});
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    struct Ports
    {
        int ps4 = 0, ps5 = 0, image = 0, fallback = 0; // 0: any free port
    };
    // HTTPS with this certificate instead of HTTP (before start()).
    void setTls(const TestAuthority::Identity &identity);
    // A LatencyRelay with this round trip in front of every server (before
    // start()); the addresses below are then the relays'.
    void setRoundTripMs(int ms);
    // Connections stay open between requests until idle for `idleSec` (before
    // start()); by default every answer closes its connection.
    void setKeepAlive(bool on, int idleSec = 5);

    // Binds and starts the four servers. False when a port cannot be bound.
    bool start(const Ports &ports);
    bool start() { return start(Ports()); }
    void stop();

    QString ps4Url() const;
    QString ps5Url() const;
    QString imageHostUrl() const;
    QString fallbackUrl() const;

    void setTitles(const QVector<Title> &titles);
    void upsertTitle(const Title &title);
    QVector<Title> titles() const;

    // The search for `term` answers `body` (200, JSON type) instead of the table.
    void setSearchAnswer(const QString &term, const QByteArray &body);
    void setLatencyMs(int ms);
    // Each request waits a further random 0..ms-1 (answers come out of order).
    void setLatencyJitterMs(int ms);
    void setCoverSize(int width, int height);
    // The next `count` requests of `kind` fail that way; count < 0: all of them.
    void injectFailure(PathKind kind, Failure failure, int count = 1);
    void clearFailures();

    int requestCount(PathKind kind) const;
    int totalRequests() const;
    // The most requests that were waiting out their latency at the same time.
    int maxConcurrent() const;
    // Connections a server accepted, the most it had open at once, and the
    // requests it answered (since start or resetCounters()).
    int connectionCount(Host host) const;
    int peakConnections(Host host) const;
    int hostRequests(Host host) const;
    // "GET /api/internal/search?term=..." as received, in arrival order.
    QStringList requestLog() const;
    void resetCounters();

    // The cover bytes the simulator serves (for fixtures in tests).
    QByteArray webpCover() const;
    QByteArray tiffCover() const;

    // n PS4 titles CUSA00001.. with keys, two versions, WebP covers.
    static QVector<Title> generateTitles(int n, int firstNumber = 1);
    // Reads {"titles":[...], "generate":N} or a plain array of titles.
    static QVector<Title> titlesFromJson(const QByteArray &json, QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Points the program's endpoints (VARNOCK_PS4_CATALOGUE, ...) at a simulator
// for its lifetime. Without fallback the fallback site setting is empty.
class Environment
{
public:
    explicit Environment(const Simulator &sim, bool withFallback = true);
    ~Environment();

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

// A WebP picture of the given size with a gradient and varying alpha.
QByteArray encodeTestWebP(int width, int height);
// The BGRA pixel the test picture has at (x, y), as 0xAARRGGBB.
unsigned int testPixel(int x, int y, int width, int height);

} // namespace catalogsim
