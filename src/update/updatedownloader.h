#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// The transfer object of the update window: the resource information request
// and the download of the archive to a file, each on a worker thread of its
// own, with every event delivered on the thread that owns this object.
//
// The download uses two ranged connections when the server offers byte
// ranges and the file is big enough, else one. It writes into "<file>.partN"
// files beside the target, so a broken transfer resumes from what is on
// disk, and renames the joined parts to the target only when every byte has
// arrived. Redirects are not followed, and no part takes more bytes than the
// server announced for it.
class UpdateDownloader : public QObject
{
    Q_OBJECT
public:
    enum class Status { Success, Failed, FinishedWithWarnings, Stopped };
    Q_ENUM(Status)
    // What made a transfer fail, for words the user can act on (errors()
    // holds the details for the log).
    enum class Failure {
        None,
        Unreachable, // no answer from the server
        Broken, // the connection broke or stalled; what arrived is kept
        ServerStatus, // an answer other than the file (failureStatus())
        Disk, // the file could not be written
        Oversized, // more bytes than announced
    };
    Q_ENUM(Failure)

    struct ResourceInfo
    {
        long statusCode = 0; // 0: no answer
        qint64 size = -1; // -1: not announced
        bool acceptRanges = false;
        QByteArray contentDisposition;
        QString error; // when there was no answer
    };

    explicit UpdateDownloader(QObject *parent = nullptr);
    // Stops a running transfer and waits for its worker (it ends at the next
    // progress tick of the connection).
    ~UpdateDownloader() override;

    void setUrl(const QString &url) { m_url = url; }
    QString url() const { return m_url; }
    // Extra request headers, "Name: value".
    void setHeaders(const QList<QByteArray> &headers) { m_headers = headers; }
    void setLocalFile(const QString &path) { m_localFile = path; }
    QString localFile() const { return m_localFile; }
    void setThreadCount(int count) { m_threadCount = count < 1 ? 1 : count; }
    // Bytes below which one connection is used even when ranges are offered.
    void setMinSegmentSize(qint64 bytes) { m_minSegmentSize = bytes; }

    // Asks for the answer headers of the address (HEAD); resourceInfoReady follows.
    void getResourceInfo();
    // Downloads to the local file; progress events and one statusChanged follow.
    void start();
    // Asks a running transfer to stop; statusChanged(Stopped) follows.
    void stop();

    // True from getResourceInfo/start until every event of the transfer has
    // been delivered.
    bool isBusy() const { return m_busy; }
    QStringList errors() const { return m_errors; }
    Failure failure() const { return m_failure; }
    long failureStatus() const { return m_failureStatus; }
    // Bytes of `file` already on disk from an interrupted transfer.
    static qint64 savedBytes(const QString &file);

    // The part files of `file` for a transfer in `segments` parts.
    static QString partFile(const QString &file, int index);

Q_SIGNALS:
    void resourceInfoReady(const UpdateDownloader::ResourceInfo &info);
    void statusChanged(UpdateDownloader::Status status);
    // Bytes on disk of `total` (resumed bytes included), speed of this
    // session in bytes per second, seconds since the start and to the end.
    void dataItemProceed(qint64 received, qint64 total, double bytesPerSecond, double elapsed,
                         double remaining);

private:
    void launch(bool download);
    void post(std::function<void()> step);

    QString m_url;
    QList<QByteArray> m_headers;
    QString m_localFile;
    int m_threadCount = 2;
    qint64 m_minSegmentSize = qint64(256) * 1024;
    bool m_busy = false;
    QStringList m_errors;
    Failure m_failure = Failure::None;
    long m_failureStatus = 0;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_worker;
};
