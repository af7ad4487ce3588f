/*
 * Answers raw HTTP request heads through a RawHttpServer. answer() records the request line and
 * waits while answers are held. It then looks the path up among the set entries and the default,
 * under the same mutex the setters use.
 */
#include "packserver.h"

PackServer::PackServer()
{
    m_raw
        = std::make_unique<RawHttpServer>([this](const QByteArray &head) { return answer(head); });
}

// Releasing first lets any answer waiting on m_released return before the raw server is destroyed.
PackServer::~PackServer()
{
    releaseAnswers();
    m_raw.reset();
}

void PackServer::setLength(const QString &path, qint64 length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[path] = Entry {200, length};
}

void PackServer::setStatus(const QString &path, int status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[path] = Entry {status, 0};
}

void PackServer::setDefaultLength(qint64 length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hasDefault = true;
    m_defaultLength = length;
}

void PackServer::holdAnswers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = true;
}

void PackServer::releaseAnswers()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

QStringList PackServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

QByteArray PackServer::answer(const QByteArray &head)
{
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString method = QString::fromLatin1(requestLine.value(0));
    const QString target = QString::fromLatin1(requestLine.value(1));
    std::unique_lock<std::mutex> guard(m_lock);
    // Recorded before the wait, so requests() also shows held requests; wait releases the lock
    // meanwhile.
    m_requests << method + QLatin1Char(' ') + target;
    m_released.wait(guard, [this] { return !m_held; });
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    Entry entry {404, 0};
    if (m_entries.contains(path))
        entry = m_entries.value(path);
    else if (m_hasDefault)
        entry = Entry {200, m_defaultLength};

    // Only a status line and headers are sent: a length such as Full is announced, but no body
    // follows.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(entry.status)
        + (entry.status == 200 ? " OK" : " Error") + "\r\nConnection: close\r\n";
    if (entry.length != NoLength)
        reply += "Content-Length: " + QByteArray::number(entry.length) + "\r\n";
    return reply + "\r\n";
}
