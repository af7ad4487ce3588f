#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

// The program's own artwork drawn with QPainter: crisp at any scale, and cheap
// enough for the splash and the first window, where rasterising SVG files
// (their texts above all) would hold up the start.
namespace Artwork {

// The application icon (a pad with an upward arrow) filling `rect`.
void paintAppIcon(QPainter *painter, const QRectF &rect);

// The logo: the icon and the "Varnock" wordmark with its subtitle, laid out
// for a 300 × 72 box and scaled to the height of `rect`. The wordmark takes
// its colours from `dark`: light letters for a dark background.
void paintLogo(QPainter *painter, const QRectF &rect, bool dark);

} // namespace Artwork

// The program's logo (icon and wordmark) in the colours of the current palette,
// so it reads well on the light and the dark theme alike.
class LogoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LogoWidget(const QSize &size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The application icon alone, drawn at the widget's size.
class AppIconWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppIconWidget(const QSize &size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
