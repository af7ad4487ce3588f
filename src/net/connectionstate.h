#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// Whether the record server was reachable at its last exchange. Its client's
// calls (and the connection monitor's probe, which is one) report here through
// InternetConnection(), from any thread; other servers never do. The state
// itself is an atomic flag, and the window side (lamp colour, restarting the
// connection monitor) subscribes to connectionReported(), which is always
// delivered on the main thread.
class ConnectionState : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance; it lives on the main (application) thread.
    static ConnectionState *instance();

    static bool isConnected();

    // Asks the shell to show `text` in a message box (used for a request's
    // failure the user must see). Safe from any thread; delivered on the main thread.
    static void requestMessage(const QString &text);

Q_SIGNALS:
    // Emitted for every report, not only for changes: a false report must
    // restart the connection monitor even when the lamp is already red.
    void connectionReported(bool connected);
    void messageRequested(const QString &text);

private:
    explicit ConnectionState(QObject *parent = nullptr);
    friend void InternetConnection(bool connected);
    void report(bool connected);

    static std::atomic<bool> s_connected;
};

// Logs the outcome, stores it as the connection state and tells the window side.
void InternetConnection(bool connected);
