#include "http/accesslog.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <ctime>
#include <utility>

namespace recordd {

namespace {

constexpr size_t kFlushSize = size_t(64) * 1024;

// Keeps a log line on one line and readable whatever the client sent.
std::string printable(const std::string &s, size_t max)
{
    std::string out;
    out.reserve(std::min(s.size(), max));
    for (unsigned char c : s) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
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
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_writer.join();
    }
    if (m_owned && m_file)
        std::fclose(m_file);
}

bool AccessLog::open(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    if (path == QLatin1String("-")) {
        m_file = stderr;
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_file = std::fopen(QFile::encodeName(path).constData(), "a");
        if (!m_file) {
            *error = QStringLiteral("cannot open the access log %1").arg(path);
            return false;
        }
        m_owned = true;
        m_path = path;
    }
    m_enabled = true;
    m_writer = std::thread(&AccessLog::writerMain, this);
    return true;
}

void AccessLog::write(const std::string &remote, const std::string &method,
                      const std::string &target, int status, size_t bytes, double milliseconds,
                      const char *role, const std::string &written)
{
    if (!m_enabled)
        return;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc {};
    gmtime_r(&now.tv_sec, &utc);
    char line[768];
    const int n = std::snprintf(
        line, sizeof line,
        "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ %s \"%s %s\" %d %zu %.2fms %s%s%s\n",
        utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
        long(now.tv_nsec / 1000000), printable(remote, 64).c_str(), printable(method, 16).c_str(),
        printable(target, 300).c_str(), status, bytes, milliseconds, role,
        written.empty() ? "" : " wrote ", printable(written, 64).c_str());
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.append(line, size_t(qBound(0, n, int(sizeof line) - 1)));
        wake = m_pending.size() > kFlushSize;
    }
    if (wake)
        m_wake.notify_one();
}

void AccessLog::reopen()
{
    if (!m_enabled)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reopen = true;
    }
    m_wake.notify_one();
}

void AccessLog::reopenFile()
{
    if (!m_owned)
        return;
    std::FILE *file = std::fopen(QFile::encodeName(m_path).constData(), "a");
    if (!file) {
        // Lines go on into the old file rather than nowhere.
        std::fprintf(stderr, "varnock-recordd: cannot reopen the access log %s\n",
                     qPrintable(m_path));
        return;
    }
    std::fclose(m_file);
    m_file = file;
}

void AccessLog::writerMain()
{
    std::string out;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, std::chrono::milliseconds(200),
                        [this] { return m_stopping || m_reopen || m_pending.size() > kFlushSize; });
        const bool last = m_stopping;
        const bool reopen = std::exchange(m_reopen, false);
        out.swap(m_pending);
        lock.unlock();
        if (!out.empty()) {
            std::fwrite(out.data(), 1, out.size(), m_file);
            std::fflush(m_file);
            out.clear();
        }
        if (reopen)
            reopenFile();
        if (last)
            return;
        lock.lock();
    }
}

} // namespace recordd
