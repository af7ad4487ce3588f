/*
 * Paints the application icon and the logo with plain QPainter calls, using fixed design
 * coordinates scaled to the caller's rectangle. paintAppIcon works on a 64 × 64 grid and saves and
 * restores the painter, so the caller's state is left as it was. paintLogo lays out a 300 × 72
 * box, scaled only by its height: it places the icon inside and then draws the wordmark and the
 * subtitle. LogoWidget and AppIconWidget centre these shapes, with their proportions kept, in
 * their fixed-size area on every paint.
 */
#include "shell/look/artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace Artwork {

namespace {

QFont wordmarkFont(qreal pixelSize, bool bold, qreal spacing)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    // The pixel size is rounded and kept at 1 or more, so a very small logo still gives a usable
    // font size.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    // Spacing is absolute, in pixels, so callers pass it already multiplied by the logo's scale
    // factor.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

void paintAppIcon(QPainter *painter, const QRectF &rect)
{
    // Drawn on a 64 × 64 grid.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // After this, grid units map onto the rectangle: a 32 × 32 rect gives a factor of 0.5 on both
    // axes.
    painter->scale(rect.width() / 64.0, rect.height() / 64.0);

    QLinearGradient back(0, 2, 0, 62);
    back.setColorAt(0, QColor(0x3b, 0x5b, 0xdb));
    back.setColorAt(1, QColor(0x1c, 0x2a, 0x6b));
    painter->setPen(Qt::NoPen);
    painter->setBrush(back);
    painter->drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    painter->setBrush(QColor(255, 255, 255, 20));
    // A translucent white rounded rect over the top half lightens that part of the gradient.
    painter->drawRoundedRect(QRectF(2, 2, 60, 30), 14, 14);

    QPainterPath pad;
    pad.moveTo(14, 40);
    pad.cubicTo(14, 34, 18, 30, 23, 30);
    pad.lineTo(41, 30);
    pad.cubicTo(46, 30, 50, 34, 50, 40);
    pad.lineTo(51.5, 46.5);
    pad.cubicTo(52.2, 49.8, 48.5, 52.1, 46, 49.8);
    pad.lineTo(41, 45);
    pad.lineTo(23, 45);
    pad.lineTo(18, 49.8);
    pad.cubicTo(15.5, 52.1, 11.8, 49.8, 12.5, 46.5);
    pad.closeSubpath();
    painter->setBrush(QColor(0xe9, 0xec, 0xef));
    painter->drawPath(pad);

    const QColor button(0x36, 0x4f, 0xc7);
    painter->setBrush(button);
    painter->drawEllipse(QPointF(23, 38), 3, 3);
    // The wide round-capped pen turns the two short lines below into a plus sign.
    painter->setPen(QPen(button, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(38, 36.5), QPointF(44, 36.5));
    painter->drawLine(QPointF(41, 33.5), QPointF(41, 39.5));

    QLinearGradient green(0, 11, 0, 26);
    green.setColorAt(0, QColor(0x8c, 0xe9, 0x9a));
    green.setColorAt(1, QColor(0x2f, 0x9e, 0x44));
    // The arrow is stroked with the gradient pen and not filled, so the brush is cleared first.
    painter->setPen(QPen(QBrush(green), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(32, 26);
    arrow.lineTo(32, 11);
    arrow.moveTo(25.5, 17.5);
    arrow.lineTo(32, 11);
    arrow.lineTo(38.5, 17.5);
    painter->drawPath(arrow);
    painter->restore();
}

void paintLogo(QPainter *painter, const QRectF &rect, bool dark)
{
    // Everything scales by the height alone: 144 pixels gives k = 2 and a 128 × 128 icon at (8,
    // 8). The rect's width is not used.
    const qreal k = rect.height() / 72.0;
    paintAppIcon(painter, QRectF(rect.left() + 4 * k, rect.top() + 4 * k, 64 * k, 64 * k));

    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient title(0, rect.top() + 14 * k, 0, rect.top() + 48 * k);
    if (dark) {
        title.setColorAt(0, QColor(0xed, 0xf2, 0xff));
        title.setColorAt(1, QColor(0x9d, 0xb4, 0xff));
    } else {
        title.setColorAt(0, QColor(0x42, 0x63, 0xeb));
        title.setColorAt(1, QColor(0x1c, 0x2a, 0x6b));
    }
    // Sizes and positions are in 72-unit box coordinates times k. The text is placed at fixed
    // baselines, not measured.
    painter->setFont(wordmarkFont(38 * k, true, 1 * k));
    painter->setPen(QPen(QBrush(title), 1));
    painter->drawText(QPointF(rect.left() + 82 * k, rect.top() + 46 * k),
                      QStringLiteral("Varnock"));
    painter->setFont(wordmarkFont(12 * k, false, 2.2 * k));
    painter->setPen(dark ? QColor(0xa9, 0xb4, 0xc4) : QColor(0x5c, 0x67, 0x7d));
    painter->drawText(QPointF(rect.left() + 84 * k, rect.top() + 64 * k),
                      QStringLiteral("GAME PATCH CHECKER"));
    painter->restore();
}

} // namespace Artwork

LogoWidget::LogoWidget(const QSize &size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size);
}

void LogoWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // 300 × 72 is the logo's own shape; centre it in whatever box we have.
    const qreal h = qMin<qreal>(height(), width() * 72.0 / 300.0);
    const qreal w = h * 300.0 / 72.0;
    const QRectF box((width() - w) / 2, (height() - h) / 2, w, h);
    // The light or dark wordmark colours are chosen by whether the window background's lightness
    // is below 128.
    Artwork::paintLogo(&painter, box, palette().color(QPalette::Window).lightness() < 128);
}

AppIconWidget::AppIconWidget(const QSize &size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size);
}

void AppIconWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The icon is square, so it takes the smaller side and is centred along the longer one.
    const qreal side = qMin(width(), height());
    Artwork::paintAppIcon(&painter,
                          QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
