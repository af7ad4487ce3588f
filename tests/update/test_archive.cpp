/*
 * Tests the update archive's steps in isolation: checking the signature of the downloaded bytes
 * against the configured public key, extracting under limits and path rules, taking a file name
 * from a Content-Disposition header, and formatting size and progress texts. Each archive is built
 * in memory with makeZip and written into a QTemporaryDir, so no network is needed and nothing is
 * left behind. The extraction tests require a refused archive to leave the output folder empty, so
 * every entry must be judged before any is written.
 */
#include "updatefixture.h"

#include "update/updatecontroller.h"
#include "update/updatesignature.h"
#include "update/updateunzip.h"

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Table of cases: only the exact signed bytes, with a valid base64 signature and a key of the
// right length, verify. Every other case must fail and also fill in why, while success must leave
// why empty.
TEST(UpdateSignature, AcceptsOnlyTheSignedBytesUnderTheConfiguredKey)
{
    QTemporaryDir dir;
    const SigningKey vendor;
    const SigningKey other;
    const QByteArray archive = makeZip({{QStringLiteral("varnock"), QByteArray(5000, 'x')}});
    const QString good = vendor.sign(archive);
    QByteArray altered = archive;
    // Flips the lowest bit of byte 100, so the length stays the same and only the content differs.
    altered[100] = char(altered[100] ^ 1);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString signature;
        QString key;
        bool valid;
    };
    const Case cases[] = {
        {"signed by the vendor", archive, good, vendor.publicKey(), true},
        {"no key configured", archive, good, QString(), false},
        {"no signature", archive, QString(), vendor.publicKey(), false},
        {"another key", archive, good, other.publicKey(), false},
        {"signed by another key", archive, other.sign(archive), vendor.publicKey(), false},
        {"one bit changed", altered, good, vendor.publicKey(), false},
        {"truncated", archive.left(archive.size() - 1), good, vendor.publicKey(), false},
        {"a byte appended", archive + 'x', good, vendor.publicKey(), false},
        {"signature not base64", archive, QStringLiteral("@@@@"), vendor.publicKey(), false},
        {"key of the wrong length", archive, good, QStringLiteral("AAAA"), false},
    };
    for (const Case &c : cases) {
        // The same path is overwritten on each round, so each case sees only its own bytes.
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        QString why;
        EXPECT_EQ(VerifyUpdateArchive(path, c.signature, c.key, &why), c.valid) << c.what;
        EXPECT_EQ(why.isEmpty(), c.valid) << c.what << ": " << why.toStdString();
    }
    QString why;
    // A path with no file behind it must also fail, rather than count as verified.
    EXPECT_FALSE(VerifyUpdateArchive(dir.filePath(QStringLiteral("missing.zip")), good,
                                     vendor.publicKey(), &why));
}

// Modes follow the Unix st_mode layout: 0100755 is an executable regular file and 040755 a
// directory. The plugins/ directory entry yields no file of its own, while doc/ must be created
// though no entry names it.
TEST(UpdateUnzip, UnpacksFoldersAndKeepsTheExecutableBit)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(writeFile(archive,
                          makeZip({{QStringLiteral("varnock"), "new program", 0100755},
                                   {QStringLiteral("plugins/"), {}, 040755},
                                   {QStringLiteral("plugins/a.so"), "a"},
                                   {QStringLiteral("doc/readme.txt"), "read me"}})));
    const QString out = dir.filePath(QStringLiteral("extract"));
    QStringList files;
    QString why;
    ASSERT_TRUE(ExtractUpdateArchive(archive, out, UnzipLimits(), &files, &why))
        << why.toStdString();
    EXPECT_EQ(filesBelow(out),
              (QStringList {QStringLiteral("doc/readme.txt"), QStringLiteral("plugins/a.so"),
                            QStringLiteral("varnock")}));
    EXPECT_EQ(readFile(out + QStringLiteral("/varnock")), "new program");
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/varnock")).isExecutable());
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/doc/readme.txt")).isExecutable());
}

