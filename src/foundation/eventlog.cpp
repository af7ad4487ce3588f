#include "eventlog.h"

#include "apppath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// What identifies the file we last wrote: a file whose identity differs was
// replaced, truncated or written by someone else and gets the whole list again.
struct FileIdentity
{
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileIdentity &o) const
    {
        return size == o.size && mtimeNs == o.mtimeNs && inode == o.inode && device == o.device;
    }
};

FileIdentity identityOf(const QString &path)
{
    FileIdentity id;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.size = st.st_size;
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = st.st_ino;
    id.device = st.st_dev;
#else
    const QFileInfo fi(path);
    if (!fi.exists())
        return id;
    id.size = fi.size();
    id.mtimeNs = fi.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return id;
}

struct LogState
{
    std::mutex lock;
    QByteArray content; // the file form of `lines`: UTF-8, CR LF after every line
    qint64 written = 0; // bytes of `content` that are in the file
    QString writtenPath; // the file they are in
    FileIdentity writtenId; // that file as we left it
};

LogState &state()
{
    static LogState s;
    return s;
}

QString buildLine(const QString &className, const QString &stepTag, const QString &text)
{
    QString line = QStringLiteral("Brastel:");
    line += QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    line += QStringLiteral(" -> ");
    if (!className.isEmpty()) {
        line += className;
        line += QLatin1Char('.');
    }
    if (!stepTag.isEmpty()) {
        line += stepTag;
        if (!text.isEmpty())
            line += QStringLiteral(": ");
    }
    line += text;
    return line;
}

// Called with the lock held. Appends what is new when the file is still the
// one we last wrote; otherwise replaces its content with the whole list.
bool save(LogState &s, const QString &path, FileIdentity now)
{
    // `now` was taken before the lock; another thread may have saved since.
    if (!(now == s.writtenId))
        now = identityOf(path);
    const bool ours = path == s.writtenPath && now == s.writtenId && s.written <= s.content.size();
    QFile file(path);
    if (ours) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray tail = s.content.mid(s.written);
        if (file.write(tail) != tail.size())
            return false;
    } else {
        s.writtenPath.clear();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (file.write(s.content) != s.content.size())
            return false;
    }
    file.close();
    s.written = s.content.size();
    s.writtenPath = path;
    s.writtenId = identityOf(path);
    return true;
}

} // namespace

// The log file's path. The data folder is created (through GetAppPath) when
// it is missing; a folder that exists costs one check, not a creation attempt.
QString logFilePath(FileIdentity *identity)
{
    QString home = qEnvironmentVariable("VARNOCK_HOME");
    if (home.isEmpty())
        home = executableDir();
    const QString data = QDir::toNativeSeparators(QDir::cleanPath(home + QStringLiteral("/data")));
    QString path = data + QDir::separator() + QStringLiteral("log.txt");
    *identity = identityOf(path);
    if (identity->size < 0 && !QFileInfo(data).isDir()) {
        path = GetAppPath(QStringLiteral("data")) + QStringLiteral("log.txt");
        *identity = identityOf(path);
    }
    return path;
}

void AddLog(const QString &className, const QString &stepTag, const QString &text, bool saveNow)
{
    try {
        FileIdentity identity;
        const QString path = logFilePath(&identity);
        if (identity.size < 0)
            return; // no log file: logging is off (and the line is not built)
        const QString line = buildLine(className, stepTag, text);
        const bool marker = text == QLatin1String("EMPTY");
        if (marker && !saveNow)
            return;
        LogState &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!marker) {
            s.content += line.toUtf8();
            s.content += "\r\n";
        }
        if (saveNow && !save(s, path, identity))
            s.writtenPath.clear(); // a failed save is repeated in full next time
    } catch (...) {
        // Logging never makes its caller fail.
    }
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

namespace EventLog {

void resetForTests()
{
    LogState &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.content.clear();
    s.written = 0;
    s.writtenPath.clear();
    s.writtenId = FileIdentity();
}

QStringList lines()
{
    LogState &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    QStringList result = QString::fromUtf8(s.content).split(QStringLiteral("\r\n"));
    result.removeLast(); // after the last line end
    return result;
}

} // namespace EventLog
