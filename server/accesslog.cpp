/*
 * Collects formatted access-log lines in a buffer under a mutex and writes them to a file or
 * stderr when more than 32 KiB are pending or a second has passed since the last flush; the
 * destructor writes whatever remains. open decides the target; until it succeeds with a non-empty
 * path, write does nothing. Text sent by the client is escaped and cut, so one request always
 * gives one line.
 */
#include "accesslog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace recordd {

namespace {

// Keeps a log line on one line and readable whatever the client sent.
std::string printable(const std::string &s, size_t max)
{
    std::string out;
    out.reserve(std::min(s.size(), max));
    for (unsigned char c : s) {
        // The limit is checked before each character, and an escaped character adds three, so the
        // result can pass max by up to two before "..." is added: max 16 with 15 plain characters
        // and then a newline gives 18 characters plus "...".
        if (out.size() >= max) {
            out += "...";
            break;
        }
        // Control characters, DEL and the double quote become %XX, so a client cannot end the
        // quoted request field or start a new line: a newline becomes %0A, a quote %22.
        if (c < 0x20 || c == 0x7f || c == '"') {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

AccessLog::~AccessLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    flushLocked();
    // m_owned is set only after fopen, so stderr is flushed but never closed.
    if (m_owned && m_file)
        std::fclose(m_file);
}

bool AccessLog::open(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    if (path == QLatin1String("-")) {
        m_file = stderr;
        return true;
    }
    // The result of mkpath is not checked; a missing folder shows up as the fopen failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Append mode keeps the lines of earlier runs.
    m_file = std::fopen(QFile::encodeName(path).constData(), "a");
    if (!m_file) {
        *error = QStringLiteral("cannot open the access log %1").arg(path);
        return false;
    }
    m_owned = true;
    return true;
}

void AccessLog::write(const std::string &remote, const std::string &method,
                      const std::string &target, int status, size_t bytes, double milliseconds)
{
    if (!m_file)
        return;
    // The time is read before the lock is taken, so lines from concurrent requests can land in the
    // buffer slightly out of time order.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray when = now.toString(Qt::ISODateWithMs).toLatin1();
    char line[512];
    const int n
        = std::snprintf(line, sizeof line, "%s %s \"%s %s\" %d %zu %.2fms\n", when.constData(),
                        printable(remote, 64).c_str(), printable(method, 16).c_str(),
                        printable(target, 300).c_str(), status, bytes, milliseconds);
    std::lock_guard<std::mutex> lock(m_mutex);
    // snprintf returns the length it wanted; clamping to 511 keeps a cut line (which then lacks
    // its newline) inside the buffer, and a negative result appends nothing.
    m_pending.append(line, size_t(qBound(0, n, int(sizeof line) - 1)));
    const qint64 ms = now.toMSecsSinceEpoch();
    // A flush happens only inside write or the destructor, so on a quiet server lines wait for the
    // next request; m_lastFlush starts at 0, so the first write flushes at once.
    if (m_pending.size() > 32 * 1024 || ms - m_lastFlush >= 1000) {
        flushLocked();
        m_lastFlush = ms;
    }
}

void AccessLog::flushLocked()
{
    if (!m_file || m_pending.empty())
        return;
    std::fwrite(m_pending.data(), 1, m_pending.size(), m_file);
    std::fflush(m_file);
    m_pending.clear();
}

} // namespace recordd
