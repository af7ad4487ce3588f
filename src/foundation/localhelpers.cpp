/*
 * Small local helpers: saving a byte stream, raw bytes or a picture as a file below the
 * application's data folder, turning a readable image into PNG, formatting sizes, parsing date
 * texts, naming the host and its IPv4 address, and deleting a path. Saves first go through
 * dataFilePath, which refuses names and subfolders that could reach outside the target folder.
 * They then go through writeAtomically, where QSaveFile makes a failed write leave any old file as
 * it was. Helpers that take an error pointer fill it only when it is non-null.
 */
#include "localhelpers.h"

#include "apppath.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QNetworkInterface>
#include <QSaveFile>

namespace {

void setError(QString *error, const QString &text)
{
    // A null pointer means the caller does not want the text; the failure is still shown by the
    // return value.
    if (error)
        *error = text;
}

// A single file name: no separators, not "." or "..". The names come from
// package file names and catalogue answers, so they must not pick a path.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// A relative folder below data/ without "..": "game", "game\all".
bool isPlainSubFolder(const QString &sub)
{
    // An empty subfolder means the data folder itself.
    if (sub.isEmpty())
        return true;
    // A leading separator or any ':' (a drive letter or stream name) would make the path absolute
    // or leave data/.
    if (sub.startsWith(QLatin1Char('/')) || sub.startsWith(QLatin1Char('\\'))
        || sub.contains(QLatin1Char(':')))
        return false;
    QString s = sub;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Both separators count, and empty parts are skipped, so "game//all" passes while "game\..\x"
    // fails on "..".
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
    // The bare name and the joined name are both checked: an extension such as "../x" passes the
    // first test but puts a '/' into the second.
    if (!isPlainName(fileName) || !isPlainName(name) || !isPlainSubFolder(subFolder)) {
        setError(error, QStringLiteral("Invalid file name: %1").arg(name));
        return QString();
    }
    QString sub = QStringLiteral("data");
    if (!subFolder.isEmpty())
        sub += QLatin1Char('/') + subFolder;
    // An empty answer from GetAppPath is taken as the folder being unavailable; otherwise the name
    // is appended with no separator added.
    const QString folder = GetAppPath(sub);
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("Cannot create folder: %1").arg(sub));
        return QString();
    }
    return folder + name;
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // A short write counts as a failure, and without commit QSaveFile discards its temporary file,
    // so the target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// PNG at zlib level 1 (Qt's quality 80): a detailed 512x512 cover is written
// about five times faster than at the default level, for a file about a tenth
// larger. A title lookup waits for it, title after title.
QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setQuality(80);
    return writer.write(image) ? png : QByteArray();
}

bool isRoot(const QString &path)
{
    const QFileInfo fi(path);
    // The second test catches a relative path, such as "." run from the drive's top, whose
    // absolute form is a root.
    return fi.isRoot() || QDir(fi.absoluteFilePath()).isRoot();
}

} // namespace

QByteArray ConvertImageToPng(const QByteArray &encoded, QString *error)
{
    QBuffer in;
    in.setData(encoded);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The orientation stored in the image is applied, so the PNG is upright even though it carries
    // no such tag.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, QStringLiteral("Not a readable image: %1").arg(reader.errorString()));
        return QByteArray();
    }
    const QByteArray png = encodePng(image);
    if (png.isEmpty())
        setError(error, QStringLiteral("Cannot encode the image as PNG"));
    return png;
}

bool SaveStreamToData(QIODevice *stream, const QString &fileName, const QString &subFolder,
                      const QString &extension, QString *error)
{
    if (!stream || !stream->isReadable()) {
        setError(error, QStringLiteral("The stream is not readable"));
        return false;
    }
    QByteArray data;
    // A sequential stream can only give what is left from its current position, and reading
    // consumes it. A seekable one is read whole from the start, and its position is put back
    // afterwards.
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
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        setError(error, QStringLiteral("Cannot encode the image as PNG"));
        return false;
    }
    return writeAtomically(path, png, error);
}

QString FormatFileSize(double size)
{
    static const char *const units[] = {"B", "KB", "MB"};
    for (const char *unit : units) {
        // Example: 1536 is over 1024, so it becomes 1.5 and prints as "1.50 KB"; exactly 1024
        // stays in bytes. After three divisions the value is in GB, however large it is.
        if (size <= 1024)
            return QLocale().toString(size, 'f', 2) + QLatin1Char(' ') + QLatin1String(unit);
        size /= 1024;
    }
    return QLocale().toString(size, 'f', 2) + QStringLiteral(" GB");
}

std::optional<QDateTime> ParseDateTime(const QString &text, const QString &dateFormat,
                                       const QString &timeFormat)
{
    // Qt's one-letter fields read one or two digits; the two-letter ones
    // insist on two, which the record server does not always send.
    auto lenient = [](QString f) {
        // Example: "yyyy/MM/dd HH:mm" becomes "yyyy/M/d H:m". "yyyy" is left as it was.
        for (const char *pair : {"dd", "MM", "hh", "HH", "mm", "ss"}) {
            const QString two = QString::fromLatin1(pair);
            f.replace(two, two.left(1));
        }
        return f;
    };
    const QString t = text.trimmed();
    // Tried in order, and the first valid result wins: exact date and time, lenient date and time,
    // exact date only, lenient date only.
    const QStringList formats = {dateFormat + QLatin1Char(' ') + timeFormat,
                                 lenient(dateFormat) + QLatin1Char(' ') + lenient(timeFormat),
                                 dateFormat, lenient(dateFormat)};
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

QString GetComputerName()
{
    // Names longer than 15 characters are cut to their first 15.
    return QHostInfo::localHostName().left(15);
}

QString GetLocalIp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The first up, non-loopback interface in Qt's order that has an IPv4 address decides the
    // result; IPv6-only hosts get an empty string.
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QString();
}

void DeletePath(const QString &path)
{
    // Blank paths and roots are refused without any message, so a bad setting cannot empty a whole
    // drive.
    if (path.trimmed().isEmpty() || isRoot(path))
        return;
    const QFileInfo fi(path);
    // A symbolic link is removed as a link, never followed into its target folder.
    if (fi.isSymLink() || !fi.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}
