#include "shell/look/icons.h"

#include "foundation/gamestate.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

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
    QIcon icon = file.isEmpty() ? QIcon() : QIcon(file);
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
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid())
        return pixmap;
    // Keep the picture's proportions, centred in the asked size.
    QSizeF target = renderer.defaultSize();
    target.scale(QSizeF(pixmap.size()), Qt::KeepAspectRatio);
    const QRectF rect((pixmap.width() - target.width()) / 2,
                      (pixmap.height() - target.height()) / 2, target.width(), target.height());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, rect);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon appIcon()
{
    ensureResources();
    return QIcon(QStringLiteral(":/pictures/appicon.svg"));
}

} // namespace Icons
