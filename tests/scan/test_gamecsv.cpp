/*
 * Tests the CSV and tab-text export of the PS4 game table. SetUp appends one row per kGames entry,
 * in array order. So the row indices passed to GameCsv::toCsv and GameCsv::toText are positions in
 * kGames. The CSV tests read the output back with recordd::readCsv and compare it cell by cell.
 * The text test splits the output on line ends and tabs instead.
 */
#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "scan/gamecsv.h"

#include "admin/csvreader.h"

#include <gtest/gtest.h>

namespace {

// One table row; state and found go straight into the table's fields of the same names, and state
// 4 marks a title whose exported lastPatch is expected to be an em dash.
struct Game
{
    const char *code;
    const char *title;
    const char *category;
    int state;
    bool found;
};

// Titles in every script the program meets, and the characters CSV must quote.
const Game kGames[] = {
    {"CUSA00001", "ファイナルファンタジーⅦ リメイク", "日本", 0, true},
    {"CUSA00002", "검은 사막", "한국어", 1, true},
    {"CUSA00003", "原神", "中文", 2, true},
    {"CUSA00004", "شاهنامه: نبرد پهلوانان", "فارسی", 4, false},
    {"CUSA00005", "Pokémon Ñandú — Édition Spéciale", "Français", 0, true},
    {"CUSA00006", "Tom Clancy's \"Rainbow\", Six", "a,b", 1, true},
    {"CUSA00007", "Two\nlines", " padded ", 5, true},
};

class GameCsvTest : public ::testing::Test
{
protected:
    // Every row gets the same region, platform and versions, and its path is built from its code,
    // so each exported row can be checked against its kGames entry alone.
    void SetUp() override
    {
        for (const Game &g : kGames) {
            table->append();
            table->setValue(QStringLiteral("code"), QString::fromUtf8(g.code));
            table->setValue(QStringLiteral("title"), QString::fromUtf8(g.title));
            table->setValue(QStringLiteral("category"), QString::fromUtf8(g.category));
            table->setValue(QStringLiteral("region"), QStringLiteral("JPN"));
            table->setValue(QStringLiteral("platform"), QStringLiteral("PS4"));
            table->setValue(QStringLiteral("localVersion"), QStringLiteral("01.00"));
            table->setValue(QStringLiteral("LastPatch"), QStringLiteral("01.02"));
            table->setValue(QStringLiteral("state"), g.state);
            table->setValue(QStringLiteral("found"), g.found);
            table->setValue(QStringLiteral("path"),
                            QStringLiteral("/games/") + QLatin1String(g.code));
            table->post();
        }
    }

    TMyDataModule dm;
    // Initialised from dm, so it must stay declared after dm to be built after it.
    Table *table = dm.createPs4();
};

} // namespace

