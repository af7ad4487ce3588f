// Package headers, the read-once table and the library's findings, on files
// made by PackageMaker (header, entry table, param.sfo; sparse to their size).

#include "catalogue/searchgame.h"
#include "fakehttp.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "foundation/versionnumber.h"
#include "packagemaker.h"
#include "scan/folderlister.h"
#include "scan/folderwalk.h"
#include "scan/gamelibrary.h"
#include "scan/packageheader.h"
#include "scan/packageindex.h"
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr qint64 GiB = qint64(1) << 30;

// Reads from a buffer as from a file, counting reads and bytes.
struct BufferFile
{
    QByteArray bytes;
    qint64 size;
    int reads = 0;
    qint64 bytesRead = 0;

    PackageHeader header()
    {
        return readPackageHeader(size, [this](qint64 offset, qint64 length) {
            ++reads;
            bytesRead += length;
            EXPECT_GE(offset, 0);
            EXPECT_LE(offset + length, size);
            // Holes read as zeros, like a sparse file.
            QByteArray out = bytes.mid(qsizetype(offset), qsizetype(length));
            out.resize(qsizetype(length), '\0');
            return out;
        });
    }
};

BufferFile bufferOf(const PackageMaker &m)
{
    return {m.head(), m.size};
}

} // namespace

