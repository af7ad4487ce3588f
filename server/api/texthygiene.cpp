#include "api/texthygiene.h"

#include <algorithm>

namespace recordd {

bool isUnsafeInText(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0, DEL, C1
        || c == 0x200b // zero-width space
        || c == 0x2028 || c == 0x2029 // line and paragraph separators
        || (c >= 0x202a && c <= 0x202e) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069) // isolates
        || c == 0xfeff; // zero-width no-break space
}

QString withoutUnsafeCharacters(const QString &text)
{
    const auto unsafe = [](QChar c) { return isUnsafeInText(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), unsafe))
        return text;
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (!unsafe(c))
            clean += c;
    }
    return clean;
}

} // namespace recordd
