#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "scan/folderlister.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LookupCall
{
    QString code, platform, category, folder;
    int stateSeen;
    bool operator==(const LookupCall &o) const
    {
        return code == o.code && platform == o.platform && category == o.category
            && folder == o.folder && stateSeen == o.stateSeen;
    }
};

void PrintTo(const LookupCall &c, std::ostream *os)
{
    *os << c.code.toStdString() << '|' << c.platform.toStdString() << '|'
        << c.category.toStdString() << '|' << c.folder.toStdString() << '|' << c.stateSeen;
}

// A library folder below a fresh application folder, a data module and a
// controller whose lookup records its calls.
class GameLibraryTest : public ::testing::Test
{
protected:
    TempAppHome home;
    TMyDataModule dm;
    GameLibrary library {&dm};
    QVector<LookupCall> calls;
    QString games = home.filePath(QStringLiteral("library"));

    void SetUp() override
    {
        EventLog::resetForTests();
        dm.createPs4();
        library.setLookup([this](const QString &code, const QString &platform,
                                 const QString &category, const QString &folder) {
            // The row is already stored, marked as loading, when the lookup runs.
            Table *t = dm.cdsPs4();
            const int state = t->locate(QStringLiteral("code"), code)
                ? t->integer(QStringLiteral("state"))
                : -1;
            calls.append({code, platform, category, folder, state});
        });
    }
    void TearDown() override { EventLog::resetForTests(); }

    void addFile(const QString &relative)
    {
        ASSERT_TRUE(home.writeFile(QStringLiteral("library/") + relative, QByteArray()));
    }
    QString dir(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? games : games + QLatin1Char('/') + relative;
    }
    QStringList codes() const
    {
        QStringList r;
        Table *t = dm.cdsPs4();
        for (int i = 0; i < t->totalRowCount(); ++i)
            r << t->valueAt(i, t->fieldIndex(QStringLiteral("code"))).toString();
        return r;
    }
    QString rowVersion(const QString &code) const
    {
        Table *t = dm.cdsPs4();
        return t->locate(QStringLiteral("code"), code) ? t->text(QStringLiteral("localVersion"))
                                                       : QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(GameLibraryTest, WorkedExample)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    const QString name = QStringLiteral("EP9999-CUSA01234_00-MY-ARENA00000001-A0103-V0100.pkg");
    addFile(QStringLiteral("Action/") + name);
    ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QStringLiteral("Fight")));

    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/game/all/Action/") + name)));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0],
              (LookupCall {QStringLiteral("CUSA01234"), QStringLiteral("PS4"),
                           QStringLiteral("Fight"), dir(QStringLiteral("Action")), 5}));
    EXPECT_EQ(rowVersion(QStringLiteral("CUSA01234")), QStringLiteral("01.03"));

    // Every step is in the file at once (each line is saved).
    const QString prefix = QStringLiteral(" -> tshPs4.");
    QStringList tags;
    for (const QString &l : QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        tags << l.mid(l.indexOf(prefix) + prefix.size());
    EXPECT_EQ(tags,
              (QStringList {
                  QStringLiteral("FindGameOfFolder.SourceFolder: ") + dir(QStringLiteral("Action")),
                  QStringLiteral("FindGameOfFolder.Version: 01.03"),
                  QStringLiteral("FindGameOfFolder.Code: CUSA01234"),
                  QStringLiteral("FindGameOfFolder: End"),
              }));
}