TEST_F(GameCsvTest, MixedScriptTableReadsBackAsItsRows)
{
    // The true argument asks for the UTF-8 BOM. The header spells lastPatch in lower case even
    // though the table field is LastPatch.
    const QByteArray csv = GameCsv::toCsv(*table, GameCsv::allRows(*table), true);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "UTF-8 with BOM";
    EXPECT_TRUE(csv.mid(3).startsWith("code,title,region,category,platform,localVersion,"
                                      "lastPatch,state,stateText,status,found,error,path\r\n"));

    std::vector<QStringList> rows;
    QString error;
    ASSERT_TRUE(recordd::readCsv(csv, &rows, &error)) << error.toStdString();
    // One header row plus one row per game: 7 games give 8 rows.
    ASSERT_EQ(rows.size(), std::size(kGames) + 1);
    EXPECT_EQ(rows.front(), GameCsv::header());
    for (size_t i = 0; i < std::size(kGames); ++i) {
        const Game &g = kGames[i];
        SCOPED_TRACE(g.code);
        const QStringList &r = rows[i + 1];
        ASSERT_EQ(r.size(), 13);
        EXPECT_EQ(r[0], QLatin1String(g.code));
        EXPECT_EQ(r[1], QString::fromUtf8(g.title));
        EXPECT_EQ(r[3], QString::fromUtf8(g.category));
        // A title the catalogue does not know shows no latest version.
        EXPECT_EQ(r[6], g.state == 4 ? QStringLiteral("\u2014") : QStringLiteral("01.02"));
        EXPECT_EQ(r[7], QString::number(g.state));
        EXPECT_EQ(r[10], g.found ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(r[12], QStringLiteral("/games/") + QLatin1String(g.code));
    }
    // rows[1] is CUSA00001 with state 0, and rows[4] is CUSA00004 with state 4.
    EXPECT_EQ(rows[1][8], QStringLiteral("Update"));
    EXPECT_EQ(rows[1][9], QStringLiteral("up-to-date"));
    EXPECT_EQ(rows[4][8], QStringLiteral("Error"));
    EXPECT_EQ(rows[4][9], QStringLiteral("not-in-catalogue"));
}

TEST_F(GameCsvTest, ChosenRowsInTheirOrderWithoutBom)
{
    // Rows come out in the order given, not table order: position 4 (CUSA00005) comes before
    // position 0 (CUSA00001). The false argument drops the BOM.
    const QByteArray csv = GameCsv::toCsv(*table, {4, 0}, false);
    EXPECT_TRUE(csv.startsWith("code,"));
    std::vector<QStringList> rows;
    QString error;
    ASSERT_TRUE(recordd::readCsv(csv, &rows, &error));
    // The header plus the two chosen rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], QStringLiteral("CUSA00005"));
    EXPECT_EQ(rows[2][0], QStringLiteral("CUSA00001"));
}

TEST_F(GameCsvTest, CellsASpreadsheetWouldRunAsFormulasAreDefused)
{
    // Each starts with a character a spreadsheet treats as the start of a formula, and each is
    // expected back with a leading apostrophe.
    const char *formulas[] = {"=HYPERLINK(\"http://x\")", "+1+2", "-2+3", "@SUM(A1)", "\tTab"};
    for (const char *f : formulas) {
        SCOPED_TRACE(f);
        // CUSA00003 is at position 2, the index exported below; each pass overwrites the same
        // title.
        ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA00003")));
        table->edit();
        table->setValue(QStringLiteral("title"), QString::fromUtf8(f));
        table->post();
        std::vector<QStringList> rows;
        QString error;
        ASSERT_TRUE(recordd::readCsv(GameCsv::toCsv(*table, {2}, true), &rows, &error));
        EXPECT_EQ(rows[1][1], QLatin1Char('\'') + QString::fromUtf8(f));
        // Section 1 of the lines is the first data row, and tab section 1 is its title column.
        EXPECT_EQ(GameCsv::toText(*table, {2})
                      .section(QLatin1Char('\n'), 1, 1)
                      .section(QLatin1Char('\t'), 1, 1)
                      .front(),
                  QLatin1Char('\''));
    }
}

TEST_F(GameCsvTest, TextIsOneTabSeparatedLinePerRow)
{
    // Positions 5 and 6 are the titles with quotes and comma and the one with a line break.
    const QStringList lines = GameCsv::toText(*table, {5, 6}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty text after the last line end
    EXPECT_EQ(lines[0], GameCsv::header().join(QLatin1Char('\t')));
    const QStringList two = lines[2].split(QLatin1Char('\t'));
    ASSERT_EQ(two.size(), 13);
    // The line break becomes a space, so the row keeps to one line. Quotes and commas stay
    // unquoted in text output.
    EXPECT_EQ(two[1], QStringLiteral("Two lines"));
    EXPECT_EQ(lines[1].split(QLatin1Char('\t'))[1],
              QStringLiteral("Tom Clancy's \"Rainbow\", Six"));
}
