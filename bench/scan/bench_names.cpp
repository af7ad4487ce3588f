// Reads a list of release names (bench/scan/release-names.tsv: name, title ID,
// version, kind) and tells how many the name reader gets right, which it
// misses, and how fast it reads them.
//
//   bench_names [list.tsv] [repeats]

#include "scan/packagename.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// One expected reading from the list: the name and the title ID, version and kind it should give;
// an absent version is an empty string.
struct Named
{
    QString name, titleId, version;
    PackageKind kind = PackageKind::Game;
};

// Only "p" and "d" are recognised; any other letter counts as a game.
PackageKind kindOfLetter(const QString &letter)
{
    if (letter == QLatin1String("p"))
        return PackageKind::Patch;
    if (letter == QLatin1String("d"))
        return PackageKind::Dlc;
    return PackageKind::Game;
}

// An empty version prints as "-", the same mark the list uses for none.
QString shown(const QString &version)
{
    return version.isEmpty() ? QStringLiteral("-") : version;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString listPath = args.size() > 1
        ? args.at(1)
        : QStringLiteral(VARNOCK_SOURCE_DIR "/bench/scan/release-names.tsv");
    // A non-numeric or zero repeat count becomes 1, not the default 2000.
    const int repeats = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 2000;

    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_names: cannot read %s\n", qPrintable(listPath));
        return 1;
    }
    QVector<Named> list;
    // Empty lines and lines starting with "#" are skipped, so a trailing newline adds no entry.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Any line without exactly four tab-separated cells stops the run with exit code 1 instead
        // of being skipped.
        if (cells.size() != 4) {
            std::fprintf(stderr, "bench_names: not four cells: %s\n", qPrintable(line));
            return 1;
        }
        list.append({cells.at(0), cells.at(1),
                     cells.at(2) == QLatin1String("-") ? QString() : cells.at(2),
                     kindOfLetter(cells.at(3))});
    }

    int idAndVersion = 0;
    int all = 0;
    for (const Named &n : std::as_const(list)) {
        const PackageName p = parsePackageName(n.name);
        // Kind is judged apart: idAndVersion counts names right on title ID and version, while all
        // also needs the kind.
        const bool right = p.titleId == n.titleId && p.version == n.version;
        idAndVersion += right ? 1 : 0;
        all += right && p.kind == n.kind ? 1 : 0;
        // A miss is printed for either failure, so a wrong kind alone shows up here although that
        // name still counts toward idAndVersion.
        if (!right || p.kind != n.kind)
            std::printf("miss: %s -> %s %s %s (want %s %s %s)\n", qPrintable(n.name),
                        qPrintable(p.titleId), qPrintable(shown(p.version)),
                        qPrintable(packageKindName(p.kind)), qPrintable(n.titleId),
                        qPrintable(shown(n.version)), qPrintable(packageKindName(n.kind)));
    }
    const double count = double(list.size());
    std::printf("names: %d\n", int(list.size()));
    std::printf("right title ID and version: %d (%.1f %%)\n", idAndVersion,
                100.0 * idAndVersion / count);
    std::printf("right title ID, version and kind: %d (%.1f %%)\n", all, 100.0 * all / count);

    QElapsedTimer timer;
    timer.start();
    // The summed version lengths are printed at the end, so every timed parse has a result that is
    // used.
    qsizetype sink = 0;
    for (int r = 0; r < repeats; ++r) {
        for (const Named &n : std::as_const(list))
            sink += parsePackageName(n.name).version.size();
    }
    // Total time is split over every parse: 100 names over 2000 repeats divide by 200000, giving
    // nanoseconds a name, printed as microseconds.
    const double ns = double(timer.nsecsElapsed()) / (count * repeats);
    std::printf("read: %.1f us a name (%d names x %d, %lld)\n", ns / 1000.0, int(list.size()),
                repeats, qlonglong(sink));
    return 0;
}