// Every "*.pkg" holding a title ID makes a row; one without is logged and
// counted, never a row; other files are not looked at.
TEST_F(GameLibraryTest, PackagesWithoutATitleIdAreCountedNotAdded)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    addFile(QStringLiteral("Mixed/Some Game [v1.02] [cusa00001].pkg"));
    addFile(QStringLiteral("Mixed/EP1234-PPSA00002_00-SOMEGAME00000001-A0100-V0100.PKG"));
    addFile(QStringLiteral("Mixed/notes-CUS.pkg"));
    addFile(QStringLiteral("Mixed/Sub/backup.pkg"));
    addFile(QStringLiteral("Mixed/CUSA00003.pkg.part"));
    addFile(QStringLiteral("Mixed/CUSA00004.zip"));
    QSignalSpy notRecognised(&library, &GameLibrary::notRecognisedChanged);

    ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Mixed")), QString()));
    ASSERT_EQ(calls.size(), 2);
    // In name order, without regard to case.
    EXPECT_EQ(calls[0].code, QStringLiteral("PPSA00002"));
    EXPECT_EQ(calls[0].platform, QStringLiteral("PS5"));
    EXPECT_EQ(calls[1].code, QStringLiteral("CUSA00001"));
    EXPECT_EQ(calls[1].platform, QStringLiteral("PS4"));
    EXPECT_EQ(rowVersion(QStringLiteral("CUSA00001")), QStringLiteral("01.02"));
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 2);

    const QString sep = QDir::separator();
    const QStringList expected = {QDir::toNativeSeparators(dir(QStringLiteral("Mixed"))) + sep
                                      + QStringLiteral("notes-CUS.pkg"),
                                  QDir::toNativeSeparators(dir(QStringLiteral("Mixed/Sub"))) + sep
                                      + QStringLiteral("backup.pkg")};
    EXPECT_EQ(library.notRecognisedFiles(), expected);
    ASSERT_EQ(notRecognised.count(), 2);
    EXPECT_EQ(notRecognised.last().at(0).toStringList(), expected);
    // Only packages that make a row leave a marker.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("data/game/all/Mixed/notes-CUS.pkg"))));
    const QString log = QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("tshPs4.FindGameOfFolder.NotRecognised: ") + expected.first()));
}

