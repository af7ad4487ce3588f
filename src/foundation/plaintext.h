#pragma once

#include <QString>

// Text from outside (a catalogue answer, a shared cache record) as we keep it:
// control characters removed, line and tab characters turned into a blank, so
// a title is one line of text wherever it is shown or stored. The directional
// embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) and the
// zero-width space go too: they can make a title read as something else or
// spill its direction into the text around it. Other format characters, such
// as the zero-width non-joiner, stay: Persian words need them.
QString withoutControlCharacters(const QString &text);

// The columns `text` takes in a terminal: two for each East Asian wide or full
// width character, none for combining marks and format characters, one for
// the rest. Tables printed for a terminal align on it.
int terminalColumns(const QString &text);
int terminalColumns(char32_t c);
