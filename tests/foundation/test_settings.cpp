#include "foundation/inifile.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"
#include "foundation/settingsfile.h"
#include "printers.h"
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cerrno>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    TempAppHome home;
    const QString file = QStringLiteral("data/setting.ini");

    const QString copy = QStringLiteral("data/setting.ini.bak");

    QByteArray ini() const { return home.readFile(file); }
    // A file of the user's own: the copy of what the program wrote before goes.
    void setIni(const QByteArray &content)
    {
        QFile::remove(home.filePath(copy));
        ASSERT_TRUE(home.writeFile(file, content));
    }
};

} // namespace

TEST_F(SettingsTest, DefaultsWithoutAFileAndNoFileCreated)
{
    EXPECT_EQ(settingString(SettingKeys::category(3)), QStringLiteral("Category 3"));
    EXPECT_EQ(settingString(SettingKeys::path(1)), QString());
    EXPECT_EQ(settingLong(SettingKeys::themeIndex()), 0);
    EXPECT_EQ(settingString(SettingKeys::themeName()), QStringLiteral("Aqua Light Slate"));
    EXPECT_EQ(settingLong(SettingKeys::cacheMaxAgeHours()), 24);
    // isPath1 defaults differ by reader.
    EXPECT_TRUE(settingBool(SettingKeys::isPath(1), SettingReader::SettingsPage));
    EXPECT_FALSE(settingBool(SettingKeys::isPath(1), SettingReader::ScanRun));
    EXPECT_FALSE(settingBool(SettingKeys::isPath(2), SettingReader::SettingsPage));
    EXPECT_EQ(ReadSettingString(QStringLiteral("nokey"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(QFile::exists(home.filePath(file)));
}

TEST_F(SettingsTest, ValuesRoundTripInTheirOwnSections)
{
    const QString path = QStringLiteral("/mnt/Games \u0628\u0627\u0632\u06cc/PS4 = A");
    ASSERT_TRUE(WriteSettingString(QStringLiteral("Path2"), path));
    ASSERT_TRUE(WriteSettingString(QStringLiteral("Category2"), QString()));
    ASSERT_TRUE(WriteSettingBool(QStringLiteral("isPath2"), true));
    ASSERT_TRUE(WriteSettingLong(QStringLiteral("themeIndex"), -2147483647 - 1));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path2"), QString()), path);
    // Present but empty is not the default.
    EXPECT_EQ(settingString(SettingKeys::category(2)), QString());
    EXPECT_TRUE(ReadSettingBool(QStringLiteral("isPath2"), false));
    EXPECT_EQ(ReadSettingLong(QStringLiteral("themeIndex"), 7), -2147483647 - 1);
    // The section comes from the type: the same name in another type is unset.
    EXPECT_EQ(ReadSettingLong(QStringLiteral("isPath2"), 7), 7);
    EXPECT_EQ(ReadSettingString(QStringLiteral("themeIndex"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(SettingsTest, StoredTextsReadAsIntegers)
{
    struct Case
    {
        const char *stored;
        bool boolean; // default false
        qint32 number; // default 42
    };
    const Case cases[] = {
        {"1", true, 1},     {"0", false, 0},
        {"2", true, 2},     {"-1", true, -1},
        {" 7 ", true, 7},   {"yes", false, 42},
        {"abc", false, 42}, {"", false, 42},
        {"1.5", false, 42}, {"99999999999", false, 42},
    };
    for (const Case &c : cases) {
        setIni(QByteArray("[BooleanValue]\nk=") + c.stored + "\n[LongValue]\nk=" + c.stored + "\n");
        EXPECT_EQ(ReadSettingBool(QStringLiteral("k"), false), c.boolean) << c.stored;
        EXPECT_EQ(ReadSettingLong(QStringLiteral("k"), 42), c.number) << c.stored;
    }
}

// A write touches only its own line; comments, odd lines, blank lines, the
// byte order mark, CR LF line ends and the spelling of other keys survive.
TEST_F(SettingsTest, WritesChangeOnlyTheirOwnLine)
{
    const QByteArray before = "\xEF\xBB\xBF; made by hand\r\n"
                              "[StringValue]\r\n"
                              "Path1 = D:\\Games\r\n"
                              "this line is odd\r\n"
                              "PATH2=old\r\n"
                              "Category1=\xD8\xA8\xD8\xA7\xD8\xB2\xDB\x8C\r\n"
                              "\r\n"
                              "[BooleanValue]\r\n"
                              "isPath1=1\r\n"
                              "[Other]\r\n"
                              "Path2=not ours\r\n";
    setIni(before);
    ASSERT_TRUE(WriteSettingString(QStringLiteral("Path2"), QStringLiteral("E:\\New")));
    QByteArray expected = before;
    expected.replace("PATH2=old", "Path2=E:\\New");
    EXPECT_EQ(ini(), expected);
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path1"), QString()), QStringLiteral("D:\\Games"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Category1"), QString()),
              QStringLiteral("\u0628\u0627\u0632\u06cc"));

    // A new key goes to the end of its section, before the blank line.
    ASSERT_TRUE(WriteSettingString(QStringLiteral("Path3"), QStringLiteral("x")));
    expected.replace("\r\n\r\n[BooleanValue]", "\r\nPath3=x\r\n\r\n[BooleanValue]");
    EXPECT_EQ(ini(), expected);

    // A new section goes to the end of the file.
    ASSERT_TRUE(WriteSettingLong(QStringLiteral("themeIndex"), 1));
    expected += "[LongValue]\r\nthemeIndex=1\r\n";
    EXPECT_EQ(ini(), expected);
}

TEST_F(SettingsTest, OddFilesStillWork)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        const char *expectedAfterWrite;
    };
    const Case cases[] = {
        {"no final line end", "[StringValue]\nPath1=a", "[StringValue]\nPath1=a\nPath2=v\n"},
        {"section line without end", "[StringValue]", "[StringValue]\nPath2=v\n"},
        {"garbage only", "\x01\x02 =\xFF\xFE", "\x01\x02 =\xFF\xFE\n[StringValue]\nPath2=v\n"},
        {"second section of the name is ignored",
         "[StringValue]\nPath1=a\n[StringValue]\nPath2=b\n",
         "[StringValue]\nPath1=a\nPath2=v\n[StringValue]\nPath2=b\n"},
    };
    for (const Case &c : cases) {
        setIni(c.content);
        EXPECT_EQ(ReadSettingString(QStringLiteral("Path2"), QStringLiteral("d")),
                  QStringLiteral("d"))
            << c.what;
        ASSERT_TRUE(WriteSettingString(QStringLiteral("Path2"), QStringLiteral("v"))) << c.what;
        EXPECT_EQ(ini(), QByteArray(c.expectedAfterWrite)) << c.what;
        EXPECT_EQ(ReadSettingString(QStringLiteral("Path2"), QString()), QStringLiteral("v"));
    }
}

// A value with a line break would write lines of its own (another key, another
// section): it is refused and the file stays as it was.
TEST_F(SettingsTest, ValuesThatWouldAddLinesAreRefused)
{
    setIni("[StringValue]\nPath1=a\n");
    EXPECT_FALSE(WriteSettingString(QStringLiteral("Path1"),
                                    QStringLiteral("x\n[BooleanValue]\nisPath5=1")));
    EXPECT_FALSE(WriteSettingString(QStringLiteral("a=b"), QStringLiteral("x")));
    EXPECT_FALSE(WriteSettingString(QString(), QStringLiteral("x")));
    EXPECT_EQ(ini(), QByteArray("[StringValue]\nPath1=a\n"));
}

// A name that starts with a character nobody sees would never match the key
// a reader asks for, so every write would add another line.
TEST_F(SettingsTest, NamesStartingInvisibleAreRefused)
{
    setIni("[StringValue]\nPath1=a\n");
    const QString names[] = {
        QStringLiteral("\uFEFFPath1"),
        QStringLiteral("\u200BPath1"),
        QStringLiteral("\u0001Path1"),
        QStringLiteral("\u0301Path1"),
        QString(QChar(0xDB40)) + QChar(0xDC01) + QLatin1String("x"),
    };
    for (const QString &name : names) {
        EXPECT_FALSE(WriteSettingString(name, QStringLiteral("x"))) << name.toStdString();
        IniFile ini(QByteArray("[StringValue]\nPath1=a\n"));
        EXPECT_FALSE(ini.setValue(name, QStringLiteral("Path1"), QStringLiteral("x")));
    }
    EXPECT_EQ(ini(), QByteArray("[StringValue]\nPath1=a\n"));
    // Such characters further in are the user's business.
    EXPECT_TRUE(WriteSettingString(QStringLiteral("Path\u200B9"), QStringLiteral("x")));
}

// The settings page's Save writes one file with all its values: nothing is
// seen before save(), a refused value does not stop the others, and a file
// that could not be read is never replaced by a few keys.
TEST_F(SettingsTest, ABatchIsWrittenOnce)
{
    setIni("; mine\n[StringValue]\nPath1=a\n");
    SettingsFile batch;
    EXPECT_EQ(batch.string(SettingKeys::path(1)), QStringLiteral("a"));
    EXPECT_TRUE(batch.setString(SettingKeys::path(1), QStringLiteral("b")));
    EXPECT_TRUE(batch.setBoolean(SettingKeys::isPath(3), true));
    EXPECT_TRUE(batch.setInteger(SettingKeys::themeIndex(), 1));
    EXPECT_FALSE(batch.setString(SettingKeys::path(2), QStringLiteral("x\ny")));
    EXPECT_EQ(batch.string(SettingKeys::path(1)), QStringLiteral("b"));
    EXPECT_EQ(ReadSettingString(SettingKeys::path(1), QString()), QStringLiteral("a"));
    EXPECT_FALSE(batch.save()); // one value refused; the rest is written
    EXPECT_EQ(ini(),
              QByteArray("; mine\n[StringValue]\nPath1=b\n[BooleanValue]\nisPath3=1\n"
                         "[LongValue]\nthemeIndex=1\n"));
}

TEST_F(SettingsTest, ABatchNeverReplacesAFileItCouldNotRead)
{
    setIni("[LongValue]\nthemeIndex=1\n");
    QFile f(home.filePath(file));
    ASSERT_TRUE(f.setPermissions(QFileDevice::WriteOwner));
    if (f.open(QIODevice::ReadOnly)) {
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "file permissions are not enforced for this user";
    }
    SettingsFile unreadable;
    EXPECT_EQ(unreadable.integer(SettingKeys::themeIndex()), 0);
    EXPECT_TRUE(unreadable.setString(SettingKeys::path(4), QStringLiteral("c")));
    EXPECT_FALSE(unreadable.save());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadSettingLong(SettingKeys::themeIndex(), 0), 1);
}

TEST_F(SettingsTest, WriteFailsOnAReadOnlyFileAndLeavesIt)
{
    setIni("[StringValue]\nPath1=a\n");
    QFile f(home.filePath(file));
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner));
    if (f.open(QIODevice::Append)) {
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "file permissions are not enforced for this user";
    }
    EXPECT_FALSE(WriteSettingString(QStringLiteral("Path1"), QStringLiteral("b")));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path1"), QString()), QStringLiteral("a"));
}

