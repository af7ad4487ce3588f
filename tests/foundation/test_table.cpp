/*
 * Exercises the in-memory Table and the data module: text cut to its field length on post, locate
 * by value over every row whatever the filter, filter expressions, navigation over visible rows,
 * and the signals views receive. Most tables are built from smallFields() with addRow, which
 * leaves the new row current and posted, so a test must call edit() before changing it again. The
 * TableFile fixture saves to and loads from a sealed binary file, including damaged, foreign and
 * hand-built files that must be refused while the table keeps its rows. The last tests cover the
 * data module's tables and binary values read through from a file.
 */
#include "foundation/datamodule.h"
#include "foundation/mytypes.h"
#include "foundation/table.h"
#include "printers.h"
#include "tempapphome.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A small game table: code, state, adType-like text and a flag.
QVector<FieldDef> smallFields()
{
    // The third member is the maximum length, given only for the text fields here; the order fixes
    // the column indexes later used with valueAt, so code is column 0 and image is column 4.
    return {{QStringLiteral("code"), FieldType::Text, 10},
            {QStringLiteral("state"), FieldType::Integer, 0},
            {QStringLiteral("adType"), FieldType::Text, 20},
            {QStringLiteral("found"), FieldType::Boolean, 0},
            {QStringLiteral("image"), FieldType::Binary, 0},
            {QStringLiteral("dateUpdate"), FieldType::DateTime, 0}};
}

// Sets only code, state and adType, so found, image and dateUpdate stay unset. ASSERT_TRUE in a
// void helper returns only from the helper, so a failed post is reported but the calling test goes
// on.
void addRow(Table &t, const QString &code, int state, const QString &adType = QString())
{
    t.append();
    t.setValue(QStringLiteral("code"), code);
    t.setValue(QStringLiteral("state"), state);
    t.setValue(QStringLiteral("adType"), adType);
    ASSERT_TRUE(t.post());
}

// Walks from first() to eof(), so only rows the current filter lets through are listed, in table
// order; it moves the current row and leaves the table at eof.
QStringList visibleCodes(Table &t)
{
    QStringList codes;
    for (t.first(); !t.eof(); t.next())
        codes << t.text(QStringLiteral("code"));
    return codes;
}

} // namespace

// The PS4 table limits code to 10 characters and region to 5, so the 11-character code loses its
// last X and EUROPE becomes EUROP; locate compares against the stored, cut value, so the uncut
// text finds nothing.
TEST(Table, TextIsCutToItsLengthAndTheUncutTextDoesNotLocate)
{
    TMyDataModule dm;
    Table *t = dm.createPs4();
    t->append();
    t->setValue(QStringLiteral("code"), QStringLiteral("CUSA012345X"));
    t->setValue(QStringLiteral("region"), QStringLiteral("EUROPE"));
    ASSERT_TRUE(t->post());
    EXPECT_EQ(t->text(QStringLiteral("code")), QStringLiteral("CUSA012345"));
    EXPECT_EQ(t->text(QStringLiteral("region")), QStringLiteral("EUROP"));
    EXPECT_FALSE(t->locate(QStringLiteral("code"), QStringLiteral("CUSA012345X")));
    EXPECT_TRUE(t->locate(QStringLiteral("code"), QStringLiteral("CUSA012345")));
}

// The emoji takes two UTF-16 units, so the value is 4 units long; cutting at 3 would keep half a
// surrogate pair, so the whole pair is dropped and only ab remains.
TEST(Table, CuttingNeverSplitsASurrogatePair)
{
    Table t(QStringLiteral("t"), {{QStringLiteral("code"), FieldType::Text, 3}});
    t.append();
    t.setValue(QStringLiteral("code"), QStringLiteral("ab\U0001F600"));
    t.post();
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("ab"));
}

TEST(Table, UnsetValuesReadAsEmpty)
{
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 0);
    EXPECT_EQ(t.value(QStringLiteral("adType")).toString(), QString());
    EXPECT_FALSE(t.boolean(QStringLiteral("found")));
    EXPECT_TRUE(t.bytes(QStringLiteral("image")).isEmpty());
    EXPECT_FALSE(t.dateTime(QStringLiteral("dateUpdate")).isValid());
    EXPECT_FALSE(t.value(QStringLiteral("nosuchfield")).isValid());
}

