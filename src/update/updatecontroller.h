#pragma once

#include "update/updatedownloader.h"
#include "update/updateunzip.h"
#include "update/versioncheck.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The steps of the update window TfmUpdate, without its widgets: the file
// information request, the download into download/, the authenticity check,
// unpacking into update/extract/ and the installer script. The window shows
// what the signals say and forwards its two buttons. Main thread only; the
// transfers run on the downloader's worker.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    // Runs the written installer script; false when it could not be started.
    using InstallerRunner = std::function<bool(const QString &script)>;

    explicit UpdateController(QObject *parent = nullptr);
    ~UpdateController() override;

    // The window's steps, as the window runs them.
    void FormShow();
    void RequestFileInfo();
    void TimerTimer();
    void btnUpdateClick();
    // "Retry" after a failed download: resumes from the bytes on disk.
    void retryDownload();
    void DownloadUpdate();
    [[nodiscard]] bool UnzipUpdate();
    bool MakeUpdateBatch();

    bool requestInfo() const { return RequestInfo; }
    bool responseInfo() const { return ResponseInfo; }
    bool startDownload() const { return StartDownload; }
    bool complateDownload() const { return ComplateDownload; }
    bool extractFile() const { return ExtractFile; }
    QString url() const { return Url; }
    QString localFolder() const { return LocalFolder; }
    QString localFile() const { return LocalFile; }
    const TVersion &version() const { return m_version; }
    UpdateDownloader *downloader() const { return clDownLoader.get(); }
    QTimer *timer() { return &Timer; }
    bool isUpdateEnabled() const { return m_updateEnabled; }

    // The script that MakeUpdateBatch writes: update/update.bat on Windows,
    // update/update.sh elsewhere.
    static QString installerPath();

    // How this copy gets a new version.
    enum class Route {
        PackageManager, // an installed Linux package: its package manager installs it
        SelfUpdate, // the update window downloads and installs it
        // A portable copy in a folder it cannot write: the installer asks for
        // an administrator's permission (pkexec, the elevation prompt)
        SelfUpdateElevated,
        ReadOnlyFolder, // a portable copy that cannot update itself where it is
    };
    static Route route();
    // Why a portable copy in a read-only folder cannot update itself, and
    // what the user can do on this system.
    static QString readOnlyFolderMessage();
    // Shown in the update window when the installer will ask for elevation.
    static QString elevationNote();

    // Hooks for tests and for installing a program other than this process.
    void setInstallerRunner(InstallerRunner runner) { m_runner = std::move(runner); }
    void setProgramFile(const QString &path) { m_programFile = path; }
    void setProcessId(qint64 pid) { m_processId = pid; }
    void setUnzipLimits(const UnzipLimits &limits) { m_limits = limits; }
    void setMinSegmentSize(qint64 bytes) { m_minSegmentSize = bytes; }

    // "لطفا مجددا سعی نمایید"
    static QString retryMessage();
    // Why an archive was refused, or a download failed, in words for the user.
    static QString refusalText(ArchiveRefusal kind);
    static QString downloadFailureText(UpdateDownloader::Failure failure, long status);
    // The archive's name from a Content-Disposition header: the text after the
    // first `filename="` up to the next quote, taken only when it is a plain
    // file name (no folder part, no "..", no control character, at most 255
    // bytes); otherwise, or without `filename="`, "Varnock-<version>.zip".
    static QString fileNameFromDisposition(const QByteArray &header, const QString &version);
    // Bytes as "%.2f MB" in the user's locale notation; 1.5 MiB is "1.50 MB".
    static QString sizeText(qint64 bytes);
    static QString statisticText(qint64 received, qint64 total, double bytesPerSecond,
                                 double elapsed, double remaining);

Q_SIGNALS:
    void versionsShown(const QString &current, const QString &newest);
    // An empty size text: the server announced no size.
    void fileInfoShown(const QString &fileName, const QString &sizeText);
    void updateEnabledChanged(bool enabled);
    void statisticChanged(const QString &text);
    void progressChanged(qint64 received, qint64 total);
    // A plain message box (connect directly: the steps go on after it).
    void message(const QString &text);
    // A system message box with a caption ("Error", "Message").
    void systemMessage(const QString &text, const QString &caption);
    void installerStarted(const QString &script);
    // Why the last step failed, shown in the window until the next attempt;
    // empty clears it.
    void statusShown(const QString &text);
    // "Retry" is offered after a failed download, and withdrawn when pressed.
    void retryOffered(bool offered);

private:
    void clDownLoaderGetResourceInfo(const UpdateDownloader::ResourceInfo &info);
    void clDownLoaderStatusChanged(UpdateDownloader::Status status);
    void clDownLoaderDataItemProceed(qint64 received, qint64 total, double speed, double elapsed,
                                     double remaining);
    void setUpdateEnabled(bool enabled);
    void newDownloader();
    QList<QByteArray> requestHeaders() const;
    void refuseArchive(ArchiveRefusal kind, const QString &why);
    void removeOlderArchives();

    // The window's fields (FIsLoading is read by nothing and left out).
    bool RequestInfo = false;
    bool ResponseInfo = false;
    bool StartDownload = false;
    bool ComplateDownload = false;
    bool ExtractFile = false;
    QString Url;
    QString LocalFolder;
    QString LocalFile;
    std::unique_ptr<UpdateDownloader> clDownLoader;
    QTimer Timer;

    TVersion m_version; // LastVersion when the window was shown
    qint64 m_size = -1; // the archive's size as the information answer gave it
    QStringList m_files; // unpacked by the last UnzipUpdate, relative, "/" between folders
    bool m_updateEnabled = false;
    InstallerRunner m_runner;
    QString m_programFile;
    qint64 m_processId = 0;
    UnzipLimits m_limits;
    qint64 m_minSegmentSize = qint64(256) * 1024;
};
