/*
 * Runs the update window's steps in a fixed order, with the window only showing the signals.
 * FormShow resets the flags and asks a fresh downloader for the file's details; that answer picks
 * the archive's name, removes older archives and starts the timer. TimerTimer polls until the
 * downloader is idle, then destroys it and enables the button. A click downloads the archive, or
 * reuses one already on disk, and the next idle tick runs UnzipUpdate (signature check, then
 * unpacking) and MakeUpdateBatch. LocalFolder + LocalFile name the archive in every step, and
 * m_files carries the unpacked list from UnzipUpdate to MakeUpdateBatch, so the batch step needs a
 * successful unpack first.
 */
#include "update/updatecontroller.h"

#include "foundation/apppath.h"
#include "foundation/datafiles.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "net/espoobject.h"
#include "update/clientversion.h"
#include "update/installjournal.h"
#include "update/updatebat.h"
#include "update/updatesh.h"
#include "update/updatesignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Used as the class name in every log entry this file writes.
const QString kClass = QStringLiteral("TfmUpdate");

void log(const QString &step, const QString &text)
{
    AddLog(kClass, step, text);
}

// The default InstallerRunner. On Windows the script goes through the elevation prompt. Elsewhere
// /bin/sh runs it with the script's own folder as the working directory.
bool runInstaller(const QString &script)
{
#ifdef _WIN32
    return updatebat::runAsAdmin(QDir::toNativeSeparators(script).toStdWString());
#else
    // Detached: the script outlives this process, which it ends.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {script},
                                   QFileInfo(script).absolutePath());
#endif
}

// QString::toStdString gives UTF-8 and u8path reads it as UTF-8, so paths with non-ASCII letters
// reach the journal unchanged.
installjournal::fs::path fsPath(const QString &path)
{
    return installjournal::fs::u8path(path.toStdString());
}

// Adds a separator only when one is missing, so the result ends in exactly one: "C:/App" becomes
// "C:\App\" on Windows, matching the trailing backslash that updatebat::Input expects.
QString withSeparator(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}

} // namespace

// Stores this process's executable and id for MakeUpdateBatch, so the installer ends and restarts
// this program; setProgramFile and setProcessId can replace them.
UpdateController::UpdateController(QObject *parent)
    : QObject(parent)
    , m_runner(runInstaller)
    , m_programFile(QCoreApplication::applicationFilePath())
    , m_processId(QCoreApplication::applicationPid())
{
    Timer.setObjectName(QStringLiteral("Timer"));
    // TimerTimer stops the timer on entry and restarts it itself, so ticks never pile up while the
    // downloader is busy.
    Timer.setInterval(100);
    Timer.setSingleShot(false);
    connect(&Timer, &QTimer::timeout, this, &UpdateController::TimerTimer);
}

UpdateController::~UpdateController() = default;

QString UpdateController::retryMessage()
{
    return tr("لطفا مجددا سعی نمایید");
}

// Unreadable and None share the generic "could not be read or unpacked" text after the switch.
QString UpdateController::refusalText(ArchiveRefusal kind)
{
    switch (kind) {
    case ArchiveRefusal::NoKey:
        return tr("کلید ناشر در این نسخه از برنامه نیست، پس فایل بروزرسانی بررسی و نصب نمی شود.");
    case ArchiveRefusal::NoSignature:
        return tr("نسخه منتشر شده امضای ناشر را ندارد، پس نصب نمی شود.");
    case ArchiveRefusal::BadSignature:
        return tr("امضای فایل دریافت شده با کلید ناشر نمی خواند؛ فایل ناقص یا دستکاری شده "
                  "است و پاک شد.");
    case ArchiveRefusal::UnsafeEntry:
        return tr("فایل بروزرسانی مسیری بیرون از پوشه برنامه یا یک پیوند دارد و نصب نمی شود.");
    case ArchiveRefusal::TooLarge:
        return tr("فایل بروزرسانی بزرگ تر از حد مجاز باز می شود و نصب نمی شود.");
    case ArchiveRefusal::Damaged:
        return tr("فایل بروزرسانی خراب است و باز نمی شود.");
    case ArchiveRefusal::Unreadable:
    case ArchiveRefusal::None:
        break;
    }
    return tr("فایل بروزرسانی خوانده یا روی دیسک باز نشد.");
}

