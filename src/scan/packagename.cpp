#include "scan/packagename.h"

#include "foundation/titleid.h"
#include "foundation/versionnumber.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QString kExtension = QStringLiteral(".pkg");
constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;

// Both patterns stand alone: no letter or digit right before or after.
const QRegularExpression &titleIdPattern()
{
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9])(CUSA|PPSA)[0-9]{5}"
                                                      "(?![A-Za-z0-9])"),
                                       kNoCase);
    return re;
}

// A content ID: "EP1234-CUSA12345_00-" and its 16-character label.
const QRegularExpression &contentIdPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z]{2}[0-9]{4}-((?:CUSA|PPSA)[0-9]{5})_[0-9]{2}-"),
        kNoCase);
    return re;
}

// The application-version field of a content ID, standing alone: "-A0105-V0100",
// "_A0105_", "-A0108-".
const QRegularExpression &appFieldPattern()
{
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9])A([0-9]{4})(?![A-Za-z0-9])"),
                                       kNoCase);
    return re;
}

// A dotted number, not part of a longer one: "1.07", "1.2", "1.004", "1.004.000".
#define VARNOCK_END "(?![0-9]|\\.[0-9]{1,3}(?![0-9]))"
#define VARNOCK_NUMBER "([0-9]{1,2}\\.[0-9]{1,3}(?:\\.[0-9]{3})?)" VARNOCK_END
// A bare number starts a word: no letter or digit before it, and no point
// after a short number ("1.05" inside "2.1.05"); a point after a word or a
// title ID may ("Game.1.05", "PPSA01234.1.000.002").
#define VARNOCK_BARE_START                                                                         \
    "(?<![A-Za-z0-9])(?<!(?<![0-9])[0-9]\\.)(?<!(?<![0-9])[0-9]{2}\\.)(?<!(?<![0-9])[0-9]{3}\\.)"

// Numbers marked as versions by a word before them: "v1.07", "V 1.07",
// "Update v1.07", "UPDATE 1.02", "UPDATEv1.54", "update_1.03", "PATCH.1.05",
// "Ver.1.05".
const QRegularExpression &markedBeforePattern()
{
    static const QRegularExpression re(
        QStringLiteral(
            "(?<![A-Za-z0-9])(?:v|ver|version|update|upd|patch)[ ._-]*v?[ ._]?" VARNOCK_NUMBER),
        kNoCase);
    return re;
}

// "V0107": a version field without its point.
const QRegularExpression &markedFieldPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])v([0-9]{2})([0-9]{2})(?![A-Za-z0-9])"), kNoCase);
    return re;
}

// Numbers marked by a word after them: "1.05 Update", "1.05_Patch".
const QRegularExpression &markedAfterPattern()
{
    static const QRegularExpression re(
        QStringLiteral(VARNOCK_BARE_START VARNOCK_NUMBER "[ ._-]*(?:update|patch)(?![A-Za-z])"),
        kNoCase);
    return re;
}

// PS5 versions written bare: "1.004.000" or "01.004". Firmware numbers have
// two digits after the point, so these cannot be one.
const QRegularExpression &bareLongPattern()
{
    static const QRegularExpression re(QStringLiteral(
        VARNOCK_BARE_START "([0-9]{1,2}\\.[0-9]{3}\\.[0-9]{3}|[0-9]{2}\\.[0-9]{3})" VARNOCK_END));
    return re;
}

// A bare "1.05" or "01.05".
const QRegularExpression &bareShortPattern()
{
    static const QRegularExpression re(
        QStringLiteral(VARNOCK_BARE_START "([0-9]{1,2}\\.[0-9]{2})" VARNOCK_END));
    return re;
}

#undef VARNOCK_BARE_START
#undef VARNOCK_NUMBER
#undef VARNOCK_END

// Below this, a number is no firmware a release is made for (the firmware
// that release names mention starts at 4.05 on the PS4).
constexpr int kFirmwareMajorFrom = 4;

