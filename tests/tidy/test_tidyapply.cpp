// Applying plans with a journal, undoing them, and ending one cut short: no
// file is ever lost or changed.

#include "tidylibrary.h"

#include "foundation/apppath.h"
#include "scan/folderwalk.h"
#include "scan/packageindex.h"
#include "tidy/filemove.h"
#include "tidy/tidyapply.h"
#include "tidy/tidyjournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

namespace {

QStringList filesBelow(const QString &folder)
{
    QStringList out;
    // Hidden files are included, so the ".varnock-trash" folder and its contents are counted too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

TidyPlan renamePlan(const TidyLibrary &lib, const QString &folderPattern = {})
{
    // Only the file pattern is always set; an empty folderPattern leaves files in their folders.
    TidyPlanner::RenameOptions options;
    options.pattern = NamePattern::defaultPattern();
    options.folderPattern = folderPattern;
    options.roots = lib.folders();
    return TidyPlanner::rename(lib.files(), options);
}

// Headers a walk of the library reads (those not in the read-once table).
int headersReadByAWalk(const TidyLibrary &lib)
{
    PackageIndex index;
    int met = 0;
    for (const QString &folder : lib.folders()) {
        // The callback counts only Package events; the index passed in records how many headers
        // had to be read, so a second walk over unchanged files shows what the stored table saves.
        FolderWalk walk([&](WalkEvent &&e) { met += e.kind == WalkEvent::Package ? 1 : 0; },
                        nullptr, &index);
        EXPECT_TRUE(walk.walk(folder, QString()));
    }
    // The library from makeEveryFinding holds 18 packages, the same count the dry-run check in
    // PlanAsJsonAndExitCodes expects.
    EXPECT_EQ(met, 18);
    return index.headersRead();
}

// Every file where it was, byte for byte.
void expectSameFiles(const QMap<QString, QByteArray> &now, const QMap<QString, QByteArray> &before)
{
    // Keys are compared first, so an extra or missing path fails even if all shared contents
    // match.
    EXPECT_EQ(now.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
}

} // namespace

TEST(TidyApply, CleanUpToTheSystemTrashAndBackByteForByte)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    QVector<PackageFile> files = lib.files();
    const TidyPlan plan = TidyPlanner::cleanUp(files, lib.folders());
    // The clean-up plan for makeEveryFinding has four trash actions; the later checks count on
    // four.
    ASSERT_EQ(plan.actions.size(), 4);

    const TidyOutcome out = TidyRunner().apply(plan, Trash::Place::System);
    ASSERT_TRUE(out.allDone()) << out.error.toStdString();
    for (const TidyAction &a : out.actions) {
        EXPECT_FALSE(QFile::exists(a.from));
        // With the system trash, each file goes under the home trash's "files" folder, and one
        // entry per file is written under "info".
        EXPECT_TRUE(a.to.startsWith(lib.homeTrash() + QStringLiteral("/files/")))
            << a.to.toStdString();
    }
    EXPECT_EQ(filesBelow(lib.homeTrash() + QStringLiteral("/info")).size(), 4);
    // The library's findings follow without a walk: no older copies are left.
    movePackageFiles(files, out.moves);
    EXPECT_EQ(olderCopiesOf(files).files, 0);
    EXPECT_EQ(olderCopiesOf(files).bytes, 0);
    EXPECT_TRUE(followMoves(out.moves));

    // The journal just written is the one undo() uses when given no journal.
    EXPECT_EQ(TidyJournal::lastUndoable(), out.journal);
    const TidyOutcome back = TidyRunner().undo();
    EXPECT_TRUE(back.allDone()) << back.error.toStdString();
    EXPECT_EQ(back.doneCount(), 4);
    expectSameFiles(lib.contents(), before);
    EXPECT_TRUE(filesBelow(lib.homeTrash()).isEmpty());
    // Undone: nothing more to undo.
    EXPECT_TRUE(TidyJournal::lastUndoable().isEmpty());
    // After an undo, a second undo with no journal has nothing left and must report an error.
    EXPECT_FALSE(TidyRunner().undo().error.isEmpty());
}

TEST(TidyApply, SetAsideFolderIsNotWalkedAndIsEmptiedByUndo)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    const int filesBefore = int(lib.files().size());
    const TidyOutcome out = TidyRunner().apply(TidyPlanner::cleanUp(lib.files(), lib.folders()),
                                               Trash::Place::SetAside);
    ASSERT_TRUE(out.allDone()) << out.error.toStdString();
    for (const TidyAction &a : out.actions) {
        // On the file's own volume, below its library folder.
        EXPECT_TRUE(
            a.to.startsWith(QDir::toNativeSeparators(a.root + QStringLiteral("/.varnock-trash/"))))
            << a.to.toStdString();
        EXPECT_TRUE(QFile::exists(a.to));
    }
    // The four set-aside files no longer appear in lib.files(), so the set-aside folder is not
    // walked as part of the library.
    EXPECT_EQ(lib.files().size(), filesBefore - 4);
    EXPECT_TRUE(TidyRunner().undo(out.journal).allDone());
    expectSameFiles(lib.contents(), before);
    // Undo also removes the set-aside folder it emptied.
    EXPECT_FALSE(QFileInfo::exists(lib.folderB() + QStringLiteral("/.varnock-trash")));
}

