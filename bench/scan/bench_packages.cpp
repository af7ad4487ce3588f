// Times the scan of a library of 20,000 header-bearing packages (sparse files
// of realistic sizes: games, patches, add-ons, and split sets among them):
//
// - first scan (no read-once table yet) against a floor: a plain C++ walk that
//   lists the same folders, stats the same files and reads the same header
//   and param.sfo bytes with open/pread, and nothing else (target <= 2x);
// - re-scan of the unchanged library (every header in the table: none read)
//   against listing the tree and touching its marker files with find and
//   touch, the ratio bench_scan reports for today's name-only scan.
//
//   bench_packages [folders] [packages per folder] [repeats]

#include "foundation/datamodule.h"
#include "scan/gamelibrary.h"
#include "scan/packageheader.h"

#include "benchcommon.h"
#include "packagemaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;

struct Library
{
    int packages = 0;
    int parts = 0;
    qint64 bytes = 0;
};

// Folders of ten packages; titles have a game, often patches and add-ons;
// every 40th game is a split set of 4 GiB parts. The param.sfo lies where
// real packages keep it, within the first 16 KiB or up to 60 KiB in.
bool generate(const QString &root, int folders, int perFolder, Library *library)
{
    std::mt19937 random(20261217);
    auto between = [&random](qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(random);
    };
    int title = 0;
    for (int d = 0; d < folders; ++d) {
        const QString dir
            = QStringLiteral("%1/Folder %2").arg(root).arg(d, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < perFolder; ++f) {
            const int n = d * perFolder + f;
            const int kind = n % 5; // game, game, patch, patch, add-on
            if (kind == 0 || kind == 1)
                ++title;
            PackageMaker m;
            const QByteArray id = QByteArray::number(title).rightJustified(5, '0');
            m.contentId = "EP1234-CUSA" + id + "_00-GAME" + id + "0000000";
            m.title = "Game " + id;
            m.sfoOffset = quint32(between(0x2C00, 0xF000)) & ~0xFu;
            m.entryCount = quint32(between(6, 40));
            QString name = QStringLiteral("EP1234-CUSA%1_00-GAME%10000000-A0100-V0100")
                               .arg(QString::fromLatin1(id));
            if (kind <= 1) {
                m.category = "gd";
                m.size = between(5 * GiB, 60 * GiB);
            } else if (kind <= 3) {
                m.category = "gp";
                m.appVersion = "01.0" + QByteArray::number(kind + 2 * (n % 3));
                m.size = between(200 * MiB, 15 * GiB);
                name += QStringLiteral(" update ") + QString::fromLatin1(m.appVersion);
            } else {
                m.category = "ac";
                m.contentId = "EP1234-CUSA" + id + "_00-ADDON" + id + "000000";
                m.size = between(5 * MiB, 3 * GiB);
                name += QStringLiteral(" dlc");
            }
            const bool split = kind == 0 && n % 40 == 0;
            if (!split) {
                if (!m.write(QStringLiteral("%1/%2.pkg").arg(dir, name)))
                    return false;
                library->bytes += m.size;
                ++library->packages;
                continue;
            }
            const qint64 whole = m.size;
            m.size = qMin(whole, 4 * GiB);
            m.declaredSize = whole;
            if (!m.write(QStringLiteral("%1/%2_0.pkg").arg(dir, name)))
                return false;
            ++library->packages;
            int part = 1;
            for (qint64 left = whole - m.size; left > 0; left -= 4 * GiB, ++part) {
                if (!PackageMaker::writePart(
                        QStringLiteral("%1/%2_%3.pkg").arg(dir, name).arg(part),
                        qMin(left, 4 * GiB)))
                    return false;
                ++library->parts;
            }
            library->bytes += whole;
        }
    }
    return true;
}

// The floor: list, stat, open, read the first 16 KiB and the param.sfo entry
// where it lies beyond, close. Plain POSIX and C++.
struct Floor
{
    qint64 files = 0, bytesRead = 0;
    // When set, also makes the empty marker file of every package there, as
    // the scan must (one folder per listed folder).
    std::string markers;
    int markerFolderFd = -1;

    static quint32 be32(const unsigned char *p)
    {
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    }

    void readPackage(int dirFd, const char *name)
    {
        struct stat st;
        if (::fstatat(dirFd, name, &st, 0) != 0)
            return;
        const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ++files;
        if (markerFolderFd >= 0)
            ::mknodat(markerFolderFd, name, S_IFREG | 0644, 0);
        static unsigned char head[16 * 1024];
        const ssize_t got = ::pread(fd, head, std::min<qint64>(sizeof head, st.st_size), 0);
        if (got >= 0x438 && be32(head) == 0x7F434E54) {
            bytesRead += got;
            const quint32 count = be32(head + 0x10), table = be32(head + 0x18);
            for (quint32 i = 0; table + 32 * (i + 1) <= quint32(got) && i < count; ++i) {
                const unsigned char *e = head + table + size_t(32) * i;
                if (be32(e) != 0x1000)
                    continue;
                const quint32 at = be32(e + 16), size = be32(e + 20);
                if (at + size > quint32(got) && size <= 48 * 1024) {
                    static unsigned char sfo[48 * 1024];
                    bytesRead += std::max<ssize_t>(0, ::pread(fd, sfo, size, at));
                }
                break;
            }
        }
        ::close(fd);
    }

