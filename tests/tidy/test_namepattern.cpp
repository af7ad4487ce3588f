// File names made from package facts: valid on exFAT, NTFS and Linux.

#include "tidy/namepattern.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What every name made must be, whatever it was made from.
void expectValidName(const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    // Both limits are checked: Linux counts a name in UTF-8 bytes, exFAT and NTFS in UTF-16 units,
    // so a name must fit 255 of each.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_LE(name.size(), 255);
    // Characters Windows forbids in names, plus all control characters from 0x00 to 0x1f.
    EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1f]"))));
    // Windows strips a trailing dot or blank, so such a name would not round-trip.
    EXPECT_FALSE(name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')));
    for (const QChar c : name) {
        // Bidirectional embedding, override and isolate controls are never allowed, since they can
        // make a name display in a different order than it is stored.
        EXPECT_FALSE(c.unicode() >= 0x202a && c.unicode() <= 0x202e);
        EXPECT_FALSE(c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    }
    // No surrogate cut in half.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate()) {
            // An ASSERT here ends only this helper, not the calling test; later checks in the test
            // still run.
            ASSERT_LT(i + 1, name.size());
            EXPECT_TRUE(name.at(i + 1).isLowSurrogate());
            ++i;
        } else {
            EXPECT_FALSE(name.at(i).isLowSurrogate());
        }
    }
}

} // namespace