TEST(VersionNumber, ComparedAsNumbersComponentByComponent)
{
    struct Case
    {
        const char *a, *b;
        int sign;
    } const cases[] = {
        {"01.004", "1.004.000", 0}, {"1.004", "01.004", 0},  {"01.10", "01.9", 1},
        {"01.05", "01.07", -1},     {"2.00", "01.99", 1},    {"01.004.001", "01.004", 1},
        {"", "01.00", -1},          {"01.00", "junk", 1},    {"", "", 0},
        {"1..2", "01.00", -1},      {"01.00.", "01.00", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = compareVersions(QLatin1String(c.a), QLatin1String(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    // An unknown local version is never reported as having a newer patch.
    EXPECT_EQ(versionState(QString(), QStringLiteral("01.004")), GameState::Warning);
    EXPECT_EQ(versionState(QStringLiteral("1.004"), QStringLiteral("01.004.000")),
              GameState::Update);
    EXPECT_EQ(versionState(QStringLiteral("01.004"), QStringLiteral("01.010")),
              GameState::NoUpdate);
    EXPECT_EQ(versionState(QStringLiteral("01.00"), QString()), GameState::NoUpdate);
}

// What a well-formed header says, whether the param.sfo lies in the first read
// or further on; never more than two reads and 64 KiB.
TEST(PackageHeaderReader, ReadsKindTitleVersionAndSize)
{
    struct Case
    {
        const char *category;
        quint32 contentType;
        quint32 sfoOffset;
        PackageKind kind;
    } const cases[] = {
        {"gd", 0x1A, 0x3000, PackageKind::Game}, {"gp", 0x1A, 0x9000, PackageKind::Patch},
        {"ac", 0x1B, 0x3000, PackageKind::Dlc},  {"gde", 0x1A, 0x20000, PackageKind::Game},
        {"", 0x1C, 0x3000, PackageKind::Dlc},    {"gc", 0x1A, 0x3000, PackageKind::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.category);
        PackageMaker m;
        m.contentId = "EP9000-CUSA01234_00-SOMEGAMEXXXXXXXX";
        m.category = c.category;
        m.contentType = c.contentType;
        m.sfoOffset = c.sfoOffset;
        m.appVersion = "01.09";
        m.title = "Ünïcode Title \x01 ok";
        m.size = 3 * GiB;
        BufferFile file = bufferOf(m);
        const PackageHeader h = file.header();
        ASSERT_EQ(h.outcome, PackageHeader::Read) << h.problem.toStdString();
        EXPECT_EQ(h.contentId, QStringLiteral("EP9000-CUSA01234_00-SOMEGAMEXXXXXXXX"));
        EXPECT_EQ(h.titleId, QStringLiteral("CUSA01234"));
        EXPECT_EQ(h.title, QStringLiteral("Ünïcode Title   ok"));
        EXPECT_EQ(h.version, QStringLiteral("01.09"));
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.declaredSize, quint64(3 * GiB));
        EXPECT_EQ(file.reads, c.sfoOffset < kPackageFirstRead ? 1 : 2);
        EXPECT_LE(file.bytesRead, 64 * 1024);
    }
}

// Each damaged shape gives "unreadable" (or no header at all) with a reason,
// in at most two bounded reads; none takes a path or a count on trust.
TEST(PackageHeaderReader, DamagedHeadersAreRefusedWithinBounds)
{
    using Damage = std::function<void(PackageMaker &, QByteArray &)>;
    auto sfoWith = [](const std::function<void(QByteArray &)> &spoil) {
        return [spoil](PackageMaker &m, QByteArray &b) {
            QByteArray sfo = m.sfo();
            spoil(sfo);
            m.sfoOverride = sfo;
            b = m.head();
        };
    };
    auto le32 = [](QByteArray &b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    struct Case
    {
        const char *name;
        Damage damage;
        PackageHeader::Outcome outcome;
    } const cases[] = {
        {"truncated header",
         [](PackageMaker &m, QByteArray &b) { b.truncate(0x200), m.size = 0x200; },
         PackageHeader::Unreadable},
        {"four billion entries",
         [](PackageMaker &, QByteArray &b) { b[0x10] = b[0x11] = b[0x12] = b[0x13] = char(0xff); },
         PackageHeader::Unreadable},
        {"entry table beyond the file", [](PackageMaker &, QByteArray &b) { b[0x18] = char(0x7f); },
         PackageHeader::Unreadable},
        {"param.sfo beyond the end",
         [](PackageMaker &m, QByteArray &b) {
             const int last = int(m.tableOffset + 32 * (m.entryCount - 1));
             b[last + 16] = char(0x7f); // its offset near 2 GiB, in a file of 1 MiB
         },
         PackageHeader::Unreadable},
        {"no param.sfo entry",
         [](PackageMaker &m, QByteArray &b) {
             m.withSfo = false;
             b = m.head();
         },
         PackageHeader::Unreadable},
        {"wild key offset", sfoWith([&](QByteArray &s) { le32(s, 8, 0xfffffff0); }),
         PackageHeader::Unreadable},
        {"wild data offset", sfoWith([&](QByteArray &s) { le32(s, 20 + 12, 0x7ffffff0); }),
         PackageHeader::Unreadable},
        {"sfo entry count of four billion",
         sfoWith([&](QByteArray &s) { le32(s, 16, 0xffffffff); }), PackageHeader::Unreadable},
        {"unterminated keys", sfoWith([](QByteArray &s) {
             const int keys = s.indexOf("APP_VER");
             for (int i = keys; i < s.size(); ++i)
                 s[i] = 'K';
         }),
         PackageHeader::Unreadable},
        {"non-ASCII content ID", [](PackageMaker &, QByteArray &b) { b[0x40 + 20] = char(0xc3); },
         PackageHeader::Unreadable},
        {"../ in the content ID",
         [](PackageMaker &m, QByteArray &b) {
             m.contentId = "UP0002-CUSA00003_00-../../../../etc/x";
             b = m.head();
         },
         PackageHeader::Unreadable},
        {"PS5 package",
         [](PackageMaker &, QByteArray &b) {
             b.replace(0, 4,
                       QByteArray("\x7f"
                                  "FIH"));
         },
         PackageHeader::NoHeader},
        {"no package at all", [](PackageMaker &, QByteArray &b) { b.fill('x'); },
         PackageHeader::NoHeader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageMaker m;
        m.sfoOffset = 0x9000;
        QByteArray bytes = m.head();
        c.damage(m, bytes);
        BufferFile file {bytes, m.size};
        const PackageHeader h = file.header();
        EXPECT_EQ(h.outcome, c.outcome);
        if (c.outcome == PackageHeader::Unreadable) {
            EXPECT_FALSE(h.problem.isEmpty());
        }
        EXPECT_TRUE(h.contentId.isEmpty());
        EXPECT_LE(file.reads, 2);
        EXPECT_LE(file.bytesRead, 64 * 1024);
    }
}

namespace {

// A library of made packages below a fresh application folder, scanned by the
// controller with a lookup that does nothing.
class LibraryFindingsTest : public ::testing::Test
{
protected:
    TempAppHome home;
    TMyDataModule dm;
    // A new controller per run, as a run starts from nothing.
    std::unique_ptr<GameLibrary> run;
    QString games = home.filePath(QStringLiteral("library"));

    void SetUp() override { EventLog::resetForTests(); }
    void TearDown() override { EventLog::resetForTests(); }

    QString path(const QString &relative) const { return games + QLatin1Char('/') + relative; }
    void write(const QString &relative, const PackageMaker &m)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        ASSERT_TRUE(m.write(path(relative)));
    }
    void writePart(const QString &relative, qint64 bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        ASSERT_TRUE(PackageMaker::writePart(path(relative), bytes));
    }
    static PackageMaker package(const char *contentId, const char *category, const char *version,
                                qint64 size = 1 << 20)
    {
        PackageMaker m;
        m.contentId = contentId;
        m.category = category;
        m.appVersion = version;
        m.title = "Header Title";
        m.size = size;
        return m;
    }
    void scan()
    {
        dm.createPs4();
        run = std::make_unique<GameLibrary>(&dm);
        run->setLookup([](const QString &, const QString &, const QString &, const QString &) {});
        ASSERT_TRUE(run->FindGameOfFolder(games, QString()));
    }
    QString cell(const QString &code, const QString &field) const
    {
        Table *t = dm.cdsPs4();
        return t->locate(QStringLiteral("code"), code) ? t->text(field) : QStringLiteral("<none>");
    }
    // "name kind version findings" of every file, in the order met.
    QStringList files() const
    {
        QStringList out;
        for (const PackageFile &f : run->packageFiles())
            out << QStringLiteral("%1 %2 %3 %4 [%5]")
                       .arg(QFileInfo(f.path).fileName(), f.titleId, packageKindName(f.kind),
                            f.version, packageFindingNames(f.findings).join(QLatin1Char(',')));
        return out;
    }
};

const char *const kGame = "UP0002-CUSA00003_00-SOMEGAME00000001";
const char *const kDlc = "UP0002-CUSA00003_00-SOMEDLCPASS00001";

} // namespace

// Game, patch and add-on of one title under names that say nothing, in every
// order: one row, its version from the highest game or patch, its folder that
// package's, its title the header's while the catalogue gives none.
TEST_F(LibraryFindingsTest, GamePatchAndAddOnInAnyOrder)
{
    const PackageMaker game = package(kGame, "gd", "01.00");
    const PackageMaker patch = package(kGame, "gp", "01.07");
    const PackageMaker dlc = package(kDlc, "ac", "01.00");
    const QList<QList<const PackageMaker *>> orders = {
        {&game, &patch, &dlc}, {&dlc, &patch, &game}, {&patch, &dlc, &game}, {&dlc, &game, &patch}};
    for (const auto &order : orders) {
        QDir(games).removeRecursively();
        for (int i = 0; i < order.size(); ++i)
            write(QStringLiteral("%1/file%1.pkg").arg(i), *order.at(i));
        scan();
        const QString where = QStringLiteral("%1/%2").arg(games).arg(order.indexOf(&patch));
        SCOPED_TRACE(where.toStdString());
        EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 1);
        EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("localVersion")),
                  QStringLiteral("01.07"));
        EXPECT_EQ(
            QDir::fromNativeSeparators(cell(QStringLiteral("CUSA00003"), QStringLiteral("path"))),
            where);
        EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("title")),
                  QStringLiteral("Header Title"));
        for (const PackageFile &f : run->packageFiles()) {
            EXPECT_TRUE(f.fromHeader);
            EXPECT_EQ(f.findings, 0) << f.path.toStdString();
        }
    }
}