// Files of a folder before its subfolders, depth first, subfolders with the
// top category and their own path, in name order without regard to case.
TEST_F(GameLibraryTest, WalkOrderPathsAndProgress)
{
    addFile(QStringLiteral("b/UP0000-CUSA00003_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("A/deeper/UP0000-CUSA00002_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("A/UP0000-CUSA00001_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("B0000-CUSA00009_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("a0000-CUSA00000_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("readme.txt"));

    QVector<QPair<char, int>> progress;
    QObject::connect(&library, &GameLibrary::progressMaximumChanged, [&](int m) {
        progress.append({'M', m});
    });
    QObject::connect(&library, &GameLibrary::progressPositionChanged, [&](int p) {
        progress.append({'P', p});
    });
    ASSERT_TRUE(library.FindGameOfFolder(games, QStringLiteral("Category 1")));

    EXPECT_EQ(codes(),
              (QStringList {QStringLiteral("CUSA00000"), QStringLiteral("CUSA00009"),
                            QStringLiteral("CUSA00001"), QStringLiteral("CUSA00002"),
                            QStringLiteral("CUSA00003")}));
    const QString sep = QDir::separator();
    ASSERT_EQ(calls.size(), 5);
    EXPECT_EQ(calls[0].folder, games);
    EXPECT_EQ(calls[2].folder, games + sep + QStringLiteral("A"));
    EXPECT_EQ(calls[3].folder, games + sep + QStringLiteral("A") + sep + QStringLiteral("deeper"));
    for (const LookupCall &c : calls)
        EXPECT_EQ(c.category, QStringLiteral("Category 1"));
    // Top level has two folders; A has one.
    EXPECT_EQ(
        progress,
        (QVector<QPair<char, int>> {{'M', 2}, {'M', 1}, {'P', 1}, {'P', 1}, {'M', 2}, {'P', 2}}));
    EXPECT_TRUE(QFile::exists(home.filePath(
        QStringLiteral("data/game/all/deeper/UP0000-CUSA00002_00-X-A0100-V0100.pkg"))));
}

// A title keeps the highest version met, whatever the order of its files, and
// is looked up once; a higher version only moves a checked row between up to
// date and outdated.
TEST_F(GameLibraryTest, OneTitleManyPackages)
{
    const QString ps4 = QStringLiteral("PS4");
    const QString game = QStringLiteral("EP1234-CUSA00001_00-SOMEGAME00000001-A0100-V0100.pkg");
    const QString patch = QStringLiteral("EP1234-CUSA00001_00-SOMEGAME00000001-A0105-V0100.pkg");
    const QString dlc = QStringLiteral("EP1234-CUSA00001_00-SOMEDLCPASS00001-A0000-V0100.pkg");
    const QStringList orders[]
        = {{game, patch, dlc}, {dlc, patch, game}, {patch, dlc, game}, {dlc, game, patch}};
    for (const QStringList &order : orders) {
        SCOPED_TRACE(order.join(QLatin1Char(' ')).toStdString());
        dm.createPs4();
        calls.clear();
        QDir(games).removeRecursively();
        // The names sort in the given order (the walk lists by name).
        for (int i = 0; i < order.size(); ++i)
            addFile(QStringLiteral("T/%1 %2").arg(i).arg(order.at(i)));
        ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("T")), QString()));
        EXPECT_EQ(calls.size(), 1);
        EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 1);
        EXPECT_EQ(rowVersion(QStringLiteral("CUSA00001")), QStringLiteral("01.05"));
    }

    // After the lookup: a higher version re-judges the state, nothing else does.
    dm.createPs4();
    calls.clear();
    const QString a = QStringLiteral("CUSA00002");
    library.AddGame(a, QStringLiteral("01.00"), ps4, QString(), games);
    Table *t = dm.cdsPs4();
    ASSERT_TRUE(t->locate(QStringLiteral("code"), a));
    t->edit();
    t->setValue(QStringLiteral("LastPatch"), QStringLiteral("01.07"));
    t->setValue(QStringLiteral("state"), 1);
    t->setValue(QStringLiteral("found"), true);
    t->post();
    auto state = [&] {
        EXPECT_TRUE(t->locate(QStringLiteral("code"), a));
        return t->integer(QStringLiteral("state"));
    };
    library.AddGame(a, QStringLiteral("01.05"), ps4, QString(), games);
    EXPECT_EQ(state(), 1);
    library.AddGame(a, QStringLiteral("01.03"), ps4, QString(), games); // lower: nothing
    library.AddGame(a, QString(), ps4, QString(), games); // none: nothing
    EXPECT_EQ(rowVersion(a), QStringLiteral("01.05"));
    EXPECT_EQ(state(), 1);
    library.AddGame(a, QStringLiteral("01.07"), ps4, QString(), games);
    EXPECT_EQ(state(), 0);
    // Versions are numbers: 01.10 is above 01.9, and above the catalogue's
    // latest is not outdated.
    library.AddGame(a, QStringLiteral("01.9"), ps4, QString(), games);
    library.AddGame(a, QStringLiteral("01.10"), ps4, QString(), games);
    EXPECT_EQ(rowVersion(a), QStringLiteral("01.10"));
    EXPECT_EQ(state(), 0);
    // A title the catalogue does not know stays so.
    t->edit();
    t->setValue(QStringLiteral("state"), 4);
    t->post();
    library.AddGame(a, QStringLiteral("01.12"), ps4, QString(), games);
    EXPECT_EQ(state(), 4);
    EXPECT_EQ(rowVersion(a), QStringLiteral("01.12"));
    EXPECT_EQ(calls.size(), 1);
    EXPECT_FALSE(dm.cdsPs4()->controlsDisabled());
}

// The table is searched whatever its filter shows, so a title already in the
// table is not added twice while the list shows another state.
TEST_F(GameLibraryTest, FilteredTableStillFindsItsRows)
{
    Table *t = dm.cdsPs4();
    t->setFilter(QStringLiteral("state=0"));
    t->setFiltered(true);
    library.AddGame(QStringLiteral("CUSA00001"), QStringLiteral("01.00"), QStringLiteral("PS4"),
                    QString(), games);
    library.AddGame(QStringLiteral("CUSA00001"), QStringLiteral("01.00"), QStringLiteral("PS4"),
                    QString(), games);
    EXPECT_EQ(t->totalRowCount(), 1);
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(GameLibraryTest, MissingAndEmptyFolders)
{
    QSignalSpy messages(&library, &GameLibrary::message);
    EXPECT_TRUE(library.FindGameOfFolder(QString(), QString()));
    EXPECT_EQ(messages.count(), 0);
    const QString missing = home.filePath(QStringLiteral("no such folder"));
    EXPECT_TRUE(library.FindGameOfFolder(missing, QString()));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(),
              QStringLiteral("This folder was not found\r\n") + missing);
    // A file is not a folder.
    addFile(QStringLiteral("plain.pkg"));
    EXPECT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("plain.pkg")), QString()));
    EXPECT_EQ(messages.count(), 2);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(GameLibraryTest, TrailingSeparatorPutsMarkersDirectlyUnderAll)
{
    const QString name = QStringLiteral("EP9999-CUSA01234_00-X-A0100-V0100.pkg");
    addFile(QStringLiteral("Action/") + name);
    ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action/")), QString()));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/game/all/") + name)));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].folder, dir(QStringLiteral("Action/")));
}

