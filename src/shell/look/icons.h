#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The shared 16×16 icon list (ImageList16), drawn from our own SVGs so it stays
// crisp at any scale. Slots: 0–4 and 8 for the game states, 16 open folder,
// 22 download; for the link generator 18 paste, 23 generate, 34 copy one link,
// 35 copy all links.
namespace Icons {

// A package finding shown on a title's row and card (a damaged or incomplete package).
constexpr int findingSlot = 40;
QIcon slot(int index); // null icon for a slot we do not draw
QIcon forState(int state); // the state's icon (state 5 "Loading" uses slot 8)
int slotOfState(int state); // -1 when the state has none

// A picture of resources/pictures by base name ("logo", "tile_games"), rendered
// at the given logical size for the device pixel ratio of the screen.
QPixmap picture(const QString &name, const QSize &size, qreal devicePixelRatio = 0);
QIcon appIcon();
// The icon of an SVG resource (":/pictures/tile_games.svg"); builds without
// Qt Svg carry it drawn to PNG at several sizes and load those.
QIcon fromResource(const QString &svgResource);
// Registers the pictures and icons (":/icons", ":/pictures") once.
void ensureResources();

} // namespace Icons
