#include "eventlog.h"

#include "apppath.h"
#include "perthread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
#ifdef Q_OS_UNIX
    int fd = -1; // kept open on that file, so appending costs no open and close
#endif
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

#ifdef Q_OS_UNIX
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

FileIdentity identityOfFd(int fd)
{
    FileIdentity id;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return id;
    id.size = st.st_size;
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = st.st_ino;
    id.device = st.st_dev;
    return id;
}

void closeLog(LogState &s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}
#endif

// Called with the lock held. Appends what is new when the file is still the
// one we last wrote; otherwise replaces its content with the whole list.
bool save(LogState &s, const QString &path, FileIdentity now)
{
    // `now` was taken before the lock; another thread may have saved since.
    if (!(now == s.writtenId))
        now = identityOf(path);
    const bool ours = path == s.writtenPath && now == s.writtenId && s.written <= s.content.size();
#ifdef Q_OS_UNIX
    if (!ours) {
        closeLog(s);
        s.writtenPath.clear();
        s.written = 0;
        s.fd = ::open(QFile::encodeName(path).constData(),
                      O_WRONLY | O_TRUNC | O_APPEND | O_CLOEXEC);
        if (s.fd < 0)
            return false;
    }
    const QByteArray tail = s.content.mid(s.written);
    if (!writeAll(s.fd, tail.constData(), tail.size())) {
        closeLog(s);
        return false;
    }
    s.writtenId = identityOfFd(s.fd);
#else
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
    s.writtenId = identityOf(path);
#endif
    s.written = s.content.size();
    s.writtenPath = path;
    return true;
}

} // namespace

// The log file's path. The data folder is created (through GetAppPath) when
// it is missing. Logging is switched by the file's presence, so every call
// looks at the file; the folder is created only once per application folder,
// which keeps a call with logging off at one file check.
QString logFilePath(FileIdentity *identity)
{
    struct Cached
    {
        QString folder;
        bool dataSeen = false;
        QString path;
    };
    Cached &cache = PerThread<Cached>::get();
    const QString folder = appFolderPath(QStringLiteral("data"));
    if (folder != cache.folder) {
        cache.folder = folder;
        cache.dataSeen = false;
        cache.path = folder + QStringLiteral("log.txt");
    }
    *identity = identityOf(cache.path);
    if (identity->size >= 0 || cache.dataSeen)
        return cache.path;
    // No log file: make sure the data folder exists, once per folder.
    const QString data = GetAppPath(QStringLiteral("data"));
    if (data.isEmpty()) {
        // The folder cannot be made: the log is looked for in the current directory.
        QString bare = QStringLiteral("log.txt");
        *identity = identityOf(bare);
        return bare;
    }
    cache.dataSeen = true;
    return cache.path;
}

void AddLog(const QString &className, const QString &stepTag, const QString &text, bool saveNow)
{
    AddLogLines(className, {{stepTag, text}}, saveNow);
}

void AddLogLines(const QString &className, const QVector<QPair<QString, QString>> &tagsAndTexts,
                 bool saveNow)
{
    try {
        FileIdentity identity;
        const QString path = logFilePath(&identity);
        if (identity.size < 0)
            return; // no log file: logging is off (and the lines are not built)
        QByteArray added;
        for (const auto &[stepTag, text] : tagsAndTexts) {
            if (text == QLatin1String("EMPTY"))
                continue; // the marker adds no line; it only saves
            added += buildLine(className, stepTag, text).toUtf8();
            added += "\r\n";
        }
        if (added.isEmpty() && !saveNow)
            return;
        LogState &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        s.content += added;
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
#ifdef Q_OS_UNIX
    closeLog(s);
#endif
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