// Only ServerStatus shows `status`. Broken and None fall through to the text saying that Retry
// resumes where the transfer stopped.
QString UpdateController::downloadFailureText(UpdateDownloader::Failure failure, long status)
{
    switch (failure) {
    case UpdateDownloader::Failure::Unreachable:
        return tr("سرور بروزرسانی در دسترس نیست. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.");
    case UpdateDownloader::Failure::ServerStatus:
        return tr("سرور بروزرسانی فایل را نداد (پاسخ %1). کمی بعد دوباره تلاش کنید.").arg(status);
    case UpdateDownloader::Failure::Disk:
        return tr("فایل در پوشه دریافت ذخیره نشد؛ فضای خالی دیسک و اجازه نوشتن را بررسی کنید.");
    case UpdateDownloader::Failure::Oversized:
        return tr("سرور بیش از اندازه اعلام شده فرستاد و دریافت متوقف شد.");
    case UpdateDownloader::Failure::Broken:
    case UpdateDownloader::Failure::None:
        break;
    }
    return tr("دریافت فایل نیمه کاره قطع شد. «تلاش دوباره» از همان جا ادامه می دهد.");
}

QString UpdateController::installerPath()
{
#ifdef _WIN32
    return GetAppPath(QStringLiteral("update")) + QStringLiteral("update.bat");
#else
    return GetAppPath(QStringLiteral("update")) + QStringLiteral("update.sh");
#endif
}

// The order of checks matters. On non-Windows systems an installed package goes to its package
// manager first. A writable program folder updates in place. Otherwise download/ and update/ must
// both exist and be writable; an empty path counts as unusable. Windows then always elevates, and
// elsewhere elevation needs pkexec on the PATH.
UpdateController::Route UpdateController::route()
{
#ifndef _WIN32
    // An all-users Windows install updates itself through the elevation prompt.
    if (isInstalledPackage())
        return Route::PackageManager;
#endif
    if (programFolderWritable())
        return Route::SelfUpdate;
    // The download and the unpacked copy need download/ and update/ beside
    // the program, and the installer a way to ask for the right to write.
    const QString download = GetAppPath(QStringLiteral("download"));
    const QString work = GetAppPath(QStringLiteral("update"));
    if (download.isEmpty() || work.isEmpty() || !QFileInfo(download).isWritable()
        || !QFileInfo(work).isWritable())
        return Route::ReadOnlyFolder;
#ifdef _WIN32
    return Route::SelfUpdateElevated;
#else
    return QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()
        ? Route::ReadOnlyFolder
        : Route::SelfUpdateElevated;
#endif
}

QString UpdateController::readOnlyFolderMessage()
{
    // U+2066 and U+2069 isolate the path as left-to-right text, so its separators keep their order
    // inside a right-to-left message.
    const QString folder
        = QStringLiteral("\u2066%1\u2069")
              .arg(QDir::toNativeSeparators(
                  QFileInfo(QCoreApplication::applicationFilePath()).absolutePath()));
#ifdef _WIN32
    return tr("This copy of the program is in a folder it cannot write (%1), so it cannot update "
              "itself there. Start it with \"Run as administrator\" and choose \"Get New "
              "Version\" again, or move the folder to a place you can write.")
        .arg(folder);
#else
    return tr("This copy of the program is in a folder it cannot write (%1), so it cannot update "
              "itself there. Move the folder to a place you can write, or make it writable, and "
              "try again.")
        .arg(folder);
#endif
}

QString UpdateController::elevationNote()
{
    return tr("The program's folder is read-only: the installer will ask for an administrator's "
              "permission to write it.");
}

