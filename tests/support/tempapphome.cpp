/*
 * Two guards over process environment variables. TempAppHome points VARNOCK_HOME at its own
 * temporary folder and offers file helpers below it; ScopedEnv sets any named variable. Each
 * records at construction whether the variable existed and its old bytes, and its destructor
 * restores or unsets it. Two guards on the same variable must end in reverse order, or the
 * later-ended one puts back a value the other had set.
 */
#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempAppHome::TempAppHome()
    : m_hadPrevious(qEnvironmentVariableIsSet("VARNOCK_HOME"))
{
    // m_hadPrevious is kept apart because qgetenv gives empty bytes both for an unset variable and
    // for one set to empty.
    m_previous = qgetenv("VARNOCK_HOME");
    qputenv("VARNOCK_HOME", QFile::encodeName(m_dir.path()));
}

TempAppHome::~TempAppHome()
{
    if (m_hadPrevious)
        qputenv("VARNOCK_HOME", m_previous);
    else
        qunsetenv("VARNOCK_HOME");
}

QString TempAppHome::path() const
{
    return m_dir.path();
}

QString TempAppHome::filePath(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

bool TempAppHome::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString p = filePath(relative);
    // Creates missing parent folders first, so "a/b/c.txt" works in a fresh home.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // Fails on a short write as well as on a failed open.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray TempAppHome::readFile(const QString &relative) const
{
    QFile f(filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ScopedEnv::ScopedEnv(const char *name, const QString &value)
    : m_name(name)
    , m_previous(qgetenv(name))
    , m_hadPrevious(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadPrevious)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}