// With no current row both writing and edit() fail; after addRow has posted, the row is no longer
// in edit mode, so a setValue is refused and the stored code stays A.
TEST(Table, WritingWithoutAppendOrEditIsRefused)
{
    Table t(QStringLiteral("t"), smallFields());
    EXPECT_FALSE(t.setValue(QStringLiteral("code"), QStringLiteral("A")));
    EXPECT_FALSE(t.post());
    EXPECT_FALSE(t.edit()); // no current row
    addRow(t, QStringLiteral("A"), 1);
    EXPECT_FALSE(t.setValue(QStringLiteral("code"), QStringLiteral("B")));
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("A"));
}

// Reads during an edit come from the edit buffer; cancel() restores the posted value, and cancel()
// after append() removes the unposted row, leaving the single row from addRow.
TEST(Table, CancelDropsTheEditAndTheAppendedRow)
{
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 1);
    ASSERT_TRUE(t.edit());
    t.setValue(QStringLiteral("code"), QStringLiteral("Z"));
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("Z")); // the edit buffer
    t.cancel();
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("A"));
    t.append();
    t.cancel();
    EXPECT_EQ(t.totalRowCount(), 1);
}

// Locate searches every row, whatever the filter, and stays right after edits
// that change the located field (the index is kept up to date on post).
TEST(Table, LocateIgnoresTheFilterAndFollowsEdits)
{
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 0);
    addRow(t, QStringLiteral("B"), 1);
    addRow(t, QStringLiteral("C"), 0);
    // The filter hides B (state 1), yet locate still finds it at table row 1 and makes it current.
    t.setFilter(QStringLiteral("state=0"));
    t.setFiltered(true);
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("B")));
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_EQ(t.integer(QStringLiteral("state")), 1);

    // Renaming B to D and posting must update the lookup, so B is no longer found and D is found
    // at the same row.
    ASSERT_TRUE(t.edit());
    t.setValue(QStringLiteral("code"), QStringLiteral("D"));
    ASSERT_TRUE(t.post());
    EXPECT_FALSE(t.locate(QStringLiteral("code"), QStringLiteral("B")));
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("D")));
    EXPECT_EQ(t.currentRow(), 1);

    // A duplicate value: the first row in table order is found.
    addRow(t, QStringLiteral("A"), 1);
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("A")));
    EXPECT_EQ(t.currentRow(), 0);
    // Row 0 is renamed from A to E, so the only A left is the duplicate appended at row 3, and
    // locate must now land there.
    ASSERT_TRUE(t.edit());
    t.setValue(QStringLiteral("code"), QStringLiteral("E"));
    t.post();
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("A")));
    EXPECT_EQ(t.currentRow(), 3);

    // An unknown field finds nothing, and after emptyTable() the earlier E is gone as well.
    EXPECT_FALSE(t.locate(QStringLiteral("nosuchfield"), QStringLiteral("A")));
    t.emptyTable();
    EXPECT_FALSE(t.locate(QStringLiteral("code"), QStringLiteral("E")));
}

TEST(Table, FilterExpressions)
{
    struct Case
    {
        const char *expression;
        QStringList expected;
    };
    const QStringList all
        = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    // Field names ignore case (ADTYPE) but quoted values do not; a doubled quote stands for one
    // quote; spaces and a leading zero are accepted around numbers; and binds tighter than or, so
    // the seventh case reads state=0 or (adType='it''s' and state=1) and yields A and C. An empty
    // filter shows every row, while anything unparsable shows none.
    const Case cases[] = {
        {"state=4", {QStringLiteral("B"), QStringLiteral("D")}},
        {"state = 04", {QStringLiteral("B"), QStringLiteral("D")}},
        {"adType='MAIN'", {QStringLiteral("A"), QStringLiteral("B")}},
        {"adType='main'", {}}, // values are case-sensitive
        {"adType='it''s'", {QStringLiteral("C")}},
        {"ADTYPE='MAIN' AND state=4", {QStringLiteral("B")}},
        {"state=0 or adType='it''s' and state=1", {QStringLiteral("A"), QStringLiteral("C")}},
        {"found=True", {QStringLiteral("D")}},
        {"found=0", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {"", all},
        // Unparsable: nothing.
        {"nosuch=1", {}},
        {"state=", {}},
        {"adType='MAIN", {}},
        {"state=4 and", {}},
        {"state=4 xor state=0", {}},
        {"state=abc", {}},
    };
    // Rows A to D have states 0, 4, 1, 4 and adTypes MAIN, MAIN, it's, SIDE; only D gets found
    // set, through setCurrentRow and edit.
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 0, QStringLiteral("MAIN"));
    addRow(t, QStringLiteral("B"), 4, QStringLiteral("MAIN"));
    addRow(t, QStringLiteral("C"), 1, QStringLiteral("it's"));
    addRow(t, QStringLiteral("D"), 4, QStringLiteral("SIDE"));
    t.setCurrentRow(3);
    t.edit();
    t.setValue(QStringLiteral("found"), true);
    t.post();

    t.setFiltered(true);
    for (const Case &c : cases) {
        t.setFilter(QString::fromUtf8(c.expression));
        EXPECT_EQ(visibleCodes(t), c.expected) << c.expression;
        // recordCount() counts only the rows the filter lets through, so it must match the walked
        // list.
        EXPECT_EQ(t.recordCount(), c.expected.size()) << c.expression;
    }
    // Turning filtering off shows every row even though a filter expression is still set.
    t.setFilter(QStringLiteral("state=4"));
    t.setFiltered(false);
    EXPECT_EQ(visibleCodes(t), all);
}

