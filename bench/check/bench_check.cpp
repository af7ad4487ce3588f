// Benchmarks of the check against the catalogue simulator (20 ms per request
// unless told otherwise). Each runs in a process of its own, so that the peak
// memory printed belongs to that run alone:
//
//   bench_check                 all of them, one child process each
//   bench_check update [n]      Check Update of n titles (1000) on the sync pool
//   bench_check lookup [n] [p]  first lookup of n new titles (1000) on p lookup threads (8)
//   bench_check recheck [f] [p] re-check of f folders x p packages (2000 x 10), all
//                               titles cached and fresh, 512x512 covers on disk
//   bench_check stale [n]       re-check of n titles (1000) whose records are all
//                               stale, then all fresh
//
// Set VARNOCK_BENCH_LATENCY_MS to change the latency, VARNOCK_BENCH_POOL the
// number of syncs at once. The record server is down (the cache comes from
// cashGame.dat) unless VARNOCK_BENCH_RECORDD=1 starts a real varnock-recordd
// (built next to this program) for update and lookup, which their cache
// writes then reach.

#include "benchcommon.h"
#include "catalogsim.h"
#include "recorddchild.h"
#include "tempapphome.h"

#include "catalogue/coverimage.h"
#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/settings.h"
#include "foundation/stallwatchdog.h"
#include "foundation/table.h"
#include "net/httpclient.h"
#include "net/requestpolicy.h"
#include "net/servertime.h"
#include "scan/gamelibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Bench::latencyMs;

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString code(int n)
{
    return QStringLiteral("CUSA%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString packageName(int n, const QString &version)
{
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    return QStringLiteral("EP9999-%1_00-TITLE%2-A%3-V0100.pkg")
        .arg(code(n))
        .arg(n, 11, 10, QLatin1Char('0'))
        .arg(digits);
}

// `folders` x `perFolder` packages of distinct titles 1.. with version 01.00.
bool generateLibrary(const QString &root, int folders, int perFolder)
{
    return Bench::makeNamedLibrary(root, folders, perFolder, [](int n) {
        return packageName(n + 1, QStringLiteral("01.00"));
    });
}

// The cache as another installation left it: every title found, with its key
// and latest version, written at `dateUpdate`.
bool writeCache(TMyDataModule &dm, const QVector<catalogsim::Title> &titles,
                const QDateTime &dateUpdate)
{
    Table *cache = dm.createCashGameSite();
    cache->disableControls();
    for (const catalogsim::Title &t : titles) {
        cache->append();
        cache->setValue(QStringLiteral("code"), t.code);
        cache->setValue(QStringLiteral("title"), t.title);
        cache->setValue(QStringLiteral("region"), t.region);
        cache->setValue(QStringLiteral("platform"), QStringLiteral("PS4"));
        cache->setValue(QStringLiteral("key"), t.key);
        cache->setValue(QStringLiteral("version"), t.versions.first());
        cache->setValue(QStringLiteral("found"), true);
        cache->setValue(QStringLiteral("dateUpdate"), dateUpdate);
        cache->post();
    }
    cache->enableControls();
    return cache->saveToFile(cashGameFilePath());
}

// Sleeps in an event loop until the last sync has completed. (processEvents
// with a time limit drops WaitForMoreEvents: a loop of it spins a core that
// the workers and the simulator need.)
void waitForSyncs(GameLibrary &lib)
{
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::syncsFinished, &loop, &QEventLoop::quit);
    if (lib.runningSyncs() > 0)
        loop.exec();
}

// The same for the lookups a walk started.
void waitForLookups(GameLibrary &lib)
{
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::lookupsFinished, &loop, &QEventLoop::quit);
    if (lib.runningLookups() > 0)
        loop.exec();
}

struct Setup
{
    TempAppHome home;
    ScopedEnv recordServer {"VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9")};
    RecorddChild recordd;
    catalogsim::Simulator sim;
    std::unique_ptr<catalogsim::Environment> env;

    bool start(bool recorddWanted = false)
    {
        if (!sim.start())
            return false;
        // Before the record server, which takes the simulator's image host from it.
        env = std::make_unique<catalogsim::Environment>(sim);
        if (recorddWanted && qEnvironmentVariableIntValue("VARNOCK_BENCH_RECORDD") == 1) {
            QString error;
            if (!recordd.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) {
                std::fprintf(stderr, "varnock-recordd: %s\n", qPrintable(error));
                return false;
            }
        }
        return true;
    }
};