// A marker that cannot be written ends the run: no lookup for that package,
// no "End" in the log, and the reason for the message box.
// A marker folder that cannot be made (a data folder that cannot be written)
// does not stop the check: every game is found, the markers are left out and
// the user is told once.
TEST_F(GameLibraryTest, MarkerFolderThatCannotBeMadeIsSkippedWithOneMessage)
{
    SaveFailures::instance()->reset();
    addFile(QStringLiteral("Action/EP9999-CUSA01234_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("Action/sub/EP9999-CUSA05678_00-X-A0100-V0100.pkg"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/all/Action"), "a file, not a folder"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/all/sub"), "a file, not a folder"));
    EXPECT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 2);
    QCoreApplication::sendPostedEvents();
    const QStringList told = SaveFailures::instance()->told();
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("cannot be written")));
    EXPECT_GE(SaveFailures::instance()->count(), 1);
    SaveFailures::instance()->reset();
}

// A re-scan takes the marker folders it left unchanged from its own record
// (data/game/markers.dat) rather than listing them; a folder changed since,
// a damaged record or none at all make it look again, and every marker is
// there after each scan. One already there is left as it is.
TEST_F(GameLibraryTest, MarkersAreThereAfterEveryScan)
{
    const QStringList names = {QStringLiteral("EP9999-CUSA00001_00-X-A0100-V0100.pkg"),
                               QStringLiteral("EP9999-CUSA00002_00-X-A0100-V0100.pkg")};
    for (const QString &name : names) {
        addFile(QStringLiteral("Action/") + name);
        addFile(QStringLiteral("Action/Sub/") + name);
    }
    const auto marker = [&](const QString &folder, const QString &name) {
        return home.filePath(QStringLiteral("data/game/all/%1/%2").arg(folder, name));
    };
    const auto allThere = [&] {
        for (const QString &name : names) {
            for (const char *folder : {"Action", "Sub"}) {
                if (!QFile::exists(marker(QLatin1String(folder), name)))
                    return false;
            }
        }
        return true;
    };
    const QString state = home.filePath(QStringLiteral("data/game/markers.dat"));
    struct Step
    {
        const char *what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first scan", [] {}},
        {"unchanged", [] {}},
        {"a marker removed", [&] { QFile::remove(marker(QStringLiteral("Sub"), names[1])); }},
        {"a marker folder removed",
         [&] { QDir(home.filePath(QStringLiteral("data/game/all/Action"))).removeRecursively(); }},
        // The right start, then a count far beyond what follows.
        {"damaged record",
         [&] {
             ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/markers.dat"),
                                        QByteArray("SMKV\x01\0\0\0\xff\xff\xff\x7fgarbage", 19)));
         }},
        {"no record", [&] { QFile::remove(state); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
        EXPECT_TRUE(allThere());
        EXPECT_TRUE(QFile::exists(state));
    }
    // Left as it is: a marker someone wrote into.
    const QString written = QStringLiteral("data/game/all/Sub/") + names[0];
    ASSERT_TRUE(home.writeFile(written, "kept"));
    ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_EQ(home.readFile(written), "kept");
}