// The header wins over a name that lies; the findings of a library with older
// copies, a title with no game, a cut download and an unreadable header.
TEST_F(LibraryFindingsTest, HeaderWinsAndFindingsAreRight)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    write(QStringLiteral("a/EP1234-CUSA99999_00-LIELIELIELIELIE0-A0900-V0100.pkg"),
          package(kGame, "gd", "01.00"));
    write(QStringLiteral("b/Game v1.02 CUSA00003.pkg"), package(kGame, "gp", "01.02"));
    write(QStringLiteral("b/Game v1.05 CUSA00003.pkg"), package(kGame, "gp", "01.05"));
    write(QStringLiteral("c/copy of the game.pkg"), package(kGame, "gd", "01.00"));
    write(QStringLiteral("d/orphan dlc.pkg"),
          package("EP0001-CUSA00777_00-ORPHANDLC0000001", "ac", "01.00"));
    PackageMaker cut = package("EP0001-CUSA00888_00-CUTDOWNLOAD00001", "gd", "01.00");
    cut.declaredSize = cut.size * 2;
    write(QStringLiteral("e/cut.pkg"), cut);
    PackageMaker broken = package("EP0001-CUSA00555_00-BROKENHEADER0001", "gd", "01.00");
    broken.entryCount = 0xffffffff;
    write(QStringLiteral("f/Broken CUSA00555 v1.03.pkg"), broken);
    scan();

    EXPECT_EQ(files(),
              (QStringList {
                  QStringLiteral("EP1234-CUSA99999_00-LIELIELIELIELIE0-A0900-V0100.pkg "
                                 "CUSA00003 game 01.00 []"),
                  QStringLiteral("Game v1.02 CUSA00003.pkg CUSA00003 patch 01.02 [superseded]"),
                  QStringLiteral("Game v1.05 CUSA00003.pkg CUSA00003 patch 01.05 []"),
                  QStringLiteral("copy of the game.pkg CUSA00003 game 01.00 [duplicate]"),
                  QStringLiteral("orphan dlc.pkg CUSA00777 dlc 01.00 [no-game]"),
                  QStringLiteral("cut.pkg CUSA00888 game 01.00 [incomplete]"),
                  QStringLiteral("Broken CUSA00555 v1.03.pkg CUSA00555 game 01.03 [unreadable]"),
              }));
    EXPECT_EQ(cell(QStringLiteral("CUSA99999"), QStringLiteral("code")), QStringLiteral("<none>"));
    EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("localVersion")),
              QStringLiteral("01.05"));
    // An add-on never sets the version: its title gets the PS4 default.
    EXPECT_EQ(cell(QStringLiteral("CUSA00777"), QStringLiteral("localVersion")),
              QStringLiteral("01.00"));
    EXPECT_EQ(cell(QStringLiteral("CUSA00555"), QStringLiteral("localVersion")),
              QStringLiteral("01.03"));
    // The rows show what every copy of their title carries: CUSA00003 has
    // sound copies, the orphan add-on's no-game is no row finding.
    const QHash<QString, quint8> shown {
        {QStringLiteral("CUSA00888"), quint8(PackageFinding::Incomplete)},
        {QStringLiteral("CUSA00555"), quint8(PackageFinding::Unreadable)}};
    EXPECT_EQ(rowFindingsByTitle(run->packageFiles()), shown);
    const OlderCopies older = olderCopiesOf(run->packageFiles());
    EXPECT_EQ(older.files, 2);
    EXPECT_EQ(older.bytes, 2 << 20);
    const QString log = QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("FindGameOfFolder.Unreadable"))) << log.toStdString();
}