// The fallback is built first. Version "2.1" gives "Varnock-2.1.zip", while "2.1 beta" fails the
// pattern because of its space and gives "Varnock-update.zip". A header such as `attachment;
// filename="pkg.zip"` yields "pkg.zip".
QString UpdateController::fileNameFromDisposition(const QByteArray &header, const QString &version)
{
    static const QRegularExpression plainVersion(QStringLiteral("^[0-9A-Za-z._-]{1,64}$"));
    QString fallback = plainVersion.match(version).hasMatch()
        ? QStringLiteral("Varnock-%1.zip").arg(version)
        : QStringLiteral("Varnock-update.zip");
    const QByteArray marker = QByteArrayLiteral("filename=\"");
    const qsizetype start = header.indexOf(marker);
    if (start < 0)
        return fallback;
    const qsizetype from = start + marker.size();
    const qsizetype end = header.indexOf('"', from);
    // When the closing quote is missing, end is -1 and mid takes the rest of the header.
    const QByteArray raw = header.mid(from, end < 0 ? -1 : end - from);
    // The 255 limit is checked on the raw bytes, before decoding.
    if (raw.isEmpty() || raw.size() > 255)
        return fallback;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // No folder part, drive letter or stream name; no control character.
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':')
            return fallback;
    }
    // Invalid UTF-8 decodes to U+FFFD, which the check below rejects.
    QString name = QString::fromUtf8(raw);
    // Windows drops trailing dots and blanks; ".." alone is a folder.
    if (name.startsWith(QLatin1String("..")) || name.endsWith(QLatin1Char('.'))
        || name.endsWith(QLatin1Char(' ')) || name.contains(QChar::ReplacementCharacter))
        return fallback;
    return name;
}

// 1572864 bytes / 1024 / 1024 = 1.5, shown as "1.50 MB". Group separators are left out, so a large
// size stays "1234.00" rather than "1,234.00".
QString UpdateController::sizeText(qint64 bytes)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(bytes) / 1024 / 1024, 'f', 2) + QStringLiteral(" MB");
}

// Bytes become KiB and seconds become minutes, each with two decimals: received 3072 shows as
// "3.00", elapsed 90 as "1.50".
QString UpdateController::statisticText(qint64 received, qint64 total, double bytesPerSecond,
                                        double elapsed, double remaining)
{
    const QLocale locale;
    auto n = [&locale](double v) { return locale.toString(v, 'f', 2); };
    return tr("%1 of %2 Kb proceed, speed %3 Kb/sec, elapsed %4 min, remains %5 min")
        .arg(n(received / 1024.0), n(total / 1024.0), n(bytesPerSecond / 1024.0), n(elapsed / 60.0),
             n(remaining / 60.0));
}

// Emits only on a real change, so repeated calls with the same value send no signal.
void UpdateController::setUpdateEnabled(bool enabled)
{
    if (m_updateEnabled == enabled)
        return;
    m_updateEnabled = enabled;
    Q_EMIT updateEnabledChanged(enabled);
}

// The key follows "x-api-key:" with no blank in between.
QList<QByteArray> UpdateController::requestHeaders() const
{
    // Both requests carry them, as the window's one request description does.
    return {QByteArrayLiteral("Accept: */*"),
            QByteArrayLiteral("x-api-key:") + TEspoObject::GetApiKey().toUtf8()};
}

// Replacing the pointer destroys the previous downloader and, with it, its connections to this
// object. Each new one gets the current Url and headers.
void UpdateController::newDownloader()
{
    clDownLoader = std::make_unique<UpdateDownloader>();
    clDownLoader->setUrl(Url);
    clDownLoader->setHeaders(requestHeaders());
}

// Resets every step flag and disables the button before the new information request, so nothing
// from an earlier showing carries over.
void UpdateController::FormShow()
{
    LocalFile.clear();
    LocalFolder = GetAppPath(QStringLiteral("download"));
    m_version = LastVersion();
    Url = TEspoObject::GetDownloadUrl(m_version.fileId);
    Q_EMIT versionsShown(ClientVersion(), m_version.version);
    RequestInfo = false;
    ResponseInfo = false;
    StartDownload = false;
    ComplateDownload = false;
    ExtractFile = false;
    setUpdateEnabled(false);
    Timer.stop();
    RequestFileInfo();
}

