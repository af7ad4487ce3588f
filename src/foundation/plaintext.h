#pragma once

#include <QString>

// Text from outside (a catalogue answer, a shared cache record) as we keep it:
// control characters removed, line and tab characters turned into a blank, so
// a title is one line of text wherever it is shown or stored. Format
// characters such as the zero-width non-joiner stay: Persian words need them.
QString withoutControlCharacters(const QString &text);