TEST_F(SettingsTest, DataFolderThatCannotBeCreated)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("data"), "a file, not a folder"));
    EXPECT_EQ(settingString(SettingKeys::category(1)), QStringLiteral("Category 1"));
    // The path falls back to the current directory, which here is not ours to
    // write; only the result matters: no crash, a default read.
    EXPECT_EQ(ReadSettingLong(QStringLiteral("themeIndex"), 3), 3);
}

TEST(IniFile, KeyNamesCompareWithoutCase)
{
    IniFile ini("[stringvalue]\n  PATH1  =  spaced value  \n;Path2=commented\n");
    EXPECT_EQ(ini.value(QStringLiteral("StringValue"), QStringLiteral("path1")),
              QStringLiteral("spaced value"));
    EXPECT_FALSE(ini.value(QStringLiteral("StringValue"), QStringLiteral("Path2")));
    ASSERT_TRUE(
        ini.setValue(QStringLiteral("StringValue"), QStringLiteral("Path1"), QStringLiteral("b")));
    EXPECT_EQ(ini.content(), QByteArray("[stringvalue]\nPath1=b\n;Path2=commented\n"));
}

// Found by fuzzing: a section name with a line break in front was trimmed
// when written but not when read, so the value written was never found.
TEST(IniFile, NamesAreTrimmedWhenReadAsWhenWritten)
{
    IniFile ini;
    ASSERT_TRUE(ini.setValue(QStringLiteral("\nx"), QStringLiteral(" -5ue "), QStringLiteral("v")));
    EXPECT_EQ(ini.value(QStringLiteral("\nx"), QStringLiteral(" -5ue ")), QStringLiteral("v"));
    EXPECT_EQ(ini.value(QStringLiteral("x"), QStringLiteral("-5ue")), QStringLiteral("v"));
}