// The download folder keeps only the current archive and any file beginning with its name plus
// ".part"; everything else, hidden files included, is deleted.
void UpdateController::removeOlderArchives()
{
    // An archive kept after a failed install serves a retry of its own
    // version only; the newest version's (and its partial download) stays.
    if (LocalFolder.isEmpty() || LocalFile.isEmpty())
        return; // never the current directory
    const QDir folder(LocalFolder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name == LocalFile || name.startsWith(LocalFile + QStringLiteral(".part")))
            continue;
        if (QFile::remove(folder.filePath(name)))
            log(QStringLiteral("removeOlderArchives"), name);
    }
}

// LocalFile stays empty until the answer names the archive.
void UpdateController::RequestFileInfo()
{
    LocalFile.clear();
    newDownloader();
    connect(clDownLoader.get(), &UpdateDownloader::resourceInfoReady, this,
            &UpdateController::clDownLoaderGetResourceInfo);
    RequestInfo = true;
    clDownLoader->getResourceInfo();
}

// A size below 0 means the server announced none, so the size text is empty. The timer starts even
// for a non-200 answer, so the downloader is still disposed of; ResponseInfo stays false and the
// button stays off.
void UpdateController::clDownLoaderGetResourceInfo(const UpdateDownloader::ResourceInfo &info)
{
    m_size = info.size;
    LocalFile = fileNameFromDisposition(info.contentDisposition, m_version.version);
    log(QStringLiteral("clDownLoaderGetResourceInfo"),
        QStringLiteral("%1 %2 %3").arg(info.statusCode).arg(LocalFile).arg(info.size));
    Q_EMIT fileInfoShown(LocalFile, info.size >= 0 ? sizeText(info.size) : QString());
    if (info.statusCode == 200) {
        ResponseInfo = true;
        removeOlderArchives();
    }
    Timer.start();
}

// Acts only once the downloader exists and is idle. Resetting it makes later ticks return at once.
// ResponseInfo re-enables the button even when unpacking then fails. ComplateDownload leads to
// unpacking and writing the installer, and the button is enabled again only when both succeed.
void UpdateController::TimerTimer()
{
    Timer.stop();
    if (!clDownLoader)
        return;
    if (clDownLoader->isBusy()) {
        Timer.start();
        return;
    }
    clDownLoader.reset();
    if (ResponseInfo)
        setUpdateEnabled(true);
    if (ComplateDownload && UnzipUpdate()) {
        MakeUpdateBatch();
        setUpdateEnabled(true);
    }
}

void UpdateController::btnUpdateClick()
{
    setUpdateEnabled(false);
    Q_EMIT statusShown(QString());
    DownloadUpdate();
}

// Ignored while a transfer is still running.
void UpdateController::retryDownload()
{
    if (clDownLoader && clDownLoader->isBusy())
        return;
    Q_EMIT retryOffered(false);
    btnUpdateClick();
}

// A complete archive already at LocalFolder + LocalFile skips the transfer. Its downloader is made
// but never started, and the timer leads to the same signature check as a fresh download.
void UpdateController::DownloadUpdate()
{
    newDownloader();
    if (!LocalFile.isEmpty() && QFileInfo::exists(LocalFolder + LocalFile)) {
        // An earlier attempt's archive: used as it is, and verified like a new one.
        log(QStringLiteral("DownloadUpdate"), QStringLiteral("Reuse ") + LocalFile);
        StartDownload = true;
        ComplateDownload = true;
        Timer.start();
        return;
    }
    // If saved bytes exist and the size is known, progress opens at the resumed point. It is
    // clamped to m_size, so a partial file larger than announced never shows beyond the total.
    clDownLoader->setLocalFile(LocalFolder + LocalFile);
    // A resumed transfer starts where the bytes on disk end.
    const qint64 saved = UpdateDownloader::savedBytes(LocalFolder + LocalFile);
    if (saved > 0 && m_size > 0)
        Q_EMIT progressChanged(qMin(saved, m_size), m_size);
    // Two segment threads, with segments no smaller than m_minSegmentSize (256 KiB unless a test
    // sets another value).
    clDownLoader->setThreadCount(2);
    clDownLoader->setMinSegmentSize(m_minSegmentSize);
    connect(clDownLoader.get(), &UpdateDownloader::statusChanged, this,
            &UpdateController::clDownLoaderStatusChanged);
    connect(clDownLoader.get(), &UpdateDownloader::dataItemProceed, this,
            &UpdateController::clDownLoaderDataItemProceed);
    StartDownload = true;
    clDownLoader->start();
}

