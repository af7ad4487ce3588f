#pragma once

#include "scan/folderlister.h"
#include "scan/packagefile.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One thing a walk of package folders met, in the order met.
struct WalkEvent
{
    enum Kind {
        Package, // a package of a title: code, version, platform, category, folder
        NotRecognised, // a "*.pkg" file without a title ID: text is its path
        FolderMissing, // a folder that does not exist: text is the folder
        SubfolderCount, // number: the subfolders of the folder being walked
        SubfolderDone, // number: how many of them are walked
    };
    Kind kind = Package;
    QString code, version, platform, category, folder;
    // Package: the file, and whether it adds or updates its title's row (a
    // continuation part of a set whose first part was met does not).
    PackageFile file;
    bool addsRow = true;
    QString text;
    int number = 0;
};
Q_DECLARE_TYPEINFO(WalkEvent, Q_RELOCATABLE_TYPE);

// Walks a package folder and every folder below it, depth first, the package
// files of a folder before its subfolders, and writes the empty marker file of
// every package into data/game/all/<last component of the folder>. A package's
// facts come from its header (through the read-once table, when given), else
// from its name. Touches no table and no widget: what it meets goes to the
// sink, so it can run on a worker. Logs its steps as the scan does
// ("FindGameOfFolder.*").
//
// The markers are made on a thread of their own while the walk goes on; what
// the walk met reaches the sink and the log, in the order met, once the
// markers before it are made. When one cannot be made, nothing met after it
// is told and the walk fails, as if it had stopped there.
//
// Entries are met in the order NTFS lists them, by name compared without
// regard to case, on every platform. Names that are not valid UTF-8 are still
// walked and their markers keep the exact bytes; texts carry U+FFFD.
class MarkerWriter;
class PackageIndex;

// A few threads that run the jobs of one round beside the thread that asks
// for it; the round ends when every job has. Used to read a folder's headers
// at once.
class HeaderReaders
{
public:
    explicit HeaderReaders(int helpers);
    ~HeaderReaders();
    HeaderReaders(const HeaderReaders &) = delete;
    HeaderReaders &operator=(const HeaderReaders &) = delete;

    // job(0) ... job(count - 1), each once, on any of the threads.
    void run(int count, const std::function<void(int)> &job);

private:
    void help();

    std::mutex m_lock;
    std::condition_variable m_start, m_done;
    const std::function<void(int)> *m_job = nullptr;
    int m_count = 0;
    std::atomic<int> m_next {0};
    int m_busy = 0;
    quint64 m_round = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};

// A thread that lists the folders a walk comes to next, in the order asked,
// while the walk reads the folder before them.
class ListAhead
{
public:
    ListAhead();
    ~ListAhead();
    ListAhead(const ListAhead &) = delete;
    ListAhead &operator=(const ListAhead &) = delete;

    struct Listed
    {
        bool exists = false; // a folder: listing made
        FolderListing listing;
    };
    // Lists `nativePath` once the folders asked before it are listed.
    void ask(const QByteArray &nativePath);
    // The listing of `nativePath`: the one asked (waited for), else made now.
    Listed take(const QByteArray &nativePath);
    // Forgets what was asked and not taken.
    void clear();
    // The listing of `nativePath` made now.
    static Listed list(const QByteArray &nativePath);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_asked, m_listed;
    std::deque<QByteArray> m_queue; // asked, not listed yet
    QByteArray m_listing; // being listed now
    QHash<QByteArray, Listed> m_done;
    bool m_ending = false;
    std::thread m_thread;
};

// Holds back what a walk tells (things met, log lines) and the markers it
// would make until opened, so that the walk can read ahead before the run
// that tells it has begun. Abandoned, it lets the walk end having told and
// marked nothing.
class WalkGate
{
public:
    void open();
    void abandon();
    bool isOpen() const { return m_open.load(); }
    bool isAbandoned() const { return m_abandoned.load(); }
    // Until opened (true) or abandoned (false).
    bool waitOpen();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::atomic<bool> m_open {false}, m_abandoned {false};
};

// The folder that holds what a clean-up moved aside on a volume without a
// trash of its own: never walked, its packages are no longer the library's.
inline QLatin1String setAsideFolderName()
{
    return QLatin1String(".varnock-trash");
}

class FolderWalk
{
public:
    using Sink = std::function<void(WalkEvent &&event)>;

    // `cancel`, when given, ends the walk early once it is set (not an error).
    explicit FolderWalk(Sink sink, const std::atomic<bool> *cancel = nullptr,
                        PackageIndex *index = nullptr, WalkGate *gate = nullptr);
    ~FolderWalk();

    // False when a folder cannot be listed or a marker cannot be written:
    // the whole run must end, and error() tells why. A folder that does not
    // exist is told to the sink and skipped.
    bool walk(const QString &folder, const QString &category);
    QString error() const { return m_error; }
    // Waits until the marker folders' state of the last walk is saved (a
    // walk ends while it is being saved, so that other files can be saved
    // meanwhile).
    void finishSaves();
    // A log line to tell first in the next walk (before its folder's lines).
    void logAtStart(const QString &tag, const QString &text);

private:
    // Something met, told once the markers handed over before it are made.
    struct Pending
    {
        qint64 needs = 0; // markers handed over up to here
        bool isLine = false;
        QPair<QString, QString> line; // step tag, text
        WalkEvent event;
    };
    bool walkFolder(const QByteArray &nativePath, const QString &folder,
                    const QByteArray &markerName, const QString &category);
    void log(const QString &tag, const QString &text);
    void tell(WalkEvent &&event);
    // Hands the folder's markers to the writer.
    void handOver();
    // Tells what the made markers allow; with `wait`, everything once the
    // writer is done. False (with error() set) when a marker failed.
    bool release(bool wait);
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
    bool gated() const { return m_gate && !m_gate->isOpen(); }
    // Hands the markers held while gated to the writer.
    void handOverHeld();

    Sink m_sink;
    const std::atomic<bool> *m_cancel;
    PackageIndex *m_index;
    WalkGate *m_gate;
    QString m_error;
    QVector<QPair<QString, QString>> m_startLines;
    // Markers met while gated: marker folder's name and markers, in the order met.
    std::vector<std::pair<QByteArray, std::vector<QByteArray>>> m_held;
    // Folders being walked, to stop at a link back to one of them.
    QSet<QPair<quint64, quint64>> m_ancestors;
    std::unique_ptr<MarkerWriter> m_writer;
    std::future<void> m_stateSaved;
    std::unique_ptr<HeaderReaders> m_readers;
    std::unique_ptr<ListAhead> m_ahead;
    // Not told yet: from m_told on. Kept and reused, not freed item by item.
    std::vector<Pending> m_pending;
    size_t m_told = 0;
    QVector<QPair<QString, QString>> m_lines; // lines being told, room kept
    qint64 m_markersMet = 0;
    QByteArray m_allFolder; // data/game/all, once known in this walk
    bool m_allFolderKnown = false;
    QByteArray m_markerName; // of the folder being walked
    QByteArray markerFolderOf(const QByteArray &markerName);
    std::vector<QByteArray> m_markerNames; // not handed over yet
};
