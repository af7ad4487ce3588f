// Times the tidy-up of a library of 20,000 header-bearing packages (small
// sparse files: games, copies of games in another folder, superseded patches,
// add-ons):
//
// - the plans after a scan: the clean-up and the rename of every package
//   (target: under 0.5 s each);
// - the apply of the rename plan (a synced journal, a size and time check
//   before each file, exclusive renames) against a plain loop of rename()
//   calls on the same files in the same run (target: at most 1.5x).
//
//   bench_tidy [folders] [packages per folder] [repeats]

#include "tidy/libraryfiles.h"
#include "tidy/tidyapply.h"
#include "tidy/tidyjournal.h"
#include "tidy/tidyplan.h"

#include "benchcommon.h"
#include "packagemaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Folders of ten packages: per title a game, two patches and an add-on; every
// fifth game has a copy in the next folder.
bool generate(const QString &root, int folders, int perFolder, int *packages)
{
    // title advances only on kind 0, so each game and the patches and add-on that follow it share
    // one five-digit id, and a copy (kind 4) reuses the id of the game four packages back.
    int title = 0;
    // All folders are made before any package, because a copy is written into the next folder,
    // which must already exist when its file is written.
    for (int d = 0; d < folders; ++d) {
        const QString dir
            = QStringLiteral("%1/Folder %2").arg(root).arg(d, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(dir))
            return false;
    }
    for (int d = 0; d < folders; ++d) {
        const QString dir
            = QStringLiteral("%1/Folder %2").arg(root).arg(d, 4, 10, QLatin1Char('0'));
        for (int f = 0; f < perFolder; ++f) {
            // n counts across the whole library, not per folder, so the cycle of five kinds runs
            // on over folder boundaries; with 10 per folder, Folder 0001 holds n 10 to 19 and
            // starts again with a game at n 10.
            const int n = d * perFolder + f;
            const int kind = n % 5; // game, patch, patch, add-on, copy of a game
            if (kind == 0)
                ++title;
            PackageMaker m;
            // Example: title 7 gives the id 00007, so the game's content id ends in
            // GAME000070000000 and its title is Game 00007.
            const QByteArray id = QByteArray::number(title).rightJustified(5, '0');
            m.contentId = "EP1234-CUSA" + id + "_00-GAME" + id + "0000000";
            m.title = "Game " + id;
            m.size = qint64(64) * 1024;
            QString name = QStringLiteral("EP1234-CUSA%1_00-GAME%10000000-A0100-V0100")
                               .arg(QString::fromLatin1(id));
            QString at = dir;
            // Patches get category gp and versions 01.01 or 01.02 in both header and name; an
            // add-on gets category ac and its own ADDON content id; anything else keeps the game
            // header.
            if (kind == 1 || kind == 2) {
                m.category = "gp";
                m.appVersion = kind == 1 ? "01.01" : "01.02";
                name += QStringLiteral(" update ") + QString::fromLatin1(m.appVersion);
            } else if (kind == 3) {
                m.category = "ac";
                m.contentId = "EP1234-CUSA" + id + "_00-ADDON" + id + "000000";
                name += QStringLiteral(" dlc");
            } else if (kind == 4) {
                // The modulo wraps the last folder round to the first: with 3 folders, copies made
                // while filling Folder 0002 land in Folder 0000.
                at = QStringLiteral("%1/Folder %2")
                         .arg(root)
                         .arg((d + 1) % folders, 4, 10, QLatin1Char('0'));
                name += QStringLiteral(" copy");
            }
            if (!m.write(QStringLiteral("%1/%2.pkg").arg(at, name)))
                return false;
            // Counted only after a successful write, so the total printed matches the files on
            // disk.
            ++*packages;
        }
    }
    return true;
}