    void walk(const std::string &path)
    {
        DIR *dir = ::opendir(path.c_str());
        if (!dir)
            return;
        std::vector<std::string> subfolders;
        if (!markers.empty()) {
            const std::string folder = markers + '/' + path.substr(path.rfind('/') + 1);
            ::mkdir(folder.c_str(), 0755);
            markerFolderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        while (const dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            if (e->d_type == DT_DIR)
                subfolders.push_back(std::string(path).append(1, '/').append(name));
            else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkg") == 0)
                readPackage(::dirfd(dir), e->d_name);
        }
        ::closedir(dir);
        if (markerFolderFd >= 0)
            ::close(markerFolderFd);
        markerFolderFd = -1;
        for (const std::string &sub : subfolders)
            walk(sub);
    }
};

Bench::Timing floorOnce(const QString &root, Floor *floor, const QString &markers = QString())
{
    *floor = Floor();
    if (!markers.isEmpty()) {
        QDir(markers).removeRecursively();
        QDir().mkpath(markers);
        floor->markers = QFile::encodeName(markers).toStdString();
    }
    const std::string path = QFile::encodeName(root).toStdString();
    return Bench::timed([&] { floor->walk(path); });
}

struct Scan
{
    int rows = 0, headersRead = 0, withFindings = 0;
};

Bench::Timing scanOnce(const QString &root, Scan *scan)
{
    TMyDataModule dm;
    dm.createPs4();
    GameLibrary library(&dm);
    library.setLookup([](const QString &, const QString &, const QString &, const QString &) {});
    const Bench::Timing timing = Bench::timed([&] {
        if (!library.FindGameOfFolder(root, QStringLiteral("Category 1")))
            std::fprintf(stderr, "scan failed: %s\n", qPrintable(library.lastError()));
    });
    scan->rows = dm.cdsPs4()->totalRowCount();
    scan->headersRead = library.headersRead();
    scan->withFindings
        = int(std::count_if(library.packageFiles().cbegin(), library.packageFiles().cend(),
                            [](const PackageFile &f) { return f.findings != 0; }));
    return timing;
}

// Median and fastest of the runs, wall and processor time.
struct Runs
{
    std::vector<double> wall, cpu, faults;
    void add(const Bench::Timing &t)
    {
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
        faults.push_back(double(t.pageFaults));
    }
    double medianFaults() const { return Bench::median(faults); }
    double medianWall() const { return Bench::median(wall); }
    double fastestWall() const { return Bench::minimum(wall); }
    double medianCpu() const { return Bench::median(cpu); }
};

// The load of a shared machine changes from second to second: each scan is
// set against the floor run just before it, and the median of those ratios
// printed besides the ratios of the medians and of the fastest runs.
void printRatio(const char *what, const Runs &runs, const Runs &floor)
{
    std::vector<double> pairs;
    for (size_t i = 0; i < runs.wall.size() && i < floor.wall.size(); ++i)
        pairs.push_back(runs.wall[i] / floor.wall[i]);
    std::printf("  %s: median %.1f ms (fastest %.1f, processor %.1f, %.0f page faults); ratio "
                "of medians %.2f, median of run pairs %.2f, fastest %.2f, processor %.2f\n",
                what, floor.medianWall(), floor.fastestWall(), floor.medianCpu(),
                floor.medianFaults(), runs.medianWall() / floor.medianWall(), Bench::median(pairs),
                runs.fastestWall() / floor.fastestWall(), runs.medianCpu() / floor.medianCpu());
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
    Library library;
    QElapsedTimer made;
    made.start();
    if (!generate(root, shape.folders, shape.perFolder, &library)) {
        std::fprintf(stderr, "cannot generate the library below %s\n", qPrintable(root));
        return 1;
    }
    std::printf("library: %d header-bearing packages and %d split parts in %d folders, "
                "%.1f TB declared (sparse), made in %.0f ms; %d runs\n",
                library.packages, library.parts, shape.folders,
                double(library.bytes) / (1024.0 * GiB), made.nsecsElapsed() / 1e6, shape.repeats);

    Runs first, plain, plainMarked, again;
    std::vector<double> shell;
    Scan scan, rescan;
    Floor floor;
    for (int r = 0; r < shape.repeats; ++r) {
        Bench::freshHome(home);
        plainMarked.add(floorOnce(root, &floor, shellMarkers));
        plain.add(floorOnce(root, &floor));
        first.add(scanOnce(root, &scan));
        // The same library again: the table holds every header.
        shell.push_back(Bench::shellBaseline(root, shellMarkers));
        again.add(scanOnce(root, &rescan));
    }
    std::printf("first scan: median %.1f ms (fastest %.1f, processor %.1f, %.0f page faults); %d "
                "rows, %d headers read, %d files with findings\n",
                first.medianWall(), first.fastestWall(), first.medianCpu(), first.medianFaults(),
                scan.rows, scan.headersRead, scan.withFindings);
    std::printf("  floor, plain reads of the same bytes (%lld files, %lld bytes), target <= 2:\n",
                static_cast<long long>(floor.files), static_cast<long long>(floor.bytesRead));
    printRatio("plain reads", first, plain);
    printRatio("plain reads making the empty marker files too", first, plainMarked);
    const double s = Bench::median(shell);
    std::printf("re-scan: median %.1f ms (fastest %.1f, processor %.1f, %.0f page faults), %d "
                "headers read; "
                "find+touch median %.1f ms (fastest %.1f), ratio %.2f, fastest %.2f "
                "(bench_scan's name-only ratio is today's mark)\n",
                again.medianWall(), again.fastestWall(), again.medianCpu(), again.medianFaults(),
                rescan.headersRead, s, Bench::minimum(shell), again.medianWall() / s,
                again.fastestWall() / Bench::minimum(shell));
    return 0;
}