// Every save leaves the last good file as a second copy; a main file that a
// crash, a full disk or a stopped copy left empty, cut short or zero-filled is
// replaced by that copy, the user is told once, and the folders are there.
TEST_F(SettingsTest, DamagedFileIsReplacedByItsLastGoodCopy)
{
    ASSERT_TRUE(WriteSettingString(SettingKeys::path(1), QStringLiteral("/games/ps4")));
    ASSERT_TRUE(WriteSettingBool(SettingKeys::isPath(1), true));
    const QByteArray good = ini();
    ASSERT_EQ(home.readFile(copy), good);

    const struct
    {
        const char *what;
        QByteArray content;
    } damages[] = {
        {"empty", QByteArray()},
        {"cut in half", good.left(good.size() / 2)},
        {"cut before the flags", good.left(good.indexOf("[BooleanValue]"))},
        {"zero-filled", QByteArray(good.size(), '\0')},
        {"blank", QByteArray("\n\n")},
    };
    for (const auto &d : damages) {
        SaveFailures::instance()->reset();
        ASSERT_TRUE(home.writeFile(file, d.content));
        EXPECT_EQ(settingString(SettingKeys::path(1)), QStringLiteral("/games/ps4")) << d.what;
        EXPECT_TRUE(settingBool(SettingKeys::isPath(1), SettingReader::ScanRun)) << d.what;
        EXPECT_EQ(ini(), good) << d.what << ": the file is put back";
    }
    // Told once a run, however often the file is read.
    EXPECT_LE(SaveFailures::instance()->told().size(), 1);

    // A file the user changed is no damage: it is read as it is.
    ASSERT_TRUE(home.writeFile(file, "[StringValue]\nPath1=/elsewhere\n"));
    EXPECT_EQ(settingString(SettingKeys::path(1)), QStringLiteral("/elsewhere"));
}

