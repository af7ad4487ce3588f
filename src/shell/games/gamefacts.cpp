/*
 * Builds the labels shared by the game fact panels and draws a cover into a label. Caption and
 * value labels are marked with the dynamic properties "caption" and "value", so that a style sheet
 * can tell them apart. showCover stores on the label the bytes and side it last drew, and returns
 * early when asked to draw them again.
 */
#include "shell/games/gamefacts.h"

#include "shell/look/icons.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace GameFacts {

QString emptyValueText()
{
    return QStringLiteral("----------------------------");
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("caption", true);
    return label;
}

QLabel *valueLabel(const char *name, QWidget *parent)
{
    // Starts with the dash placeholder, so an unfilled value reads the same as one that
    // emptyValueText fills in later.
    auto *label = new QLabel(emptyValueText(), parent);
    label->setObjectName(QLatin1String(name));
    label->setProperty("value", true);
    // Values come from package names, the catalogue and the shared cache.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void showCover(QLabel *label, const QByteArray &bytes, int side)
{
    // The early return compares buffer pointers, not contents, so it only skips for the same
    // shared QByteArray at the same side, with a pixmap present exactly when bytes are.
    const QVariant shown = label->property("coverBytes");
    if (shown.isValid() && shown.toByteArray().constData() == bytes.constData()
        && !label->pixmap().isNull() == !bytes.isEmpty()
        && label->property("coverSide").toInt() == side)
        return;
    label->setProperty("coverBytes", bytes);
    label->setProperty("coverSide", side);
    const qreal ratio = label->devicePixelRatioF();
    // Empty or undecodable bytes fall back to the application icon at half the side, e.g. a 60 px
    // icon in a 120 px cover.
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    if (image.isNull()) {
        label->setPixmap(Icons::picture(QStringLiteral("appicon"), QSize(side / 2, side / 2)));
        return;
    }
    // Scaled in device pixels and then tagged with the ratio: side 240 at ratio 1.5 gives at most
    // a 360 px image that lays out as 240 logical pixels.
    image = image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
}

} // namespace GameFacts