int benchUpdate(int n)
{
    Setup s;
    s.sim.setTitles(catalogsim::Simulator::generateTitles(n));
    if (!s.start(true))
        return 1;
    s.sim.setLatencyMs(latencyMs());
    TMyDataModule dm;
    Table *games = dm.createPs4();
    for (int i = 1; i <= n; ++i) {
        games->append();
        games->setValue(QStringLiteral("code"), code(i));
        games->setValue(QStringLiteral("localVersion"), QStringLiteral("01.00"));
        games->setValue(QStringLiteral("found"), true);
        games->setValue(QStringLiteral("state"), 1);
        games->post();
    }
    GameLibrary lib(&dm);
    if (const int pool = qEnvironmentVariableIntValue("VARNOCK_BENCH_POOL"); pool > 0)
        lib.setMaxSyncThreads(pool);
    QElapsedTimer t;
    t.start();
    lib.CheckUpdate();
    waitForSyncs(lib);
    const double ms = t.nsecsElapsed() / 1e6;
    const int requests = s.sim.totalRequests();
    // Title pages and patch lists all go to the PS4 catalogue, at most
    // net::kRequestsPerHost at once whatever the pool.
    const double floor
        = double(requests) * latencyMs() / qMin(lib.maxSyncThreads(), int(net::kRequestsPerHost));
    std::printf("update: %d titles, %d requests, %d at most at once, pool %d, %d per host, "
                "latency %d ms: %.0f ms, floor %.0f ms, ratio %.2f (target <= 1.3)\n",
                n, requests, s.sim.maxConcurrent(), lib.maxSyncThreads(),
                int(net::kRequestsPerHost), latencyMs(), ms, floor, ms / floor);
    return 0;
}

int benchLookup(int n, int pool)
{
    Setup s;
    s.sim.setTitles(catalogsim::Simulator::generateTitles(n));
    s.sim.setCoverSize(512, 512);
    if (!s.start(true))
        return 1;
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("library"));
    if (!generateLibrary(root, n / 10, 10))
        return 1;
    s.sim.setLatencyMs(latencyMs());
    // A Find Game run over a configured folder, as the window starts it.
    WriteSettingString(SettingKeys::path(1), root);
    WriteSettingBool(SettingKeys::isPath(1), true);
    TMyDataModule dm;
    GameLibrary lib(&dm);
    lib.setLookupThreads(pool);
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
    auto watchdog = std::make_unique<StallWatchdog>();
    QElapsedTimer t;
    t.start();
    lib.FindGame();
    if (lib.isScanRunning())
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 stall = watchdog->longestStallMs();
    watchdog.reset(); // what follows waits on purpose
    const int requests = s.sim.totalRequests();
    const double floor = double(requests) * latencyMs() / pool;
    // The PS4 catalogue answers three of a title's four requests, and the
    // lookups ask one host at most net::kRequestsPerHost at once.
    const int catalogue = requests - s.sim.requestCount(catalogsim::PathKind::Cover);
    const double hostFloor
        = double(catalogue) * latencyMs() / qMin(pool, int(net::kRequestsPerHost));
    std::printf("lookup: %d new titles, pool %d, %d requests (%d to the catalogue host), %d at "
                "most at once, latency %d ms: %.0f ms, floor %.0f ms, ratio %.2f (target <= 1.3); "
                "floor with %d per host %.0f ms, ratio %.2f\n",
                dm.cdsPs4()->totalRowCount(), pool, requests, catalogue, s.sim.maxConcurrent(),
                latencyMs(), ms, floor, ms / floor, int(net::kRequestsPerHost),
                qMax(floor, hostFloor), ms / qMax(floor, hostFloor));
    std::printf("lookup: longest stall of the engine's thread %lld ms (target <= 100)\n",
                static_cast<long long>(stall));
    TGetTimeThread::waitForAll(5000);
    return 0;
}

