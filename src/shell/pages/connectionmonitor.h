#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AdvertisingTick;

// The connection lamp shConnection: a small circle at the left of the status bar.
class ConnectionLamp : public QWidget
{
    Q_OBJECT
public:
    static QColor startColor(); // light red: no report yet
    static QColor connectedColor(); // green
    static QColor lostColor(); // red

    explicit ConnectionLamp(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The connection monitor: the lamp follows every report of the connection
// state; the 30-second timer tmrConnection runs the tick until a tick ends
// connected, and starts again whenever an exchange reports a lost connection.
class ConnectionMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionMonitor(ConnectionLamp *lamp, QObject *parent = nullptr);

    QTimer *tmrConnection() { return &m_timer; }
    ConnectionLamp *lamp() const { return m_lamp; }

    // The tick: version fetch (the probe), current date, shared game cache;
    // switches the timer off when the connection is there at its end. Starts
    // the tick and returns: its requests run on workers, and tickFinished
    // tells when its last step has run.
    void tmrConnectionTimer();
    bool isTickRunning() const { return m_tickRunning; }
    // Switches the timer on once the tick under way has ended (at once when
    // none runs): the main window's first showing switches it on after its
    // tick, whose end may now come later than the showing.
    void startTimerAfterTick();

    // The lamp and the timer's reaction to one report of the connection state.
    void onConnectionReported(bool connected);

    // The advertisement steps of a tick that finds the connection up.
    void setAdvertising(AdvertisingTick *steps);

Q_SIGNALS:
    void tickFinished(bool connected);

private:
    void finishTick();

    ConnectionLamp *m_lamp;
    bool m_tickRunning = false;
    bool m_startAfterTick = false;
    QTimer m_timer;
    QPointer<AdvertisingTick> m_advertising;
};
