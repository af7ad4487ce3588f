// Benchmarks of the check over a network as far away as the real catalogues:
// the catalogue simulator serves HTTPS (a test authority the program is told
// to trust) behind latency relays, and a real varnock-recordd sits behind a
// relay too. Each run is a child process of its own:
//
//   bench_net                   all of them, side by side: the first check
//                               with connections kept and with one connection
//                               per request, then Check Update and the fresh
//                               install with connections kept
//   bench_net first [n]         first check of n new titles (1000), covers and
//                               record-server batches included
//   bench_net update [n]        Check Update of n titles (1000)
//   bench_net fresh [n] [r]     fresh install: n titles on disk (3000) among r
//                               fresh records on the record server (20000)
//
// VARNOCK_BENCH_RTT_MS sets the round trip (100 ms), VARNOCK_BENCH_POOL the
// lookup threads (8), VARNOCK_BENCH_NO_REUSE=1 makes every request open and
// close a connection of its own, as the program did before.
//
// The floor of a run is its busiest host's requests x round trip / 4: what
// the run costs when every request pays exactly one round trip and every host
// has its 4 requests in flight all the time.

#include "benchcommon.h"
#include "catalogsim.h"
#include "latencyrelay.h"
#include "recorddchild.h"
#include "tempapphome.h"
#include "testauthority.h"

#include "catalogue/gamecache.h"
#include "catalogue/servergames.h"
#include "foundation/datamodule.h"
#include "foundation/settings.h"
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

using catalogsim::Host;

int roundTripMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARNOCK_BENCH_RTT_MS", &ok);
    return ok ? ms : 100;
}

bool reuse()
{
    return qEnvironmentVariableIntValue("VARNOCK_BENCH_NO_REUSE") != 1;
}

QString packageName(const QString &code, int n)
{
    return QStringLiteral("UP0001-%1_00-GAMENAME%2-A0100-V0100.pkg")
        .arg(code)
        .arg(n, 8, 10, QLatin1Char('0'));
}

// Ten packages a folder below `root`, one per title.
bool writeLibrary(const QString &root, const QVector<catalogsim::Title> &titles)
{
    for (int i = 0; i < titles.size(); ++i) {
        const QString dir
            = QStringLiteral("%1/Folder %2").arg(root).arg(i / 10, 4, 10, QLatin1Char('0'));
        if ((i % 10 == 0 && !QDir().mkpath(dir))
            || !Bench::touch(dir + QLatin1Char('/') + packageName(titles.at(i).code, i)))
            return false;
    }
    return true;
}

int lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count('\n'));
}

// The simulator over HTTPS behind relays, the record server behind a relay,
// and the program pointed at both, trusting the test authority.
struct Network
{
    TempAppHome home;
    QTemporaryDir work;
    TestAuthority authority;
    catalogsim::Simulator sim;
    std::unique_ptr<catalogsim::Environment> env;
    std::unique_ptr<ScopedEnv> trust;
    RecorddChild recordd;
    std::unique_ptr<LatencyRelay> recorddRelay;
    std::unique_ptr<ScopedEnv> recorddAddress;
    QString accessLog = work.filePath(QStringLiteral("access.log"));

    explicit Network(const QVector<catalogsim::Title> &titles)
    {
        sim.setTitles(titles);
        sim.setCoverSize(512, 512);
        sim.setTls(authority.issue({QStringLiteral("127.0.0.1")}));
        sim.setRoundTripMs(roundTripMs());
        sim.setKeepAlive(true);
        recordd.setAccessLog(accessLog);
        net::setConnectionReuse(reuse());
    }

    // `seed` runs on the record server's database before it starts.
    bool start(const std::function<bool()> &seed = {})
    {
        if (!sim.start())
            return false;
        env = std::make_unique<catalogsim::Environment>(sim);
        trust = std::make_unique<ScopedEnv>("VARNOCK_CA_BUNDLE", authority.bundleFile(work.path()));
        if (seed && !seed())
            return false;
        QString error;
        if (!recordd.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) {
            std::fprintf(stderr, "varnock-recordd: %s\n", qPrintable(error));
            return false;
        }
        recorddRelay = std::make_unique<LatencyRelay>(
            recordd.url().section(QLatin1Char(':'), -1).toInt(), roundTripMs());
        if (!recorddRelay->start())
            return false;
        recorddAddress = std::make_unique<ScopedEnv>(
            "VARNOCK_RECORD_SERVER",
            QStringLiteral("http://127.0.0.1:%1").arg(recorddRelay->port()));
        return true;
    }

    // Requests per host, the floor they give and the peak connections, once
    // the run's background calls have ended.
    void report(const char *run, double ms)
    {
        TGetTimeThread::waitForAll(5000);
        waitForServerGames(5000);
        QThread::msleep(500); // the access log is written at most a fifth of a second late
        const int server = lineCount(accessLog);
        struct Row
        {
            const char *name;
            int requests;
            int connections;
            int peak;
        };
        const Row rows[] = {
            {"catalogue", sim.hostRequests(Host::Ps4), sim.connectionCount(Host::Ps4),
             sim.peakConnections(Host::Ps4)},
            {"images", sim.hostRequests(Host::Image), sim.connectionCount(Host::Image),
             sim.peakConnections(Host::Image)},
            {"fallback", sim.hostRequests(Host::Fallback), sim.connectionCount(Host::Fallback),
             sim.peakConnections(Host::Fallback)},
            {"records", server, recorddRelay->acceptedConnections(),
             recorddRelay->peakConnections()},
        };
        int busiest = 0;
        int peak = 0;
        QString hosts;
        for (const Row &r : rows) {
            busiest = qMax(busiest, r.requests);
            peak = qMax(peak, r.peak);
            hosts += QStringLiteral("%1 %2 req/%3 conn/peak %4; ")
                         .arg(QLatin1String(r.name))
                         .arg(r.requests)
                         .arg(r.connections)
                         .arg(r.peak);
        }
        const double floor = double(busiest) * roundTripMs() / net::kRequestsPerHost;
        std::printf("%s, %s, RTT %d ms: %.0f ms, floor %.0f ms, ratio %.2f (target <= 1.3); peak "
                    "connections per host %d (target <= 4)\n  %s\n",
                    run, reuse() ? "connections kept" : "one connection per request", roundTripMs(),
                    ms, floor, ms / floor, peak, qPrintable(hosts));
        std::fflush(stdout);
    }
};