// Written NN.NN: "1.2" is "01.20", "1.004" is "01.004", "1.004.000" "01.004.000".
QString normalisedVersion(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString minor = text.mid(dot + 1);
    const qsizetype second = minor.indexOf(QLatin1Char('.'));
    if ((second < 0 ? minor.size() : second) == 1)
        minor.insert(1, QLatin1Char('0'));
    return text.left(dot).rightJustified(2, QLatin1Char('0')) + QLatin1Char('.') + minor;
}

int majorOf(const QString &number)
{
    return number.left(number.indexOf(QLatin1Char('.'))).toInt();
}

// Whether the number at [start, end) of `name` is a firmware number rather
// than a version: a firmware word before it ("FW 9.00", "BACKPORT_5.05",
// "(Fix 9.00)", "Requires 9.00"), or "+" or a firmware word after it that
// takes no number of its own ("9.00+", "5.05 FW"). `marked`: the name marks
// it as a version ("v1.14", "Update 1.14").
bool isFirmwareNumber(const QString &name, qsizetype start, qsizetype end, bool marked,
                      const QString &number)
{
    static const QRegularExpression after(
        QStringLiteral("^(?:\\+|[ ._)\\]-]*(?:fw|ofw|firmware|backport(?:ed)?|bp)(?![A-Za-z])"
                       "(?![ ._-]*(?:(?:to|for|on)[ ._-]*)?v?[ ._-]*[0-9]))"),
        kNoCase);
    if (after.match(QStringView(name).mid(end)).hasMatch())
        return true;

    // Group 1: words that only ever name firmware. Group 2: words that also
    // tag a release ("USA-Fix-v1.14" is a fixed release of 1.14).
    static const QRegularExpression before(
        QStringLiteral("(?<![A-Za-z])(?:(fw|ofw|firmware|sys|system|hen|goldhen|jb|jailbreak|"
                       "exploit|req|requires|required)|(fix|fixed|backport|backported|bp))"
                       "(?:[ ._-]*(?:to|for|on))?[ ._-]*[(\\[]?[ ._-]*$"),
        kNoCase);
    const QRegularExpressionMatch m = before.match(QStringView(name).left(start));
    if (!m.hasMatch())
        return false;
    if (m.hasCaptured(1))
        return true;
    // A release tag only outside brackets, before a number marked as a
    // version that is no firmware a release is made for.
    qsizetype open = m.capturedStart(0) - 1;
    while (open >= 0 && name.at(open) == QLatin1Char(' '))
        --open;
    const bool bracketed
        = open >= 0 && (name.at(open) == QLatin1Char('(') || name.at(open) == QLatin1Char('['));
    return bracketed || !marked || majorOf(number) >= kFirmwareMajorFrom;
}

// A size, not a version: "1.05 GB".
bool isSize(const QString &name, qsizetype end)
{
    static const QRegularExpression unit(QStringLiteral("^[ ]?(?:[kmgt]i?b)(?![A-Za-z])"), kNoCase);
    return unit.match(QStringView(name).mid(end)).hasMatch();
}

QString titleIdOf(const QString &name, qsizetype *start, qsizetype *end)
{
    const QRegularExpressionMatch content = contentIdPattern().match(name);
    if (content.hasMatch()) {
        *start = content.capturedStart(0);
        *end = content.capturedEnd(0);
        return content.captured(1).toUpper();
    }
    const QRegularExpressionMatch first = titleIdPattern().match(name);
    if (!first.hasMatch())
        return QString();
    *start = first.capturedStart(0);
    *end = first.capturedEnd(0);
    return first.captured(0).toUpper();
}