// Split sets: the first part's header names the set; parts that add up to the
// declared size with no number missing are complete.
TEST_F(LibraryFindingsTest, SplitSetsCompleteAndIncomplete)
{
    auto head = [](const char *label) {
        PackageMaker m = package(label, "gd", "01.00", GiB);
        m.declaredSize = 3 * GiB;
        return m;
    };
    write(QStringLiteral("whole/Game_0.pkg"), head("EP0001-CUSA00101_00-WHOLESET00000001"));
    writePart(QStringLiteral("whole/Game_1.pkg"), GiB);
    writePart(QStringLiteral("whole/Game_2.pkg"), GiB);
    write(QStringLiteral("short/Game_0.pkg"), head("EP0001-CUSA00102_00-SHORTSET00000001"));
    writePart(QStringLiteral("short/Game_1.pkg"), GiB);
    writePart(QStringLiteral("short/Game_2.pkg"), GiB - 1);
    write(QStringLiteral("gap/Game_0.pkg"), head("EP0001-CUSA00103_00-GAPSET0000000001"));
    writePart(QStringLiteral("gap/Game_2.pkg"), 2 * GiB);
    writePart(QStringLiteral("headless/CUSA00104 Game_1.pkg"), GiB);
    scan();

    EXPECT_EQ(files(),
              (QStringList {
                  QStringLiteral("Game_0.pkg CUSA00103 game 01.00 [incomplete]"),
                  QStringLiteral("Game_2.pkg CUSA00103 part  [incomplete]"),
                  QStringLiteral("CUSA00104 Game_1.pkg CUSA00104 part  [incomplete]"),
                  QStringLiteral("Game_0.pkg CUSA00102 game 01.00 [incomplete]"),
                  QStringLiteral("Game_1.pkg CUSA00102 part  [incomplete]"),
                  QStringLiteral("Game_2.pkg CUSA00102 part  [incomplete]"),
                  QStringLiteral("Game_0.pkg CUSA00101 game 01.00 []"),
                  QStringLiteral("Game_1.pkg CUSA00101 part  []"),
                  QStringLiteral("Game_2.pkg CUSA00101 part  []"),
              }));
    EXPECT_EQ(dm.cdsPs4()->totalRowCount(), 4);
    // A set is told by its first part; a part alone by itself.
    const QHash<QString, quint8> shown {
        {QStringLiteral("CUSA00102"), quint8(PackageFinding::Incomplete)},
        {QStringLiteral("CUSA00103"), quint8(PackageFinding::Incomplete)},
        {QStringLiteral("CUSA00104"), quint8(PackageFinding::Incomplete)}};
    EXPECT_EQ(rowFindingsByTitle(run->packageFiles()), shown);
}

