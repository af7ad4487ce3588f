#pragma once

#include <QString>

// A tooltip for text from outside (a catalogue title, a folder name, an
// advertisement hint): Qt shows a tooltip as HTML when it looks like HTML, so
// the text is escaped and wrapped; an <img> in a title shows as written.
// Empty text gives no tooltip.
QString plainToolTip(const QString &text);