TEST(TidyApply, RenameKeepsStoredHeadersAndMarkersAndUndoes)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    // With the default folder pattern, files also move into new per-title folders, e.g. "Alpha
    // [CUSA00001]", which the undo must remove again.
    const TidyPlan plan = renamePlan(lib, NamePattern::defaultFolderPattern());
    ASSERT_FALSE(plan.actions.isEmpty());
    const int unchangedReads = headersReadByAWalk(lib);
    const TidyOutcome out = TidyRunner().apply(plan, Trash::Place::System);
    ASSERT_TRUE(out.allDone()) << out.error.toStdString();
    // followMoves carries stored information over to the new paths; the checks below rely on it.
    ASSERT_TRUE(followMoves(out.moves));

    const QString all = GetAppPath(QStringLiteral("data/game/all"));
    for (const TidyAction &a : out.actions) {
        SCOPED_TRACE(a.to.toStdString());
        EXPECT_TRUE(QFile::exists(a.to));
        EXPECT_FALSE(QFile::exists(a.from));
        const QFileInfo to(a.to), from(a.from);
        // Under the app's data/game/all folder, the entry named after the file's folder and file
        // name must follow the file: present for the new path, gone for the old one.
        EXPECT_TRUE(QFile::exists(all + to.dir().dirName() + QLatin1Char('/') + to.fileName()));
        EXPECT_FALSE(
            QFile::exists(all + from.dir().dirName() + QLatin1Char('/') + from.fileName()));
    }
    // A walk of the renamed library reads no header again (only the unreadable
    // one, which is read at every walk).
    EXPECT_EQ(headersReadByAWalk(lib), unchangedReads);

    EXPECT_TRUE(TidyRunner().undo().allDone());
    expectSameFiles(lib.contents(), before);
    EXPECT_FALSE(QFileInfo::exists(lib.folderA() + QStringLiteral("/Alpha [CUSA00001]")));
}

TEST(TidyApply, FileChangedAfterThePlanIsSkipped)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    // The plan is made first and the file changed afterwards, so apply() must notice the
    // difference itself.
    const TidyPlan plan = renamePlan(lib);
    const QString changed = lib.path(QStringLiteral("A/alpha-1.05.pkg"));
    {
        QFile f(changed);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Appending four bytes changes the file's size, so it no longer matches what the plan
        // recorded.
        f.write("more");
    }
    const TidyOutcome out = TidyRunner().apply(plan, Trash::Place::System);
    EXPECT_EQ(out.skippedCount(), 1);
    // Only the changed file's action is skipped; every other action still runs.
    EXPECT_EQ(out.doneCount(), plan.actions.size() - 1);
    for (const TidyAction &a : out.actions) {
        if (a.from == changed) {
            EXPECT_FALSE(a.done);
            EXPECT_TRUE(a.reason.contains(QLatin1String("changed")));
            EXPECT_TRUE(QFile::exists(changed));
        }
    }
}