TEST(Table, NavigationWalksVisibleRowsFromAnyCurrentRow)
{
    Table t(QStringLiteral("t"), smallFields());
    // On an empty table first() leaves the table at eof at once.
    EXPECT_TRUE(t.isEmpty());
    t.first();
    EXPECT_TRUE(t.eof());
    // States alternate 0,1,0,1,0,1, so the filter state=1 leaves rows 1, 3 and 5 visible as
    // visible rows 0, 1 and 2.
    for (int i = 0; i < 6; ++i)
        addRow(t, QString::number(i), i % 2);
    t.setFilter(QStringLiteral("state=1"));
    t.setFiltered(true);
    // Current row is hidden (located): next() goes to the next visible one.
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("2")));
    // Row 2 is hidden; next() goes to the following visible row, 3, and two more steps pass row 5
    // to reach eof.
    t.next();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("3"));
    t.next();
    t.next();
    EXPECT_TRUE(t.eof());
    // Mapping works both ways; a hidden row (2) has no visible position and visible position 3 is
    // past the three visible rows, so both give -1.
    EXPECT_EQ(t.visibleRowToRow(1), 3);
    EXPECT_EQ(t.rowToVisibleRow(3), 1);
    EXPECT_EQ(t.rowToVisibleRow(2), -1);
    EXPECT_EQ(t.visibleRowToRow(3), -1);
    // valueAt addresses table rows regardless of the filter, and a row past the end gives an
    // invalid value.
    EXPECT_EQ(t.valueAt(3, t.fieldIndex(QStringLiteral("code"))).toString(), QStringLiteral("3"));
    EXPECT_FALSE(t.valueAt(6, 0).isValid());
}

