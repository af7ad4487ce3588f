#pragma once

#include <QByteArray>
#include <QString>

class QLabel;
class QWidget;

// Small pieces shared by the panels that show one game's facts: the side panel
// of the game list and the Game Info view.
namespace GameFacts {

QString emptyValueText(); // "----------------------------"
QLabel *captionLabel(const QString &text, QWidget *parent);
// A selectable plain-text value, empty until a row is shown.
QLabel *valueLabel(const char *name, QWidget *parent);
// The cover scaled into a `side` square for the screen's pixel ratio, or the
// application icon when there is none. Skips the work when the same bytes are shown.
void showCover(QLabel *label, const QByteArray &bytes, int side);

} // namespace GameFacts
