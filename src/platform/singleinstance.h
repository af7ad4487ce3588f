#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class InstanceLock;

// One running instance per user. The first start takes a lock file (which a
// crashed instance cannot leave stuck: a lock whose owner is gone is taken
// over) and listens on a local socket; a later start hands its folder over
// that socket and ends. Both live in a per-user runtime folder.
//
// Typical use in main(), before any window exists:
//   SingleInstance instance;
//   if (instance.start() == SingleInstance::Role::Secondary) {
//       instance.SendParam(folder);
//       return 0;
//   }
//   connect(&instance, &SingleInstance::folderReceived, ...);   // queue the check
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary, // we hold the lock and listen for hand-offs
        Secondary, // another instance holds the lock: hand over and end
        Failed, // the lock could not be created at all (errorString())
    };
    enum class HandOffResult {
        Delivered, // the running instance received and acknowledged the folder
        NoInstance, // nobody listened within the connect window
        Failed, // connected, but the record was not acknowledged in time
    };

    // The name the lock and the socket are called after.
    static QString instanceName();
    // $VARNOCK_RUNTIME_DIR when set (tests), else the user's runtime folder.
    static QString defaultRuntimeDir();

    // runtimeDir: where the lock file and the socket live; empty = default.
    explicit SingleInstance(const QString &runtimeDir = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Listening {
        Now, // the first instance listens for hand-offs before start() returns
        Later, // ... once listen() is called; later instances retry meanwhile
    };

    [[nodiscard]] Role start(Listening listening = Listening::Now);
    // Starts listening for hand-offs (first instance only; once).
    void listen();
    QString errorString() const { return m_error; }
    bool isListening() const;

    QString lockFilePath() const;
    QString serverName() const;

    // Hands `folder` (may be empty) to the running instance and waits for its
    // acknowledgement. A first instance that is still starting (lock taken,
    // socket not yet listening) is retried for up to connectWindowMs. Writes
    // the log lines "Utility" / "SendParam.param" (the folder) and, once
    // delivered, "Utility" / "SendParam" (the receiver's process id).
    [[nodiscard]] HandOffResult SendParam(const QString &folder, int connectWindowMs = 5000,
                                          int ackTimeoutMs = 10000);

Q_SIGNALS:
    // A later instance handed this folder over (empty: no folder was given).
    // Emitted on this object's thread; the sender is acknowledged once the
    // connected slots have returned, so keep them short (queue long work).
    void folderReceived(const QString &folder);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_runtimeDir;
    QString m_error;
    std::unique_ptr<InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
};
