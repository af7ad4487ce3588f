/*
 * Turns a name pattern such as "{title} [{titleId}]" into a file or folder name. check() validates
 * a pattern's fields and braces. expand() fills the fields from NameFields and tidies blanks and
 * empty brackets. safeFileName() then makes the text usable as a name: invisible and control
 * characters are dropped, forbidden characters are replaced, the length is cut to fit 255 UTF-16
 * units and 255 UTF-8 bytes with the suffix, and Windows device names are avoided.
 */
#include "tidy/namepattern.h"

#include "foundation/perthread.h"
#include "foundation/plaintext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVector>

namespace {

constexpr int kMaxNameBytes = 255; // ext4, and exFAT/NTFS count UTF-16 units
constexpr int kMaxNameUnits = 255;

const QRegularExpression &fieldPattern()
{
    // Captures the letters between braces; "{}" matches with an empty name, which check() reports
    // as an unknown field.
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z]*)\\}"));
    return re;
}

QString fieldValue(const QString &name, const NameFields &f)
{
    if (name == QLatin1String("title"))
        return f.title;
    if (name == QLatin1String("titleId"))
        return f.titleId;
    if (name == QLatin1String("contentId"))
        return f.contentId;
    if (name == QLatin1String("kind"))
        return f.kind;
    if (name == QLatin1String("version"))
        return f.version;
    if (name == QLatin1String("region"))
        return f.region;
    if (name == QLatin1String("sysver"))
        return f.sysver;
    if (name == QLatin1String("category"))
        return f.category;
    // An unknown name fills in as empty text; check() is what rejects it.
    return QString();
}

// Windows keeps these names for devices, with any extension.
bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression re(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³])$"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the part before the first dot, with trailing spaces removed, is compared: "com1 .txt"
    // gives "com1", a match.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    // The length test spares the regex for most names; each superscript digit is one unit, so
    // "COM¹" has length 4.
    return (base.size() == 3 || base.size() == 4) && re.match(base).hasMatch();
}

// Characters a title may carry that no name should: what Varnock drops from
// any outside text, plus the marks that only steer direction or join.
bool isDropped(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200b || c == 0x200e || c == 0x200f
        || c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xfeff || c == 0xfffd;
}

// Characters not allowed in names are replaced, never dropped, so the words around them stay
// apart: "A/B" becomes "A-B", and "Why?" becomes "Why " with the blank trimmed later.
QString replaceForbidden(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case ':':
            // "Title: Subtitle" reads as "Title - Subtitle".
            out += (i + 1 < text.size() && text.at(i + 1).isSpace()) ? QStringLiteral(" -")
                                                                     : QStringLiteral("-");
            break;
        case '/':
        case '\\':
        case '|':
            out += QLatin1Char('-');
            break;
        case '"':
            out += QLatin1Char('\'');
            break;
        case '<':
        case '>':
        case '?':
        case '*':
            out += QLatin1Char(' ');
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString foldBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each run of whitespace becomes one space, and leading ones vanish because out is still
    // empty: "  a\t\tb " becomes "a b".
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

void chopTrailingDotsAndBlanks(QString &text)
{
    // Trailing dots and spaces are removed because Windows does not keep them in names.
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
}

bool fits(const QString &name)
{
    // Both limits apply; 100 CJK characters are 100 units but 300 UTF-8 bytes, so they fit.
    return name.size() <= kMaxNameUnits && name.toUtf8().size() <= kMaxNameBytes;
}

// The longest start of `stem` that fits before `suffix`, cut between
// characters as a reader sees them (a base letter with its marks, a pair of
// surrogates, an emoji sequence).
QString cutToFit(const QString &stem, const QString &suffix)
{
    if (fits(stem + suffix))
        return stem;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype best = 0;
    // Boundaries advance one grapheme at a time, and the loop stops at the first one that
    // overflows, keeping the previous one. If even the first grapheme does not fit, best stays 0
    // and the result is empty.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (!fits(stem.left(at) + suffix))
            break;
        best = at;
    }
    return stem.left(best);
}

} // namespace

namespace NamePattern {

QString defaultPattern()
{
    return QStringLiteral("{title} [{titleId}] [{kind} {version}]");
}

QString defaultFolderPattern()
{
    return QStringLiteral("{title} [{titleId}]");
}

QStringList fieldNames()
{
    return {QStringLiteral("title"),  QStringLiteral("titleId"), QStringLiteral("contentId"),
            QStringLiteral("kind"),   QStringLiteral("version"), QStringLiteral("region"),
            QStringLiteral("sysver"), QStringLiteral("category")};
}

QString check(const QString &pattern)
{
    const QStringList known = fieldNames();
    int fields = 0;
    for (auto it = fieldPattern().globalMatch(pattern); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!known.contains(name))
            return QCoreApplication::translate("NamePattern", "Unknown field {%1}").arg(name);
        ++fields;
    }
    QString rest = pattern;
    rest.remove(fieldPattern());
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        return QCoreApplication::translate("NamePattern", "A brace is not closed");
    if (fields == 0)
        return QCoreApplication::translate("NamePattern", "The pattern has no field");
    return QString();
}