TEST(TidyApply, SplitSetMovesWholeOrNotAtAll)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    TidyPlan plan = renamePlan(lib);
    // Keeps only the item whose action moves A/beta_0.pkg; an item is a whole split set, so both
    // of its parts remain.
    plan = plan.only([&](int item) {
        for (const TidyAction &a : plan.actions) {
            if (a.item == item)
                return a.from == lib.path(QStringLiteral("A/beta_0.pkg"));
        }
        return false;
    });
    ASSERT_EQ(plan.actions.size(), 2);
    // The second part's new name is taken after the plan was made.
    QFile taken(plan.actions.at(1).to);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const TidyOutcome out = TidyRunner().apply(plan, Trash::Place::System);
    EXPECT_EQ(out.doneCount(), 0);
    // Both parts count as skipped and the library stays byte for byte as it was.
    EXPECT_EQ(out.skippedCount(), 2);
    taken.remove();
    expectSameFiles(lib.contents(), before);
}

TEST(TidyApply, StopEndsBetweenItemsAndWhatMovedCanBeUndone)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    const TidyPlan plan = renamePlan(lib);
    std::atomic<bool> stop {false};
    int told = 0;
    // The progress callback runs after each item; it sets the stop flag on the third call, so the
    // runner ends between items.
    const TidyOutcome out = TidyRunner(&stop, [&](int, int, const TidyAction &) {
                                stop = ++told == 3;
                            }).apply(plan, Trash::Place::System);
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.allDone());
    EXPECT_EQ(told, 3);
    EXPECT_GT(out.doneCount(), 0);
    EXPECT_LT(out.doneCount(), plan.actions.size());
    // Actions after the stop are neither done nor skipped; their files stay where they were.
    EXPECT_EQ(out.skippedCount(), 0); // not moved, not skipped: left as they were
    // A stopped run still closes its journal properly, so it is not listed as interrupted.
    EXPECT_TRUE(TidyJournal::interrupted().isEmpty());
    EXPECT_TRUE(TidyRunner().undo(out.journal).allDone());
    expectSameFiles(lib.contents(), before);
}

TEST(TidyApply, JournalWithoutItsEndIsResolvedFromTheTrashAndUndone)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto before = lib.contents();
    const TidyOutcome out = TidyRunner().apply(TidyPlanner::cleanUp(lib.files(), lib.folders()),
                                               Trash::Place::System);
    ASSERT_TRUE(out.allDone());
    // Removes the journal's end records, as if the process had died after moving; interrupted()
    // must then list it.
    TidyLibrary::forgetJournalEnds(out.journal);
    EXPECT_EQ(TidyJournal::interrupted(), QStringList {out.journal});

    // Undo works out which files really moved by looking in the trash, and afterwards the journal
    // is no longer listed.
    const TidyOutcome back = TidyRunner().undo(out.journal);
    EXPECT_TRUE(back.allDone()) << back.error.toStdString();
    expectSameFiles(lib.contents(), before);
    EXPECT_TRUE(TidyJournal::interrupted().isEmpty());
}

