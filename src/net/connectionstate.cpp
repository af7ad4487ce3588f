/*
 * Keeps the last record-server reachability report in an atomic flag readable from any thread, and
 * turns reports and message requests into signals emitted on the thread that owns the single
 * instance. Callers on another thread have the emission queued to that thread.
 */
#include "net/connectionstate.h"

#include "foundation/eventlog.h"
#include "foundation/handover.h"

#include <QCoreApplication>
#include <QThread>

std::atomic<bool> ConnectionState::s_connected {false};

ConnectionState::ConnectionState(QObject *parent)
    : QObject(parent)
{
}

ConnectionState *ConnectionState::instance()
{
    // Never deleted: workers may report while the process is shutting down.
    static ConnectionState *const state = [] {
        auto *s = new ConnectionState;
        // With no application object at first use, the instance stays on the calling thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            s->moveToThread(app->thread());
        return s;
    }();
    return state;
}

bool ConnectionState::isConnected()
{
    return s_connected.load();
}

void ConnectionState::report(bool connected)
{
    s_connected.store(connected);
    // Without an application object the flag is still stored, but no signal goes out.
    if (!QCoreApplication::instance())
        return;
    if (QThread::currentThread() == thread()) {
        Q_EMIT connectionReported(connected);
        return;
    }
    // The flag is already stored, so isConnected() reflects this report before the queued signal
    // is delivered.
    queueToThreadOf(this, [this, connected] { Q_EMIT connectionReported(connected); });
}

void ConnectionState::requestMessage(const QString &text)
{
    ConnectionState *s = instance();
    if (!QCoreApplication::instance())
        return;
    if (QThread::currentThread() == s->thread()) {
        Q_EMIT s->messageRequested(text);
        return;
    }
    queueToThreadOf(s, [s, text] { Q_EMIT s->messageRequested(text); });
}

void InternetConnection(bool connected)
{
    AddLog(QStringLiteral("Utility"), QStringLiteral("InternetConnection"), BoolText(connected));
    ConnectionState::instance()->report(connected);
}
