#pragma once

#include "fakehttp.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>

// A download server for split packages on 127.0.0.1: answers each path with
// the status and Content-Length it was given (lengths of several gigabytes
// included, with no body sent), 404 for any other path. Answers can be held
// back until released, to catch a probe running on the wrong thread.
class PackServer
{
public:
    static constexpr qint64 NoLength = -1; // 200 without a Content-Length
    static constexpr qint64 Full = 4294967296LL; // a full part (4 GiB)

    PackServer();
    ~PackServer();

    // "/Game_0.pkg" answers 200 with `length`, or `status` with an empty body.
    void setLength(const QString &path, qint64 length);
    void setStatus(const QString &path, int status);
    // Every path not set answers 200 with `length` (a server of endless parts).
    void setDefaultLength(qint64 length);

    void holdAnswers();
    void releaseAnswers();

    QString url(const QString &path) const { return m_raw->url(path); }
    // Request lines as received ("HEAD /Game_0.pkg HTTP/1.1" → "HEAD /Game_0.pkg").
    QStringList requests() const;

private:
    QByteArray answer(const QByteArray &head);

    struct Entry
    {
        int status = 200;
        qint64 length = NoLength;
    };
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
    QMap<QString, Entry> m_entries;
    bool m_hasDefault = false;
    qint64 m_defaultLength = NoLength;
    QStringList m_requests;
    std::unique_ptr<RawHttpServer> m_raw;
};
