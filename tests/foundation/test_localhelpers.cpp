/*
 * Tests for small local helpers: file-size text, conversion of images to PNG, saving into the data
 * folder, atomic saves and cleanup of their leftovers, date parsing, path deletion, and cleaning
 * and measuring catalogue text. Most tests are tables of cases, with each input echoed on failure.
 * Tests that touch files use a TempAppHome, so everything lands in a throwaway home. The helpers
 * sampleImage and encode give a known image and its encoded bytes in memory, so no image files are
 * needed.
 */
#include "foundation/datafiles.h"
#include "foundation/datetimeparse.h"
#include "foundation/filesize.h"
#include "foundation/imageconvert.h"
#include "foundation/plaintext.h"
#include "foundation/savefile.h"
#include "printers.h"
#include "tempapphome.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLocale>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

QImage sampleImage()
{
    // The image is opaque green, 4 by 3 pixels, with one red pixel at (1, 2). A round trip can
    // then check both the size and one exact pixel.
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(QColor(10, 200, 30, 255));
    img.setPixelColor(1, 2, QColor(250, 0, 0));
    return img;
}

QByteArray encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded image never touches the disk.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

} // namespace

TEST(FormatFileSize, UnitsByRepeatedDivision)
{
    // Keeps the current default locale so it can be restored at the end; the C locale makes the
    // decimal point a dot.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    const struct
    {
        double size;
        const char *text;
    } cases[] = {
        {0, "0.00 B"},
        {1024, "1024.00 B"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1024.0 * 1024, "1024.00 KB"},
        {1024.0 * 1024 * 1024, "1024.00 MB"},
        {1024.0 * 1024 * 1024 * 1024, "1024.00 GB"},
        {1024.0 * 1024 * 1024 * 1024 * 1024 * 3, "3145728.00 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFileSize(c.size), QString::fromLatin1(c.text)) << c.size;
    // Under a German default locale, the decimal separator follows the locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FormatFileSize(1536), QStringLiteral("1,50 KB"));
    QLocale::setDefault(previous);
}

TEST(ConvertImageToPng, ReadsCommonFormatsAndRefusesGarbage)
{
    const QImage img = sampleImage();
    for (const char *format : {"PNG", "TIFF", "BMP", "WEBP"}) {
        // Formats that this Qt build cannot write are skipped rather than failed.
        if (!QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower()))
            continue;
        QString error;
        const QByteArray png = ConvertImageToPng(encode(img, format), &error);
        ASSERT_FALSE(png.isEmpty()) << format << " " << error.toStdString();
        EXPECT_TRUE(png.startsWith("\x89PNG")) << format;
        const QImage back = QImage::fromData(png, "PNG");
        EXPECT_EQ(back.size(), img.size()) << format;
        // Only PNG and TIFF have the pixel compared exactly; the other formats are checked by size
        // alone.
        if (QByteArray(format) == "PNG" || QByteArray(format) == "TIFF") { // keep alpha
            EXPECT_EQ(back.pixelColor(1, 2), img.pixelColor(1, 2)) << format;
        }
    }
    QString error;
    // Text that is not an image gives an empty result and an error message.
    EXPECT_TRUE(ConvertImageToPng(QByteArray("<html>not found</html>"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A PNG cut to its first 30 bytes is refused too. The error argument is left out here, which
    // shows it is optional.
    EXPECT_TRUE(ConvertImageToPng(encode(img, "PNG").left(30)).isEmpty());
}

TEST(SaveToData, WritesTheWholeStreamWhateverItsPosition)
{
    TempAppHome home;
    // These 25 bytes include a zero byte, so the length is given explicitly; the saved file must
    // hold all of them.
    QByteArray content("cover bytes \0 with a zero", 25);
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    // The stream starts at its end, yet the whole content must be saved. The position is expected
    // back at the end afterwards.
    stream.seek(stream.size());
    ASSERT_TRUE(SaveStreamToData(&stream, QStringLiteral("CUSA01234"), QStringLiteral("game"),
                                 QStringLiteral("png")));
    EXPECT_EQ(stream.pos(), stream.size());
    EXPECT_EQ(home.readFile(QStringLiteral("data/game/CUSA01234.png")), content);
    // Replaces an existing file.
    ASSERT_TRUE(SaveStreamToData(QByteArray("new"), QStringLiteral("CUSA01234"),
                                 QStringLiteral("game"), QStringLiteral("png")));
    EXPECT_EQ(home.readFile(QStringLiteral("data/game/CUSA01234.png")), QByteArray("new"));
}

TEST(SaveToData, ImageIsPngWhateverTheExtension)
{
    TempAppHome home;
    // The image is saved as PNG bytes even under a .jpg name. The backslash in the subfolder
    // becomes a nested game/covers folder.
    ASSERT_TRUE(SaveImageToData(sampleImage(), QStringLiteral("PPSA01234"),
                                QStringLiteral("game\\covers"), QStringLiteral("jpg")));
    const QByteArray saved = home.readFile(QStringLiteral("data/game/covers/PPSA01234.jpg"));
    EXPECT_TRUE(saved.startsWith("\x89PNG"));
    // A null image is refused.
    EXPECT_FALSE(SaveImageToData(QImage(), QStringLiteral("x"), QStringLiteral("game"),
                                 QStringLiteral("png")));
}

// Names come from package files and catalogue answers: they may not choose
// where the file goes.
TEST(SaveToData, NamesThatLeaveTheDataFolderAreRefused)
{
    TempAppHome home;
    const struct
    {
        const char *name, *sub;
    } cases[] = {
        {"../../escape", "game"},
        {"..", "game"},
        {"a/b", "game"},
        {"a\\b", "game"},
        {"", "game"},
        {"x", "../outside"},
        {"x", "/tmp"},
        {"x", "game/../.."},
    };
    // Each case has a name with a separator, "..", or nothing at all, or a subfolder that climbs
    // out or is absolute. Each must fail and give a reason.
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(SaveStreamToData(QByteArray("x"), QString::fromUtf8(c.name),
                                      QString::fromUtf8(c.sub), QStringLiteral("png"), &error))
            << c.name << " in " << c.sub;
        EXPECT_FALSE(error.isEmpty());
    }
    // No file may have appeared directly in the home either.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty());
}

TEST(SaveToData, FolderThatCannotBeCreated)
{
    TempAppHome home;
    // A plain file named data/game stands where the folder must be created.
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/game"), "a file"));
    QString error;
    EXPECT_FALSE(SaveStreamToData(QByteArray("x"), QStringLiteral("CUSA01234"),
                                  QStringLiteral("game"), QStringLiteral("png"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A kill at the rename of a save leaves a full temporary file: the next start
// removes those of the program's own files, once they are no longer being
// written, and nothing else.
TEST(SaveFile, LeftoversOfKilledSavesAreRemovedAtTheNextStart)
{
    TempAppHome home;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const struct
    {
        const char *name;
        bool old;
        bool removed;
    } files[] = {
        {"data/setting.ini.Ab12Cd", true, true},
        {"data/Advertising.dat.x9Y8z7", true, true},
        {"data/game/cashGame.dat.QwErTy", true, true},
        {"data/game/packages.dat.000000", true, true},
        {"data/game/CUSA01234.png.aB3dE5", true, true},
        {"data/game/cashGame.dat.Fresh1", false, false}, // another copy's save under way
        {"data/game/cashGame.dat", true, false},
        {"data/setting.ini.bak", true, false},
        {"data/game/notes.txt.Ab12Cd", true, false},
        {"data/game/cashGame.dat.tooLong1", true, false},
    };
    for (const auto &f : files) {
        ASSERT_TRUE(home.writeFile(QString::fromUtf8(f.name), "x"));
        QFile file(home.filePath(QString::fromUtf8(f.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Opening the file for writing and moving its modification time an hour back is what makes
        // it count as old.
        if (f.old)
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(removeAllSaveLeftovers(), 5);
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(home.filePath(QString::fromUtf8(f.name))), !f.removed) << f.name;
}

// Every step of a save is checked: a failure at any of them leaves the old
// file as it was and no temporary file, and says which step and why.
TEST(SaveFile, FailureAtAnyStepKeepsTheOldFile)
{
    TempAppHome home;
    const QString path = home.filePath(QStringLiteral("data/file.dat"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(saveFile(path, "old"));
    using Step = SaveFileTesting::Step;
    // Each step is made to fail in turn with ENOSPC. The injection is switched off right after the
    // save, so the checks and later saves run normally.
    for (const Step step : {Step::Create, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        SaveFileTesting::failAt(step, ENOSPC);
        SaveFailure failure;
        EXPECT_FALSE(saveFile(path, "new", &failure));
        SaveFileTesting::failAt(Step::None, 0);
        EXPECT_EQ(home.readFile(QStringLiteral("data/file.dat")), QByteArray("old"));
        EXPECT_EQ(failure.path, path);
        EXPECT_EQ(failure.error, ENOSPC);
        // ENOSPC is reported as a full disk. The folder must still hold only file.dat, with the
        // old bytes.
        EXPECT_EQ(failure.reason(), QStringLiteral("the disk is full"));
        EXPECT_EQ(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files),
                  QStringList {QStringLiteral("file.dat")});
    }
    SaveFailure failure;
    EXPECT_FALSE(saveFile(home.filePath(QStringLiteral("missing/file.dat")), "x", &failure));
    // A save into a folder that does not exist reports that, rather than a disk error.
    EXPECT_EQ(failure.reason(), QStringLiteral("the folder does not exist"));
    // With injection off, the same path saves normally.
    ASSERT_TRUE(saveFile(path, "new"));
    EXPECT_EQ(home.readFile(QStringLiteral("data/file.dat")), QByteArray("new"));
}

TEST(ParseDateTime, RecordServerForms)
{
    const QString d = QStringLiteral("yyyy-MM-dd");
    const QString t = QStringLiteral("hh:mm:ss");
    const struct
    {
        const char *text;
        QDateTime expected; // invalid: must fail
    } cases[] = {
        {"2024-08-31 10:20:30", QDateTime(QDate(2024, 8, 31), QTime(10, 20, 30))},
        {"2024-8-1 9:05:07", QDateTime(QDate(2024, 8, 1), QTime(9, 5, 7))},
        {"2024-08-31 23:59:59", QDateTime(QDate(2024, 8, 31), QTime(23, 59, 59))},
        {"2024-08-31", QDateTime(QDate(2024, 8, 31), QTime(0, 0))},
        {"2024/08/31 10:20:30", QDateTime()},
        {"2024-02-30 10:20:30", QDateTime()},
        {"2024-08-31 25:00:00", QDateTime()},
        {"", QDateTime()},
        {"null", QDateTime()},
    };
    for (const auto &c : cases) {
        const auto parsed = ParseDateTime(QString::fromLatin1(c.text), d, t);
        if (c.expected.isValid()) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST(DeletePath, FoldersFilesAndLinks)
{
    TempAppHome home;
    ASSERT_TRUE(home.writeFile(QStringLiteral("update/extract/a/b/c.txt"), "x"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("update/extract/d.txt"), "x"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("keep/precious.txt"), "x"));
    // A link inside the deleted tree to a folder outside it: only the link goes.
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("keep")),
                            home.filePath(QStringLiteral("update/extract/link"))));
    DeletePath(home.filePath(QStringLiteral("update/extract")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("update/extract"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("keep/precious.txt"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("update"))));

    DeletePath(home.filePath(QStringLiteral("keep/precious.txt")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("keep/precious.txt"))));
    // A path that does not exist is ignored without error.
    DeletePath(home.filePath(QStringLiteral("no/such/thing"))); // silent

    // An empty path is not the current folder.
    ASSERT_TRUE(home.writeFile(QStringLiteral("cwd/file.txt"), "x"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(home.filePath(QStringLiteral("cwd")));
    // Empty and blank paths delete nothing, even with the current folder set to cwd holding a
    // file.
    DeletePath(QString());
    DeletePath(QStringLiteral("  "));
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("cwd/file.txt"))));
}

TEST(PlainText, ControlCharactersLeaveCatalogueText)
{
    const auto ch = [](char16_t u) { return QString(QChar(u)); };
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Game\u0000 Title\u001B[31m"), QStringLiteral("Game Title[31m")},
        {QStringLiteral("Two\nLines\r\n\tand\u2028more"), QStringLiteral("Two Lines   and more")},
        {QStringLiteral("\u0085C1\u009F\u007F"), QStringLiteral("C1")},
        // The zero-width non-joiner is part of Persian words.
        {QStringLiteral("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"),
         QStringLiteral("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645")},
        {QStringLiteral("<b>kept</b>"), QStringLiteral("<b>kept</b>")},
        // Overrides and isolates would make "exe.txt" read as "txt.exe" (built from
        // code points: the compiler rightly warns about them in source text).
        {QStringLiteral("a") + ch(0x202E) + QStringLiteral("exe.txt") + ch(0x202C) + ch(0x2066)
             + QStringLiteral("b") + ch(0x2069) + ch(0x202A) + ch(0x202B) + ch(0x202D) + ch(0x2067)
             + ch(0x2068),
         QStringLiteral("aexe.txtb")},
        {QStringLiteral("Zero") + ch(0x200B) + QStringLiteral("width ") + ch(0x200E) + ch(0x200F)
             + QStringLiteral("marks"),
         QStringLiteral("Zerowidth ") + ch(0x200E) + ch(0x200F) + QStringLiteral("marks")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutControlCharacters(c.in), c.out) << c.in.toStdString();
}

// The checker's text table pads its columns by these widths.
TEST(PlainText, TerminalColumnsCountWideCharactersTwice)
{
    const struct
    {
        QString text;
        int columns;
    } cases[] = {
        {QStringLiteral("CUSA00001"), 9},
        {QStringLiteral("原神"), 4},
        {QStringLiteral("검은 사막"), 9},
        {QStringLiteral("ファイナルファンタジーⅦ"), 23}, // the Roman numeral is narrow
        {QStringLiteral("ＡＢ"), 4}, // full width Latin
        {QStringLiteral("Pok\u0065\u0301mon"), 7}, // a combining accent takes no column
        {QStringLiteral("\u0645\u06cc\u200c\u062e"), 3}, // the non-joiner takes none
    };
    for (const auto &c : cases)
        EXPECT_EQ(terminalColumns(c.text), c.columns) << c.text.toStdString();
}