TEST(TidyApply, CheckerKilledMidwayThenFinishedAndUndoneLosesNothing)
{
    TidyLibrary lib;
    const QString a = lib.folderA() + QLatin1Char('/');
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        // Each id gets a four-digit, zero-padded number, e.g. i = 7 gives
        // "UP0001-CUSA10007_00-KILL000000000000", so all 300 packages differ.
        const QByteArray id = QByteArray("UP0001-CUSA1")
            + QByteArray::number(i).rightJustified(4, '0') + "_00-KILL000000000000";
        TidyLibrary::write(TidyLibrary::package(id.constData(), "gd", "01.00", "Kill"),
                           a + QStringLiteral("kill-%1.pkg").arg(i));
    }
    const auto before = lib.contents();

    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the checker stop after 120 moves and write "paused" to stderr, giving the test a known
    // point at which to kill it.
    env.insert(QStringLiteral("VARNOCK_TIDY_PAUSE_AFTER"), QStringLiteral("120"));
    check.setProcessEnvironment(env);
    check.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-check"),
                {QStringLiteral("tidy"), lib.folderA(), QStringLiteral("--rename"),
                 NamePattern::defaultPattern(), QStringLiteral("--apply")});
    ASSERT_TRUE(check.waitForStarted());
    QByteArray err;
    // Reads stderr until "paused" shows or the checker exits; if it exits first, the assert below
    // fails with its output.
    while (!err.contains("paused") && check.state() == QProcess::Running) {
        check.waitForReadyRead(1000);
        err += check.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("paused"))
        << err.toStdString() << check.readAllStandardOutput().toStdString();
    // SIGKILL gives the checker no chance to end its journal, so it is left open as an interrupted
    // run.
    check.kill(); // SIGKILL
    check.waitForFinished();

    const QStringList cut = TidyJournal::interrupted();
    ASSERT_EQ(cut.size(), 1);
    TidyJournal::Contents c;
    ASSERT_TRUE(TidyJournal::read(cut.first(), &c));
    // Exactly the 120 moves before the pause are recorded as done.
    EXPECT_EQ(std::count(c.states.cbegin(), c.states.cend(), TidyJournal::State::Done), 120);
    // Still 300 files, so none was lost or doubled by the kill.
    EXPECT_EQ(filesBelow(lib.folderA()).size(), kFiles);

    // Finish it: every file gets its name.
    const TidyOutcome finished = TidyRunner().finish(cut.first());
    EXPECT_TRUE(finished.allDone()) << finished.error.toStdString();
    // The count covers all 300 actions, the 120 done before the kill included.
    EXPECT_EQ(finished.doneCount(), kFiles);
    EXPECT_TRUE(TidyJournal::interrupted().isEmpty());

    // Then undo it with the checker: every file back as it was.
    QProcess undo;
    undo.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-check"),
               {QStringLiteral("tidy"), QStringLiteral("--undo")});
    ASSERT_TRUE(undo.waitForFinished(60000));
    EXPECT_EQ(undo.exitCode(), 0) << undo.readAllStandardError().toStdString();
    expectSameFiles(lib.contents(), before);
}

TEST(TidyChecker, PlanAsJsonAndExitCodes)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const auto run = [](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-check"),
                QStringList {QStringLiteral("tidy")} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out)
            *out = p.readAllStandardOutput();
        // The exit status is the result: 0 for a plan or run, 1 when some names collide, 2 for a
        // usage error.
        return p.exitCode();
    };
    QByteArray out;
    // Without --apply this is a dry run: the checker only prints the plan as JSON.
    EXPECT_EQ(run({lib.folderA(), lib.folderB(), QStringLiteral("--trash-older"),
                   QStringLiteral("--json")},
                  &out),
              0);
    const QJsonArray list = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(list.size(), 4) << out.toStdString();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(
            o.keys(),
            (QStringList {QStringLiteral("action"), QStringLiteral("bytes"), QStringLiteral("done"),
                          QStringLiteral("from"), QStringLiteral("reason"), QStringLiteral("to")}));
        EXPECT_EQ(o.value(QLatin1String("action")).toString(), QStringLiteral("trash"));
        // Not done: a dry run reports each action but never carries it out.
        EXPECT_FALSE(o.value(QLatin1String("done")).toBool());
        EXPECT_TRUE(QFile::exists(o.value(QLatin1String("from")).toString()));
    }
    // A dry run moves nothing.
    EXPECT_EQ(lib.files().size(), 18);

    // Alpha's four files would all be named CUSA00001.pkg: left out, status 1.
    EXPECT_EQ(run({lib.folderA(), QStringLiteral("--rename"), QStringLiteral("{titleId}")}), 1);

    struct Usage
    {
        QStringList args;
    } const usage[] = {
        {{}},
        {{lib.folderA()}},
        {{lib.folderA(), QStringLiteral("--rename"), QStringLiteral("{titel}")}},
        {{lib.root() + QStringLiteral("/missing"), QStringLiteral("--trash-older")}},
        {{lib.folderA(), QStringLiteral("--bogus")}},
        {{QStringLiteral("--undo"), QStringLiteral("--apply")}},
        {{lib.folderA(), QStringLiteral("--trash-older"), QStringLiteral("--keep")}},
        {{lib.folderA(), QStringLiteral("--trash-older"), QStringLiteral("--keep"),
          lib.root() + QStringLiteral("/missing.pkg")}},
        {{lib.folderA(), QStringLiteral("--rename"), QStringLiteral("{titleId}"),
          QStringLiteral("--keep"), lib.path(QStringLiteral("A/alpha-game.pkg"))}},
        {{QStringLiteral("--undo"), QStringLiteral("--keep"),
          lib.path(QStringLiteral("A/alpha-game.pkg"))}},
    };
    for (const Usage &u : usage)
        EXPECT_EQ(run(u.args), 2) << u.args.join(QLatin1Char(' ')).toStdString();
}

