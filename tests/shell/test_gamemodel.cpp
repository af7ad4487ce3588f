/*
 * Tests the table model that presents the games table to views. Each test fills the PS4 table from
 * the data module with appendGame rows and attaches it with setTable, then reads cells through
 * index() and data() under the display, colour, icon, tooltip and custom roles. Edits made with
 * locate, edit, setValue and post, as well as filter changes, empties and appends, must reach the
 * model as the matching insert, remove, change or reset, and QAbstractItemModelTester watches for
 * that. A cover is not ready on the first request: the request returns an empty pixmap,
 * waitForPending lets the CoverCache finish, and a second request returns the picture.
 */
#include "gamerows.h"

#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "scan/packagefile.h"
#include "shell/games/covercache.h"
#include "shell/games/gamemodel.h"
#include "shell/look/theme.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh data module, its PS4 table, and a model that is not yet attached to any
// table.
class GameModelTest : public ::testing::Test
{
protected:
    TMyDataModule dm;
    // Members are built in declaration order, so dm already exists when createPs4 is called on it.
    // Moving this member above dm would call it on an unconstructed module.
    Table *table = dm.createPs4();
    GameTableModel model;
};

// Reads the code column at a view row, so the checks follow the model's row order after filtering
// and edits.
QString codeAt(const GameTableModel &model, int row)
{
    return model.index(row, GameTableModel::ColCode).data().toString();
}

} // namespace

TEST_F(GameModelTest, RowColoursFollowFoundErrorAndTheActiveStyle)
{
    struct Case
    {
        bool found;
        bool error;
        bool filled; // false: the grid's normal background and text
    };
    // Rows are appended in this order, so each row index equals its case index. The last two cases
    // differ only in found and are both filled, which shows the error flag alone decides the fill.
    const Case cases[] = {
        {true, false, false},
        {false, false, true},
        {false, true, true}, // error wins over "not found"
        {true, true, true},
    };
    int i = 0;
    // The codes run CUSA00000 to CUSA00003, taken from i++ starting at 0.
    for (const Case &c : cases)
        appendGame(table, GameRow(QStringLiteral("CUSA0000%1").arg(i++), 0, c.found, c.error));
    model.setTable(table);
    // Saved so the last line can restore it; otherwise later tests in the same process would see
    // whichever style was applied last here.
    const QString before = Theme::currentStyleName();
    QSet<QRgb> fills;
    for (const QString &style : Theme::styleNames()) {
        ASSERT_TRUE(Theme::applyStyle(style));
        for (int row = 0; row < int(std::size(cases)); ++row) {
            const Case &c = cases[row];
            // The expected colours are asked from Theme for the style just applied, so the model
            // must follow the active style rather than fixed colours.
            const Theme::RowColors expected = Theme::rowColors(c.found, c.error, style);
            for (int column : {int(GameTableModel::ColCode), int(GameTableModel::ColTitle),
                               int(GameTableModel::ColFolder)}) {
                const QModelIndex cell = model.index(row, column);
                const QVariant bg = cell.data(Qt::BackgroundRole);
                const QVariant fg = cell.data(Qt::ForegroundRole);
                if (c.filled) {
                    EXPECT_EQ(bg.value<QColor>(), expected.fill) << "row " << row;
                    EXPECT_EQ(fg.value<QColor>(), expected.text) << "row " << row;
                    // The set keeps each distinct fill once across all styles, so a colour shared
                    // by two styles or two cases would lower the count below.
                    fills.insert(expected.fill.rgb());
                } else {
                    // An invalid variant leaves the cell to the view's own palette.
                    EXPECT_FALSE(bg.isValid()) << "row " << row;
                    EXPECT_FALSE(fg.isValid()) << "row " << row;
                }
            }
        }
    }
    // Two fills per style, none shared: the rows take the style's own colours.
    EXPECT_EQ(fills.size(), 4);
    // When no style was current before, the default style is applied instead of an empty name.
    Theme::applyStyle(before.isEmpty() ? Theme::defaultStyleName() : before);
}

