// The whole check of a large library against the floor of a plain header
// pass, each a process of its own, timed in the same run:
//
// - floor: bench_headerpass FOLDER (walk, open, at most two reads, print);
// - fresh: varnock-check FOLDER with an empty application folder (every
//   header read, markers made, read-once table and cache file written);
// - re-check: varnock-check FOLDER again, nothing changed.
//
// The library: 20,000 header-bearing packages of 900 titles (a game, up to
// six patches and add-ons each), one folder per title; a real varnock-recordd
// (SQLite) holds the 900 titles, fresh and with their latest versions, so
// every title is up to date and nothing reaches the catalogue (the catalogue
// simulator counts what would). Best of the rounds, wall and processor time
// (user and system of the child), and the ratios to the floor. Both check
// runs must print the same table.
//
//   bench_checkrun [packages] [titles] [rounds]      (20000 900 3)
//
// VARNOCK_BENCH_WRAP puts a command before each check run, "{run}" in it
// replaced by fresh1, again1, ...: to profile them, for example
//   VARNOCK_BENCH_WRAP="perf record -g -o /tmp/check-{run}.data"
//   VARNOCK_BENCH_WRAP="perf stat -e instructions:u -o /tmp/check-{run}.txt"

#include "benchcommon.h"
#include "catalogsim.h"
#include "packagemaker.h"
#include "recorddchild.h"

#include "catalogue/gamecache.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;

struct Title
{
    catalogsim::Title record;
    QString latest; // the highest game or patch version on disk
};

// Title i (from 0) gets a game 01.00, i % 7 patches 01.01 ... and add-ons for
// the rest of its share of the packages. The param.sfo lies where real
// packages keep it: within the first 16 KiB or further in (a second read).
bool generate(const QString &root, int packages, QVector<Title> *titles)
{
    std::mt19937 random(20261217);
    auto between = [&random](qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(random);
    };
    const int count = int(titles->size());
    for (int i = 0; i < count; ++i) {
        Title &t = (*titles)[i];
        const QByteArray code = t.record.code.toLatin1();
        const QByteArray number = code.mid(4);
        const QString dir = QStringLiteral("%1/%2 %3").arg(root, t.record.code, t.record.title);
        if (!QDir().mkpath(dir))
            return false;
        const int share = packages / count + (i < packages % count ? 1 : 0);
        const int patches = qMin(i % 7, share - 1);
        t.latest = QStringLiteral("01.%1").arg(patches, 2, 10, QLatin1Char('0'));
        for (int k = 0; k < share; ++k) {
            PackageMaker m;
            m.title = t.record.title.toUtf8();
            m.sfoOffset = quint32(between(0x3000, 0xF000)) & ~0xFu; // after the entry table
            m.entryCount = quint32(between(6, 40));
            QByteArray name;
            if (k == 0) {
                m.category = "gd";
                m.contentId = "UP0001-" + code + "_00-GAME" + number + "00000000000";
                m.size = between(5 * GiB, 60 * GiB);
                name = m.contentId + "-A0100-V0100.pkg";
            } else if (k <= patches) {
                m.category = "gp";
                m.appVersion = "01." + QByteArray::number(k).rightJustified(2, '0');
                m.contentId = "UP0001-" + code + "_00-GAME" + number + "00000000000";
                m.size = between(200 * MiB, 15 * GiB);
                name = m.contentId + "-A01" + m.appVersion.mid(3) + "-V0100.pkg";
            } else {
                m.category = "ac";
                m.contentId = "UP0001-" + code + "_00-ADDON"
                    + QByteArray::number(k).rightJustified(11, '0');
                m.size = between(5 * MiB, 3 * GiB);
                name = m.contentId + "-A0000-V0100.pkg";
            }
            if (!m.write(dir + QLatin1Char('/') + QString::fromLatin1(name)))
                return false;
        }
    }
    return true;
}

// The CGame records as the import command reads them: fresh, with their
// latest versions, no cover.
QByteArray recordsCsv(const QVector<Title> &titles)
{
    QByteArray csv = "code,name,version,region,key,platform,icon,dateUpdate,orbispatches\n";
    const QByteArray now = cashNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    for (const Title &t : titles) {
        csv += t.record.code.toLatin1() + ',' + t.record.title.toLatin1() + ','
            + t.latest.toLatin1() + ',' + t.record.region.toLatin1() + ',' + t.record.key.toLatin1()
            + ",PS4,," + now + ",true\n";
    }
    return csv;
}

struct Run
{
    double wallMs = 0, cpuMs = 0;
    int status = -1;
};