// The plain loop: rename() each file, nothing else. Milliseconds.
double plainLoop(const std::vector<std::pair<QByteArray, QByteArray>> &moves, bool back)
{
    QElapsedTimer t;
    t.start();
    for (const auto &[from, to] : moves) {
        // back swaps each pair so the same list undoes an earlier pass; a failed rename is printed
        // and the loop goes on, so a run with failures still returns a time.
        const QByteArray &a = back ? to : from;
        const QByteArray &b = back ? from : to;
        if (std::rename(a.constData(), b.constData()) != 0)
            std::fprintf(stderr, "rename failed: %s\n", a.constData());
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::LibraryShape shape = Bench::libraryShape(argc, argv);

    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("library"));
    const QString home = work.filePath(QStringLiteral("home"));
    // Set before freshHome and before any tidy call, so everything that reads this variable sees a
    // folder inside the temporary directory.
    qputenv("VARNOCK_HOME", QFile::encodeName(home));
    Bench::freshHome(home);
    int packages = 0;
    QElapsedTimer made;
    made.start();
    if (!generate(root, shape.folders, shape.perFolder, &packages)) {
        std::fprintf(stderr, "cannot generate the library below %s\n", qPrintable(root));
        return 1;
    }
    std::printf("library: %d packages in %d folders, made in %.0f ms; %d runs\n", packages,
                shape.folders, made.nsecsElapsed() / 1e6, shape.repeats);

    QVector<PackageFile> files;
    QString error;
    // The scan runs once, outside the repeats; on failure the error is printed and the run goes on
    // with whatever files holds.
    const Bench::Timing scanned = Bench::timed([&] {
        if (!readLibraryFiles({root}, &files, &error))
            std::fprintf(stderr, "scan failed: %s\n", qPrintable(error));
    });
    std::printf("scan: %lld files in %.0f ms\n", qlonglong(files.size()), scanned.wallMs);

    std::vector<double> cleanUpMs, renameMs;
    TidyPlan cleanUp, rename;
    TidyPlanner::RenameOptions options;
    options.pattern = NamePattern::defaultPattern();
    options.roots = {root};
    // Each repeat plans from the same scanned list; only the plans of the last repeat are kept for
    // the apply stage, and the printed times are medians over the repeats.
    for (int r = 0; r < shape.repeats; ++r) {
        cleanUpMs.push_back(
            Bench::timed([&] { cleanUp = TidyPlanner::cleanUp(files, {root}); }).wallMs);
        renameMs.push_back(
            Bench::timed([&] { rename = TidyPlanner::rename(files, options); }).wallMs);
    }
    const double cleanUpMedian = Bench::median(cleanUpMs);
    const double renameMedian = Bench::median(renameMs);
    std::printf("plan clean-up: %d files, %.1f MB to free, left out %lld: median %.1f ms "
                "(target < 500 ms: %s)\n",
                int(cleanUp.actions.size()), double(cleanUp.bytes()) / (1 << 20),
                qlonglong(cleanUp.leftOut.size()), cleanUpMedian,
                cleanUpMedian < 500 ? "met" : "MISSED");
    std::printf("plan rename: %d files, left out %lld: median %.1f ms (target < 500 ms: %s)\n",
                int(rename.actions.size()), qlonglong(rename.leftOut.size()), renameMedian,
                renameMedian < 500 ? "met" : "MISSED");

    // Paths are encoded once, outside any timing, so the plain loop measures only the rename
    // calls.
    std::vector<std::pair<QByteArray, QByteArray>> moves;
    for (const TidyAction &a : rename.actions)
        moves.emplace_back(QFile::encodeName(a.from), QFile::encodeName(a.to));
    std::vector<double> plainMs, applyMs, followMs, ratios;
    // Each run leaves the files where it found them: plain loop forward (timed), back, apply with
    // the journal (timed), followMoves on its moves, back again.
    for (int r = 0; r < shape.repeats; ++r) {
        const double plain = plainLoop(moves, false);
        plainLoop(moves, true);
        TidyOutcome out;
        const double apply
            = Bench::timed([&] { out = TidyRunner().apply(rename, Trash::Place::System); }).wallMs;
        if (out.doneCount() != int(rename.actions.size()))
            std::fprintf(stderr, "apply moved %d of %d: %s\n", out.doneCount(),
                         int(rename.actions.size()), qPrintable(out.error));
        // followMoves is timed on its own after the apply and is not part of the ratio.
        followMs.push_back(Bench::timed([&] { followMoves(out.moves); }).wallMs);
        // After the apply the files sit at their new names, so this backward pass restores the
        // generated layout for the next run.
        plainLoop(moves, true);
        QFile::remove(out.journal);
        plainMs.push_back(plain);
        applyMs.push_back(apply);
        // A ratio is kept per run and the median of the ratios is reported, not the ratio of the
        // two medians.
        ratios.push_back(apply / plain);
    }
    std::vector<double> journalMs;
    // The journal is timed alone, one file per repeat (journal-0, journal-1, ...); the result of
    // create is not checked, and the size printed is that of journal-0.
    for (int r = 0; r < shape.repeats; ++r) {
        const QString path = work.filePath(QStringLiteral("journal-%1").arg(r));
        journalMs.push_back(Bench::timed([&] {
                                TidyJournal journal;
                                QString error;
                                journal.create(path, rename, Trash::Place::System, &error);
                            }).wallMs);
    }
    std::printf("of which the journal of the plan, written and synced before the first move: "
                "median %.1f ms, %.1f MB\n",
                Bench::median(journalMs),
                double(QFileInfo(work.filePath(QStringLiteral("journal-0"))).size()) / (1 << 20));
    const double ratio = Bench::median(ratios);
    std::printf("apply %d renames: median %.1f ms with the journal, plain rename() loop "
                "%.1f ms: ratio %.2f (target <= 1.5: %s)\n",
                int(moves.size()), Bench::median(applyMs), Bench::median(plainMs), ratio,
                ratio <= 1.5 ? "met" : "MISSED");
    std::printf("ratios of the runs:");
    for (const double r : ratios)
        std::printf(" %.2f", r);
    std::printf("\n");
    std::printf("packages.dat and markers following the renames: median %.1f ms\n",
                Bench::median(followMs));
    return 0;
}