TEST_F(GameModelTest, ColumnsShowTheGridsFieldsAndStateIcon)
{
    GameRow row(QStringLiteral("CUSA01234"), 1);
    row.localVersion = QStringLiteral("01.02");
    row.lastPatch = QStringLiteral("01.05");
    appendGame(table, row);
    model.setTable(table);
    EXPECT_EQ(model.headerData(GameTableModel::ColLocalVersion, Qt::Horizontal).toString(),
              QStringLiteral("My Version"));
    EXPECT_EQ(model.index(0, GameTableModel::ColLocalVersion).data().toString(),
              QStringLiteral("01.02"));
    EXPECT_EQ(model.index(0, GameTableModel::ColLastPatch).data().toString(),
              QStringLiteral("01.05"));
    // The state shows its icon alone.
    const QModelIndex state = model.index(0, GameTableModel::ColState);
    // The state column gives no display text, only a non-null icon and a tooltip.
    EXPECT_FALSE(state.data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(state.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(state.data(Qt::ToolTipRole).toString(),
              QStringLiteral("A newer version is available"));
}

// A title whose only package could not be read keeps the catalogue's state,
// and its title cell shows the finding: an icon and a note in the tooltip.
TEST_F(GameModelTest, TitleCellShowsTheRowsFindings)
{
    appendGame(table, GameRow(QStringLiteral("CUSA00001"), 0));
    appendGame(table, GameRow(QStringLiteral("CUSA00002"), 0));
    model.setTable(table);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Findings are keyed by title code and given as a quint8 flag value; one call emits a single
    // dataChanged.
    model.setRowFindings({{QStringLiteral("CUSA00002"), quint8(PackageFinding::Unreadable)}});
    EXPECT_EQ(changed.size(), 1);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex title = model.index(row, GameTableModel::ColTitle);
        const bool shown = codeAt(model, row) == QLatin1String("CUSA00002");
        SCOPED_TRACE(codeAt(model, row).toStdString());
        EXPECT_EQ(title.data(GameTableModel::FindingsRole).toInt(),
                  shown ? PackageFinding::Unreadable : 0);
        EXPECT_EQ(title.data(Qt::DecorationRole).value<QIcon>().isNull(), !shown);
        EXPECT_EQ(
            title.data(Qt::ToolTipRole).toString().contains(QStringLiteral("could not be read")),
            shown);
        // The finding leaves the state role at 0 on both rows: it is shown in the title cell only.
        EXPECT_EQ(model.index(row, GameTableModel::ColState).data(GameTableModel::StateRole), 0);
    }
    EXPECT_TRUE(GameTableModel::findingNote(PackageFinding::Incomplete)
                    .contains(QStringLiteral("incomplete")));
    // A zero flag has no note, so cells without findings get no tooltip text from it.
    EXPECT_TRUE(GameTableModel::findingNote(0).isEmpty());
}

TEST_F(GameModelTest, FollowsFilterPostsAndResetsWithoutBreakingViews)
{
    // The codes are CUSA10000 to CUSA10005, with the second argument alternating 0 and 1. The
    // state=1 filter below keeps CUSA10001, CUSA10003 and CUSA10005.
    for (int i = 0; i < 6; ++i)
        appendGame(table, GameRow(QStringLiteral("CUSA1000%1").arg(i), i % 2));
    model.setTable(table);
    // Fatal mode aborts the test at the first breach of the model contract during any of the steps
    // below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    table->setFilter(QStringLiteral("state=1"));
    table->setFiltered(true);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(codeAt(model, 0), QStringLiteral("CUSA10001"));

    // A post that makes a row enter the filtered rows inserts exactly there.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA10002")));
    table->edit();
    table->setValue(QStringLiteral("state"), 1);
    table->post();
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries parent, first and last. CUSA10002 falls between CUSA10001 and
    // CUSA10003, so first is 1.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(codeAt(model, 1), QStringLiteral("CUSA10002"));

    // One that makes a row leave removes it.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA10001")));
    table->edit();
    table->setValue(QStringLiteral("state"), 0);
    table->post();
    ASSERT_EQ(removed.count(), 1);
    // CUSA10001 left and CUSA10002 had joined, so the rows are CUSA10002, CUSA10003 and CUSA10005.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(codeAt(model, 0), QStringLiteral("CUSA10002"));

    // A post that keeps the row where it is changes only that row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA10003")));
    table->edit();
    table->setValue(QStringLiteral("LastPatch"), QStringLiteral("02.00"));
    table->post();
    ASSERT_EQ(changed.count(), 1);
    // CUSA10003 is now view row 1, and a field the filter ignores changes only that row.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);

    // Unfiltering, emptying and appending each reach the model: the counts go 6, 0 and 1.
    table->setFiltered(false);
    EXPECT_EQ(model.rowCount(), 6);
    table->emptyTable();
    EXPECT_EQ(model.rowCount(), 0);
    appendGame(table, GameRow(QStringLiteral("CUSA20000")));
    EXPECT_EQ(model.rowCount(), 1);

    // Detached (as during a scan run): no rows, whatever the table holds.
    model.setTable(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    // A detached model hands out no valid index, so views cannot read stale rows.
    EXPECT_FALSE(model.index(0, 0).isValid());
}

TEST_F(GameModelTest, CoversAreDecodedOnlyWhenAskedAndFollowNewBytes)
{
    // The picture is 600 by 400, a ratio of 1.5, which the scaled cover must keep.
    appendGame(table,
               GameRow(QStringLiteral("CUSA00001")).withImage(pngOfColor(600, 400, 0xff0000)));
    appendGame(table, GameRow(QStringLiteral("CUSA00002"))); // no cover
    model.setTable(table);
    QSignalSpy ready(model.covers(), &CoverCache::coverReady);

    const QModelIndex first = model.index(0, GameTableModel::ColCode);
    EXPECT_TRUE(first.data(GameTableModel::CoverRole).value<QPixmap>().isNull()); // decoding
    // A row without image bytes also returns an empty pixmap but starts no decode, which is why
    // only one coverReady follows.
    EXPECT_TRUE(model.index(1, 0).data(GameTableModel::CoverRole).value<QPixmap>().isNull());
    model.covers()->waitForPending();
    ASSERT_EQ(ready.count(), 1); // the row without a cover decoded nothing

    QPixmap cover = first.data(GameTableModel::CoverRole).value<QPixmap>();
    ASSERT_FALSE(cover.isNull());
    // Scaled to the card's cover box, proportions kept.
    EXPECT_LE(cover.deviceIndependentSize().width(), 185.0);
    EXPECT_LE(cover.deviceIndependentSize().height(), 174.0);
    EXPECT_NEAR(cover.width() / double(cover.height()), 1.5, 0.02);
    EXPECT_EQ(cover.toImage().pixelColor(cover.width() / 2, cover.height() / 2), QColor(Qt::red));

    // A new cover for the row replaces the cached picture.
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA00001")));
    table->edit();
    table->setValue(QStringLiteral("image"), pngOfColor(100, 100, 0x0000ff));
    table->post();
    // Posting new bytes drops the cached picture, so the next request is empty again until the new
    // decode finishes.
    EXPECT_TRUE(first.data(GameTableModel::CoverRole).value<QPixmap>().isNull());
    model.covers()->waitForPending();
    cover = first.data(GameTableModel::CoverRole).value<QPixmap>();
    ASSERT_FALSE(cover.isNull());
    EXPECT_EQ(cover.toImage().pixelColor(cover.width() / 2, cover.height() / 2), QColor(Qt::blue));
}

TEST_F(GameModelTest, CoverThatIsNotAPictureStaysEmptyAndIsNotRetried)
{
    appendGame(table, GameRow(QStringLiteral("CUSA00001")).withImage(QByteArray("not a picture")));
    model.setTable(table);
    QSignalSpy ready(model.covers(), &CoverCache::coverReady);
    const QModelIndex first = model.index(0, GameTableModel::ColCode);
    // Each pass asks again and waits, so a decode that kept failing would still never emit
    // coverReady.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(first.data(GameTableModel::CoverRole).value<QPixmap>().isNull());
        model.covers()->waitForPending();
    }
    EXPECT_EQ(ready.count(), 0);
}
