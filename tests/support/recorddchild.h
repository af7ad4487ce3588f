#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ScopedEnv;

// A real varnock-recordd run as a child process on 127.0.0.1 with a free port,
// its own SQLite database in a temporary folder and a fixed API key. While it
// runs, VARNOCK_RECORD_SERVER and VARNOCK_API_KEY point this process at it.
class RecorddChild
{
public:
    RecorddChild();
    ~RecorddChild();
    RecorddChild(const RecorddChild &) = delete;
    RecorddChild &operator=(const RecorddChild &) = delete;

    // Starts the server from the folder of the built binaries (the test's
    // VARNOCK_BIN_DIR) and waits until it listens. False (with `error`) when the
    // binary is missing or does not come up.
    bool start(const QString &binDir, QString *error = nullptr);
    void stop();
    bool isRunning() const;

    QString url() const; // "http://127.0.0.1:PORT"
    static QString apiKey();
    // The server's stderr and stdout so far (for failure messages).
    QString output() const;

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_url;
    QString m_output;
    std::unique_ptr<ScopedEnv> m_serverEnv;
    std::unique_ptr<ScopedEnv> m_keyEnv;
};
