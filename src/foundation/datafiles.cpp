/*
 * Saves bytes and images below the program's data folder, and deletes paths. Every save goes
 * through dataFilePath, which rejects names and subfolders that could reach outside data/ and
 * creates the folder through GetAppPath; writeAtomically then hands the bytes to saveFile. An
 * error text is written only when the caller passes a string for it.
 */
#include "datafiles.h"

#include "apppath.h"
#include "imageconvert.h"
#include "savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace {

// `error` may be null; the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A single file name: no separators, not "." or "..". The names come from
// package file names and catalogue answers, so they must not pick a path.
bool isPlainName(const QString &name)
{
    // Example: "", ".", "a/b" and "a\b" are rejected, while "cover.png" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// A relative folder below data/ without "..": "game", "game\all".
bool isPlainSubFolder(const QString &sub)
{
    if (sub.isEmpty())
        return true;
    // A leading slash or backslash, or any colon, rejects the subfolder, which rules out absolute
    // paths and Windows drive letters such as "C:".
    if (sub.startsWith(QLatin1Char('/')) || sub.startsWith(QLatin1Char('\\'))
        || sub.contains(QLatin1Char(':')))
        return false;
    QString s = sub;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty segments are skipped, so "game//all" is accepted as "game/all".
    const QStringList parts = s.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (!isPlainName(p))
            return false;
    }
    return true;
}

// The target file, or empty (with `error`) when it cannot or must not be made.
QString dataFilePath(const QString &fileName, const QString &subFolder, const QString &extension,
                     QString *error)
{
    const QString name = fileName + QLatin1Char('.') + extension;
    // Both fileName alone and the full name are checked, because the extension can also carry a
    // separator: extension "x/y" makes `name` fail.
    if (!isPlainName(fileName) || !isPlainName(name) || !isPlainSubFolder(subFolder)) {
        setError(error, QStringLiteral("Invalid file name: %1").arg(name));
        return QString();
    }
    // Backslashes in subFolder are turned into slashes by GetAppPath.
    QString sub = QStringLiteral("data");
    if (!subFolder.isEmpty())
        sub += QLatin1Char('/') + subFolder;
    const QString folder = GetAppPath(sub);
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("Cannot create folder: %1").arg(sub));
        return QString();
    }
    // GetAppPath ends the folder with a separator, so the name can be appended directly.
    return folder + name;
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    SaveFailure failure;
    if (!saveFile(path, data, &failure)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, failure.systemText));
        SaveFailures::report(failure);
        return false;
    }
    return true;
}

bool isRoot(const QString &path)
{
    const QFileInfo fi(path);
    // The path is tested both as given and in absolute form, so a relative path that names a root
    // is still caught.
    return fi.isRoot() || QDir(fi.absoluteFilePath()).isRoot();
}

} // namespace

bool SaveStreamToData(QIODevice *stream, const QString &fileName, const QString &subFolder,
                      const QString &extension, QString *error)
{
    if (!stream || !stream->isReadable()) {
        setError(error, QStringLiteral("The stream is not readable"));
        return false;
    }
    QByteArray data;
    // A sequential device cannot seek, so only its unread remainder is saved; for any other device
    // the position is restored after reading from the start.
    if (stream->isSequential()) {
        data = stream->readAll();
    } else {
        const qint64 position = stream->pos();
        stream->seek(0);
        data = stream->readAll();
        stream->seek(position);
    }
    return SaveStreamToData(data, fileName, subFolder, extension, error);
}

bool SaveStreamToData(const QByteArray &data, const QString &fileName, const QString &subFolder,
                      const QString &extension, QString *error)
{
    const QString path = dataFilePath(fileName, subFolder, extension, error);
    // An empty path means dataFilePath has already set `error`.
    return !path.isEmpty() && writeAtomically(path, data, error);
}

bool SaveImageToData(const QImage &image, const QString &fileName, const QString &subFolder,
                     const QString &extension, QString *error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("No picture to save"));
        return false;
    }
    const QString path = dataFilePath(fileName, subFolder, extension, error);
    if (path.isEmpty())
        return false;
    // The bytes are always PNG, whatever `extension` says.
    const QByteArray png = EncodePng(image);
    if (png.isEmpty()) {
        setError(error, QStringLiteral("Cannot encode the image as PNG"));
        return false;
    }
    return writeAtomically(path, png, error);
}

void DeletePath(const QString &path)
{
    // A path holding only whitespace is treated as empty.
    if (path.trimmed().isEmpty() || isRoot(path))
        return;
    const QFileInfo fi(path);
    // The symbolic-link test comes first, so a link to a folder is removed itself and its target
    // is never emptied; a missing path takes the QFile::remove branch.
    if (fi.isSymLink() || !fi.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}
