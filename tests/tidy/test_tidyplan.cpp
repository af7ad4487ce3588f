// Clean-up and rename plans over a library with every finding.

#include "tidylibrary.h"

#include "tidy/tidyplan.h"

#include <QSet>

namespace {

// Collects each action's source path into a set, so the tests compare which files a plan touches
// regardless of the order the planner emits them. Two actions on one path would count once.
QSet<QString> fromPaths(const QVector<TidyAction> &actions)
{
    QSet<QString> out;
    for (const TidyAction &a : actions)
        out.insert(a.from);
    return out;
}

} // namespace

// With no keep list, the expectation shows the copies in folder A being kept and their B
// duplicates offered. The superseded patch is offered as well. Every path is built through
// lib.path, so it carries native separators like the planner's own paths.
TEST(TidyPlan, CleanUpOffersExactlyTheSpareCopies)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const QVector<PackageFile> files = lib.files();
    const TidyPlan plan = TidyPlanner::cleanUp(files, lib.folders());

    // Not offered: the newest patch, the add-on copy, the incomplete Gamma
    // copy, the unreadable Epsilon copy, and Delta 1.01 (its newer patch is
    // cut short, so 1.01 is the newest sound one).
    EXPECT_EQ(fromPaths(plan.actions),
              (QSet<QString> {lib.path(QStringLiteral("A/alpha-1.05.pkg")),
                              lib.path(QStringLiteral("B/alpha-game-copy.pkg")),
                              lib.path(QStringLiteral("B/beta_0.pkg")),
                              lib.path(QStringLiteral("B/beta_1.pkg"))}));
    // Each offered action must be a trash move with a reason and a positive size; a zero would
    // mean the size was never filled in.
    for (const TidyAction &a : plan.actions) {
        EXPECT_EQ(a.kind, TidyAction::Trash);
        EXPECT_FALSE(a.reason.isEmpty());
        EXPECT_GT(a.bytes, 0);
    }
    // The split set is one item of two files, with all its bytes.
    EXPECT_EQ(plan.items(), 3);
    qint64 setBytes = 0;
    // setItem starts at -1. The first Beta part sets it, and each later part must carry the same
    // item index.
    int setItem = -1;
    for (const TidyAction &a : plan.actions) {
        if (a.from.contains(QLatin1String("beta_"))) {
            setBytes += a.bytes;
            EXPECT_TRUE(setItem < 0 || setItem == a.item);
            setItem = a.item;
        }
    }
    // The 64 KiB first part written by makeEveryFinding plus its 32 KiB second part equals the 96
    // KiB the set declares.
    EXPECT_EQ(setBytes, 96 * 1024);
    // Worked total: alpha-1.05 and alpha-game-copy are 65536 bytes each (131072), plus the
    // 98304-byte Beta set, giving 229376 bytes.
    EXPECT_EQ(plan.bytes(), 64 * 1024 * 2 + 96 * 1024);
    EXPECT_TRUE(plan.leftOut.isEmpty());
}

// The keep list flips which duplicate survives. Picking B's game copy trashes A's, and picking one
// Beta part keeps the whole B set, so both A parts go. The picked Gamma copy is incomplete, so the
// pick is ignored and Gamma gets no action.
TEST(TidyPlan, CleanUpKeepsTheCopyTheUserPicks)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    const QVector<PackageFile> files = lib.files();
    const TidyPlan plan = TidyPlanner::cleanUp(files, lib.folders(),
                                               {lib.path(QStringLiteral("B/alpha-game-copy.pkg")),
                                                lib.path(QStringLiteral("B/beta_1.pkg")),
                                                // Not a sound copy: cannot be the one kept.
                                                lib.path(QStringLiteral("B/gamma_0.pkg"))});
    // A/alpha-1.05.pkg is still offered: a pick only decides among duplicates, not among patches.
    EXPECT_EQ(fromPaths(plan.actions),
              (QSet<QString> {lib.path(QStringLiteral("A/alpha-1.05.pkg")),
                              lib.path(QStringLiteral("A/alpha-game.pkg")),
                              lib.path(QStringLiteral("A/beta_0.pkg")),
                              lib.path(QStringLiteral("A/beta_1.pkg"))}));
}

