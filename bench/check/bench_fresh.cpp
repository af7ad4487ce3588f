// A fresh installation meets a large library: 3,000 package files on disk,
// a real varnock-recordd (SQLite) that holds those 3,000 titles among 20,000
// records, no cashGame.dat, and the catalogue simulator (20 ms a request)
// counting what reaches it. The run is the desktop's: the start-up load of
// the shared cache, then "Find Game" over a configured folder, to its end.
// Prints the catalogue title searches (target 0), the record-server requests
// (from its access log; target <= 40), the wall time and the longest stall of
// the thread that drives the engine.
//
//   bench_fresh [titles] [records]      (3000 20000)
//
// VARNOCK_BENCH_LATENCY_MS changes the latency.

#include "benchcommon.h"
#include "catalogsim.h"
#include "recorddchild.h"
#include "tempapphome.h"

#include "catalogue/gamecache.h"
#include "catalogue/servergames.h"
#include "foundation/datamodule.h"
#include "foundation/gamefields.h"
#include "foundation/settings.h"
#include "foundation/stallwatchdog.h"
#include "foundation/table.h"
#include "net/requestpolicy.h"
#include "net/servertime.h"
#include "scan/gamelibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Every n-th record (of `records`) is on disk: the library is spread over
// the server's records, as one user's titles are among everyone's.
bool onDisk(int number, int titles, int records)
{
    return (qint64(number) * titles) % records < titles;
}

// Real package names: content ID, application and package version.
QString packageName(const QString &code, int number)
{
    return QStringLiteral("UP0001-%1_00-GAMENAME%2-A0101-V0100.pkg")
        .arg(code)
        .arg(number, 8, 10, QLatin1Char('0'));
}

// The CGame records as the import command reads them, written now (fresh).
QByteArray recordsCsv(const QVector<catalogsim::Title> &titles, const QString &imageHost)
{
    QByteArray csv = "code,name,version,region,key,platform,icon,dateUpdate,orbispatches\n";
    const QByteArray now = cashNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    for (const catalogsim::Title &t : titles) {
        csv += t.code.toLatin1() + ',' + t.title.toLatin1() + ',' + t.latest().toLatin1() + ','
            + t.region.toLatin1() + ',' + t.key.toLatin1() + ",PS4," + imageHost.toLatin1()
            + "/images/" + t.code.toLatin1() + ".webp," + now + ",true\n";
    }
    return csv;
}

int lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int titleCount = argc > 1 ? qMax(1, std::atoi(argv[1])) : 3000;
    const int recordCount = argc > 2 ? qMax(titleCount, std::atoi(argv[2])) : 20000;

    TempAppHome home;
    QTemporaryDir work;
    const QVector<catalogsim::Title> all = catalogsim::Simulator::generateTitles(recordCount);
    QVector<catalogsim::Title> library;
    for (int i = 0; i < all.size(); ++i) {
        if (onDisk(i + 1, titleCount, recordCount))
            library.append(all.at(i));
    }

    // The library: ten packages a folder.
    const QString root = work.filePath(QStringLiteral("library"));
    for (int i = 0; i < library.size(); ++i) {
        const QString dir
            = QStringLiteral("%1/Folder %2").arg(root).arg(i / 10, 4, 10, QLatin1Char('0'));
        if ((i % 10 == 0 && !QDir().mkpath(dir))
            || !Bench::touch(dir + QLatin1Char('/') + packageName(library.at(i).code, i)))
            return 1;
    }

    catalogsim::Simulator sim;
    sim.setTitles(library);
    if (!sim.start())
        return 1;
    const catalogsim::Environment env(sim);

    RecorddChild recordd;
    const QString accessLog = work.filePath(QStringLiteral("access.log"));
    recordd.setAccessLog(accessLog);
    const QString csvPath = work.filePath(QStringLiteral("records.csv"));
    {
        QFile csv(csvPath);
        if (!csv.open(QIODevice::WriteOnly) || csv.write(recordsCsv(all, sim.imageHostUrl())) < 0)
            return 1;
    }
    QString output;
    QElapsedTimer seeding;
    seeding.start();
    if (!recordd.admin(QStringLiteral(VARNOCK_BIN_DIR), {QStringLiteral("import-games"), csvPath},
                       &output)) {
        std::fprintf(stderr, "import-games: %s\n", qPrintable(output));
        return 1;
    }
    const double seedMs = seeding.nsecsElapsed() / 1e6;
    if (!recordd.start(QStringLiteral(VARNOCK_BIN_DIR), &output)) {
        std::fprintf(stderr, "varnock-recordd: %s\n", qPrintable(output));
        return 1;
    }
    WriteSettingString(SettingKeys::path(1), root);
    WriteSettingBool(SettingKeys::isPath(1), true);
    sim.setLatencyMs(Bench::latencyMs());

    TMyDataModule dm;
    GameLibrary lib(&dm);
    int loaded = 0;
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
    auto watchdog = std::make_unique<StallWatchdog>();
    QElapsedTimer t;
    t.start();
    // As the window does: the start-up load of the shared cache, then Find Game.
    getLastVersionInBackground(&lib, [&] {
        const Table *cache = dm.cdsCashGameSite();
        loaded = cache ? cache->totalRowCount() : 0;
        lib.FindGame();
    });
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 stall = watchdog->longestStallMs();
    watchdog.reset(); // what follows waits on purpose

    TGetTimeThread::waitForAll(5000);
    waitForServerGames(5000);
    // The access log is written at most a fifth of a second late.
    QThread::msleep(500);
    const int serverRequests = lineCount(accessLog);
    recordd.stop();

    const Table *games = dm.cdsPs4();
    int rows = 0, found = 0, loading = 0;
    for (int r = 0; games && r < games->totalRowCount(); ++r) {
        ++rows;
        found += games->valueAt(r, games->fieldIndex(GameField::found)).toBool() ? 1 : 0;
        loading += games->valueAt(r, games->fieldIndex(GameField::state)).toInt() == 5 ? 1 : 0;
    }
    const int searches = sim.requestCount(catalogsim::PathKind::Search);
    const int covers = sim.requestCount(catalogsim::PathKind::Cover);
    std::printf("fresh install: %d titles on disk, %d records on the server (seeded in %.0f ms), "
                "no cashGame.dat, latency %d ms\n",
                titleCount, recordCount, seedMs, Bench::latencyMs());
    std::printf("  %d rows, %d found, %d still loading; start-up load %d records\n", rows, found,
                loading, loaded);
    std::printf("  catalogue title searches %d (target 0: %s), other catalogue requests %d, "
                "covers %d\n",
                searches, searches == 0 ? "met" : "MISSED", sim.totalRequests() - searches - covers,
                covers);
    std::printf("  record-server requests %d (target <= 40: %s)\n", serverRequests,
                serverRequests >= 0 && serverRequests <= 40 ? "met" : "MISSED");
    std::printf("  wall time %.0f ms (covers at 4 per host: floor %.0f ms); longest stall of the "
                "engine's thread %lld ms (target <= 100)\n",
                ms, double(covers) * Bench::latencyMs() / net::kRequestsPerHost,
                static_cast<long long>(stall));
    return 0;
}
