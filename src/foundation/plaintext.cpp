/*
 * Cleans outside text into one safe line and measures how many terminal columns a text takes.
 * Cleaning drops control characters and the bidirectional and zero-width code points listed in
 * hiding. Measuring counts code points, not UTF-16 units.
 */
#include "plaintext.h"

#include <QList>

#include <algorithm>

namespace {

bool hiding(QChar c)
{
    const char16_t u = c.unicode();
    // The directional embeddings and overrides, the directional isolates and the zero-width space.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200B;
}

} // namespace

QString withoutControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Example: "a\tb\nc" becomes "a b c", so the line and tab characters keep words apart
        // instead of joining them.
        const bool lineLike = c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
        if (lineLike)
            out += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control && !hiding(c))
            out += c;
    }
    return out;
}

int terminalColumns(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
        || category == QChar::Other_Format)
        return 0;
    // Full-width ranges, among them Hangul, CJK and the emoji block up to U+1F64F, take two
    // columns.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E)
        || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
        || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int terminalColumns(const QString &text)
{
    // Plain ASCII, the usual case: one column a character.
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    // For ASCII each UTF-16 unit is one column. Otherwise toUcs4 joins surrogate pairs first, so
    // U+1F600 (two units) is one code point counted as 2 columns.
    if (std::all_of(text.cbegin(), text.cend(), ascii))
        return int(text.size());
    int columns = 0;
    for (char32_t c : text.toUcs4())
        columns += terminalColumns(c);
    return columns;
}