// The harmless entry comes first, so a check made only while writing would leave it on disk.
// Requiring an empty output proves every entry is judged first. The bomb is 2 MiB of zeros
// (2097152 bytes) against a 1 MiB total limit, and the last case has four entries against a limit
// of three.
TEST(UpdateUnzip, RefusesTheWholeArchiveBeforeWritingAByte)
{
    const ZipEntry harmless {QStringLiteral("aaa-first.txt"), "fine"};
    struct Case
    {
        const char *what;
        std::vector<ZipEntry> entries;
        UnzipLimits limits;
    };
    UnzipLimits small;
    small.maxTotalBytes = 1 << 20;
    UnzipLimits few;
    few.maxEntries = 3;
    const Case cases[] = {
        {"parent folder", {harmless, {QStringLiteral("../evil"), "x"}}, {}},
        {"deep parent folder", {harmless, {QStringLiteral("a/../../evil"), "x"}}, {}},
        {"absolute path", {harmless, {QStringLiteral("/tmp/evil"), "x"}}, {}},
        {"drive letter", {harmless, {QStringLiteral("C:/Windows/evil.exe"), "x"}}, {}},
        {"drive-relative", {harmless, {QStringLiteral("C:evil.exe"), "x"}}, {}},
        {"backslash parent", {harmless, {QStringLiteral("a\\..\\..\\evil"), "x"}}, {}},
        {"backslash root", {harmless, {QStringLiteral("\\evil"), "x"}}, {}},
        {"trailing dot part", {harmless, {QStringLiteral("a/.. /evil"), "x"}}, {}},
        {"batch breaker", {harmless, {QStringLiteral("a&calc.exe"), "x"}}, {}},
        {"quote", {harmless, {QStringLiteral("a\".exe"), "x"}}, {}},
        {"line break", {harmless, {QStringLiteral("a\nb"), "x"}}, {}},
        {"symbolic link", {harmless, {QStringLiteral("link"), "/etc/passwd", 0120777}}, {}},
        {"bomb", {harmless, {QStringLiteral("zeros"), QByteArray(2 << 20, '\0')}}, small},
        {"too many entries",
         {harmless,
          {QStringLiteral("b"), "b"},
          {QStringLiteral("c"), "c"},
          {QStringLiteral("d"), "d"}},
         few},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        ASSERT_TRUE(writeFile(archive, makeZip(c.entries)));
        const QString out = dir.filePath(QStringLiteral("extract"));
        QString why;
        EXPECT_FALSE(ExtractUpdateArchive(archive, out, c.limits, nullptr, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        // The extract folder must hold no files.
        EXPECT_TRUE(filesBelow(out).isEmpty()) << c.what;
        // Nothing may appear elsewhere either. For example, "../evil" resolved from dir/extract
        // would land beside a.zip in dir.
        EXPECT_EQ(filesBelow(dir.path()), QStringList {QStringLiteral("a.zip")}) << c.what;
    }
}

// Plain text and the first half of a real zip must both be refused. Halving the archive cuts off
// the central directory, which the zip format keeps at its end.
TEST(UpdateUnzip, RefusesWhatIsNotAZipArchive)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    const QByteArray zip = makeZip({{QStringLiteral("varnock"), QByteArray(4000, 'v')}});
    for (const QByteArray &bytes : {QByteArray("not a zip"), zip.left(zip.size() / 2)}) {
        ASSERT_TRUE(writeFile(archive, bytes));
        QString why;
        EXPECT_FALSE(ExtractUpdateArchive(archive, dir.filePath(QStringLiteral("x")), UnzipLimits(),
                                          nullptr, &why));
    }
}

// Only a quoted filename that is a plain name of at most 255 characters is taken. Unquoted, empty,
// path-like, colon- or tab-bearing names, and 256 characters, fall back to
// "Varnock-<version>.zip". Non-ASCII names pass.
TEST(UpdateFileName, TakesOnlyAPlainNameFromContentDisposition)
{
    const QString fallback = QStringLiteral("Varnock-1.4.3.zip");
    const struct
    {
        QByteArray header;
        QString name;
    } cases[] = {
        {"attachment; filename=\"Varnock-1.4.3.zip\"", fallback},
        {"attachment; filename=\"release.zip\"; size=3", QStringLiteral("release.zip")},
        {"attachment", fallback},
        {"", fallback},
        {"attachment; filename=release.zip", fallback},
        {"attachment; filename=\"../../evil.zip\"", fallback},
        {"attachment; filename=\"..\"", fallback},
        {"attachment; filename=\"sub/evil.zip\"", fallback},
        {"attachment; filename=\"C:\\evil.zip\"", fallback},
        {"attachment; filename=\"evil.zip:stream\"", fallback},
        {"attachment; filename=\"a\tb.zip\"", fallback},
        {"attachment; filename=\"\"", fallback},
        {"attachment; filename=\"" + QByteArray(256, 'a') + "\"", fallback},
        {"attachment; filename=\"" + QByteArray(255, 'a') + "\"", QString(255, QLatin1Char('a'))},
        {"attachment; filename=\"نسخه.zip\"", QStringLiteral("نسخه.zip")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UpdateController::fileNameFromDisposition(c.header, QStringLiteral("1.4.3")),
                  c.name)
            << c.header.toStdString();
    }
    // A version name that is no plain name does not make the file name.
    EXPECT_EQ(UpdateController::fileNameFromDisposition("", QStringLiteral("../x")),
              QStringLiteral("Varnock-update.zip"));
}

TEST(UpdateTexts, SizeAndStatisticsInTheLocaleNotation)
{
    // Saves the default locale so it can be restored at the end. Only EXPECT checks run in
    // between, so the restore is always reached.
    const QLocale saved;
    constexpr qint64 KiB = 1024;
    QLocale::setDefault(QLocale::c());
    // sizeText divides by 1024*1024 and keeps two decimals: 1572864 bytes gives 1.50 MB, and 0
    // gives 0.00 MB.
    EXPECT_EQ(UpdateController::sizeText(1536 * KiB), QStringLiteral("1.50 MB"));
    EXPECT_EQ(UpdateController::sizeText(0), QStringLiteral("0.00 MB"));
    // Bytes are shown in Kb (512 KiB gives 512.00) and the speed 2048 as 2.00 Kb/sec. The times 90
    // and 30 are seconds, shown as 1.50 and 0.50 min.
    EXPECT_EQ(UpdateController::statisticText(512 * KiB, 1536 * KiB, 2048, 90, 30),
              QStringLiteral("512.00 of 1536.00 Kb proceed, speed 2.00 Kb/sec, elapsed 1.50 "
                             "min, remains 0.50 min"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // In the German locale the decimal mark is a comma. sizeText prints 1536,00 without a group
    // separator, while statisticText groups thousands as 2.048,00.
    EXPECT_EQ(UpdateController::sizeText(1536 * KiB * 1024), QStringLiteral("1536,00 MB"));
    EXPECT_EQ(UpdateController::statisticText(2048 * KiB, 2048 * KiB, 0, 0, 0),
              QStringLiteral("2.048,00 of 2.048,00 Kb proceed, speed 0,00 Kb/sec, elapsed 0,00 "
                             "min, remains 0,00 min"));
    QLocale::setDefault(saved);
}

} // namespace
