#pragma once

#include <QString>

#include <cstdio>
#include <mutex>

namespace recordd {

// One line per answered request: time, client address, request line, status,
// body size, duration. Request headers (the API key among them) are never
// written.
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
    std::mutex m_mutex;
    std::FILE *m_file = nullptr;
    bool m_owned = false;
};

} // namespace recordd