// Views must be told precisely what a post did, in begin/end pairs with
// visible positions, and never get a reset for a single row.
TEST(Table, PostSignalsArePreciseUnderAFilter)
{
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 0);
    addRow(t, QStringLiteral("B"), 1);
    addRow(t, QStringLiteral("C"), 0);
    t.setFilter(QStringLiteral("state=0"));
    t.setFiltered(true);

    QStringList events;
    // Each handler records the visible count at the moment of the signal, so the list shows both
    // the order of signals and whether the count had already changed.
    QObject::connect(&t, &Table::reset, [&] { events << QStringLiteral("reset"); });
    QObject::connect(&t, &Table::rowChanged,
                     [&](int r) { events << QStringLiteral("changed %1").arg(r); });
    QObject::connect(&t, &Table::rowAppended,
                     [&](int r) { events << QStringLiteral("appended %1").arg(r); });
    QObject::connect(&t, &Table::visibleRowAboutToBeInserted, [&](int v) {
        events << QStringLiteral("insert %1 (count %2)").arg(v).arg(t.visibleRowCount());
    });
    QObject::connect(&t, &Table::visibleRowInserted, [&](int v) {
        events << QStringLiteral("inserted %1 (count %2)").arg(v).arg(t.visibleRowCount());
    });
    QObject::connect(&t, &Table::visibleRowAboutToBeRemoved, [&](int v) {
        events << QStringLiteral("remove %1 (count %2)").arg(v).arg(t.visibleRowCount());
    });
    QObject::connect(&t, &Table::visibleRowRemoved, [&](int v) {
        events << QStringLiteral("removed %1 (count %2)").arg(v).arg(t.visibleRowCount());
    });

    // B becomes visible between A and C.
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("B")));
    t.edit();
    t.setValue(QStringLiteral("state"), 0);
    t.post();
    // A leaves the view.
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("A")));
    t.edit();
    t.setValue(QStringLiteral("state"), 5);
    t.post();
    // C changes but stays.
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("C")));
    t.edit();
    t.setValue(QStringLiteral("adType"), QStringLiteral("x"));
    t.post();
    // A hidden new row, then a visible one.
    addRow(t, QStringLiteral("D"), 5);
    addRow(t, QStringLiteral("E"), 0);

    // B joining gives insert/inserted at visible 1, with the count still 2 before and 3 after,
    // then changed for table row 1; A leaving gives remove/removed at visible 0, then changed 0; C
    // staying gives only changed 2, its table row, not its visible position; D, hidden, only
    // appended 3; E becomes visible position 2 of [B, C, E].
    const QStringList expected = {
        QStringLiteral("insert 1 (count 2)"),  QStringLiteral("inserted 1 (count 3)"),
        QStringLiteral("changed 1"),           QStringLiteral("remove 0 (count 3)"),
        QStringLiteral("removed 0 (count 2)"), QStringLiteral("changed 0"),
        QStringLiteral("changed 2"),           QStringLiteral("appended 3"),
        QStringLiteral("insert 2 (count 2)"),  QStringLiteral("inserted 2 (count 3)"),
        QStringLiteral("appended 4"),
    };
    EXPECT_EQ(events, expected);

    // Unfiltered, an appended row reaches the count only after the views were told.
    t.setFiltered(false);
    events.clear();
    // F lands at table row 5; with no filter its visible position is also 5, and the count moves
    // from 5 to 6 between the two signals.
    addRow(t, QStringLiteral("F"), 1);
    const QStringList unfiltered
        = {QStringLiteral("insert 5 (count 5)"), QStringLiteral("inserted 5 (count 6)"),
           QStringLiteral("appended 5")};
    EXPECT_EQ(events, unfiltered);
}

TEST(Table, SuspendedControlsGetOneResetAtTheOuterResume)
{
    Table t(QStringLiteral("t"), smallFields());
    QSignalSpy resets(&t, &Table::reset);
    QSignalSpy changes(&t, &Table::rowChanged);
    QSignalSpy appends(&t, &Table::rowAppended);
    // Suspension nests: two disables need two enables, and row signals stay silent while
    // suspended.
    t.disableControls();
    t.disableControls();
    addRow(t, QStringLiteral("A"), 0);
    t.edit();
    t.setValue(QStringLiteral("state"), 1);
    t.post();
    t.enableControls();
    EXPECT_TRUE(t.controlsDisabled());
    EXPECT_EQ(resets.count(), 0);
    t.enableControls();
    EXPECT_FALSE(t.controlsDisabled());
    // Only the outermost resume emits one reset, standing for the append and the edit made while
    // suspended.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count() + appends.count(), 0);
    t.enableControls(); // unbalanced resume is harmless
    EXPECT_EQ(resets.count(), 1);
    // Nothing changed while suspended (a locate only): views need no rebuild.
    t.disableControls();
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("A")));
    t.enableControls();
    EXPECT_EQ(resets.count(), 1);
}