// A 512x512 cover as a catalogue gives it: a picture with detail, so the PNG
// has a realistic size.
QByteArray coverPng()
{
    QImage img(512, 512, QImage::Format_ARGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < 512; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < 512; ++x)
            line[x] = qRgba((x + (rng.generate() & 31)) & 255,
                            (y * 2 + (rng.generate() & 31)) & 255, (x ^ y) & 255, 255);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

int benchRecheck(int folders, int perFolder)
{
    const int n = folders * perFolder;
    Setup s;
    const QVector<catalogsim::Title> titles = catalogsim::Simulator::generateTitles(n);
    s.sim.setTitles(titles);
    if (!s.start())
        return 1;
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("library"));
    if (!generateLibrary(root, folders, perFolder))
        return 1;
    // One cover file linked under every title's name: cheap on disk, but each
    // is read like a file of its own.
    const QByteArray png = coverPng();
    const QString gameDir = s.home.filePath(QStringLiteral("data/game"));
    QDir().mkpath(gameDir);
    const QString first = gameDir + QLatin1Char('/') + titles.first().code + QStringLiteral(".png");
    {
        QFile f(first);
        if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
            return 1;
    }
    for (int i = 1; i < titles.size(); ++i) {
        const QString path
            = gameDir + QLatin1Char('/') + titles.at(i).code + QStringLiteral(".png");
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0)
            return 1;
    }
    {
        TMyDataModule writer;
        if (!writeCache(writer, titles, cashNow()))
            return 1;
    }
    const double shell = Bench::shellBaseline(root, work.filePath(QStringLiteral("markers")));
    s.sim.setLatencyMs(latencyMs());
    const long rssBefore = peakRssKb();

    TMyDataModule dm;
    GameLibrary lib(&dm);
    QElapsedTimer t;
    t.start();
    getLastVersion(); // the record server is down: cashGame.dat
    lib.FindGameOfFolder(root, QString());
    waitForLookups(lib);
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("recheck: %d packages, all cached and fresh, covers of %lld bytes: %.0f ms, "
                "%d catalogue requests, find+touch %.0f ms, ratio %.2f (target <= 2); peak RSS "
                "%ld MB (%ld MB before the re-check)\n",
                dm.cdsPs4()->totalRowCount(), static_cast<long long>(png.size()), ms,
                s.sim.totalRequests(), shell, ms / shell, peakRssKb() / 1024, rssBefore / 1024);
    return 0;
}

int benchStale(int n)
{
    Setup s;
    const QVector<catalogsim::Title> titles = catalogsim::Simulator::generateTitles(n);
    s.sim.setTitles(titles);
    s.sim.setCoverSize(512, 512);
    if (!s.start())
        return 1;
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("library"));
    if (!generateLibrary(root, n / 10, 10))
        return 1;
    {
        TMyDataModule writer;
        if (!writeCache(writer, titles, cashNow().addDays(-2)))
            return 1;
    }
    // Covers are on disk already: the re-check is about versions.
    for (const catalogsim::Title &t : titles)
        SetImageGame(TGame {QString(), t.code, t.title, t.key, QString(), QDateTime(),
                            s.sim.imageHostUrl() + QStringLiteral("/images/") + t.code
                                + QStringLiteral(".webp"),
                            QStringLiteral("PS4"), t.region, false, true});
    s.sim.resetCounters();
    s.sim.setLatencyMs(latencyMs());

    for (const char *round : {"stale", "fresh"}) {
        resetCashLoaded();
        TMyDataModule dm;
        GameLibrary lib(&dm);
        QElapsedTimer t;
        t.start();
        getLastVersion();
        lib.FindGameOfFolder(root, QString());
        waitForLookups(lib);
        const double ms = t.nsecsElapsed() / 1e6;
        const int patchLists = s.sim.requestCount(catalogsim::PathKind::PatchList);
        const double floor = double(n) * latencyMs();
        std::printf("%s: %d titles, %d patch-list requests, %d requests in all, latency %d ms: "
                    "%.0f ms, floor %.0f ms, ratio %.2f\n",
                    round, dm.cdsPs4()->totalRowCount(), patchLists, s.sim.totalRequests(),
                    latencyMs(), ms, floor, ms / floor);
        s.sim.resetCounters();
    }
    TGetTimeThread::waitForAll(5000);
    return 0;
}

// The cost of one catalogue request at the set latency, one after another.
int benchRequest(int n)
{
    Setup s;
    s.sim.setTitles(catalogsim::Simulator::generateTitles(1));
    if (!s.start())
        return 1;
    s.sim.setLatencyMs(latencyMs());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        if (GetHtml(s.sim.ps4Url() + QStringLiteral("/CUSA00001")).isEmpty())
            return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("request: %d title pages, latency %d ms: %.2f ms each\n", n, latencyMs(), ms / n);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0, QStringLiteral("all"));
    auto number = [&](int i, int fallback) { return Bench::positiveArgument(args, i, fallback); };
    if (mode == QLatin1String("update"))
        return benchUpdate(number(1, 1000));
    if (mode == QLatin1String("lookup"))
        return benchLookup(number(1, 1000), number(2, GameLibrary::defaultLookupThreads));
    if (mode == QLatin1String("recheck"))
        return benchRecheck(number(1, 2000), number(2, 10));
    if (mode == QLatin1String("request"))
        return benchRequest(number(1, 100));
    if (mode == QLatin1String("stale"))
        return benchStale(number(1, 1000));
    if (mode != QLatin1String("all")) {
        std::fprintf(stderr, "usage: bench_check [all|update|lookup|recheck|stale] [sizes]\n");
        return 2;
    }
    int status = 0;
    for (const char *m : {"update", "lookup", "recheck", "stale"})
        status |= Bench::runChild({QLatin1String(m)});
    return status;
}
