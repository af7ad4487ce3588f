/*
 * Draws the status-bar connection lamp and drives the reconnection timer. Each reported connection
 * state recolours the lamp, and a lost connection starts the 30-second timer. Each timeout runs
 * one tick as a chain of callbacks: version fetch, date request, background step, then finishTick.
 * A tick that ends connected runs the advertisement steps and stops the timer. m_tickRunning keeps
 * ticks from overlapping.
 */
#include "shell/pages/connectionmonitor.h"

#include "ads/advertisingtick.h"
#include "catalogue/gamecache.h"
#include "foundation/eventlog.h"
#include "net/connectionstate.h"
#include "net/servertime.h"
#include "update/versioncheck.h"
#include "update/versionfetch.h"

#include <QPainter>

QColor ConnectionLamp::startColor()
{
    return QColor(255, 166, 166);
}
QColor ConnectionLamp::connectedColor()
{
    return QColor(0, 128, 0);
}
QColor ConnectionLamp::lostColor()
{
    return QColor(255, 0, 0);
}

ConnectionLamp::ConnectionLamp(QWidget *parent)
    : QWidget(parent)
    , m_color(startColor())
{
    setObjectName(QStringLiteral("shConnection"));
    setFixedSize(18, 18);
    setToolTip(tr("Connection"));
}

void ConnectionLamp::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // Any colour other than connected or lost, the start colour included, reads as still
    // connecting.
    setToolTip(color == connectedColor()  ? tr("Connected")
                   : color == lostColor() ? tr("Not connected")
                                          : tr("Connecting…"));
    update();
}

void ConnectionLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2.5-pixel inset keeps the circle and its 1-pixel outline inside the 18-pixel widget. The
    // highlight centre sits a fifth of the width up and left, so an 18-pixel lamp has a 13-pixel
    // circle centred at 9,9 with its glow centred at 6.4,6.4.
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QRadialGradient glow(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    glow.setColorAt(0, m_color.lighter(150));
    glow.setColorAt(1, m_color);
    p.setBrush(glow);
    p.setPen(QPen(m_color.darker(150), 1));
    p.drawEllipse(r);
}

ConnectionMonitor::ConnectionMonitor(ConnectionLamp *lamp, QObject *parent)
    : QObject(parent)
    , m_lamp(lamp)
{
    m_timer.setObjectName(QStringLiteral("tmrConnection"));
    m_timer.setInterval(30000);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionMonitor::tmrConnectionTimer);
    // Reports reach us on the main thread whatever thread made the exchange.
    connect(ConnectionState::instance(), &ConnectionState::connectionReported, this,
            &ConnectionMonitor::onConnectionReported);
}

void ConnectionMonitor::setAdvertising(AdvertisingTick *steps)
{
    m_advertising = steps;
}

void ConnectionMonitor::onConnectionReported(bool connected)
{
    if (m_lamp)
        m_lamp->setColor(connected ? ConnectionLamp::connectedColor()
                                   : ConnectionLamp::lostColor());
    // The timer is started only when idle, because restarting it on every failed report would keep
    // pushing the next tick away.
    if (!connected && !m_timer.isActive())
        m_timer.start();
}

void ConnectionMonitor::tmrConnectionTimer()
{
    // A tick still waiting for its answers answers this timeout too.
    if (m_tickRunning)
        return;
    // This is set before the first request and cleared only in finishTick, so timeouts while the
    // chain runs are ignored.
    m_tickRunning = true;
    AddLog(QStringLiteral("TfmMain"), QStringLiteral("tmrConnectionTimer.InternetConnection"),
           BoolText(ConnectionState::isConnected()), true);
    // Each request runs on a worker; its effect and the next step follow on
    // the main thread, in the tick's order.
    FetchLastClientVersion(this, [this](const TVersion &newest) {
        LastVersion() = newest;
        GetCurrentDate(QStringLiteral("/"));
        getLastVersionInBackground(this, [this]() { finishTick(); });
    });
}

void ConnectionMonitor::finishTick()
{
    const bool connected = ConnectionState::isConnected();
    if (connected) {
        if (m_advertising)
            m_advertising->run();
        // Once a tick ends connected, no further ticks run until a lost-connection report restarts
        // the timer.
        m_timer.stop();
    }
    AddLog(QStringLiteral("TfmMain"), QStringLiteral("tmrConnection.Enabled"),
           BoolText(m_timer.isActive()), true);
    m_tickRunning = false;
    // This honours a startTimerAfterTick call that arrived while the tick was still running.
    if (m_startAfterTick) {
        m_startAfterTick = false;
        m_timer.start();
    }
    Q_EMIT tickFinished(connected);
}

void ConnectionMonitor::startTimerAfterTick()
{
    if (m_tickRunning)
        m_startAfterTick = true;
    else
        m_timer.start();
}