// The highest version of one kind of candidate that is no firmware number.
void takeHighest(const QRegularExpression &pattern, const QString &name, bool marked, QString *best)
{
    for (auto it = pattern.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int last = m.lastCapturedIndex();
        QString number = m.captured(1);
        if (last == 2) // "V0107"
            number += QLatin1Char('.') + m.captured(2);
        const qsizetype end = m.capturedEnd(last);
        if (isFirmwareNumber(name, m.capturedStart(0), end, marked, number))
            continue;
        if (!marked && (majorOf(number) >= kFirmwareMajorFrom || isSize(name, end)))
            continue;
        const QString version = normalisedVersion(number);
        if (compareVersions(version, *best) > 0)
            *best = version;
    }
}

// The version, and whether an "A0000" field makes the package an add-on.
QString versionOf(const QString &name, bool *addOnField)
{
    QString digits;
    for (auto it = appFieldPattern().globalMatch(name); it.hasNext();)
        digits = it.next().captured(1);
    if (!digits.isEmpty()) {
        *addOnField = digits == QLatin1String("0000");
        if (*addOnField)
            return QString(); // an add-on: no game version
        return digits.left(2) + QLatin1Char('.') + digits.mid(2);
    }

    // Dates ("2023.10.05", "05.10.2023") are no numbers of a version: blanked
    // out, so every position stays where it was.
    static const QRegularExpression date(
        QStringLiteral("(?<![A-Za-z0-9.])(?:[0-9]{4}[._-][0-9]{1,2}[._-][0-9]{1,2}|"
                       "[0-9]{1,2}[._-][0-9]{1,2}[._-][0-9]{4})(?![0-9])"));
    QString text = name;
    for (auto it = date.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text.replace(m.capturedStart(0), m.capturedLength(0),
                     QString(m.capturedLength(0), QLatin1Char(' ')));
    }

    QString best;
    takeHighest(markedBeforePattern(), text, true, &best);
    takeHighest(markedFieldPattern(), text, true, &best);
    takeHighest(markedAfterPattern(), text, true, &best);
    takeHighest(bareLongPattern(), text, true, &best);
    if (best.isEmpty())
        takeHighest(bareShortPattern(), text, false, &best);
    return best;
}

// Add-on and patch words; group 1 for an add-on. A word merged into the
// package ("DLC-Merged", "+ Update", "incl. DLC", "with Update") says
// nothing of its kind.
PackageKind kindOfName(const QString &name, bool addOnField)
{
    if (addOnField)
        return PackageKind::Dlc;
    static const QRegularExpression words(
        QStringLiteral("(?<![A-Za-z])(?:(dlcs?|add-?ons?)|updates?|upd|patch)(?![A-Za-z])"),
        kNoCase);
    static const QRegularExpression mergedBefore(
        QStringLiteral("(?:\\+|&|(?<![A-Za-z])(?:with|w/|incl|inc|including|includes|and|"
                       "plus))[ ._-]*$"),
        kNoCase);
    static const QRegularExpression mergedAfter(
        QStringLiteral("^[ ._-]*(?:merged?|included|incl|inside|unlocked|integrated)(?![A-Za-z])"),
        kNoCase);
    PackageKind kind = PackageKind::Game;
    for (auto it = words.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (mergedBefore.match(QStringView(name).left(m.capturedStart(0))).hasMatch()
            || mergedAfter.match(QStringView(name).mid(m.capturedEnd(0))).hasMatch())
            continue;
        if (m.hasCaptured(1))
            return PackageKind::Dlc;
        kind = PackageKind::Patch;
    }
    return kind;
}

