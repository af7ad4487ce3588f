#pragma once

#include <QString>

#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <string>

namespace recordd {

// One line per answered request: time, client address, request line, status,
// body size, duration. Request headers (the API key among them) are never
// written. Lines are written in batches (at most a second late) so that a
// busy server does not make one system call per request.
class AccessLog
{
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog &) = delete;
    AccessLog &operator=(const AccessLog &) = delete;

    // "-" writes to stderr, an empty path writes nothing.
    bool open(const QString &path, QString *error);
    void write(const std::string &remote, const std::string &method, const std::string &target,
               int status, size_t bytes, double milliseconds);

private:
    void flushLocked();

    std::mutex m_mutex;
    std::string m_pending;
    qint64 m_lastFlush = 0;
    std::FILE *m_file = nullptr;
    bool m_owned = false;
};

} // namespace recordd