// A part met without its set's first part: its name's version, and the set
// is incomplete.
TEST_F(LibraryFindingsTest, LonePartKeepsItsNamesVersion)
{
    for (const char *part : {"_1", "_9"}) {
        SCOPED_TRACE(part);
        QDir(games).removeRecursively();
        writePart(QStringLiteral("UP9000-CUSA02299_00-SOMETITLE0000000-A0108-V0100%1.pkg")
                      .arg(QLatin1String(part)),
                  GiB);
        scan();
        EXPECT_EQ(cell(QStringLiteral("CUSA02299"), QStringLiteral("localVersion")),
                  QStringLiteral("01.08"));
        ASSERT_EQ(run->packageFiles().size(), 1);
        EXPECT_EQ(run->packageFiles().at(0).kind, PackageKind::Part);
        EXPECT_EQ(packageFindingNames(run->packageFiles().at(0).findings),
                  QStringList {QStringLiteral("incomplete")});
        EXPECT_EQ(rowFindingsByTitle(run->packageFiles()).value(QStringLiteral("CUSA02299")),
                  PackageFinding::Incomplete);
    }
}

// With the catalogue out of reach, a row's title is the game's header title,
// else the patch's, else one read from a file name, and the folder's name
// only when nothing else is known; an add-on's header title never.
TEST_F(LibraryFindingsTest, OfflineRowsTakeTheBestTitleKnownOnDisk)
{
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    const ScopedEnv ps4("VARNOCK_PS4_CATALOGUE", down);
    const ScopedEnv ps5("VARNOCK_PS5_CATALOGUE", down);
    const auto withTitle = [](PackageMaker m, const char *title) {
        m.title = title;
        return m;
    };
    const PackageMaker game = withTitle(package(kGame, "gd", "01.00"), "Game Title");
    const PackageMaker patch = withTitle(package(kGame, "gp", "01.02"), "Patch Title");
    const PackageMaker dlc = withTitle(package(kDlc, "ac", "01.00"), "Game Title - Car Pack");
    PackageMaker broken = package("EP0001-CUSA00555_00-BROKENHEADER0001", "gd", "01.00");
    broken.entryCount = 0xffffffff;
    const QList<QList<QPair<const char *, const PackageMaker *>>> orders = {
        {{"a.pkg", &dlc}, {"b.pkg", &patch}, {"c.pkg", &game}},
        {{"a.pkg", &patch}, {"b.pkg", &dlc}},
        {{"a.pkg", &dlc}},
    };
    const char *const expected[] = {"Game Title", "Patch Title", "PS4 Games"};
    for (int i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        QDir(games).removeRecursively();
        for (const auto &[name, maker] : orders.at(i))
            write(QStringLiteral("PS4 Games/") + QLatin1String(name), *maker);
        write(QStringLiteral("PS4 Games/[GRP]-Some-Title-CUSA00555-USA-v1.03-PS4.pkg"), broken);
        ASSERT_TRUE(
            home.writeFile(QStringLiteral("library/PS5/PPSA01341 - Demon's Souls v1.004.pkg"),
                           QByteArray("\x7f"
                                      "FIH")
                               + QByteArray(4092, '\0')));
        ASSERT_TRUE(home.writeFile(QStringLiteral("library/PS5/PPSA01343.pkg"),
                                   QByteArray("\x7f"
                                              "FIH")
                                       + QByteArray(4092, '\0')));
        dm.createPs4();
        run = std::make_unique<GameLibrary>(&dm);
        // The lookup as a scan runs it, against a catalogue that does not answer.
        run->setLookup([this](const QString &code, const QString &platform, const QString &category,
                              const QString &folder) {
            TSearchGameThread search(code);
            search.GameInfo.platform = platform;
            search.Category = category;
            search.Folder = folder;
            search.Execute();
            ASSERT_TRUE(search.GameInfo.error);
            run->SetSearchResult(search, code);
        });
        ASSERT_TRUE(run->FindGameOfFolder(games, QString()));
        EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("title")),
                  QLatin1String(expected[i]));
        EXPECT_EQ(cell(QStringLiteral("CUSA00555"), QStringLiteral("title")),
                  QStringLiteral("Some Title"));
        EXPECT_EQ(cell(QStringLiteral("PPSA01341"), QStringLiteral("title")),
                  QStringLiteral("Demon's Souls"));
        EXPECT_EQ(cell(QStringLiteral("PPSA01343"), QStringLiteral("title")),
                  QStringLiteral("PS5"));
    }
}