// Markers are made beside the walk: one that fails in the middle of a folder
// tells what came before it and nothing after it, in this folder or below.
TEST_F(GameLibraryTest, MarkerThatCannotBeWrittenTellsOnlyWhatCameBefore)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    const QString second = QStringLiteral("EP9999-CUSA00002_00-X-A0100-V0100.pkg");
    addFile(QStringLiteral("Action/EP9999-CUSA00001_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("Action/") + second);
    addFile(QStringLiteral("Action/EP9999-CUSA00003_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("Action/sub/EP9999-CUSA00004_00-X-A0100-V0100.pkg"));
    // A folder where the second marker goes: it cannot be made or emptied.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data/game/all/Action/") + second)));

    EXPECT_FALSE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_TRUE(library.lastError().contains(second)) << library.lastError().toStdString();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].code, QStringLiteral("CUSA00001"));
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 1);
    const QByteArray log = home.readFile(QStringLiteral("data/log.txt"));
    EXPECT_TRUE(log.contains("FindGameOfFolder.Code: CUSA00001"));
    for (const char *later : {"CUSA00002", "CUSA00003", "CUSA00004", "End"})
        EXPECT_FALSE(log.contains(later)) << later;
    // Nothing after the failed marker was made either.
    EXPECT_FALSE(QFile::exists(home.filePath(
        QStringLiteral("data/game/all/Action/EP9999-CUSA00003_00-X-A0100-V0100.pkg"))));
}

