/*
 * Tests for the event log. AddLog formats a line and keeps it in a process-wide list,
 * EventLog::lines. When its last argument is true, it saves to data/log.txt under the app home,
 * but only while that file already exists. The fixture resets the log's state around every test
 * and reads the file back with the time of day masked, so lines compare as plain text. The tests
 * cover line layout, the EMPTY marker, deferred saves, rebuilding a file changed by someone else,
 * and many threads logging at once.
 */
#include "foundation/eventlog.h"
#include "printers.h"
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each test starts as a fresh process would: no kept lines, its own folder.
class EventLogTest : public ::testing::Test
{
protected:
    TempAppHome home;

    // The kept lines are process-wide, so they are reset before and after each test; otherwise one
    // test's lines would show up in the next test's file.
    void SetUp() override { EventLog::resetForTests(); }
    void TearDown() override { EventLog::resetForTests(); }

    // The tests create the file themselves, because AddLog never writes when it is missing.
    void createLogFile(const QByteArray &content = QByteArray())
    {
        ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), content));
    }
    QByteArray logFile() const { return home.readFile(QStringLiteral("data/log.txt")); }
    bool logExists() const { return QFile::exists(home.filePath(QStringLiteral("data/log.txt"))); }

    // The lines of the file, with the time of day replaced by T.
    QStringList fileLines() const
    {
        // Lines end in CRLF, so splitting "a\r\nb\r\n" gives a, b and an empty string, and
        // removeLast drops that empty string. Empty text splits to one empty string, which is
        // dropped the same way.
        const QString text = QString::fromUtf8(logFile());
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        // Each line must start with the fixed prefix, a two-digit hh:mm:ss time and " -> ". That
        // head is replaced by "T -> ", so a line logged at 10:20:30 compares as "T -> ...".
        static const QRegularExpression time(QStringLiteral("^Brastel:\\d\\d:\\d\\d:\\d\\d -> "));
        for (QString &l : lines) {
            EXPECT_TRUE(time.match(l).hasMatch()) << l.toStdString();
            l.replace(time, QStringLiteral("T -> "));
        }
        return lines;
    }
};

} // namespace

TEST_F(EventLogTest, LineShapes)
{
    struct Case
    {
        const char *className, *stepTag, *text, *expected;
    };
    // Class and step tag are joined by a dot, and ": " comes only between a step tag and a
    // non-empty text. So "TfmMain" with no step and the text "text" gives "TfmMain.text", and a
    // lone text gives "T -> empty". Non-Latin text survives the UTF-8 round trip unchanged.
    const Case cases[] = {
        {"Project", "Initialize", "OK", "T -> Project.Initialize: OK"},
        {"Utility", "GetHtml.url", "", "T -> Utility.GetHtml.url"},
        {"", "Start", "X", "T -> Start: X"},
        {"TfmMain", "", "text", "T -> TfmMain.text"},
        {"", "", "", "T -> "},
        {"", "", "empty", "T -> empty"},
        {"tshPs4", "FindGameOfFolder.SourceFolder", "/g/\u0627\u06cc \u00e9",
         "T -> tshPs4.FindGameOfFolder.SourceFolder: /g/\u0627\u06cc \u00e9"},
    };
    createLogFile();
    QStringList expected;
    for (const Case &c : cases) {
        AddLog(QString::fromUtf8(c.className), QString::fromUtf8(c.stepTag),
               QString::fromUtf8(c.text), true);
        expected << QString::fromUtf8(c.expected);
    }
    EXPECT_EQ(fileLines(), expected);
    // BoolText spells the values with a capital first letter.
    EXPECT_EQ(BoolText(true), QStringLiteral("True"));
    EXPECT_EQ(BoolText(false), QStringLiteral("False"));
}

TEST_F(EventLogTest, WithoutTheFileNothingIsKeptOrWritten)
{
    for (int i = 0; i < 5; ++i)
        AddLog(QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("t"), i % 2 == 0);
    // The data folder is still created even though no log file is written.
    EXPECT_FALSE(logExists());
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("data"))).exists());
    // The list stays empty too: lines logged while the file is missing are not kept for later.
    EXPECT_TRUE(EventLog::lines().isEmpty());

    // Lines logged while the file was missing never reach it.
    createLogFile();
    AddLog(QString(), QString(), QStringLiteral("after"), true);
    EXPECT_EQ(fileLines(), QStringList {QStringLiteral("T -> after")});
}