// PS5 names: three-part versions read whole; no version is unknown, never
// "01.00", and never an outdated title.
TEST_F(LibraryFindingsTest, Ps5NamesKeepTheirVersionsOrNone)
{
    // PS5 packages ("\x7FFIH") keep their facts encrypted: the name tells.
    for (const char *name : {"PPSA01341 - Demon's Souls v1.004.pkg",
                             "PPSA01342 - Other 1.004.000.pkg", "PPSA01343 - No Version.pkg"}) {
        ASSERT_TRUE(home.writeFile(QStringLiteral("library/") + QString::fromUtf8(name),
                                   QByteArray("\x7f"
                                              "FIH")
                                       + QByteArray(4092, '\0')));
    }
    scan();
    EXPECT_EQ(cell(QStringLiteral("PPSA01341"), QStringLiteral("localVersion")),
              QStringLiteral("01.004"));
    EXPECT_EQ(cell(QStringLiteral("PPSA01342"), QStringLiteral("localVersion")),
              QStringLiteral("01.004.000"));
    EXPECT_EQ(cell(QStringLiteral("PPSA01343"), QStringLiteral("localVersion")), QString());
    for (const PackageFile &f : run->packageFiles())
        EXPECT_FALSE(f.fromHeader);
}

// Read once: an unchanged library reads no header again; a changed file is
// read again; a vanished file leaves the table.
TEST_F(LibraryFindingsTest, HeadersAreReadOncePerPathSizeAndTime)
{
    write(QStringLiteral("x/a.pkg"), package(kGame, "gd", "01.00"));
    write(QStringLiteral("x/b.pkg"), package(kGame, "gp", "01.03"));
    write(QStringLiteral("y/c.pkg"), package(kDlc, "ac", "01.00"));
    scan();
    EXPECT_EQ(run->headersRead(), 3);
    scan();
    EXPECT_EQ(run->headersRead(), 0);
    EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("localVersion")),
              QStringLiteral("01.03"));

    // Same size, new content and time: read again, and the new version holds.
    write(QStringLiteral("x/b.pkg"), package(kGame, "gp", "01.08"));
    QFile b(path(QStringLiteral("x/b.pkg")));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        b.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    b.close();
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("y/c.pkg"))));
    scan();
    EXPECT_EQ(run->headersRead(), 1);
    EXPECT_EQ(cell(QStringLiteral("CUSA00003"), QStringLiteral("localVersion")),
              QStringLiteral("01.08"));
    EXPECT_EQ(PackageIndex().size(), 2);

    // A damaged table is no table: everything is read again.
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game/packages.dat"), "VKPI garbage"));
    scan();
    EXPECT_EQ(run->headersRead(), 2);
}

