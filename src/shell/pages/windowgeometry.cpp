#include "shell/pages/windowgeometry.h"

#include "foundation/settings.h"
#include "foundation/settingsfile.h"

#include <cmath>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>

namespace {

// A stored value, or nothing when the key is missing or not a number.
std::optional<int> storedLong(const QString &key)
{
    const qint32 value = ReadSettingLong(key, INT_MIN);
    return value == INT_MIN ? std::nullopt : std::optional<int>(value);
}

QScreen *screenWithPointer()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

WindowGeometry::WindowGeometry(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("windowGeometry"));
    restore();
    window->installEventFilter(this);
}

bool WindowGeometry::isReachable(const QRect &frame)
{
    // The strip a title bar takes, and how much of it must be seen.
    const QRect top(frame.left(), frame.top(), frame.width(), 32);
    const int wanted = qMin(120, frame.width());
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect seen = top.intersected(screen->availableGeometry());
        if (seen.width() >= wanted && seen.height() >= 16)
            return true;
    }
    return false;
}

QRect WindowGeometry::centredOn(const QScreen *screen, const QSize &size)
{
    QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    if (screen) {
        // At a fractional scale the logical area is rounded up (1366 px at
        // 150 % reads 911): keep whole device pixels inside the screen.
        const qreal ratio = screen->devicePixelRatio();
        area.setWidth(int(std::floor(std::floor(area.width() * ratio + 0.01) / ratio)));
        area.setHeight(int(std::floor(std::floor(area.height() * ratio + 0.01) / ratio)));
    }
    const QSize fitted = size.boundedTo(area.size());
    QRect rect(QPoint(0, 0), fitted);
    rect.moveCenter(area.center());
    return rect;
}

void WindowGeometry::restore()
{
    const auto left = storedLong(SettingKeys::windowLeft());
    const auto top = storedLong(SettingKeys::windowTop());
    const auto width = storedLong(SettingKeys::windowWidth());
    const auto height = storedLong(SettingKeys::windowHeight());
    QSize size = m_window->size();
    if (width && height && *width > 0 && *height > 0)
        size = QSize(*width, *height).expandedTo(m_window->minimumSizeHint());
    QRect rect;
    if (left && top && isReachable(QRect(QPoint(*left, *top), size)))
        rect = QRect(QPoint(*left, *top), size);
    else
        rect = centredOn(screenWithPointer(), size);
    m_window->setGeometry(rect);
    if (ReadSettingBool(SettingKeys::windowMaximized(), false))
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

bool WindowGeometry::save() const
{
    // The size to come back to when the window is no longer maximised.
    const QRect rect = m_window->isMaximized() || m_window->isFullScreen()
        ? m_window->normalGeometry()
        : m_window->geometry();
    const struct
    {
        QString key;
        int value;
    } longs[] = {
        {SettingKeys::windowLeft(), rect.left()},
        {SettingKeys::windowTop(), rect.top()},
        {SettingKeys::windowWidth(), rect.width()},
        {SettingKeys::windowHeight(), rect.height()},
    };
    // One read and one write of the file for all keys; through SettingsFile,
    // so that a damaged file is replaced by its copy, not by the position
    // alone, and the copy follows.
    SettingsFile settings;
    for (const auto &l : longs)
        settings.setInteger(l.key, l.value);
    settings.setBoolean(SettingKeys::windowMaximized(), m_window->isMaximized());
    return settings.save();
}

bool WindowGeometry::eventFilter(QObject *watched, QEvent *event)
{
    // Closing, there is nobody left to tell of a failed write.
    if (watched == m_window && event->type() == QEvent::Close)
        static_cast<void>(save());
    return QObject::eventFilter(watched, event);
}