int benchFirst(int n)
{
    const QVector<catalogsim::Title> titles = catalogsim::Simulator::generateTitles(n);
    Network net(titles);
    const QString root = net.work.filePath(QStringLiteral("library"));
    if (!writeLibrary(root, titles) || !net.start())
        return 1;
    WriteSettingString(SettingKeys::path(1), root);
    WriteSettingBool(SettingKeys::isPath(1), true);
    TMyDataModule dm;
    GameLibrary lib(&dm);
    if (const int pool = qEnvironmentVariableIntValue("VARNOCK_BENCH_POOL"); pool > 0)
        lib.setLookupThreads(pool);
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    lib.FindGame();
    if (lib.isScanRunning())
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    net.report(qPrintable(QStringLiteral("first check: %1 new titles, pool %2")
                              .arg(dm.cdsPs4()->totalRowCount())
                              .arg(lib.lookupThreads())),
               ms);
    return 0;
}

int benchUpdate(int n)
{
    const QVector<catalogsim::Title> titles = catalogsim::Simulator::generateTitles(n);
    Network net(titles);
    if (!net.start())
        return 1;
    TMyDataModule dm;
    Table *games = dm.createPs4();
    for (const catalogsim::Title &title : titles) {
        games->append();
        games->setValue(QStringLiteral("code"), title.code);
        games->setValue(QStringLiteral("localVersion"), QStringLiteral("01.00"));
        games->setValue(QStringLiteral("found"), true);
        games->setValue(QStringLiteral("state"), 1);
        games->post();
    }
    GameLibrary lib(&dm);
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::syncsFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    lib.CheckUpdate();
    if (lib.runningSyncs() > 0)
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    net.report(
        qPrintable(
            QStringLiteral("Check Update: %1 titles, pool %2").arg(n).arg(lib.maxSyncThreads())),
        ms);
    return 0;
}

// Fresh records of every title as the record server's import reads them.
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

int benchFresh(int n, int records)
{
    const QVector<catalogsim::Title> all = catalogsim::Simulator::generateTitles(records);
    // Every (records / n)-th record is on disk, as one user's titles are among everyone's.
    QVector<catalogsim::Title> library;
    for (int i = 0; i < all.size(); ++i) {
        if ((qint64(i + 1) * n) % records < n)
            library.append(all.at(i));
    }
    Network net(library);
    const QString root = net.work.filePath(QStringLiteral("library"));
    if (!writeLibrary(root, library))
        return 1;
    const bool started = net.start([&] {
        const QString csvPath = net.work.filePath(QStringLiteral("records.csv"));
        QFile csv(csvPath);
        if (!csv.open(QIODevice::WriteOnly)
            || csv.write(recordsCsv(all, net.sim.imageHostUrl())) < 0)
            return false;
        csv.close();
        QString output;
        if (!net.recordd.admin(QStringLiteral(VARNOCK_BIN_DIR),
                               {QStringLiteral("import-games"), csvPath}, &output)) {
            std::fprintf(stderr, "import-games: %s\n", qPrintable(output));
            return false;
        }
        return true;
    });
    if (!started)
        return 1;
    WriteSettingString(SettingKeys::path(1), root);
    WriteSettingBool(SettingKeys::isPath(1), true);
    TMyDataModule dm;
    GameLibrary lib(&dm);
    QEventLoop loop;
    QObject::connect(&lib, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    // As the window does: the start-up load of the shared cache, then Find Game.
    getLastVersionInBackground(&lib, [&] { lib.FindGame(); });
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    net.report(qPrintable(QStringLiteral("fresh install: %1 titles on disk, %2 records")
                              .arg(library.size())
                              .arg(records)),
               ms);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0, QStringLiteral("all"));
    auto number = [&](int i, int fallback) { return Bench::positiveArgument(args, i, fallback); };
    if (mode == QLatin1String("first"))
        return benchFirst(number(1, 1000));
    if (mode == QLatin1String("update"))
        return benchUpdate(number(1, 1000));
    if (mode == QLatin1String("fresh"))
        return benchFresh(number(1, 3000), number(2, 20000));
    if (mode != QLatin1String("all")) {
        std::fprintf(stderr, "usage: bench_net [all|first|update|fresh] [sizes]\n");
        return 2;
    }
    struct Run
    {
        const char *mode;
        bool reuse;
    };
    const Run runs[] = {{"first", true}, {"first", false}, {"update", true}, {"fresh", true}};
    int status = 0;
    for (const Run &r : runs) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNOCK_BENCH_NO_REUSE"),
                   r.reuse ? QStringLiteral("0") : QStringLiteral("1"));
        status |= Bench::runChild({QLatin1String(r.mode)}, env);
    }
    return status;
}
