#pragma once

#include "foundation/workerpool.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSize>

// Decoded covers for the grid, made lazily: a view asks for a row's cover, the
// PNG bytes are decoded on a worker (scaled to the size the view draws) and
// coverReady tells the view to repaint that row. Only the covers a view has
// asked for are ever decoded, and the cache keeps a bounded number of them,
// so a library of 20,000 titles scrolls without decoding 20,000 pictures.
class CoverCache : public QObject
{
    Q_OBJECT
public:
    explicit CoverCache(const QSize &size, QObject *parent = nullptr);
    ~CoverCache() override;

    // The decoded cover of `key` made from `bytes`, or a null pixmap while it is
    // being decoded (or when the bytes are not a picture).
    QPixmap cover(int key, const QByteArray &bytes);
    void invalidate(int key);
    void clear();

    QSize size() const { return m_size; }
    void setDevicePixelRatio(qreal ratio);
    // Blocks until every decode asked for so far has been delivered (tests, benchmarks).
    void waitForPending();

Q_SIGNALS:
    void coverReady(int key);

private:
    struct Entry
    {
        QByteArray bytes; // shared with the table; tells whether the row's picture changed
        QPixmap pixmap;
        bool failed = false;
    };
    void deliver(int key, quint64 generation, const QByteArray &bytes, const QImage &image);

    QSize m_size;
    qreal m_ratio = 1.0;
    quint64 m_generation = 0;
    QCache<int, Entry> m_cache;
    QHash<int, QByteArray> m_pending;
    WorkerPool m_pool;
};
