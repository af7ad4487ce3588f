/*
 * Decodes cover bytes into pixmaps on a pool of two threads and keeps them in a QCache keyed by
 * the caller's key, with costs in kilobytes. cover() returns a cached pixmap, or starts a decode
 * and returns a null one. The worker posts its image back to the cache's thread as a queued call
 * to deliver, which stores the entry and emits coverReady. m_pending records the bytes asked for
 * per key. m_generation drops results of decodes started before a clear or a ratio change.
 */
#include "shell/games/covercache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>

namespace {

// Decodes `bytes` to fit inside `target` with the aspect kept; bytes that do not read as a picture
// give a null image.
QImage decodeCover(const QByteArray &bytes, const QSize &target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize original = reader.size();
    if (original.isValid()) {
        // Decoders that can scale while reading (JPEG) do less work this way.
        reader.setScaledSize(original.scaled(target, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Scales down again when the decoder did not honour the scaled size.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CoverCache::CoverCache(const QSize &size, QObject *parent)
    : QObject(parent)
    , m_size(size)
{
    // Covers are ~100-300 KB as pixmaps at 2× scale; 64 MB keeps a few screens.
    m_cache.setMaxCost(qsizetype(64) * 1024);
    m_pool.setMaxThreadCount(2);
}

CoverCache::~CoverCache()
{
    // clear() drops jobs that have not started; waitForDone lets running ones finish, so no job
    // outlives the cache.
    m_pool.clear();
    m_pool.waitForDone();
}

void CoverCache::setDevicePixelRatio(qreal ratio)
{
    // The same ratio keeps the cache; a new one throws it away, since its pixmaps were decoded for
    // the old ratio.
    if (qFuzzyCompare(ratio, m_ratio))
        return;
    m_ratio = ratio;
    clear();
}

QPixmap CoverCache::cover(int key, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QPixmap();
    if (Entry *entry = m_cache.object(key)) {
        // Comparing the data pointers is the quick test for bytes shared with the table; the
        // content compare catches equal copies. Changed bytes evict the entry.
        if (entry->bytes.constData() == bytes.constData() || entry->bytes == bytes)
            return entry->pixmap;
        m_cache.remove(key);
    }
    auto pending = m_pending.constFind(key);
    // A request for the same key with the same shared bytes already on its way is not queued
    // twice.
    if (pending != m_pending.constEnd() && pending->constData() == bytes.constData())
        return QPixmap();
    m_pending.insert(key, bytes);

    const quint64 generation = m_generation;
    // Target in device pixels: 185 × 174 at a ratio of 2 is 370 × 348.
    const QSize target = m_size * m_ratio;
    QPointer<CoverCache> self(this);
    m_pool.start([self, key, generation, bytes, target]() {
        const QImage image = decodeCover(bytes, target);
        // The pool is drained before the cache dies, so self is alive here; the
        // queued call is dropped if the cache goes away before it runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, generation, bytes, image]() {
                if (self)
                    self->deliver(key, generation, bytes, image);
            },
            Qt::QueuedConnection);
    });
    return QPixmap();
}

void CoverCache::deliver(int key, quint64 generation, const QByteArray &bytes, const QImage &image)
{
    if (generation != m_generation)
        return;
    auto pending = m_pending.find(key);
    // A result whose bytes are no longer the ones pending for the key is dropped.
    if (pending == m_pending.end() || pending->constData() != bytes.constData())
        return; // a newer request for this key is on its way
    m_pending.erase(pending);
    auto *entry = new Entry;
    entry->bytes = bytes;
    // A failed decode is kept too, with a null pixmap, so cover() returns null for those bytes
    // without decoding them again.
    entry->failed = image.isNull();
    if (!entry->failed) {
        entry->pixmap = QPixmap::fromImage(image);
        entry->pixmap.setDevicePixelRatio(m_ratio);
    }
    // Cost is the image's size in KB, at least 1, so a failed entry costs 1.
    const int cost = qMax(1, int(qint64(image.sizeInBytes()) / 1024));
    m_cache.insert(key, entry, cost);
    // Failures emit nothing, since there is nothing new to paint.
    if (!image.isNull())
        Q_EMIT coverReady(key);
}

void CoverCache::invalidate(int key)
{
    m_cache.remove(key);
    m_pending.remove(key);
}

void CoverCache::clear()
{
    // Bumping the generation makes deliver drop every decode still in flight.
    ++m_generation;
    m_cache.clear();
    m_pending.clear();
}

void CoverCache::waitForPending()
{
    m_pool.waitForDone();
    // Runs the queued deliver calls now instead of waiting for the event loop.
    QCoreApplication::sendPostedEvents(this);
}
