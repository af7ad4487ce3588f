#include "plaintext.h"

namespace {

bool hiding(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200B;
}

} // namespace

QString withoutControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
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