// Words that end a title read from a name: versions, kinds, regions,
// platforms, firmware and release tags. A plain number is a title's own
// ("Football 23", "Part 2").
bool isTagWord(const QString &word)
{
    static const QRegularExpression tag(
        QStringLiteral("^(?:(?:update|upd|patch|ver|version|fw|ofw)?v[0-9]+(?:\\.[0-9]+)*\\+?|"
                       "(?:update|upd|patch|fw|ofw)[0-9]+(?:\\.[0-9]+)*\\+?|"
                       "[0-9]+\\.[0-9]+(?:\\.[0-9]+)*\\+?|a[0-9]{4}|[a-z]{2}[0-9]{4}|"
                       "usa|eur|eu|europe|jpn|jp|japan|asia|uk|pal|ntsc|multi|region|"
                       "ps4|ps5|playstation|fpkg|pkg|update|upd|patch|dlc|dlcs|add-?ons?|"
                       "merged?|fix|fixed|backport(?:ed)?|bp|fw|ofw|firmware|incl|ver|"
                       "version|repack|proper)$"),
        kNoCase);
    return tag.match(word).hasMatch();
}

// Group tags in brackets, separators made blanks, and tags trimmed from the
// end; words of a dotted or underscored release name split apart.
QString cleanedTitle(QString text)
{
    static const QRegularExpression brackets(
        QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)|\\{[^}]*\\}"));
    text.replace(brackets, QStringLiteral(" "));
    // "Some.Title-GRP" and "Some_Title": the marks separate words. With blanks
    // present, a hyphen joins ("Spider-Man"), but dots and underscores do not.
    static const QRegularExpression dotsAndUnderscores(QStringLiteral("[._]+"));
    text = text.replace(dotsAndUnderscores, QStringLiteral(" ")).trimmed();
    if (!text.contains(QLatin1Char(' ')) || text.contains(QLatin1String(" - ")))
        text.replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &w : words) {
        while (!w.isEmpty() && (w.front() == QLatin1Char('-') || w.back() == QLatin1Char('-'))) {
            if (w.front() == QLatin1Char('-'))
                w.remove(0, 1);
            else
                w.chop(1);
        }
    }
    // Words of marks alone ("(", "+-") are no words.
    words.removeIf([](const QString &w) {
        return std::none_of(w.cbegin(), w.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    });
    // A title ends before the first tag that follows a word of it.
    for (int i = 1; i < words.size(); ++i) {
        if (isTagWord(words.at(i))) {
            words = words.mid(0, i);
            break;
        }
    }
    while (!words.isEmpty() && isTagWord(words.constFirst()))
        words.removeFirst();
    QString title = words.join(QLatin1Char(' '));
    for (const QChar c : title) {
        if (c.isLetter())
            return title;
    }
    return QString();
}

QString titleOf(const QString &name, qsizetype idStart, qsizetype idEnd)
{
    QString before = cleanedTitle(name.left(idStart));
    if (!before.isEmpty())
        return before;
    // "CUSA12345_00-" or "PPSA01341 - Some Title v1.004": the words after the
    // ID, unless they are a content ID's label.
    QString rest = name.mid(idEnd);
    static const QRegularExpression suffix(
        QStringLiteral("^(?:_[0-9]{2})?-?[A-Z0-9]{16}(?![A-Za-z0-9])"), kNoCase);
    if (suffix.match(rest).hasMatch())
        return QString();
    return cleanedTitle(rest);
}

} // namespace

bool hasPackageExtension(const QString &fileName)
{
    return fileName.endsWith(kExtension, Qt::CaseInsensitive);
}

PackageName parsePackageName(const QString &fileName)
{
    const QString name = hasPackageExtension(fileName)
        ? fileName.left(fileName.size() - kExtension.size())
        : fileName;
    PackageName result;
    qsizetype idStart = 0;
    qsizetype idEnd = 0;
    result.titleId = titleIdOf(name, &idStart, &idEnd);
    if (!result.isRecognised())
        return result;
    result.platform = platformOfTitleId(result.titleId);
    bool addOnField = false;
    result.version = versionOf(name, &addOnField);
    result.kind = kindOfName(name, addOnField);
    if (result.kind == PackageKind::Dlc)
        result.version.clear(); // an add-on's name carries no game version
    result.title = titleOf(name, idStart, idEnd);
    return result;
}
