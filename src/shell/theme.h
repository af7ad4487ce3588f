#pragma once

#include <QString>
#include <QStringList>

// The program's two visual styles, carried inside the program: "Aqua Light Slate"
// (the settings page's "Light") and "Glossy" ("Dark"). A style changes the
// palette, the drawing and the style sheet of the whole application.
namespace Theme {

QString defaultStyleName(); // "Aqua Light Slate"
QStringList styleNames();

// Applies the style whose name equals `name` without regard to letter case.
// Returns false, and changes nothing, when no such style exists.
bool applyStyle(const QString &name);

// The name of the style applied last (its own spelling); empty before the first.
QString currentStyleName();

// "Light" → "Aqua Light Slate", "Dark" → "Glossy", anything else → "".
QString styleForThemeEntry(const QString &entry);

} // namespace Theme
