#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The marker folders as the last walk left them: for each, its modification
// time then and the names in it. A folder whose time is still the same holds
// the same names, so a re-check neither lists it nor makes its markers again.
// Kept in data/game/markers.dat.
struct MarkerFolderState
{
    qint64 modified = 0; // ns since the epoch
    QSet<QByteArray> names;
};

class MarkerState
{
public:
    static QString defaultPath();
    // Loads `path`; a missing or damaged file knows no folder.
    explicit MarkerState(QString path);
    const MarkerFolderState *find(const QByteArray &folder) const;
    // Replaces what is known of the folders in `folders` and writes the file.
    bool save(const QHash<QByteArray, MarkerFolderState> &folders);

private:
    QString m_path;
    QByteArray m_bytes; // the file: the names are views into it
    QHash<QByteArray, MarkerFolderState> m_folders;
};

// Makes the empty marker files of a walk on threads of their own, so that
// creating them overlaps the walk's listing and header reads. A marker folder
// is always served by the same thread, in the order its markers were handed
// over; different folders are made at once. Progress counts the markers done
// in the order handed over; the first one that cannot be made stops the
// writer: nothing after it in its folder is made, nor any folder handed over
// later that was not under way yet. One already there is left as it is.
class MarkerWriter
{
public:
    // `statePath`: where the marker folders' state is kept; empty: nowhere.
    explicit MarkerWriter(QString statePath = MarkerState::defaultPath());
    // Makes what was handed over (unless one failed), ends the threads and
    // keeps the marker folders' state.
    ~MarkerWriter();
    // The same, but the state is saved on a thread of its own, done when the
    // result is ready: the caller may save other files meanwhile. Once only.
    std::future<void> end();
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
        qint64 sequence = 0;
        QByteArray folder;
        std::vector<QByteArray> names;
    };
    // What one thread serves, and the marker folders it met.
    struct Lane
    {
        std::deque<Batch> batches;
        std::condition_variable work; // batches handed over, or the end
        std::thread thread;
        struct Folder
        {
            MarkerFolderState state;
            bool touched = false; // a marker was made: its time changed
            bool fromListing = false; // listed now, not taken from the state
        };
        QHash<QByteArray, Folder> folders;
    };
    // What a batch made that was not there: taken back when a batch handed
    // over before it fails, as if the writer had stopped there. Kept until the
    // batches before it are done.
    struct Undo
    {
        QByteArray folder;
        bool folderMade = false;
        std::vector<QByteArray> created;
        QString skipped; // the folder could not be made: what to tell
    };
    struct Outcome
    {
        qint64 count = 0, made = 0;
        bool done = false, failed = false;
        QString error;
        Undo undo;
    };
    void run(Lane &lane);
    // Makes the batch's markers; false with `error` at the first that fails,
    // `made` counting those before it.
    bool make(Lane &lane, const Batch &batch, qint64 *made, QString *error, Undo *undo);
    Lane::Folder *folderOf(Lane &lane, const QByteArray &folder, bool *made);
    void finished(qint64 sequence, qint64 made, bool ok, const QString &error, Undo &&undo);
    // Takes back what batches after the failed one made.
    void undoAfterFailure();
    const MarkerState &state();

    std::shared_future<std::shared_ptr<MarkerState>> m_state;
    bool m_ended = false;
    std::mutex m_lock;
    std::condition_variable m_progressed;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    // Outcomes of the batches from m_firstOpen on, in the order handed over.
    std::deque<Outcome> m_outcomes;
    qint64 m_firstOpen = 0, m_nextSequence = 0;
    qint64 m_handedOver = 0, m_made = 0;
    bool m_failed = false, m_ending = false;
    QString m_error;
    // Without threads (none could be started) batches are made as handed over.
    bool m_inline = false;
};
