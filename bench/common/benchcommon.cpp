/*
 * Shared helpers of the benchmarks: they build throwaway libraries and homes, time work by wall
 * clock and process usage, reduce repeated runs to a median or minimum, and rerun this program as
 * a child. timed wraps any work between two usageNow samples and subtracts them, so its processor
 * time and page faults cover only that work; off Unix both stay zero.
 */
#include "benchcommon.h"

#include "foundation/eventlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace Bench {

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

double shellBaseline(const QString &root, const QString &markers)
{
    // Emptied and remade so the script always starts from an empty marker tree, and before the
    // timer starts, so this clearing is not counted.
    QDir(markers).removeRecursively();
    QDir().mkpath(markers);
    // The folders below root are mirrored under markers first so that touch finds every parent;
    // only names matching *-CUS*.pkg get a marker. The trailing arguments fill $0, $1 (markers)
    // and $2 (root).
    const QString script = QStringLiteral(
        "cd \"$1\" && find \"$2\" -mindepth 1 -type d -printf '%P\\0' | xargs -0 mkdir -p "
        "&& find \"$2\" -name '*-CUS*.pkg' -printf '%P\\0' | xargs -0 touch");
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), script, QStringLiteral("sh"), markers, root});
    p.waitForFinished(-1);
    // Time is taken before the exit check, so a failed run still returns its elapsed milliseconds.
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "shell run failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

int latencyMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARNOCK_BENCH_LATENCY_MS", &ok);
    // An unset or non-numeric variable gives 20; a set value, even 0 or negative, is used as it
    // is.
    return ok ? ms : 20;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle: for 4 sorted values, index 2. The vector comes by
    // value, so sorting leaves the caller's order alone.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

LibraryShape libraryShape(int argc, char **argv)
{
    LibraryShape shape;
    // atoi gives 0 for text that is not a number, which max lifts to 1, so a bad argument means 1
    // rather than the default.
    if (argc > 1)
        shape.folders = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        shape.perFolder = std::max(1, std::atoi(argv[2]));
    if (argc > 3)
        shape.repeats = std::max(1, std::atoi(argv[3]));
    return shape;
}

bool makeNamedLibrary(const QString &root, int folders, int perFolder,
                      const std::function<QString(int n)> &nameOf)
{
    for (int d = 0; d < folders; ++d) {
        const QString dir
            = QStringLiteral("%1/Game Folder %2").arg(root).arg(d, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < perFolder; ++f) {
            // The counter runs across folders: folder 2 with perFolder 10 passes 20 to 29.
            if (!touch(dir + QLatin1Char('/') + nameOf(d * perFolder + f)))
                return false;
        }
    }
    return true;
}

void freshHome(const QString &home, bool withLog)
{
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/data"));
    EventLog::resetForTests();
    if (withLog)
        touch(home + QStringLiteral("/data/log.txt"));
}

int positiveArgument(const QStringList &args, int i, int fallback)
{
    bool ok = false;
    const int v = args.value(i).toInt(&ok);
    // A missing index gives an empty string, which fails toInt and so also falls back.
    return ok && v > 0 ? v : fallback;
}

int runChild(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    // A crash or kill reports 1, since the exit code is not the child's own after an abnormal
    // exit.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

namespace {

Timing usageNow()
{
    Timing now;
#ifdef Q_OS_UNIX
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds are scaled up and microseconds down to milliseconds: 1 s plus 500000 us of user and
    // system time together give 1500 ms.
    now.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    now.pageFaults = usage.ru_minflt;
#endif
    return now;
}

} // namespace

Timing timed(const std::function<void()> &work)
{
    const Timing before = usageNow();
    QElapsedTimer t;
    t.start();
    work();
    Timing timing = usageNow();
    timing.wallMs = t.nsecsElapsed() / 1e6;
    // The later sample becomes the result and the earlier one is subtracted field by field.
    timing.cpuMs -= before.cpuMs;
    timing.pageFaults -= before.pageFaults;
    return timing;
}

} // namespace Bench