QString expand(const QString &pattern, const NameFields &fields)
{
    // The pattern is cut into texts and fields once: a plan names thousands of files.
    struct Piece
    {
        QString text;
        QString field;
    };
    struct Cut
    {
        QString pattern;
        QVector<Piece> pieces;
    };
    // Each thread keeps its own last pattern and pieces, so concurrent expansions share nothing.
    Cut &cut = PerThread<Cut>::get();
    const QString &cutPattern = cut.pattern;
    QVector<Piece> &pieces = cut.pieces;
    // The pattern is cut again when it differs. The isEmpty test catches the first call, since a
    // cut pattern always holds at least its trailing piece.
    if (cutPattern != pattern || pieces.isEmpty()) {
        pieces.clear();
        qsizetype from = 0;
        for (auto it = fieldPattern().globalMatch(pattern); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            pieces.append({pattern.mid(from, m.capturedStart() - from), m.captured(1)});
            from = m.capturedEnd();
        }
        pieces.append({pattern.mid(from), QString()});
        cut.pattern = pattern;
    }
    QString filled;
    for (const Piece &p : std::as_const(pieces)) {
        filled += p.text;
        if (!p.field.isEmpty())
            filled += fieldValue(p.field, fields);
    }
    // Blanks folded, "[DLC ]" -> "[DLC]", and "[]" or "()" left by an empty field go.
    QString out;
    out.reserve(filled.size());
    const auto chopBlanks = [&out] {
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
    };
    // Tidies in one pass: no blank follows an opener, blanks before a closer are chopped, and an
    // opener met directly by its closer is removed along with the blank before it. "X [ ] [DLC ]"
    // becomes "X [DLC]".
    for (const QChar c : std::as_const(filled)) {
        if (c.isSpace()) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')) && !out.endsWith(QLatin1Char('['))
                && !out.endsWith(QLatin1Char('(')))
                out += QLatin1Char(' ');
        } else if (c == QLatin1Char(']') || c == QLatin1Char(')')) {
            chopBlanks();
            const QChar opener = c == QLatin1Char(']') ? QLatin1Char('[') : QLatin1Char('(');
            if (out.endsWith(opener)) {
                out.chop(1);
                chopBlanks();
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    chopBlanks();
    return out;
}

QString regionOfContentId(const QString &contentId)
{
    // Only the first letter decides; an ID shorter than two characters, or starting with another
    // letter, gives no region.
    if (contentId.size() < 2)
        return QString();
    switch (contentId.at(0).unicode()) {
    case 'U':
        return QStringLiteral("US");
    case 'E':
        return QStringLiteral("EU");
    case 'J':
        return QStringLiteral("JP");
    case 'H':
        return QStringLiteral("Asia");
    case 'K':
        return QStringLiteral("KR");
    case 'I':
        return QStringLiteral("Internal");
    default:
        return QString();
    }
}

} // namespace NamePattern

QString safeFileName(const QString &stem, const QString &suffix, const QString &maxSuffix)
{
    // Normalising to NFC first joins a letter and its combining mark into one unit where possible,
    // before any length is measured.
    const QString text0 = withoutControlCharacters(stem).normalized(QString::NormalizationForm_C);
    QString kept;
    kept.reserve(text0.size());
    for (const QChar c : text0) {
        // No dropped character lies outside the first plane.
        if (c.isSurrogate() || !isDropped(c.unicode()))
            kept += c;
    }
    QString text = foldBlanks(replaceForbidden(kept));
    chopTrailingDotsAndBlanks(text);
    // Room is kept for the longer of suffix and maxSuffix, so the stem still fits if it later
    // takes the longer suffix. Cutting can leave a trailing dot or blank, hence the second chop.
    text = cutToFit(text, maxSuffix.size() > suffix.size() ? maxSuffix : suffix);
    chopTrailingDotsAndBlanks(text);
    // A stem made only of dropped or trimmed characters yields an empty result, not the bare
    // suffix.
    if (text.isEmpty())
        return QString();
    if (isReservedDeviceName(text + suffix)) {
        // "CON.pkg" and "LPT9.backup.pkg" alike: the part before the first dot changes.
        qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot < 0)
            dot = text.size();
        // The underscore goes before any blanks ahead of the dot: stem "LPT9 .backup" with suffix
        // ".pkg" gives "LPT9_ .backup.pkg".
        while (dot > 0 && text.at(dot - 1) == QLatin1Char(' '))
            --dot;
        text.insert(dot, QLatin1Char('_'));
    }
    return text + suffix;
}
