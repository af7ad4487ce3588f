// Times a scan of a generated package library (20,000 package files in 2,000
// folders, some titles repeated with other versions) with a lookup that does
// nothing, against listing the same tree and touching its marker files with
// plain shell tools in one run. Prints both times and their ratio, without
// data/log.txt and with it (every line logged and saved); then a whole Find
// Game run over the folder, whose walk runs on a worker.
//
//   bench_scan [folders] [files per folder] [repeats]

#include "foundation/datamodule.h"
#include "foundation/settings.h"
#include "scan/gamelibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "benchcommon.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Worked-example names; every tenth file repeats an earlier title with
// another version.
bool generate(const QString &root, int folders, int perFolder)
{
    int title = 0;
    return Bench::makeNamedLibrary(root, folders, perFolder, [&title](int n) {
        const bool repeat = n % 10 == 9 && title > 0;
        const int id = repeat ? (n * 7919) % title : title++;
        const int minor = repeat ? 1 + n % 40 : 0;
        return QStringLiteral("EP9999-CUSA%1_00-TITLE%2-A01%3-V0100.pkg")
            .arg(id, 5, 10, QLatin1Char('0'))
            .arg(id, 11, 10, QLatin1Char('0'))
            .arg(minor, 2, 10, QLatin1Char('0'));
    });
}

// The walk on the calling thread, or (`run`) a Find Game run over the folder
// as configured, whose walk runs on a worker and hands its rows over in
// batches, until the run has ended.
double scanOnce(const QString &root, int *rows, bool run = false)
{
    TMyDataModule dm;
    dm.createPs4();
    GameLibrary library(&dm);
    library.setLookup([](const QString &, const QString &, const QString &, const QString &) {});
    QEventLoop loop;
    QObject::connect(&library, &GameLibrary::scanFinished, &loop, &QEventLoop::quit);
    if (run) {
        WriteSettingString(SettingKeys::path(1), root);
        WriteSettingString(SettingKeys::category(1), QStringLiteral("Category 1"));
        WriteSettingBool(SettingKeys::isPath(1), true);
    }
    QElapsedTimer t;
    t.start();
    bool ok = true;
    if (run) {
        library.FindGame();
        if (library.isScanRunning())
            loop.exec();
    } else {
        ok = library.FindGameOfFolder(root, QStringLiteral("Category 1"));
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok || !library.lastError().isEmpty())
        std::fprintf(stderr, "scan failed: %s\n", qPrintable(library.lastError()));
    *rows = dm.cdsPs4()->totalRowCount();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::LibraryShape shape = Bench::libraryShape(argc, argv);

    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("library"));
    const QString home = work.filePath(QStringLiteral("home"));
    const QString shellMarkers = work.filePath(QStringLiteral("shell-markers"));
    qputenv("VARNOCK_HOME", QFile::encodeName(home));
    if (!generate(root, shape.folders, shape.perFolder)) {
        std::fprintf(stderr, "cannot generate the library below %s\n", qPrintable(root));
        return 1;
    }
    std::printf("library: %d package files in %d folders\n", shape.folders * shape.perFolder,
                shape.folders);

    for (const bool withLog : {false, true}) {
        std::vector<double> scan, shell;
        int rows = 0;
        for (int r = 0; r < shape.repeats; ++r) {
            Bench::freshHome(home, withLog);
            shell.push_back(Bench::shellBaseline(root, shellMarkers));
            scan.push_back(scanOnce(root, &rows));
        }
        const qint64 logBytes = QFile(home + QStringLiteral("/data/log.txt")).size();
        const double s = Bench::median(scan), t = Bench::median(shell);
        std::printf("%s: scan %.1f ms (%d rows), find+touch %.1f ms, ratio %.2f (target <= %s)",
                    withLog ? "with data/log.txt" : "without log", s, rows, t, s / t,
                    withLog ? "3" : "1.5");
        if (withLog)
            std::printf(", log %lld bytes", static_cast<long long>(logBytes));
        std::printf("\n");
    }

    std::vector<double> run, shell;
    int rows = 0;
    for (int r = 0; r < shape.repeats; ++r) {
        Bench::freshHome(home);
        shell.push_back(Bench::shellBaseline(root, shellMarkers));
        run.push_back(scanOnce(root, &rows, true));
    }
    const double s = Bench::median(run), t = Bench::median(shell);
    std::printf("Find Game run (walk on a worker), without log: %.1f ms (%d rows), find+touch "
                "%.1f ms, ratio %.2f\n",
                s, rows, t, s / t);
    return 0;
}