TEST_F(EventLogTest, EmptyMarkerEmptiesAFileAtStartAndIsNeverALine)
{
    createLogFile("trace of an earlier run\r\n");
    // The EMPTY marker with a save cuts an existing file to zero bytes and adds no line of its
    // own.
    AddLog(QString(), QString(), QStringLiteral("EMPTY"), true);
    EXPECT_TRUE(logExists());
    EXPECT_EQ(logFile().size(), 0);

    // Without a save the marker is still no line.
    AddLog(QString(), QString(), QStringLiteral("EMPTY"), false);
    EXPECT_TRUE(EventLog::lines().isEmpty());
}

TEST_F(EventLogTest, UnsavedLinesReachTheFileWithTheNextSave)
{
    createLogFile();
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        AddLog(QStringLiteral("C"), QStringLiteral("S"), QString::number(i), false);
        expected << QStringLiteral("T -> C.S: %1").arg(i);
    }
    // Ten unsaved lines leave the file untouched. The next save writes them all, in order.
    EXPECT_EQ(logFile().size(), 0);
    AddLog(QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("EMPTY"), true);
    EXPECT_EQ(fileLines(), expected); // ten: the marker adds none
    AddLog(QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("10"), true);
    expected << QStringLiteral("T -> C.S: 10");
    EXPECT_EQ(fileLines(), expected);
}

// Saves append when the file is still ours; whatever else happened to the file
// (emptied, replaced, deleted and re-created) it again holds exactly the list.
TEST_F(EventLogTest, FileAlwaysHoldsExactlyTheList)
{
    createLogFile();
    AddLog(QString(), QString(), QStringLiteral("1"), true);
    AddLog(QString(), QString(), QStringLiteral("2"), true);
    const QStringList two = {QStringLiteral("T -> 1"), QStringLiteral("T -> 2")};
    EXPECT_EQ(fileLines(), two);

    // Another instance rewrote the file with its own lines.
    createLogFile("Brastel:00:00:00 -> other instance\r\n");
    // The other instance's line is dropped: the file is rewritten with our two kept lines plus the
    // new one.
    AddLog(QString(), QString(), QStringLiteral("3"), true);
    EXPECT_EQ(fileLines(), two + QStringList {QStringLiteral("T -> 3")});

    // Emptied by hand.
    createLogFile();
    AddLog(QString(), QString(), QStringLiteral("4"), true);
    // Four lines, 1 to 4, rebuilt from the list into the emptied file.
    EXPECT_EQ(fileLines().size(), 4);

    // Deleted: nothing is kept; re-created: the earlier lines come back.
    QFile::remove(home.filePath(QStringLiteral("data/log.txt")));
    // Logged while the file is gone, "lost" is not kept, so the rebuilt file below holds 1 to 5
    // without it.
    AddLog(QString(), QString(), QStringLiteral("lost"), true);
    EXPECT_FALSE(logExists());
    createLogFile();
    AddLog(QString(), QString(), QStringLiteral("5"), true);
    EXPECT_EQ(
        fileLines(),
        (QStringList {QStringLiteral("T -> 1"), QStringLiteral("T -> 2"), QStringLiteral("T -> 3"),
                      QStringLiteral("T -> 4"), QStringLiteral("T -> 5")}));
}

// Eight threads each log 200 lines and save every third one. A final EMPTY save flushes whatever
// is still unsaved without adding a line.
TEST_F(EventLogTest, ManyThreadsLoseNoLine)
{
    createLogFile();
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                AddLog(QStringLiteral("TSyncGameThread"), QStringLiteral("Execute"),
                       QStringLiteral("%1-%2").arg(t).arg(i), i % 3 == 0);
        });
    }
    for (auto &w : workers)
        w.join();
    AddLog(QString(), QString(), QStringLiteral("EMPTY"), true);
    const QStringList lines = fileLines();
    // There are 1600 lines, and all 1600 distinct texts are found below. Together these show that
    // no line was lost or written twice.
    ASSERT_EQ(lines.size(), threads * perThread);
    QSet<QString> seen;
    for (const QString &l : lines)
        seen.insert(l);
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i)
            EXPECT_TRUE(
                seen.contains(QStringLiteral("T -> TSyncGameThread.Execute: %1-%2").arg(t).arg(i)));
    }
}
