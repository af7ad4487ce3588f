#pragma once

#include <QString>

#include <QtGlobal>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace recordd {

// One line per answered request: time, client address, request line, status,
// body size, duration, the kind of key and the record written. Request headers (the API key among
// them) are never written. A request thread only appends its line to a buffer; a writer thread of
// the log writes the buffer out (at most a fifth of a second late), so no request waits for the
// disk.
class AccessLog
{
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog &) = delete;
    AccessLog &operator=(const AccessLog &) = delete;

    // "-" writes to stderr, an empty path writes nothing.
    [[nodiscard]] bool open(const QString &path, QString *error);
    // Makes the writer thread close the file and open its path anew (logrotate moved it away);
    // lines before the call end in the old file, lines after it in the new one.
    void reopen();
    void write(const std::string &remote, const std::string &method, const std::string &target,
               int status, size_t bytes, double milliseconds, const char *role = "-",
               const std::string &written = std::string());

private:
    void writerMain();
    void reopenFile();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_stopping = false;
    bool m_reopen = false;
    std::thread m_writer;
    // Set before the writer starts; only the writer touches the file after that.
    bool m_enabled = false;
    QString m_path;
    std::FILE *m_file = nullptr;
    bool m_owned = false;
};

} // namespace recordd