// A save that fails at any step (the disk is full, the folder is read-only)
// leaves both the file and its copy as they were, and says why.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE(WriteSettingString(SettingKeys::path(1), QStringLiteral("/games/ps4")));
    const QByteArray good = ini();
    using Step = SaveFileTesting::Step;
    const struct
    {
        Step step;
        int error;
        const char *words;
    } steps[] = {
        {Step::Create, EROFS, "read-only"},          {Step::Write, ENOSPC, "disk is full"},
        {Step::Sync, ENOSPC, "disk is full"},        {Step::Close, EIO, "could not be written"},
        {Step::Rename, EACCES, "permission denied"},
    };
    for (const auto &s : steps) {
        SaveFailures::instance()->reset();
        QSignalSpy failed(SaveFailures::instance(), &SaveFailures::saveFailed);
        SaveFileTesting::failAt(s.step, s.error, QStringLiteral("setting.ini"));
        EXPECT_FALSE(WriteSettingString(SettingKeys::path(1), QStringLiteral("/lost")));
        SaveFileTesting::failAt(Step::None, 0);
        EXPECT_EQ(ini(), good) << s.words;
        EXPECT_EQ(home.readFile(copy), good) << s.words;
        ASSERT_EQ(failed.size(), 1) << s.words;
        EXPECT_TRUE(failed.at(0).at(1).toString().contains(QString::fromUtf8(s.words)))
            << failed.at(0).at(1).toString().toStdString();
        EXPECT_EQ(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files),
                  (QStringList {QStringLiteral("setting.ini"), QStringLiteral("setting.ini.bak")}))
            << "no temporary file is left";
    }
}
