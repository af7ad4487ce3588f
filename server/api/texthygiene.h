#pragma once

#include <QString>

namespace recordd {

// Whether a stored title or name must not carry `c`: control characters,
// which break a line or a table cell, and the invisible marks that reorder or
// hide text (bidirectional embeddings, overrides and isolates, the zero-width
// space and the zero-width no-break space). The zero-width non-joiner stays:
// Persian spelling needs it; so do the left-to-right and right-to-left marks,
// which only place neutral characters such as punctuation and cannot turn
// other text around.
bool isUnsafeInText(char16_t c);

// `text` without the characters above.
QString withoutUnsafeCharacters(const QString &text);

} // namespace recordd