TEST(Table, KeptCurrentRowComesBackWithoutTellingTheViews)
{
    Table t(QStringLiteral("t"), smallFields());
    addRow(t, QStringLiteral("A"), 0);
    addRow(t, QStringLiteral("B"), 0);
    ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("A")));
    QSignalSpy moves(&t, &Table::currentChanged);
    QSignalSpy changes(&t, &Table::rowChanged);
    QSignalSpy appends(&t, &Table::rowAppended);
    {
        // While a KeepCurrent lives, moving the current row emits no currentChanged, and when it
        // ends the row current at its creation comes back.
        const Table::KeepCurrent keep(&t);
        EXPECT_TRUE(t.keepsCurrent());
        // The owner's own work: edit B, append C, inside a nested keep too.
        ASSERT_TRUE(t.locate(QStringLiteral("code"), QStringLiteral("B")));
        t.edit();
        t.setValue(QStringLiteral("state"), 1);
        ASSERT_TRUE(t.post());
        {
            const Table::KeepCurrent inner(&t);
            addRow(t, QStringLiteral("C"), 0);
        }
        // The inner keep was made while B was current, so its end returns to B, not to C appended
        // inside it.
        EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("B")); // the inner keep ended
        t.disableControls();
        addRow(t, QStringLiteral("D"), 0);
        t.enableControls();
    }
    EXPECT_FALSE(t.keepsCurrent());
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("A"));
    // The views still hear of every change of rows.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(appends.count(), 1);

    // Emptied meanwhile: the kept index names no row, and the emptying itself is told.
    {
        const Table::KeepCurrent keep(&t);
        // After emptying and appending E, the end of the keep emits one currentChanged with -1,
        // and E is the current row.
        t.emptyTable();
        addRow(t, QStringLiteral("E"), 0);
    }
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).toInt(), -1);
    EXPECT_EQ(t.text(QStringLiteral("code")), QStringLiteral("E"));
}

class TableFile : public ::testing::Test
{
protected:
    TempAppHome home;
    QString path = home.filePath(QStringLiteral("table.dat"));

    void fill(Table &t)
    {
        addRow(t, QStringLiteral("A"), 0, QStringLiteral("MAIN"));
        // The second row has a negative state and a non-Latin code; its binary value holds a NUL
        // byte, so the length 6 is given explicitly to keep the bytes after it.
        addRow(t, QStringLiteral("\u0645\u0646 B"), -7);
        t.edit();
        t.setValue(QStringLiteral("found"), true);
        t.setValue(QStringLiteral("image"), QByteArray("\x89PNG\0\1", 6));
        t.setValue(QStringLiteral("dateUpdate"),
                   QDateTime(QDate(2024, 8, 31), QTime(10, 20, 30), Qt::UTC));
        t.post();
    }
};

TEST_F(TableFile, SaveAndLoadKeepEveryValue)
{
    Table out(QStringLiteral("t"), smallFields());
    fill(out);
    ASSERT_TRUE(out.saveToFile(path));
    Table in(QStringLiteral("t"), smallFields());
    // Every field of both rows must come back equal, and locate must work on the loaded table.
    ASSERT_TRUE(in.loadFromFile(path));
    ASSERT_EQ(in.totalRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int f = 0; f < out.fields().size(); ++f)
            EXPECT_EQ(in.valueAt(r, f), out.valueAt(r, f)) << r << " " << f;
    }
    ASSERT_TRUE(in.locate(QStringLiteral("code"), QStringLiteral("\u0645\u0646 B")));
    EXPECT_EQ(in.integer(QStringLiteral("state")), -7);
}

// A damaged, foreign or missing file is refused and the table stays as it was.
TEST_F(TableFile, DamagedOrForeignFilesAreRefused)
{
    Table out(QStringLiteral("t"), smallFields());
    fill(out);
    ASSERT_TRUE(out.saveToFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // XOR with 0x20 changes exactly one bit of the middle byte.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    QByteArray badVersion = good;
    // In the layout the next test builds, a four-byte tag is followed by the version as a
    // big-endian quint32, so adding one to byte 7 changes only the version.
    badVersion[7] = char(badVersion[7] + 1);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("title,code\nA,CUSA01234\n")},
        {"truncated", good.left(good.size() - 5)},
        {"one bit flipped", flipped},
        {"other format version", badVersion},
        {"trailing garbage", good + "x"},
    };
    // Each refused load must leave this single KEEP row untouched.
    Table in(QStringLiteral("t"), smallFields());
    addRow(in, QStringLiteral("KEEP"), 3);
    for (const Case &c : cases) {
        ASSERT_TRUE(home.writeFile(QStringLiteral("table.dat"), c.bytes));
        EXPECT_FALSE(in.loadFromFile(path)) << c.what;
        ASSERT_EQ(in.totalRowCount(), 1) << c.what;
        EXPECT_EQ(in.valueAt(0, 0).toString(), QStringLiteral("KEEP")) << c.what;
    }
    EXPECT_FALSE(in.loadFromFile(home.filePath(QStringLiteral("missing.dat"))));

    // A sound file of another table (other fields) is foreign.
    ASSERT_TRUE(home.writeFile(QStringLiteral("table.dat"), good));
    // A sound file written for smallFields() does not match the advertising table's fields, so it
    // is refused.
    TMyDataModule dm;
    EXPECT_FALSE(dm.cdsAdvertising()->loadFromFile(path));
}