// The read-once table keeps only whole reads: a header read from a file that
// changed under the read, or could not be opened, is read again next run,
// even when the file is back with its old size and time.
TEST_F(LibraryFindingsTest, OnlyWholeReadsAreKept)
{
    const QString table = PackageIndex::defaultPath();
    PackageHeader read;
    read.outcome = PackageHeader::Read;
    read.titleId = QStringLiteral("CUSA00003");
    PackageHeader changed = read;
    changed.whole = false;
    PackageHeader gone;
    gone.whole = false;
    gone.gone = true;
    const struct
    {
        const char *what;
        PackageHeader header;
        int readsNextRun;
    } cases[] = {
        {"whole read", read, 0},
        {"changed while it was read", changed, 1},
        {"could not be opened", gone, 1},
    };
    for (const auto &c : cases) {
        const QByteArray file = QByteArray("/games/") + c.what + ".pkg";
        {
            PackageIndex index(table);
            (void)index.headerOf(file, 1000, 7, [&] { return c.header; });
            ASSERT_TRUE(index.save({}));
        }
        PackageIndex next(table);
        int reads = 0;
        (void)next.headerOf(file, 1000, 7, [&] {
            ++reads;
            return read;
        });
        EXPECT_EQ(reads, c.readsNextRun) << c.what;
    }

    // What the walk judges a whole read by: the file's size and time are still
    // those of its listing, and it is still there.
    write(QStringLiteral("z/d.pkg"), package(kGame, "gd", "01.00"));
    const QByteArray folder = QFile::encodeName(path(QStringLiteral("z")));
    const FolderListing listing = listFolder(folder);
    ASSERT_EQ(listing.entries.size(), 1);
    const FolderEntry entry = listing.entries.first();
    const OpenFolder open(folder);
    EXPECT_TRUE(isUnchanged(open, entry));
    QFile d(path(QStringLiteral("z/d.pkg")));
    ASSERT_TRUE(d.resize(entry.size / 2));
    EXPECT_FALSE(isUnchanged(open, entry)) << "cut short";
    ASSERT_TRUE(d.resize(entry.size));
    ASSERT_TRUE(d.open(QIODevice::ReadWrite));
    ASSERT_TRUE(d.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    d.close();
    EXPECT_FALSE(isUnchanged(open, entry)) << "same size, other time";
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("z/d.pkg"))));
    EXPECT_FALSE(isUnchanged(open, entry)) << "gone";
    const PackageHeader vanished = readPackageHeaderIn(open, entry.nativeName, entry.size);
    EXPECT_TRUE(vanished.gone);
    EXPECT_FALSE(vanished.whole);
}