void UpdateController::clDownLoaderDataItemProceed(qint64 received, qint64 total, double speed,
                                                   double elapsed, double remaining)
{
    Q_EMIT statisticChanged(statisticText(received, total, speed, elapsed, remaining));
    Q_EMIT progressChanged(received, total);
}

// Only the download's downloader is connected here. Success counts only after DownloadUpdate has
// set StartDownload.
void UpdateController::clDownLoaderStatusChanged(UpdateDownloader::Status status)
{
    switch (status) {
    case UpdateDownloader::Status::Success:
        if (StartDownload) {
            ComplateDownload = true;
            Timer.start();
        }
        break;
    case UpdateDownloader::Status::Failed: {
        // The details (curl's words) go to the log; the user gets the reason
        // and "Retry", which resumes from what arrived.
        const QStringList errors = clDownLoader ? clDownLoader->errors() : QStringList();
        log(QStringLiteral("clDownLoaderStatusChanged"), errors.join(QStringLiteral("; ")));
        Q_EMIT statusShown(downloadFailureText(clDownLoader ? clDownLoader->failure()
                                                            : UpdateDownloader::Failure::Broken,
                                               clDownLoader ? clDownLoader->failureStatus() : 0));
        Q_EMIT retryOffered(true);
        break;
    }
    case UpdateDownloader::Status::FinishedWithWarnings:
        Q_EMIT systemMessage(tr("Process completed with some warnings"), QStringLiteral("Message"));
        break;
    case UpdateDownloader::Status::Stopped:
        Q_EMIT systemMessage(tr("Process stopped"), QStringLiteral("Message"));
        break;
    }
}

// Deletes the archive, the unpacked files and any earlier script, so a retry downloads again
// instead of reusing the refused file. The delete-then-GetAppPath pair matches the start of
// UnzipUpdate.
void UpdateController::refuseArchive(ArchiveRefusal kind, const QString &why)
{
    log(QStringLiteral("UnzipUpdate"), why);
    const QString reason = refusalText(kind);
    Q_EMIT statusShown(reason);
    Q_EMIT message(reason + QLatin1Char('\n') + retryMessage());
    // Nothing of a refused archive stays to be run or reused.
    QFile::remove(LocalFolder + LocalFile);
    DeletePath(GetAppPath(QStringLiteral("update/extract")));
    GetAppPath(QStringLiteral("update/extract"));
    QFile::remove(installerPath());
    ExtractFile = false;
}

// Returns false with no message when update/extract/ or the archive is missing. Messages come only
// through refuseArchive.
bool UpdateController::UnzipUpdate()
{
    DeletePath(GetAppPath(QStringLiteral("update/extract")));
    const QString extract = GetAppPath(QStringLiteral("update/extract"));
    if (extract.isEmpty() || !QFileInfo(extract).isDir())
        return false;
    const QString archive = LocalFolder + LocalFile;
    if (LocalFile.isEmpty() || !QFileInfo(archive).isFile())
        return false;
    QString why;
    ArchiveRefusal kind = ArchiveRefusal::None;
    // The signature is checked before anything is unpacked, so a refused archive never writes a
    // file into extract/.
    if (!VerifyUpdateArchive(archive, m_version.signature, Endpoints::updatePublicKey(), &why,
                             &kind)) {
        refuseArchive(kind, why);
        return false;
    }
    QStringList files;
    if (!ExtractUpdateArchive(archive, extract, m_limits, &files, &why, &kind)) {
        refuseArchive(kind, why);
        return false;
    }
    log(QStringLiteral("UnzipUpdate"), QStringLiteral("%1 files").arg(files.size()));
    m_files = files;
    ExtractFile = true;
    return true;
}

