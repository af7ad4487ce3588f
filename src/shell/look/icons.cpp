#include "shell/look/icons.h"

#include "foundation/gamestate.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#ifdef VARNOCK_ARTWORK_PNG
#include <QFile>
#include <QImage>
#else
#include <QSvgRenderer>
#endif

// The resources live in a static library, so they are registered by hand.
static void initShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace Icons {

void ensureResources()
{
    static const bool done = [] {
        initShellResources();
        return true;
    }();
    Q_UNUSED(done);
}

#ifdef VARNOCK_ARTWORK_PNG
// This build carries the SVGs drawn to PNG at build time, at 1 to 4 times
// their own size (cmake/VarnockArtwork.cmake): NAME.png, NAME@2x.png, ...
constexpr int kArtworkScales = 4;

static QString pngFile(const QString &svgResource, int scale)
{
    QString file = svgResource;
    file.chop(4); // ".svg"
    if (scale > 1)
        file += QStringLiteral("@%1x").arg(scale);
    return file + QStringLiteral(".png");
}

// The drawing of the picture at the smallest scale that holds `pixels` on its
// longer side (the largest there is when none does).
static QImage artworkImage(const QString &svgResource, int pixels)
{
    QImage image;
    for (int scale = 1; scale <= kArtworkScales; ++scale) {
        if (!QFile::exists(pngFile(svgResource, scale)))
            break;
        image = QImage(pngFile(svgResource, scale));
        if (qMax(image.width(), image.height()) >= pixels)
            break;
    }
    return image;
}
#endif

QIcon fromResource(const QString &svgResource)
{
    ensureResources();
#ifdef VARNOCK_ARTWORK_PNG
    QIcon icon;
    for (int scale = 1; scale <= kArtworkScales; ++scale) {
        if (QFile::exists(pngFile(svgResource, scale)))
            icon.addFile(pngFile(svgResource, scale));
    }
    return icon;
#else
    return QIcon(svgResource);
#endif
}

static QString slotFile(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral(":/icons/state0.svg");
    case 1:
        return QStringLiteral(":/icons/state1.svg");
    case 2:
        return QStringLiteral(":/icons/state2.svg");
    case 3:
        return QStringLiteral(":/icons/state3.svg");
    case 4:
        return QStringLiteral(":/icons/state4.svg");
    case 8:
        return QStringLiteral(":/icons/state8.svg");
    case 16:
        return QStringLiteral(":/icons/folder.svg");
    case 18:
        return QStringLiteral(":/icons/paste.svg");
    case 22:
        return QStringLiteral(":/icons/download.svg");
    case 23:
        return QStringLiteral(":/icons/link.svg");
    case 34:
        return QStringLiteral(":/icons/copy.svg");
    case 35:
        return QStringLiteral(":/icons/list.svg");
    case findingSlot:
        return QStringLiteral(":/icons/finding.svg");
    default:
        return QString();
    }
}

QIcon slot(int index)
{
    // QIcon renders SVGs through the svg icon engine at whatever size is asked;
    // keep one instance per slot so its pixmap cache is shared by every view.
    static QHash<int, QIcon> cache;
    ensureResources();
    auto it = cache.constFind(index);
    if (it != cache.constEnd())
        return *it;
    const QString file = slotFile(index);
    QIcon icon = file.isEmpty() ? QIcon() : fromResource(file);
    cache.insert(index, icon);
    return icon;
}

int slotOfState(int state)
{
    GameState s;
    if (!gameStateFromInt(state, &s))
        return -1;
    // Slots 0 to 4 are the states' own; the loading icon sits in slot 8.
    return s == GameState::Loading ? 8 : state;
}

QIcon forState(int state)
{
    const int s = slotOfState(state);
    return s < 0 ? QIcon() : slot(s);
}

QPixmap picture(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        devicePixelRatio = screen ? screen->devicePixelRatio() : 1.0;
    }
    ensureResources();
    const QString file = QStringLiteral(":/pictures/%1.svg").arg(name);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
#ifdef VARNOCK_ARTWORK_PNG
    const QImage image = artworkImage(file, qMax(pixmap.width(), pixmap.height()));
    if (image.isNull())
        return pixmap;
    QSizeF target = image.size();
#else
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return pixmap;
    QSizeF target = renderer.defaultSize();
#endif
    // Keep the picture's proportions, centred in the asked size.
    target.scale(QSizeF(pixmap.size()), Qt::KeepAspectRatio);
    const QRectF rect((pixmap.width() - target.width()) / 2,
                      (pixmap.height() - target.height()) / 2, target.width(), target.height());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
#ifdef VARNOCK_ARTWORK_PNG
    painter.drawImage(
        rect, image.scaled(rect.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
#else
    renderer.render(&painter, rect);
#endif
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon appIcon()
{
    return fromResource(QStringLiteral(":/pictures/appicon.svg"));
}

} // namespace Icons
