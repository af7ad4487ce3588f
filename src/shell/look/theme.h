#pragma once

#include <QColor>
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

// A colour of the style named `styleName` (the current one when empty, the
// default one before any is applied) by its token: "base", "text",
// "selection", "selectionText", ...
QColor color(const QString &token, const QString &styleName = QString());

// The fill and text of a grid row: its own for a title the catalogue does not
// know (found false) or could not be asked (error, which wins); an invalid
// fill (the view's own background) for every other row. The state icon of the
// row says the same in a shape, so the colour is never the only cue.
struct RowColors
{
    QColor fill;
    QColor text;
};
RowColors rowColors(bool found, bool error, const QString &styleName = QString());

// The accent a card carries for a game state; invalid for an unknown number.
QColor stateAccent(int state, const QString &styleName = QString());

// "Light" → "Aqua Light Slate", "Dark" → "Glossy", anything else → "".
QString styleForThemeEntry(const QString &entry);

} // namespace Theme
