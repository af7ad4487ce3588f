#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Makes the empty marker files of a walk on a thread of its own, so that
// creating them overlaps the walk's listing and header reads. Markers are made
// in the order handed over; the first one that cannot be made stops the
// writer, and those after it are never made. One already there is left as it
// is (each marker folder is listed once, by name).
class MarkerWriter
{
public:
    MarkerWriter();
    // Makes what was handed over (unless one failed), then ends the thread.
    ~MarkerWriter();
    MarkerWriter(const MarkerWriter &) = delete;
    MarkerWriter &operator=(const MarkerWriter &) = delete;

    // Markers `names` in `folder` (made with its parents when missing; an
    // empty folder is one that could not be found: data/game/all).
    void add(QByteArray folder, std::vector<QByteArray> names);

    struct Progress
    {
        qint64 made = 0; // markers done, in the order handed over
        bool failed = false; // the next one failed: `error` tells why
        QString error;
    };
    // Where the writer is; with `wait`, once it has done every marker handed
    // over or failed.
    Progress progress(bool wait);
    // Waits until at most `behind` handed-over markers are not done yet.
    void waitUntilBehind(qint64 behind);

private:
    struct Batch
    {
        QByteArray folder;
        std::vector<QByteArray> names;
    };
    void run();
    // Makes the batch's markers; false with `error` at the first that fails,
    // `made` counting those before it.
    bool make(const Batch &batch, qint64 *made, QString *error);
    QSet<QByteArray> *markersIn(const QByteArray &folder);

    std::mutex m_lock;
    std::condition_variable m_work; // batches handed over, or the end
    std::condition_variable m_progressed;
    std::deque<Batch> m_batches;
    qint64 m_handedOver = 0, m_made = 0;
    bool m_failed = false, m_ending = false;
    QString m_error;
    // Without a thread (none could be started) batches are made as handed over.
    bool m_inline = false;
    std::thread m_thread;
    // The writer's own: marker names in each marker folder met.
    QHash<QByteArray, QSet<QByteArray>> m_markers;
};