// Runs `program` with `args`, its stdout into `output`, stderr into `errors`;
// the environment is this process's (VARNOCK_HOME set by the caller).
Run spawn(const QString &program, const QStringList &args, const QString &output,
          const QString &errors, const QString &wrapName = QString())
{
    std::vector<QByteArray> bytes;
    const QString wrap = qEnvironmentVariable("VARNOCK_BENCH_WRAP");
    if (!wrapName.isEmpty() && !wrap.isEmpty()) {
        for (const QString &word : wrap.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            bytes.push_back(
                QFile::encodeName(QString(word).replace(QStringLiteral("{run}"), wrapName)));
    }
    bytes.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(output).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(errors).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run run;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.wallMs = t.nsecsElapsed() / 1e6;
            run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int filesBelow(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QByteArray loadAverage()
{
    return contents(QStringLiteral("/proc/loadavg")).trimmed();
}

struct Best
{
    std::vector<Run> runs;
    const Run &best() const
    {
        return *std::min_element(runs.cbegin(), runs.cend(),
                                 [](const Run &a, const Run &b) { return a.wallMs < b.wallMs; });
    }
    double bestCpu() const
    {
        double cpu = runs.front().cpuMs;
        for (const Run &r : runs)
            cpu = std::min(cpu, r.cpuMs);
        return cpu;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const int packages = Bench::positiveArgument(args, 0, 20000);
    const int titleCount = qMin(packages, Bench::positiveArgument(args, 1, 900));
    const int rounds = Bench::positiveArgument(args, 2, 3);
    const QString binDir = QStringLiteral(VARNOCK_BIN_DIR);
    const QString checker = binDir + QStringLiteral("/varnock-check");
    const QString floorPass = binDir + QStringLiteral("/bench_headerpass");

    QTemporaryDir work;
    // VARNOCK_BENCH_KEEP=1 keeps the library and the outputs, to look at.
    work.setAutoRemove(qEnvironmentVariableIntValue("VARNOCK_BENCH_KEEP") != 1);
    if (!work.autoRemove())
        std::printf("kept: %s\n", qPrintable(work.path()));
    const QString root = work.filePath(QStringLiteral("library"));
    const QString home = work.filePath(QStringLiteral("home"));
    QVector<Title> titles;
    for (const catalogsim::Title &t : catalogsim::Simulator::generateTitles(titleCount))
        titles.append({t, QString()});
    QElapsedTimer made;
    made.start();
    if (!generate(root, packages, &titles)) {
        std::fprintf(stderr, "cannot generate the library below %s\n", qPrintable(root));
        return 1;
    }
    const double madeMs = made.nsecsElapsed() / 1e6;

    // The catalogue is never to be asked: every title is on the record server.
    catalogsim::Simulator sim;
    QVector<catalogsim::Title> known;
    for (const Title &t : titles)
        known.append(t.record);
    sim.setTitles(known);
    if (!sim.start())
        return 1;
    const catalogsim::Environment env(sim);
    RecorddChild recordd;
    const QString csvPath = work.filePath(QStringLiteral("records.csv"));
    {
        QFile csv(csvPath);
        if (!csv.open(QIODevice::WriteOnly) || csv.write(recordsCsv(titles)) < 0)
            return 1;
    }
    QString message;
    if (!recordd.admin(binDir, {QStringLiteral("import-games"), csvPath}, &message)
        || !recordd.start(binDir, &message)) {
        std::fprintf(stderr, "varnock-recordd: %s\n", qPrintable(message));
        return 1;
    }
    qputenv("VARNOCK_HOME", QFile::encodeName(home));

    std::printf("library: %d header-bearing packages of %d titles in %d folders, made in %.0f ms; "
                "best of %d rounds; load before: %s\n",
                packages, titleCount, titleCount, madeMs, rounds, loadAverage().constData());
    const QString floorOut = work.filePath(QStringLiteral("floor.txt"));
    const QString freshOut = work.filePath(QStringLiteral("fresh.txt"));
    const QString againOut = work.filePath(QStringLiteral("again.txt"));
    const QString errors = work.filePath(QStringLiteral("stderr.txt"));
    // One untimed pass: every run after it finds the same warm page cache.
    spawn(floorPass, {root}, floorOut, errors);

    Best floor, fresh, again;
    bool same = true;
    int markers = 0;
    for (int r = 0; r < rounds; ++r) {
        floor.runs.push_back(spawn(floorPass, {root}, floorOut, errors));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        fresh.runs.push_back(
            spawn(checker, {root}, freshOut, errors, QStringLiteral("fresh%1").arg(r + 1)));
        if (fresh.runs.back().status != 0)
            std::fprintf(stderr, "varnock-check: %s\n", contents(errors).constData());
        again.runs.push_back(
            spawn(checker, {root}, againOut, errors, QStringLiteral("again%1").arg(r + 1)));
        if (again.runs.back().status != 0)
            std::fprintf(stderr, "varnock-check again: %s\n", contents(errors).constData());
        same = same && contents(freshOut) == contents(againOut) && !contents(freshOut).isEmpty();
    }
    markers = filesBelow(home + QStringLiteral("/data/game/all"));
    // The summary line: "900 games: 900 up to date, ..."
    QByteArray summary;
    for (const QByteArray &line : contents(againOut).split('\n')) {
        if (line.contains(" up to date, "))
            summary = line;
    }

    const Run &f = floor.best(), &a = fresh.best(), &b = again.best();
    std::printf("plain header pass: %.1f ms (processor %.1f ms), %d lines\n", f.wallMs,
                floor.bestCpu(), int(contents(floorOut).count('\n')));
    std::printf("fresh check:       %.1f ms (processor %.1f ms), ratio %.2f (target <= 1.5: %s)\n",
                a.wallMs, fresh.bestCpu(), a.wallMs / f.wallMs,
                a.wallMs <= 1.5 * f.wallMs ? "met" : "MISSED");
    std::printf("re-check:          %.1f ms (processor %.1f ms), ratio %.2f (target <= 1.0: %s)\n",
                b.wallMs, again.bestCpu(), b.wallMs / f.wallMs,
                b.wallMs <= f.wallMs ? "met" : "MISSED");
    std::printf("  runs (ms): floor");
    for (const Run &r : floor.runs)
        std::printf(" %.0f", r.wallMs);
    std::printf(", fresh");
    for (const Run &r : fresh.runs)
        std::printf(" %.0f", r.wallMs);
    std::printf(", re-check");
    for (const Run &r : again.runs)
        std::printf(" %.0f", r.wallMs);
    std::printf("\n  both checks print the same table: %s; %d markers; \"%s\"; catalogue "
                "requests %d; load after: %s\n",
                same ? "yes" : "NO", markers, summary.constData(), sim.totalRequests(),
                loadAverage().constData());
    return same && a.status == 0 && b.status == 0 ? 0 : 1;
}