// Names come from each header through the default pattern. Split parts get their _0/_1 suffix
// after the generated name, and the add-on gets [DLC] with no version.
TEST(TidyPlan, RenameFromHeadersKeepsSplitSuffixes)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    TidyPlanner::RenameOptions options;
    options.pattern = NamePattern::defaultPattern();
    options.roots = lib.folders();
    QVector<PackageFile> files = lib.files();
    // names is keyed by bare file name, and B repeats names such as beta_0.pkg. Without this
    // filter, B's entries would overwrite A's in the map.
    files.removeIf([&](const PackageFile &f) { return !f.path.startsWith(lib.folderA()); });
    const TidyPlan plan = TidyPlanner::rename(files, options);

    QMap<QString, QString> names;
    for (const TidyAction &a : plan.actions) {
        EXPECT_EQ(a.kind, TidyAction::Rename);
        names.insert(QFileInfo(a.from).fileName(), QFileInfo(a.to).fileName());
    }
    const QMap<QString, QString> expected {
        {QStringLiteral("alpha-game.pkg"), QStringLiteral("Alpha [CUSA00001] [Game 01.00].pkg")},
        {QStringLiteral("alpha-1.05.pkg"), QStringLiteral("Alpha [CUSA00001] [Patch 01.05].pkg")},
        {QStringLiteral("alpha-1.10.pkg"), QStringLiteral("Alpha [CUSA00001] [Patch 01.10].pkg")},
        {QStringLiteral("alpha-dlc.pkg"), QStringLiteral("Alpha Extra [CUSA00001] [DLC].pkg")},
        {QStringLiteral("beta_0.pkg"), QStringLiteral("Beta [CUSA00002] [Game 01.00]_0.pkg")},
        {QStringLiteral("beta_1.pkg"), QStringLiteral("Beta [CUSA00002] [Game 01.00]_1.pkg")},
        {QStringLiteral("gamma_0.pkg"), QStringLiteral("Gamma [CUSA00003] [Game 01.00]_0.pkg")},
        {QStringLiteral("gamma_1.pkg"), QStringLiteral("Gamma [CUSA00003] [Game 01.00]_1.pkg")},
        {QStringLiteral("delta-game.pkg"), QStringLiteral("Delta [CUSA00004] [Game 01.00].pkg")},
        {QStringLiteral("delta-1.01.pkg"), QStringLiteral("Delta [CUSA00004] [Patch 01.01].pkg")},
        {QStringLiteral("delta-1.02.pkg"), QStringLiteral("Delta [CUSA00004] [Patch 01.02].pkg")},
        {QStringLiteral("UP0005-CUSA00005_00-EPSILON000000000-A0100-V0100.pkg"),
         QStringLiteral("Epsilon [CUSA00005] [Game 01.00].pkg")},
    };
    // All twelve A files are expected, including delta-1.02.pkg, whose declared size exceeds what
    // is on disk, and the Epsilon file already named after its content ID.
    EXPECT_EQ(names, expected);
    // Parts of a set are one item.
    int betaItem = -1;
    // The two Beta renames must share one item index, so the plan treats the set as one unit.
    for (const TidyAction &a : plan.actions) {
        if (a.from.contains(QLatin1String("beta_"))) {
            EXPECT_TRUE(betaItem < 0 || betaItem == a.item);
            betaItem = a.item;
        }
    }
}

