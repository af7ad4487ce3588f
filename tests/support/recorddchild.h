#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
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
    // The database to serve ("sqlite:PATH" or a PostgreSQL URL, which gets a
    // schema of its own so runs on a shared database never meet); without it
    // the server's default SQLite file in its own folder. Set before start().
    void setDatabase(const QString &db);
    // Where the server writes its access log (one line per answered request,
    // at most a fifth of a second late); none unless set. Set before start().
    void setAccessLog(const QString &path) { m_accessLog = path; }
    // An administration command (e.g. "add-ad", ...) on the same database and
    // data folder, run to its end. True when it exits with 0.
    bool admin(const QString &binDir, const QStringList &args, QString *output);
    void stop();
    bool isRunning() const;

    QString url() const; // "http://127.0.0.1:PORT"
    static QString apiKey(); // the client key
    static QString adminKey();
    // While the result lives, this process's record-server calls carry the
    // admin key: for records only the vendor may write (versions,
    // advertisements) or that a client may not (odd codes, missing versions).
    static std::unique_ptr<ScopedEnv> asAdmin();
    // The server's stderr and stdout so far (for failure messages).
    QString output() const;

private:
    QStringList commonArguments() const; // --db, --db-schema, --data
    QProcessEnvironment environment() const;

    QTemporaryDir m_data;
    QString m_db;
    QString m_schema;
    QString m_accessLog = QStringLiteral("off");
    QProcess m_process;
    QString m_url;
    QString m_output;
    std::unique_ptr<ScopedEnv> m_serverEnv;
    std::unique_ptr<ScopedEnv> m_keyEnv;
};