TEST(SafeFileName, AwkwardTitles)
{
    struct Case
    {
        // `expected` is empty where nothing usable is left after cleaning, e.g. "..." or "?*".
        QString stem, expected;
    } const cases[] = {
        {QStringLiteral("CON"), QStringLiteral("CON_.pkg")},
        {QStringLiteral("nul"), QStringLiteral("nul_.pkg")},
        {QStringLiteral("Com1 "), QStringLiteral("Com1_.pkg")},
        {QStringLiteral("LPT9.backup"), QStringLiteral("LPT9_.backup.pkg")},
        {QStringLiteral("Console"), QStringLiteral("Console.pkg")},
        {QStringLiteral("Title: Subtitle?"), QStringLiteral("Title - Subtitle.pkg")},
        {QStringLiteral("12:00 <Noon>*"), QStringLiteral("12-00 Noon.pkg")},
        {QStringLiteral("AC/DC \\ Live | Now"), QStringLiteral("AC-DC - Live - Now.pkg")},
        {QStringLiteral("\"Quoted\""), QStringLiteral("'Quoted'.pkg")},
        {QStringLiteral("Trailing dots..."), QStringLiteral("Trailing dots.pkg")},
        {QStringLiteral("Dots and blanks . . "), QStringLiteral("Dots and blanks.pkg")},
        {QStringLiteral("  Lots   of\tblanks  "), QStringLiteral("Lots of blanks.pkg")},
        {QStringLiteral("Bell\x07 and\x1b escape"), QStringLiteral("Bell and escape.pkg")},
        {QStringLiteral("Evil\u202Egnp.exe"), QStringLiteral("Evilgnp.exe.pkg")},
        {QStringLiteral("\u2067Isolated\u2069 \u200Fmark"), QStringLiteral("Isolated mark.pkg")},
        // Persian keeps its zero-width non-joiner; Japanese stays as it is.
        {QStringLiteral("بازی‌های من"), QStringLiteral("بازی‌های من.pkg")},
        {QStringLiteral("ファイナルファンタジー"), QStringLiteral("ファイナルファンタジー.pkg")},
        // Decomposed letters are stored composed.
        {QStringLiteral("Poke\u0301mon"), QStringLiteral("Pok\u00e9mon.pkg")},
        {QStringLiteral("..."), QString()},
        {QStringLiteral("?*"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stem.toStdString());
        // Reserved device names such as CON, nul or LPT9 get an underscore after the device part
        // even when followed by an extension, e.g. "LPT9.backup" gives "LPT9_.backup.pkg"; a
        // longer word like "Console" is left alone.
        const QString name = safeFileName(c.stem, QStringLiteral(".pkg"));
        EXPECT_EQ(name, c.expected);
        // An empty result has no further rules to check.
        if (!name.isEmpty())
            expectValidName(name);
    }
}

TEST(SafeFileName, LongTitlesAreCutBetweenCharactersWithTheirSuffixWhole)
{
    struct Case
    {
        const char *what;
        QString stem;
        int maxBytes, maxUnits;
    } const cases[] = {
        {"300 ASCII bytes", QString(300, QLatin1Char('a')), 255, 255},
        {"Japanese, three bytes each", QString(150, QChar(0x30D5)), 255, 255},
        {"emoji, two units and four bytes each", QString::fromUtf8("😀").repeated(200), 255, 255},
        {"Persian", QStringLiteral("بازی ").repeated(80), 255, 255},
        {"accents that are two code points", QStringLiteral("e\u0301").repeated(200), 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = safeFileName(c.stem, QStringLiteral(".pkg"));
        // Even a 300-character stem must give a name, never an empty one.
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(name.endsWith(QLatin1String(".pkg")));
        expectValidName(name);
        // Cut near the limit, not far below it.
        EXPECT_GE(name.toUtf8().size(), 240);
    }
    // The parts of a split set share one stem, cut for the longest suffix.
    const QString stem(300, QLatin1Char('b'));
    // The third argument is the longest suffix of the set, so the stem is cut as if every part had
    // it: 255 − 7 bytes of "_12.pkg" leave 248 'b's.
    const QString first = safeFileName(stem, QStringLiteral("_0.pkg"), QStringLiteral("_12.pkg"));
    const QString last = safeFileName(stem, QStringLiteral("_12.pkg"), QStringLiteral("_12.pkg"));
    // 248 'b's on both sides: chopped(6) removes "_0.pkg", chopped(7) removes "_12.pkg".
    EXPECT_EQ(first.chopped(6), last.chopped(7));
    EXPECT_EQ(last.toUtf8().size(), 255);
}

TEST(NamePattern, FieldsFilledAndEmptyBracketsDropped)
{
    NameFields f;
    f.title = QStringLiteral("Some Game");
    f.titleId = QStringLiteral("CUSA01234");
    f.kind = QStringLiteral("Patch");
    f.version = QStringLiteral("01.14");
    f.sysver = QStringLiteral("9.00");
    f.contentId = QStringLiteral("EP0001-CUSA01234_00-SOMEGAME00000000");
    // The test expects "EU" from this content id in the second pattern below.
    f.region = NamePattern::regionOfContentId(f.contentId);
    struct Case
    {
        QString pattern, expected;
    } const cases[] = {
        {NamePattern::defaultPattern(), QStringLiteral("Some Game [CUSA01234] [Patch 01.14]")},
        {QStringLiteral("{title} ({region}) (FW {sysver})"),
         QStringLiteral("Some Game (EU) (FW 9.00)")},
        {QStringLiteral("{titleId}-{category}"), QStringLiteral("CUSA01234-")},
        {QStringLiteral("{title} [{category}]"), QStringLiteral("Some Game")},
    };
    // Shows that a field outside brackets may be empty ("CUSA01234-" keeps its hyphen), while a
    // bracket pair whose only field is empty is dropped with the blank before it.
    for (const Case &c : cases)
        EXPECT_EQ(NamePattern::expand(c.pattern, f), c.expected) << c.pattern.toStdString();

    // An add-on has no version: "[DLC ]" closes up.
    f.kind = QStringLiteral("DLC");
    // The bracket keeps its non-empty kind and loses only the blank left by the empty version.
    f.version.clear();
    EXPECT_EQ(NamePattern::expand(NamePattern::defaultPattern(), f),
              QStringLiteral("Some Game [CUSA01234] [DLC]"));
}

TEST(NamePattern, CheckNamesTheFault)
{
    // check() gives an empty string for a valid pattern and otherwise a message; an unknown
    // field's name must appear in it.
    EXPECT_TRUE(NamePattern::check(NamePattern::defaultPattern()).isEmpty());
    EXPECT_TRUE(NamePattern::check(NamePattern::defaultFolderPattern()).isEmpty());
    EXPECT_TRUE(NamePattern::check(QStringLiteral("{titel}")).contains(QLatin1String("titel")));
    EXPECT_FALSE(NamePattern::check(QStringLiteral("{title")).isEmpty());
    // A pattern with no field at all is rejected.
    EXPECT_FALSE(NamePattern::check(QStringLiteral("no fields")).isEmpty());
}