TEST_F(GameLibraryTest, UnreadableFolderEndsTheRunWithItsName)
{
    addFile(QStringLiteral("Locked/EP9999-CUSA01234_00-X-A0100-V0100.pkg"));
    const QByteArray locked = QFile::encodeName(dir(QStringLiteral("Locked")));
    ASSERT_TRUE(QFile::setPermissions(dir(QStringLiteral("Locked")), QFileDevice::WriteOwner));
    const bool enforced = ::access(locked.constData(), R_OK) != 0;
    if (!enforced) {
        QFile::setPermissions(dir(QStringLiteral("Locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "folder permissions are not enforced for this user";
    }
    EXPECT_FALSE(library.FindGameOfFolder(games, QString()));
    EXPECT_TRUE(library.lastError().contains(QStringLiteral("Locked")));
    QFile::setPermissions(dir(QStringLiteral("Locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Spaces, non-Latin letters and names that are not UTF-8 at all: every package
// is found, and its marker keeps the exact bytes of its name.
TEST_F(GameLibraryTest, OddNamesAreWalkedAndKeptExactly)
{
    const QString top = dir(QStringLiteral("\u0628\u0627\u0632\u06cc \u00e9t\u00e9 Games"));
    ASSERT_TRUE(QDir().mkpath(top));
    const QByteArray topNative = QFile::encodeName(top);
    const QByteArray badDir = topNative + "/bad\xff\xfe dir";
    ASSERT_EQ(::mkdir(badDir.constData(), 0755), 0);
    const QByteArray badFile = "EP9999-CUSA07777_00-\xe9t\xe9-A0102-V0100.pkg"; // Latin-1
    const int fd = ::open((badDir + '/' + badFile).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(home.writeFile(QStringLiteral("library/\u0628\u0627\u0632\u06cc \u00e9t\u00e9 "
                                              "Games/EP9999-CUSA08888_00-\u0628-A0100-V0100.pkg"),
                               QByteArray()));

    ASSERT_TRUE(library.FindGameOfFolder(top, QStringLiteral("\u0628")));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].code, QStringLiteral("CUSA08888"));
    EXPECT_EQ(calls[1].code, QStringLiteral("CUSA07777"));
    EXPECT_EQ(rowVersion(QStringLiteral("CUSA07777")), QStringLiteral("01.02"));
    EXPECT_TRUE(calls[1].folder.contains(QChar(0xFFFD)));
    const QByteArray markerDir
        = QFile::encodeName(home.filePath(QStringLiteral("data/game/all/"))) + "bad\xff\xfe dir";
    EXPECT_EQ(::access((markerDir + '/' + badFile).constData(), F_OK), 0);

    // Qt cannot name these entries to remove them with the temporary folder.
    for (const QByteArray &d : {badDir, markerDir}) {
        ::unlink((d + '/' + badFile).constData());
        ::rmdir(d.constData());
    }
}

TEST_F(GameLibraryTest, LinkBackToAnAncestorDoesNotLoop)
{
    addFile(QStringLiteral("A/EP9999-CUSA01234_00-X-A0100-V0100.pkg"));
    ASSERT_TRUE(QFile::link(games, dir(QStringLiteral("A/up"))));
    ASSERT_TRUE(library.FindGameOfFolder(games, QString()));
    EXPECT_EQ(calls.size(), 1);
}

// A scan run walks on a worker and hands what it meets to the main thread in
// batches: FindGame returns before any row exists, and the run ends with the
// rows, lookups, progress and files not recognised of a walk on the calling
// thread, in the same order. Stop right away adds nothing more.
TEST_F(GameLibraryTest, ScanRunWalksOnAWorkerWithTheSameResult)
{
    for (int d = 0; d < 12; ++d) {
        for (int f = 0; f < 25; ++f) {
            // Every seventh file repeats an earlier title with a higher version.
            const int n = d * 25 + f;
            const int code = n % 7 == 6 ? n / 2 : n;
            addFile(QStringLiteral("Folder %1/EP0000-CUSA%2_00-GAME0000000000%3-A01%4-V0100.pkg")
                        .arg(d)
                        .arg(code, 5, 10, QLatin1Char('0'))
                        .arg(d, 2, 10, QLatin1Char('0'))
                        .arg(n % 90, 2, 10, QLatin1Char('0')));
        }
        addFile(QStringLiteral("Folder %1/no title %1.pkg").arg(d));
    }
    struct Outcome
    {
        QStringList codes, versions, notRecognised;
        QVector<LookupCall> calls;
        QVector<int> progress;
    };
    QVector<int> progress;
    QObject::connect(&library, &GameLibrary::progressMaximumChanged,
                     [&](int m) { progress.append(-m); });
    QObject::connect(&library, &GameLibrary::progressPositionChanged,
                     [&](int p) { progress.append(p); });
    auto outcome = [&] {
        Outcome o {codes(), {}, library.notRecognisedFiles(), calls, progress};
        for (const QString &code : o.codes)
            o.versions << rowVersion(code);
        return o;
    };
    ASSERT_TRUE(library.FindGameOfFolder(games, QStringLiteral("Category 1")));
    const Outcome serial = outcome();
    ASSERT_GT(serial.codes.size(), 250); // several batches
    ASSERT_LT(serial.codes.size(), 300); // and repeated titles among them

    WriteSettingString(SettingKeys::path(1), games);
    WriteSettingString(SettingKeys::category(1), QStringLiteral("Category 1"));
    WriteSettingBool(SettingKeys::isPath(1), true);
    QSignalSpy finished(&library, &GameLibrary::scanFinished);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "to its end");
        calls.clear();
        library.FindGame();
        progress.clear();
        EXPECT_TRUE(library.isScanRunning());
        EXPECT_TRUE(codes().isEmpty());
        if (stop)
            library.Stop();
        ASSERT_TRUE(finished.wait(10000));
        finished.clear();
        const Outcome run = outcome();
        if (stop) {
            EXPECT_TRUE(run.codes.isEmpty()) << "what the walk met after Stop is not added";
            EXPECT_FALSE(library.isBusy());
            continue;
        }
        EXPECT_EQ(run.codes, serial.codes);
        EXPECT_EQ(run.versions, serial.versions);
        EXPECT_EQ(run.calls, serial.calls);
        EXPECT_EQ(run.notRecognised, serial.notRecognised);
        EXPECT_EQ(run.progress, serial.progress);
    }
}

// A walk prepared ahead (varnock-check reads while the game cache loads)
// tells, logs and marks exactly what a plain run does once Find Game takes it
// over, and nothing at all when it never is.
TEST_F(GameLibraryTest, PreparedWalkTellsAsAPlainRunOrNothing)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    addFile(QStringLiteral("Action/EP9999-CUSA00001_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("Action/EP9999-CUSA00003_00-X-A0101-V0100.pkg"));
    addFile(QStringLiteral("Action/Sub/EP9999-CUSA00002_00-X-A0102-V0100.pkg"));
    addFile(QStringLiteral("Action/Sub/notes.pkg"));
    // The log's lines without their time.
    const auto logLines = [&] {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")))
                                       .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf(QStringLiteral("tshPs4.")));
        return lines;
    };
    const QString all = home.filePath(QStringLiteral("data/game/all"));

    {
        ParamFolder = dir(QStringLiteral("Action"));
        GameLibrary dropped(&dm);
        dropped.prepareFindGame();
        // Nothing to wait for: whatever it has read by now, it must not tell.
        QThread::msleep(100);
    }
    ParamFolder.clear();
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(all));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/game/packages.dat"))));
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 0);

    QSignalSpy finished(&library, &GameLibrary::scanFinished);
    struct Outcome
    {
        QStringList codes, log, markers;
        int calls = 0;
    };
    const auto run = [&](bool prepared) {
        QDir(all).removeRecursively();
        QFile::remove(home.filePath(QStringLiteral("data/game/packages.dat")));
        QFile::remove(home.filePath(QStringLiteral("data/game/markers.dat")));
        EventLog::resetForTests();
        EXPECT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
        calls.clear();
        ParamFolder = dir(QStringLiteral("Action"));
        if (prepared)
            library.prepareFindGame();
        library.FindGame();
        EXPECT_TRUE(finished.wait(10000));
        Outcome o {codes(), logLines(), {}, int(calls.size())};
        for (const char *folder : {"Action", "Sub"})
            o.markers
                << QDir(all + QLatin1Char('/') + QLatin1String(folder)).entryList(QDir::Files);
        return o;
    };
    const Outcome plain = run(false);
    const Outcome prepared = run(true);
    EXPECT_EQ(plain.codes,
              (QStringList {QStringLiteral("CUSA00001"), QStringLiteral("CUSA00003"),
                            QStringLiteral("CUSA00002")}));
    EXPECT_EQ(prepared.codes, plain.codes);
    EXPECT_EQ(prepared.calls, plain.calls);
    EXPECT_EQ(prepared.markers, plain.markers);
    EXPECT_EQ(plain.markers.size(), 3);
    EXPECT_EQ(prepared.log.join(QLatin1Char('\n')).toStdString(),
              plain.log.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(plain.log.contains(QStringLiteral("tshPs4.btnLoadClick: End")))
        << plain.log.join(QLatin1Char('\n')).toStdString();
}

// A folder that cannot be listed says why in words of the window's language,
// not in the system's English.
TEST(FolderListerTest, AFolderThatCannotBeListedSaysWhyInPlainWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file.pkg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString cases[] = {dir.filePath(QStringLiteral("gone")), file.fileName()};
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        const FolderListing listing = listFolder(QFile::encodeName(path));
        EXPECT_FALSE(listing.ok);
        EXPECT_EQ(listing.error, QStringLiteral("the folder does not exist"));
    }
}

// A listing is in name order without regard to case, ties by bytes; plain
// ASCII names, names that start others and names with other letters mixed.
TEST(FolderListerTest, ListsInNameOrderWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList names = {
        QStringLiteral("b.pkg"),       QStringLiteral("A.pkg"),
        QStringLiteral("a"),           QStringLiteral("_x.pkg"),
        QStringLiteral("a_.pkg"),      QStringLiteral("AB.pkg"),
        QStringLiteral("ab"),          QStringLiteral("Ab.PKG"),
        QStringLiteral("[z].pkg"),     QStringLiteral("\u00c4rger.pkg"),
        QStringLiteral("\u00e4b.pkg"), QStringLiteral("zz"),
        QStringLiteral("Z~.pkg"),      QStringLiteral("9.pkg"),
        QStringLiteral("a\u00e9.pkg"),
    };
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.toUtf8() < b.toUtf8();
    });
    const FolderListing listing = listFolder(QFile::encodeName(dir.path()));
    ASSERT_TRUE(listing.ok);
    QStringList listed;
    for (const FolderEntry &e : listing.entries)
        listed << e.name;
    EXPECT_EQ(listed, expected);
}
