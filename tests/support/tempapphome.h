#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh application folder for one test: sets VARNOCK_HOME to a temporary
// folder and restores the previous value when it goes out of scope.
class TempAppHome
{
public:
    TempAppHome();
    ~TempAppHome();
    TempAppHome(const TempAppHome &) = delete;
    TempAppHome &operator=(const TempAppHome &) = delete;

    QString path() const; // without trailing separator
    QString filePath(const QString &relative) const;
    // Writes a file below the folder, creating parents.
    bool writeFile(const QString &relative, const QByteArray &content) const;
    QByteArray readFile(const QString &relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QString &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