// A header read from a listed file is whole only when the open file still has
// the listing's size and time once read; one removed before it is gone.
TEST_F(LibraryFindingsTest, ListedReadIsWholeOnlyForTheListedFile)
{
    write(QStringLiteral("z/d.pkg"), package(kGame, "gd", "01.00"));
    const QByteArray folder = QFile::encodeName(path(QStringLiteral("z")));
    const FolderListing listing = listFolder(folder);
    ASSERT_EQ(listing.entries.size(), 1);
    const FolderEntry entry = listing.entries.first();
    const OpenFolder open(folder);

    const PackageHeader same = readListedPackageHeader(open, entry);
    EXPECT_TRUE(same.whole);
    EXPECT_FALSE(same.gone);
    EXPECT_EQ(same.outcome, readPackageHeaderIn(open, entry.nativeName, entry.size).outcome);

    QFile d(path(QStringLiteral("z/d.pkg")));
    ASSERT_TRUE(d.open(QIODevice::ReadWrite));
    ASSERT_TRUE(d.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    d.close();
    EXPECT_FALSE(readListedPackageHeader(open, entry).whole) << "same size, other time";
    ASSERT_TRUE(d.resize(entry.size + 1));
    FolderEntry grown = entry;
    grown.modified = listFolder(folder).entries.first().modified;
    EXPECT_FALSE(readListedPackageHeader(open, grown).whole) << "other size, same time";

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("z/d.pkg"))));
    const PackageHeader vanished = readListedPackageHeader(open, entry);
    EXPECT_TRUE(vanished.gone);
    EXPECT_FALSE(vanished.whole);
}

// Folders listed ahead come back as they were when listed; what was asked and
// not taken is forgotten, so a later take lists the folder as it is now.
TEST_F(LibraryFindingsTest, ListAheadGivesWhatWasAskedAndForgetsTheRest)
{
    write(QStringLiteral("a/1.pkg"), package(kGame, "gd", "01.00"));
    write(QStringLiteral("b/2.pkg"), package(kGame, "gd", "01.00"));
    const QByteArray a = QFile::encodeName(path(QStringLiteral("a")));
    const QByteArray b = QFile::encodeName(path(QStringLiteral("b")));
    const QByteArray missing = QFile::encodeName(path(QStringLiteral("none")));
    const auto names = [](const ListAhead::Listed &l) {
        QStringList out;
        for (const FolderEntry &e : l.listing.entries)
            out << e.name;
        return out.join(QLatin1Char(' '));
    };

    ListAhead ahead;
    ahead.ask(a);
    ahead.ask(missing);
    ahead.ask(b);
    const ListAhead::Listed lb = ahead.take(b); // after those asked before it
    EXPECT_TRUE(lb.exists);
    EXPECT_EQ(names(lb), QStringLiteral("2.pkg"));
    EXPECT_FALSE(ahead.take(missing).exists);
    write(QStringLiteral("a/3.pkg"), package(kGame, "gd", "01.00"));
    EXPECT_EQ(names(ahead.take(a)), QStringLiteral("1.pkg")) << "as listed when asked";

    ahead.ask(a);
    ahead.clear();
    write(QStringLiteral("a/4.pkg"), package(kGame, "gd", "01.00"));
    const ListAhead::Listed la = ahead.take(a);
    EXPECT_TRUE(la.exists && la.listing.ok);
    EXPECT_EQ(names(la), QStringLiteral("1.pkg 3.pkg 4.pkg"));
}
