#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class WorkerPool;
namespace net {
class RequestPolicy;
}

// The background check of one title: a fresh key from the PS4 catalogue's
// title page (up to three attempts) and the latest version.
//
// start() runs Execute on a pool thread; when it has ended, terminated() is
// emitted on the thread the object lives in (the main thread), once. The
// creator owns the object and deletes it after terminated() (deleteLater).
// The fields are written only by the worker while it runs and read only after
// terminated().
class TSyncGameThread : public QObject
{
    Q_OBJECT
public:
    TSyncGameThread(const QString &code, const QString &key, QObject *parent = nullptr);
    ~TSyncGameThread() override;

    // Queues Execute on `pool` (the shared pool when null). Call once.
    void start(WorkerPool *pool = nullptr);
    // Before start(): a successful check also writes its version and key to the
    // record server from the worker (the record `knownId`, or the one found by
    // code); WrittenAt then holds the time written, for the local layer.
    void setServerWriteBack(const QString &knownId);
    bool isRunning() const;
    // Before start(): the worker's requests go through `policy` (its cancel
    // switch stops the check).
    void setRequestPolicy(net::RequestPolicy *policy) { m_policy = policy; }

    // The thread body; also callable directly (blocking) on any thread.
    void Execute();
    // The worker's form of the key step: false when the title page could not
    // be fetched; true at once for a handed-in key.
    bool SetKeyOfGame();

    bool IsGetNewKey = false;
    QString Key;
    QString LastPatch;
    // True exactly when LastPatch came out non-empty.
    bool Result = false;
    QString code;
    QDateTime WrittenAt;

Q_SIGNALS:
    void terminated(TSyncGameThread *worker);

private:
    bool m_running = false;
    bool m_writeBack = false;
    QString m_knownId;
    net::RequestPolicy *m_policy = nullptr;
};