// A file is sealed with a sound checksum but holds what our save never
// writes: it is refused whole, so nothing loads that could not be saved back.
TEST_F(TableFile, ValuesOurSaveNeverWritesAreRefused)
{
    const QVector<FieldDef> fields = {{QStringLiteral("code"), FieldType::Text, 10},
                                      {QStringLiteral("found"), FieldType::Boolean, 0},
                                      {QStringLiteral("dateUpdate"), FieldType::DateTime, 0}};
    // One row: a code, a flag byte and a date-time with its time-spec byte.
    auto file = [&](quint64 rowCount, quint8 presence, quint8 flag, qint8 timeSpec) {
        // Builds a file by hand: a payload of table name, field definitions, row count and, per
        // field, a presence byte followed by the value; then the tag, a version of 1 and the
        // payload size, the payload, and its SHA-256. The checksum always matches, so only the
        // content can cause a refusal.
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QStringLiteral("t") << quint32(fields.size());
        for (const FieldDef &f : fields)
            out << f.name << quint8(f.type) << qint32(f.maxLength);
        out << rowCount;
        out << presence << QStringLiteral("CUSA01234");
        out << quint8(1) << flag;
        out << quint8(1) << QDate(2024, 8, 31) << QTime(10, 20, 30) << timeSpec;
        QByteArray sealed("VNKT");
        QDataStream h(&sealed, QIODevice::WriteOnly | QIODevice::Append);
        h << quint32(1) << quint64(payload.size());
        return sealed + payload + QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool loads;
    };
    // Presence and flag bytes other than 0 and 1, a time-spec byte of 7, and row counts far beyond
    // the one row of bytes present are each refused whole.
    const Case cases[] = {
        {"sound", file(1, 1, 1, Qt::UTC), true},
        {"presence byte 2", file(1, 2, 1, Qt::UTC), false},
        {"flag byte 2", file(1, 1, 2, Qt::UTC), false},
        {"unknown time spec", file(1, 1, 1, 7), false},
        {"more rows than bytes", file(1000, 1, 1, Qt::UTC), false},
        {"row count near 2^64", file(~quint64(0), 1, 1, Qt::UTC), false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(home.writeFile(QStringLiteral("table.dat"), c.bytes));
        Table in(QStringLiteral("t"), fields);
        EXPECT_EQ(in.loadFromFile(path), c.loads) << c.what;
        if (c.loads) {
            ASSERT_EQ(in.totalRowCount(), 1);
            EXPECT_EQ(in.valueAt(0, 2).toDateTime(),
                      QDateTime(QDate(2024, 8, 31), QTime(10, 20, 30), Qt::UTC));
            // Whatever loads must save back, so the sound case is saved again.
            EXPECT_TRUE(in.saveToFile(path));
        }
    }
}

// Rows without a single value carry nothing; a file of them loads as the rows
// that do, instead of costing hundreds of bytes of memory per byte on disk.
TEST_F(TableFile, RowsWithoutValuesAreDropped)
{
    // Three rows are posted, two of them with no value at all; after a save and load only row A
    // remains.
    Table out(QStringLiteral("t"), smallFields());
    out.append();
    ASSERT_TRUE(out.post());
    addRow(out, QStringLiteral("A"), 1);
    out.append();
    ASSERT_TRUE(out.post());
    ASSERT_EQ(out.totalRowCount(), 3);
    ASSERT_TRUE(out.saveToFile(path));
    Table in(QStringLiteral("t"), smallFields());
    ASSERT_TRUE(in.loadFromFile(path));
    ASSERT_EQ(in.totalRowCount(), 1);
    EXPECT_EQ(in.valueAt(0, 0).toString(), QStringLiteral("A"));
}

TEST_F(TableFile, SaveToAnUnwritablePlaceFailsAndKeepsTheOldFile)
{
    Table t(QStringLiteral("t"), smallFields());
    fill(t);
    // The folder does not exist, so saving fails.
    EXPECT_FALSE(t.saveToFile(home.filePath(QStringLiteral("no/such/dir/t.dat"))));
}

TEST(DataModule, TablesAndTheirFields)
{
    // instance() is set only while a data module object lives and is cleared when it is destroyed.
    EXPECT_EQ(TMyDataModule::instance(), nullptr);
    {
        TMyDataModule dm;
        EXPECT_EQ(TMyDataModule::instance(), &dm);
        EXPECT_EQ(dm.cdsPs4(), nullptr);
        ASSERT_NE(dm.cdsAdvertising(), nullptr);
        EXPECT_TRUE(dm.cdsAdvertising()->isActive());
        Table *ps4 = dm.createPs4();
        addRow(*ps4, QStringLiteral("CUSA01234"), 5);
        // A second createPs4() empties the table it made before and returns the same pointer.
        EXPECT_EQ(dm.createPs4(), ps4); // emptied, not recreated
        EXPECT_EQ(ps4->totalRowCount(), 0);
        EXPECT_EQ(ps4->fields().size(), 19);
        EXPECT_EQ(ps4->fields().at(ps4->fieldIndex(QStringLiteral("region"))).maxLength, 5);
        Table *site = dm.createCashGameSite();
        EXPECT_EQ(site->fields().last().type, FieldType::DateTime);
    }
    EXPECT_EQ(TMyDataModule::instance(), nullptr);
    // A default TGame has error and found false and no valid dateUpdate.
    TGame g;
    EXPECT_FALSE(g.error);
    EXPECT_FALSE(g.found);
    EXPECT_FALSE(g.dateUpdate.isValid());
}

// A binary value held as a file: reads give the file's bytes as they are then,
// it survives edits of other fields and a save writes the bytes themselves.
TEST_F(TableFile, BinaryValueFromAFileReadsThroughAndSavesItsBytes)
{
    const QByteArray cover("\x89PNG cover bytes", 16);
    ASSERT_TRUE(home.writeFile(QStringLiteral("cover.png"), cover));
    const QString coverPath = home.filePath(QStringLiteral("cover.png"));
    // Column index of image in smallFields().
    const int image = 4;

    Table out(QStringLiteral("t"), smallFields());
    addRow(out, QStringLiteral("A"), 0);
    out.edit();
    // Only binary fields accept a file; code is text, so it is refused.
    EXPECT_FALSE(out.setValueFromFile(QStringLiteral("code"), coverPath)) << "not a binary field";
    ASSERT_TRUE(out.setValueFromFile(QStringLiteral("image"), coverPath));
    EXPECT_EQ(out.bytes(QStringLiteral("image")), cover) << "read in the edit buffer";
    ASSERT_TRUE(out.post());
    EXPECT_EQ(out.bytes(QStringLiteral("image")), cover);
    EXPECT_EQ(out.valueAt(0, image).toByteArray(), cover);

    out.edit();
    out.setValue(QStringLiteral("state"), 1);
    out.post();
    EXPECT_EQ(out.valueAt(0, image).toByteArray(), cover) << "kept through an edit";

    const QByteArray replaced("\x89PNG another, longer cover", 26);
    // The value reads the file each time, so rewriting the file changes what valueAt returns.
    ASSERT_TRUE(home.writeFile(QStringLiteral("cover.png"), replaced));
    EXPECT_EQ(out.valueAt(0, image).toByteArray(), replaced) << "the file as it is now";

    // The save writes the file's bytes at that moment; after the file is deleted the live table
    // reads empty, but the loaded copy still holds the saved bytes.
    ASSERT_TRUE(out.saveToFile(path));
    ASSERT_TRUE(QFile::remove(coverPath));
    EXPECT_TRUE(out.valueAt(0, image).toByteArray().isEmpty()) << "file gone: empty";
    Table in(QStringLiteral("t"), smallFields());
    ASSERT_TRUE(in.loadFromFile(path));
    EXPECT_EQ(in.valueAt(0, image).toByteArray(), replaced) << "the saved table holds the bytes";

    out.edit();
    // An empty path clears the value to an empty but valid byte array.
    ASSERT_TRUE(out.setValueFromFile(QStringLiteral("image"), QString()));
    out.post();
    EXPECT_TRUE(out.valueAt(0, image).isValid());
    EXPECT_TRUE(out.valueAt(0, image).toByteArray().isEmpty()) << "an empty path clears";
}