// The journal goes into update/ first, then the platform script built from the same paths and file
// list. Any failure in either step is logged and reported as a system message, and returns false.
bool UpdateController::MakeUpdateBatch()
{
    const QString extract = GetAppPath(QStringLiteral("update/extract"));
    const QString work = GetAppPath(QStringLiteral("update"));
    const QFileInfo program(m_programFile);
    const QString folder = withSeparator(program.absolutePath());
    const QString archive
        = LocalFile.isEmpty() ? QString() : QDir::toNativeSeparators(LocalFolder + LocalFile);
    const QString script = installerPath();
    QString error;
    const QString pending = work + QLatin1String(installjournal::kPendingName);
    std::string journalError;
    std::vector<std::string> files;
    for (const QString &file : m_files)
        files.push_back(file.toStdString());
    if (!installjournal::prepare(fsPath(folder), fsPath(extract), files,
                                 m_version.version.toStdString(), fsPath(archive), fsPath(pending),
                                 &journalError)) {
        error = QString::fromStdString(journalError);
        log(QStringLiteral("MakeUpdateBatch"), error);
        Q_EMIT systemMessage(tr("The update cannot be installed: ") + error,
                             QStringLiteral("Error"));
        return false;
    }
#ifdef _WIN32
    updatebat::Input in;
    in.extractFolder = extract.toStdWString();
    in.programFolder = folder.toStdWString();
    in.updateFolder = work.toStdWString();
    in.programName = program.fileName().toStdWString();
    in.archive = archive.toStdWString();
    in.version = m_version.version.toStdWString();
    for (const QString &file : m_files)
        in.files.push_back(QDir::toNativeSeparators(file).toStdWString());
    // makeLines refuses a process id of 0.
    in.processId = static_cast<unsigned long>(m_processId);
    std::wstring why;
    const std::vector<std::wstring> lines = updatebat::makeLines(in, &why);
    // makeLines returns no lines and sets `why` for an unsafe text, an escaping path or a folder
    // in the program name. writeBatch writes nothing when a line has no exact OEM code page form.
    if (lines.empty() || !updatebat::writeBatch(script.toStdWString(), lines, &why))
        error = QString::fromStdWString(why);
#else
    updatesh::Input in;
    in.extractFolder = extract.toStdString();
    in.programFolder = folder.toStdString();
    in.updateFolder = work.toStdString();
    in.programName = program.fileName().toStdString();
    in.archive = archive.toStdString();
    in.version = m_version.version.toStdString();
    for (const QString &file : m_files)
        in.files.push_back(file.toStdString());
    in.processId = long(m_processId);
    std::string why;
    const std::vector<std::string> lines = updatesh::makeLines(in, &why);
    if (lines.empty() || !updatesh::writeScript(script.toStdString(), lines, &why))
        error = QString::fromStdString(why);
#endif
    if (!error.isEmpty()) {
        log(QStringLiteral("MakeUpdateBatch"), error);
        Q_EMIT systemMessage(tr("The update cannot be installed: ") + error,
                             QStringLiteral("Error"));
        return false;
    }
    log(QStringLiteral("MakeUpdateBatch"), script);
    // A declined elevation prompt installs nothing and says nothing.
    const bool started = m_runner && m_runner(script);
    if (started) {
        Q_EMIT installerStarted(script);
    } else {
        // Without a running installer, the pending journal and the script are removed, so neither
        // is left for a later run.
        QFile::remove(pending);
        QFile::remove(script);
    }
    return started;
}
