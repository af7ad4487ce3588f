/*
 * Installs the folder context-menu entry for the program and reports how far that got.
 * SetUpdateGameOnFolderMenu resolves the executable and hands it to a per-platform writeEntries.
 * On Windows that is VarnockWin::writeFolderMenuEntry, whose status maps one to one onto the
 * result. Elsewhere it is the set of files listed by XdgFolderMenu, each rewritten only when its
 * content or permissions differ. Every step is logged under one class name and a step prefix, so
 * both platforms produce the same sequence of log lines.
 */
#include "platform/foldermenu.h"

#include "foundation/eventlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/win/foldermenuwin.h"
#else
#include "platform/linux/xdgfoldermenu.h"

#include <QSaveFile>
#endif

namespace {

const QString kClassName = QStringLiteral("Utility");
const QString kStep = QStringLiteral("SetUpdateGameOnFolderMenu");

void log(const QString &detail, const QString &text)
{
    // An empty detail logs the bare step name; otherwise the name becomes step.detail.
    AddLog(kClassName, detail.isEmpty() ? kStep : kStep + QLatin1Char('.') + detail, text, true);
}

#ifndef Q_OS_WIN

// Owner read and write plus read for group and others; kExecutable adds execute for everyone, for
// entries that must be runnable.
const QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
    | QFile::ReadOther | QFile::ReadUser | QFile::WriteUser;
const QFile::Permissions kExecutable
    = kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser;

QString writeError(const QString &path, const QString &error)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
}

// Writes a file only when it differs, so file managers are not woken at every
// start. Returns an empty text on success, else the reason.
QString writeIfChanged(const QString &path, const QByteArray &content, QFile::Permissions perms)
{
    QFile current(path);
    // A file is skipped only when its bytes match and every required permission bit is already
    // set; extra bits do not force a rewrite. A missing file fails the open and is written.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content
        && (current.permissions() & perms) == perms)
        return QString();
    // Closed before QSaveFile replaces the file at the same path.
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return writeError(QFileInfo(path).absolutePath(), QStringLiteral("cannot create folder"));
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves any
    // earlier file intact. KeptExisting relies on that.
    QSaveFile file(path);
    // A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.setPermissions(perms) || !file.commit())
        return writeError(path, file.errorString());
    return QString();
}

// The program's icon beside the entries; a theme's folder icon when there is none.
QString installIcon(const QString &dataHome, const QString &source)
{
    QString fallback = QStringLiteral("folder");
    if (source.isEmpty())
        return fallback;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fallback;
    QString target = XdgFolderMenu::iconTarget(dataHome, source);
    const QString error = writeIfChanged(target, in.readAll(), kReadable);
    if (!error.isEmpty()) {
        log(QStringLiteral("Error"), error);
        // A failed copy still uses an earlier copy of the icon when one is on disk.
        return QFileInfo::exists(target) ? target : fallback;
    }
    return target;
}

FolderMenuResult writeEntries(const QString &executable, const QString &iconSource)
{
    const QString dataHome = XdgFolderMenu::dataHome();
    // These are only log lines; nothing is opened on this platform.
    log(QStringLiteral("OpenKey"), QStringLiteral("brastel"));
    const QString icon = installIcon(dataHome, iconSource);
    log(QStringLiteral("WriteString.icon"), icon);

    log(QStringLiteral("OpenKey"), QStringLiteral("brastel\\command"));
    // Three files where one fails but an old copy of it exists give KeptExisting. If any failed
    // file is absent, the result is NeedsAdministrator; if none failed, it is Written.
    bool allWritten = true;
    bool anyMissing = false;
    for (const XdgFolderMenu::EntryFile &entry :
         XdgFolderMenu::entryFiles(dataHome, executable, icon)) {
        const QString error
            = writeIfChanged(entry.path, entry.content, entry.executable ? kExecutable : kReadable);
        if (error.isEmpty())
            continue;
        log(QStringLiteral("Error"), error);
        allWritten = false;
        anyMissing = anyMissing || !QFileInfo::exists(entry.path);
    }
    // The command is logged only when every file was written.
    if (allWritten)
        log(QStringLiteral("WriteString.Default"), XdgFolderMenu::execCommand(executable));
    if (allWritten)
        return FolderMenuResult::Written;
    return anyMissing ? FolderMenuResult::NeedsAdministrator : FolderMenuResult::KeptExisting;
}

#else

FolderMenuResult writeEntries(const QString &executable, const QString &)
{
    // The icon option is ignored here, and the path is passed with native separators.
    const auto status = VarnockWin::writeFolderMenuEntry(
        QDir::toNativeSeparators(executable).toStdWString(),
        [](const std::wstring &detail, const std::wstring &text) {
            log(QString::fromStdWString(detail), QString::fromStdWString(text));
        });
    switch (status) {
    case VarnockWin::FolderMenuStatus::Written:
        return FolderMenuResult::Written;
    case VarnockWin::FolderMenuStatus::KeptExisting:
        return FolderMenuResult::KeptExisting;
    case VarnockWin::FolderMenuStatus::ShellKeyCreated:
        return FolderMenuResult::ShellKeyCreated;
    case VarnockWin::FolderMenuStatus::NeedsAdministrator:
        // Falls through to the final return, which also catches any status the switch does not
        // list.
        break;
    }
    return FolderMenuResult::NeedsAdministrator;
}

#endif

} // namespace

FolderMenuResult SetUpdateGameOnFolderMenu(const FolderMenuOptions &options)
{
    log(QString(), QString());
    // A relative path is made absolute, so the entry still works when started from another folder.
    const QString executable = options.executable.isEmpty()
        ? QCoreApplication::applicationFilePath()
        : QFileInfo(options.executable).absoluteFilePath();
    const FolderMenuResult result = writeEntries(executable, options.icon);
    // The start line and this End line bracket every step logged in between.
    log(QString(), QStringLiteral("End"));
    return result;
}