// Folder A is built by hand with three conflicts and one plain title. Only the plain one may be
// planned, and each conflict must land in leftOut with a reason.
TEST(TidyPlan, ConflictsAreLeftOutWithTheirReason)
{
    TidyLibrary lib;
    const QString a = lib.folderA() + QLatin1Char('/');
    const char *zeta = "UP0009-CUSA00009_00-ZETA000000000000";
    // Two copies in one folder would get one name (compared without case).
    TidyLibrary::write(TidyLibrary::package(zeta, "gd", "01.00", "Zeta"),
                       a + QStringLiteral("x.pkg"));
    // Same content ID as x.pkg, with a title differing only in case, so both map to one name when
    // case is ignored and neither is renamed.
    TidyLibrary::write(TidyLibrary::package(zeta, "gd", "01.00", "ZETA"),
                       a + QStringLiteral("y.pkg"));
    // A name that is taken by something that is not a package of the library.
    TidyLibrary::write(
        TidyLibrary::package("UP0008-CUSA00008_00-ETA0000000000000", "gd", "01.00", "Eta"),
        a + QStringLiteral("eta.pkg"));
    // A directory with exactly Eta's target name blocks that rename. Being no package, it does not
    // appear in lib.files().
    ASSERT_TRUE(QDir().mkpath(a + QStringLiteral("Eta [CUSA00008] [Game 01.00].pkg")));
    // A title with no header at all: nothing names it.
    TidyLibrary::writePart(a + QStringLiteral("CUSA00007.pkg"), 1024);
    // One that is fine.
    TidyLibrary::write(
        TidyLibrary::package("UP0006-CUSA00006_00-THETA00000000000", "gd", "01.00", "Theta"),
        a + QStringLiteral("theta.pkg"));

    TidyPlanner::RenameOptions options;
    options.pattern = NamePattern::defaultPattern();
    options.roots = {lib.folderA()};
    const TidyPlan plan = TidyPlanner::rename(lib.files(), options);
    // The streamed text prints the first planned source if the count is off, showing which file
    // slipped through.
    ASSERT_EQ(plan.actions.size(), 1) << plan.actions.first().from.toStdString();
    EXPECT_EQ(plan.actions.first().to,
              lib.path(QStringLiteral("A/Theta [CUSA00006] [Game 01.00].pkg")));

    QMap<QString, QString> reasons;
    for (const TidyAction &a : plan.leftOut)
        reasons.insert(QFileInfo(a.from).fileName(), a.reason);
    // QMap keys come back sorted by code unit, so the uppercase "CUSA00007.pkg" sorts before the
    // lowercase names. Both x.pkg and y.pkg appear, so neither colliding copy wins.
    EXPECT_EQ(reasons.keys(),
              (QStringList {QStringLiteral("CUSA00007.pkg"), QStringLiteral("eta.pkg"),
                            QStringLiteral("x.pkg"), QStringLiteral("y.pkg")}));
    EXPECT_TRUE(reasons.value(QStringLiteral("x.pkg")).contains(QLatin1String("Another file")));
    EXPECT_TRUE(reasons.value(QStringLiteral("eta.pkg")).contains(QLatin1String("already there")));
    EXPECT_TRUE(reasons.value(QStringLiteral("CUSA00007.pkg")).contains(QLatin1String("No title")));
}

// Only a folder pattern is set here, so rename yields moves. The file name stays, and each file
// goes into a new folder directly under the folder it sits in.
TEST(TidyPlan, OrganiseMovesEachTitleIntoItsFolderBelowItsRoot)
{
    TidyLibrary lib;
    lib.makeEveryFinding();
    TidyPlanner::RenameOptions options;
    options.folderPattern = NamePattern::defaultFolderPattern();
    options.roots = lib.folders();
    const TidyPlan plan = TidyPlanner::rename(lib.files(), options);
    ASSERT_FALSE(plan.actions.isEmpty());
    for (const TidyAction &a : plan.actions) {
        SCOPED_TRACE(a.from.toStdString());
        EXPECT_EQ(a.kind, TidyAction::Move);
        EXPECT_EQ(QFileInfo(a.to).fileName(), QFileInfo(a.from).fileName());
        const QString root = QFileInfo(a.from).path();
        // The target's grandparent must equal the source's parent, so exactly one folder level is
        // added.
        EXPECT_EQ(QFileInfo(QFileInfo(a.to).path()).path(), root);
    }
    // Collects the new folder names. Only Alpha and Beta are pinned down, in the "Title [ID]"
    // form.
    QSet<QString> folders;
    for (const TidyAction &a : plan.actions)
        folders.insert(QFileInfo(QFileInfo(a.to).path()).fileName());
    EXPECT_TRUE(folders.contains(QStringLiteral("Alpha [CUSA00001]")));
    EXPECT_TRUE(folders.contains(QStringLiteral("Beta [CUSA00002]")));
}

// Everything in the pattern must come from the header; the file name's group, version and "Fix"
// text contribute nothing. The expected name shows the gp category as Patch, the EP content ID as
// region EU, and systemVersion as "FW 9.00". The title's ":" becomes " -" and "?" is dropped.
TEST(TidyPlan, SystemVersionAndRegionComeFromTheHeader)
{
    TidyLibrary lib;
    PackageMaker m = TidyLibrary::package("EP0001-CUSA00011_00-IOTA000000000000", "gp", "01.14",
                                          "Iota: The Sequel?");
    m.systemVersion = 0x09008000;
    TidyLibrary::write(m, lib.folderA() + QStringLiteral("/[Group]-Iota-v1.14-(Fix 9.00).pkg"));
    TidyPlanner::RenameOptions options;
    options.pattern
        = QStringLiteral("{title} [{titleId}] [{kind} {version}] ({region}) (FW {sysver})");
    const TidyPlan plan = TidyPlanner::rename(lib.files(), options);
    ASSERT_EQ(plan.actions.size(), 1);
    EXPECT_EQ(QFileInfo(plan.actions.first().to).fileName(),
              QStringLiteral("Iota - The Sequel [CUSA00011] [Patch 01.14] (EU) (FW 9.00).pkg"));
}