TEST(FileMove, RenameNeverReplaces)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [&](const char *name) {
        QFile f(dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    write("a.pkg", "A");
    write("b.pkg", "B");
    struct Case
    {
        const char *from, *to;
        FileMove::Outcome outcome;
    } const cases[] = {
        {"a.pkg", "b.pkg", FileMove::Outcome::TargetExists},
        {"missing.pkg", "c.pkg", FileMove::Outcome::SourceMissing},
        {"a.pkg", "c.pkg", FileMove::Outcome::Moved},
    };
    // The cases run in order and share the folder: the failed move of a.pkg must leave it in place
    // for the third case to move it to c.pkg.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(FileMove::renameNoReplace(dir.filePath(QLatin1String(c.from)),
                                            dir.filePath(QLatin1String(c.to)))
                      .outcome,
                  c.outcome);
    }
    EXPECT_EQ(read("b.pkg"), QByteArray("B"));
    EXPECT_EQ(read("c.pkg"), QByteArray("A"));
    EXPECT_EQ(read("a.pkg"), QByteArray("<none>"));
    // The same through a mover that keeps the folder open.
    FileMove::Mover mover;
    EXPECT_EQ(mover
                  .renameNoReplace(dir.filePath(QStringLiteral("c.pkg")),
                                   dir.filePath(QStringLiteral("b.pkg")))
                  .outcome,
              FileMove::Outcome::TargetExists);
    EXPECT_EQ(read("b.pkg"), QByteArray("B"));
    // stamp() reports on the file that stayed, c.pkg.
    EXPECT_TRUE(mover.stamp(dir.filePath(QStringLiteral("c.pkg"))).exists);
}

// --keep names the copy that stays: the first folder's copies go instead.
TEST(TidyChecker, KeepChoosesTheCopyThatStays)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    struct Case
    {
        std::vector<const char *> keep;
        std::vector<const char *> trashed; // relative to the library's root
    } const cases[] = {
        {{}, {"A/alpha-1.05.pkg", "B/alpha-game-copy.pkg", "B/beta_0.pkg", "B/beta_1.pkg"}},
        {{"B/alpha-game-copy.pkg"},
         {"A/alpha-game.pkg", "A/alpha-1.05.pkg", "B/beta_0.pkg", "B/beta_1.pkg"}},
        // A split set's second part names the whole set; --keep=PATH works too.
        {{"B/alpha-game-copy.pkg", "--keep=B/beta_1.pkg"},
         {"A/alpha-game.pkg", "A/alpha-1.05.pkg", "A/beta_0.pkg", "A/beta_1.pkg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keep.empty() ? "" : c.keep.front());
        QStringList args {QStringLiteral("tidy"), lib.folderA(), lib.folderB(),
                          QStringLiteral("--trash-older"), QStringLiteral("--json")};
        for (const char *keep : c.keep) {
            const QString k = QString::fromUtf8(keep);
            if (k.startsWith(QLatin1String("--keep=")))
                args << QStringLiteral("--keep=") + lib.path(k.mid(7));
            else
                args << QStringLiteral("--keep") << lib.path(k);
        }
        QProcess p;
        p.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-check"), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QSet<QString> trashed;
        for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
            trashed.insert(v.toObject().value(QLatin1String("from")).toString());
        QSet<QString> expected;
        for (const char *t : c.trashed)
            expected.insert(lib.path(QString::fromUtf8(t)));
        // Compared as sets, since only which files go matters, not their order in the JSON.
        EXPECT_EQ(trashed, expected);
    }
}
