/*
 * Moves a file into the system's trash or chooses a free set-aside name, and on Unix other than
 * macOS reads the freedesktop trash's .trashinfo records to find a trashed file again or drop its
 * record after it was put back. On Windows, toSystemTrash first refuses a volume whose Recycle Bin
 * cannot be queried; QFile::moveToTrash then does the move and gives the new path. Elsewhere
 * findInSystemTrash returns empty and forgetTrashRecord does nothing.
 */
#include "tidy/trash.h"

#include "scan/folderwalk.h"
#include "tidy/filemove.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace Trash {

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The trash folders a file of `path` may have gone to: the home trash, then
// those at the top of its volume.
QStringList trashFoldersFor(const QString &path)
{
    QStringList folders;
    // The XDG base directory default applies when XDG_DATA_HOME is unset.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders << dataHome + QStringLiteral("/Trash");
    // The volume's top comes from the file's folder; the two per-user trash folders below it
    // follow the freedesktop names.
    const QString top = QStorageInfo(QFileInfo(path).path()).rootPath();
    if (!top.isEmpty()) {
        const QString uid = QString::number(::getuid());
        folders << QDir(top).filePath(QStringLiteral(".Trash/") + uid)
                << QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    }
    return folders;
}

// The record's path: absolute for the home trash, relative to the volume's
// top for the others.
QString recordedPath(const QString &infoFile, const QString &trashFolder)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("Path="))
            continue;
        // The value after "Path=" is percent-decoded; an absolute one is the home trash's record.
        const QString path = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        if (QDir::isAbsolutePath(path))
            return QDir::cleanPath(path);
        // <top>/.Trash/<uid> or <top>/.Trash-<uid>
        QDir top(trashFolder);
        // From ".Trash-<uid>" one step up is the volume's top; from ".Trash/<uid>" two:
        // "/media/d/.Trash/1000" goes to "/media/d/.Trash", then to "/media/d".
        top.cdUp();
        if (QFileInfo(trashFolder).fileName().startsWith(QLatin1String(".Trash-")) == false)
            top.cdUp();
        return QDir::cleanPath(top.filePath(path));
    }
    // A record without a Path line matches nothing.
    return QString();
}
#endif

} // namespace

Moved toSystemTrash(const QString &path)
{
    Moved m;
#ifdef Q_OS_WIN
    // Windows deletes outright what it cannot recycle (network drives, a
    // volume whose bin is turned off): such a volume must use the set-aside folder.
    const std::wstring root
        = QDir::toNativeSeparators(QStorageInfo(QFileInfo(path).absolutePath()).rootPath())
              .toStdWString();
    SHQUERYRBINFO bin;
    bin.cbSize = sizeof bin;
    // An empty root or a failed query refuses the move with a message, leaving the file where it
    // is.
    if (root.empty() || FAILED(SHQueryRecycleBinW(root.c_str(), &bin))) {
        m.error = QCoreApplication::translate(
            "TidyRunner", "this disk has no Recycle Bin; choose the .varnock-trash folder");
        return m;
    }
#endif
    QFile file(path);
    if (file.moveToTrash()) {
        m.ok = true;
        // On success moveToTrash sets the file's name to its place in the trash.
        m.to = QDir::toNativeSeparators(file.fileName());
        return m;
    }
    m.error = file.errorString();
    return m;
}

QString setAsidePath(const QString &path, const QString &root, QSet<QString> *taken)
{
    // Without a root the set-aside folder is made beside the file.
    const QString base = root.isEmpty() ? QFileInfo(path).path() : root;
    const QString folder = QDir(QDir::fromNativeSeparators(base)).filePath(setAsideFolderName());
    const QFileInfo info(QDir::fromNativeSeparators(path));
    QString name = info.fileName();
    QString at = QDir(folder).filePath(name);
    // A name taken in this plan or on disk gets a counter before its suffix: "a.pkg" becomes
    // "a.1.pkg", then "a.2.pkg"; `taken` holds paths with forward slashes as built here.
    for (int n = 1; taken->contains(at) || FileMove::stamp(at).exists; ++n) {
        name = QStringLiteral("%1.%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        at = QDir(folder).filePath(name);
    }
    taken->insert(at);
    return QDir::toNativeSeparators(at);
}

QString findInSystemTrash(const QString &from, qint64 size)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Cleaned so it compares equal with the cleaned paths recordedPath gives.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(from));
    QString found;
    QDateTime newest;
    for (const QString &trash : trashFoldersFor(wanted)) {
        QDirIterator it(trash + QStringLiteral("/info"), {QStringLiteral("*.trashinfo")},
                        QDir::Files);
        while (it.hasNext()) {
            const QString info = it.next();
            if (recordedPath(info, trash) != wanted)
                continue;
            // The trashed file is files/<name> for the record info/<name>.trashinfo.
            const QString file = trash + QStringLiteral("/files/")
                + it.fileName().chopped(int(qstrlen(".trashinfo")));
            const QFileInfo fi(file);
            // The size check passes over other files trashed from the same path.
            if (!fi.exists() || fi.size() != size)
                continue;
            const QDateTime when = QFileInfo(info).lastModified();
            // Of several matches, the one whose record was written last is kept.
            if (found.isEmpty() || when > newest) {
                found = file;
                newest = when;
            }
        }
    }
    return found;
#else
    Q_UNUSED(from)
    Q_UNUSED(size)
    return QString();
#endif
}

void forgetTrashRecord(const QString &trashed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // <trash>/files/<name> has its record in <trash>/info/<name>.trashinfo.
    const QFileInfo file(QDir::fromNativeSeparators(trashed));
    QDir trash = file.dir();
    // Only a file lying in a folder named "files" has a record to remove.
    if (trash.dirName() != QLatin1String("files") || !trash.cdUp())
        return;
    QFile::remove(
        trash.filePath(QStringLiteral("info/") + file.fileName() + QStringLiteral(".trashinfo")));
#else
    Q_UNUSED(trashed)
#endif
}

} // namespace Trash
