#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "scan/gamelibrary.h"
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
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

TEST_F(GameLibraryTest, NamesAreMatchedWithoutCaseAndParsedWithCase)
{
    struct Case
    {
        const char *name;
        const char *code; // nullptr: not a package file
        const char *version;
    };
    const Case cases[] = {
        {"EP9999-CUSA01234_00-TITLE00000000001-A0100.pkg", "CUSA01234", "01.00"}, // no -V
        {"ep9999-cusa01234_00-title00000000001-a0100-v0100.pkg", "ep9999-cusa01234", "01.00"},
        {"EP9999-CUSA05678-NOUNDERSCORE.pkg", "", "01.00"},
        {"UP0001-CUSA11111_00-X-A0205-V0100.PKG", "CUSA11111", "02.05"},
        {"UP0002-CUSA22222_00-X-V0100-A1.pkg", "CUSA22222", "1..pk"}, // the rest of the name
        {"UP0003-CUSA33333_00-X-A12-V0100.pkg", "CUSA33333", "12.-V"},
        {"-cus.pkg", "", "01.00"},
        {"EP9999-CUSA01234_00.pkg.part", nullptr, nullptr},
        {"EP9999-CUSA01234_00.zip", nullptr, nullptr},
        {"CUSA01234_00-A0100-V0100.pkg", nullptr, nullptr}, // no "-CUS"
        {"x.pkg-CUS", nullptr, nullptr},
        {"-CUSpkg", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm.createPs4();
        calls.clear();
        QDir(games).removeRecursively();
        addFile(QStringLiteral("Case/") + QString::fromLatin1(c.name));
        ASSERT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Case")), QString()));
        if (!c.code) {
            EXPECT_TRUE(calls.isEmpty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].code, QString::fromLatin1(c.code));
        // The table keeps the first ten characters of a title ID.
        EXPECT_EQ(rowVersion(QString::fromLatin1(c.code).left(10)), QString::fromLatin1(c.version));
    }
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

TEST_F(GameLibraryTest, AddGameAddsChangesOrLeavesRows)
{
    QSignalSpy findGame(&library, &GameLibrary::findGameEnabledChanged);
    QSignalSpy gameInfo(&library, &GameLibrary::gameInfoEnabledChanged);
    QSignalSpy events(&library, &GameLibrary::processEventsRequested);
    const QString ps4 = QStringLiteral("PS4");
    const QString a = QStringLiteral("CUSA00001");

    library.AddGame(a, QStringLiteral("01.05"), ps4, QString(), games);
    library.AddGame(a, QStringLiteral("01.00"), ps4, QString(), games); // lower: still taken
    EXPECT_EQ(rowVersion(a), QStringLiteral("01.00"));
    library.AddGame(a, QStringLiteral("01.00"), ps4, QString(), games); // same: nothing
    library.AddGame(a, QString(), ps4, QString(), games); // no version: nothing
    EXPECT_EQ(rowVersion(a), QStringLiteral("01.00"));
    library.AddGame(QStringLiteral("CUSA00002"), QString(), ps4, QString(), games);
    EXPECT_EQ(rowVersion(QStringLiteral("CUSA00002")), QStringLiteral("01.00"));
    // "1.0" and "01.00" are different texts.
    library.AddGame(QStringLiteral("CUSA00002"), QStringLiteral("1.0"), ps4, QString(), games);
    EXPECT_EQ(rowVersion(QStringLiteral("CUSA00002")), QStringLiteral("1.0"));

    EXPECT_EQ(calls.size(), 4);
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 2);
    EXPECT_EQ(findGame.count(), 4);
    EXPECT_FALSE(findGame.last().at(0).toBool());
    EXPECT_EQ(gameInfo.count(), 4);
    EXPECT_EQ(events.count(), 6); // every package, also those that change nothing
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
TEST_F(GameLibraryTest, MarkerFolderThatCannotBeWrittenEndsTheRun)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    addFile(QStringLiteral("Action/EP9999-CUSA01234_00-X-A0100-V0100.pkg"));
    addFile(QStringLiteral("Action/sub/EP9999-CUSA05678_00-X-A0100-V0100.pkg"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/all/Action"), "a file, not a folder"));
    EXPECT_FALSE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(library.lastError().contains(QStringLiteral("Action")))
        << library.lastError().toStdString();
    EXPECT_FALSE(home.readFile(QStringLiteral("data/log.txt")).contains("End"));
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 0);

    // An error in a subfolder ends the walk of the folders above it too.
    QFile::remove(home.filePath(QStringLiteral("data/game/all/Action")));
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/all/sub"), "a file, not a folder"));
    EXPECT_FALSE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_EQ(calls.size(), 1);
    EXPECT_FALSE(home.readFile(QStringLiteral("data/log.txt")).contains("End"));
    // The next run starts clean.
    QFile::remove(home.filePath(QStringLiteral("data/game/all/sub")));
    EXPECT_TRUE(library.FindGameOfFolder(dir(QStringLiteral("Action")), QString()));
    EXPECT_TRUE(library.lastError().isEmpty());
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
