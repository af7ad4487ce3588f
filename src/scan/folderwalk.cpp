#include "folderwalk.h"

#include "folderlister.h"
#include "markerwriter.h"
#include "packageindex.h"
#include "packagename.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace {

const QString kClass = QStringLiteral("tshPs4");

// How far the marker writer may fall behind before the walk waits for it:
// rows are not held back long, and memory stays bounded.
constexpr qint64 kMarkersAhead = 2048;

// Threads that read headers beside the walk's own.
constexpr int kHeaderHelpers = 3;

// The marker folder's name: the folder's last component, empty after a
// trailing separator. It must stay one folder below data/game/all.
QByteArray markerFolderName(const QString &folder)
{
    int cut = -1;
    for (int i = folder.size() - 1; i >= 0; --i) {
        if (folder.at(i) == QLatin1Char('/') || folder.at(i) == QLatin1Char('\\')) {
            cut = i;
            break;
        }
    }
    const QString name = folder.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QByteArray();
    return QFile::encodeName(name);
}

} // namespace

HeaderReaders::HeaderReaders(int helpers)
{
    try {
        for (int i = 0; i < helpers; ++i)
            m_threads.emplace_back([this] { help(); });
    } catch (const std::system_error &) {
        // Fewer helpers: the caller does the rest.
    }
}

HeaderReaders::~HeaderReaders()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_start.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void HeaderReaders::run(int count, const std::function<void(int)> &job)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_job = &job;
        m_count = count;
        m_next = 0;
        m_busy = int(m_threads.size());
        ++m_round;
    }
    m_start.notify_all();
    for (int i = m_next++; i < count; i = m_next++)
        job(i);
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_job = nullptr;
}

void HeaderReaders::help()
{
    quint64 seen = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_start.wait(lock, [&] { return m_ending || m_round != seen; });
        if (m_ending)
            return;
        seen = m_round;
        const std::function<void(int)> *job = m_job;
        const int count = m_count;
        lock.unlock();
        for (int i = m_next++; i < count; i = m_next++)
            (*job)(i);
        lock.lock();
        if (--m_busy == 0)
            m_done.notify_one();
    }
}

ListAhead::ListAhead()
    : m_thread([this] { run(); })
{
}

ListAhead::~ListAhead()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
        m_queue.clear();
    }
    m_asked.notify_one();
    m_thread.join();
}

ListAhead::Listed ListAhead::list(const QByteArray &nativePath)
{
    Listed listed;
    listed.exists = folderExists(nativePath);
    if (listed.exists)
        listed.listing = listFolder(nativePath);
    return listed;
}

void ListAhead::ask(const QByteArray &nativePath)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(nativePath);
    }
    m_asked.notify_one();
}

ListAhead::Listed ListAhead::take(const QByteArray &nativePath)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            const auto done = m_done.find(nativePath);
            if (done != m_done.end()) {
                Listed listed = std::move(*done);
                m_done.erase(done);
                return listed;
            }
            if (m_listing != nativePath
                && std::find(m_queue.cbegin(), m_queue.cend(), nativePath) == m_queue.cend())
                break;
            m_listed.wait(lock);
        }
    }
    return list(nativePath);
}

void ListAhead::clear()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_queue.clear();
    m_listed.wait(lock, [this] { return m_listing.isNull(); });
    m_done.clear();
}

void ListAhead::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_asked.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_ending)
            return;
        m_listing = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        Listed listed = list(m_listing);
        lock.lock();
        m_done.emplace(m_listing, std::move(listed));
        m_listing = QByteArray();
        m_listed.notify_all();
    }
}

void WalkGate::open()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
    }
    m_changed.notify_all();
}

void WalkGate::abandon()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_abandoned = true;
    }
    m_changed.notify_all();
}

bool WalkGate::waitOpen()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_open || m_abandoned; });
    return m_open;
}

FolderWalk::FolderWalk(Sink sink, const std::atomic<bool> *cancel, PackageIndex *index,
                       WalkGate *gate)
    : m_sink(std::move(sink))
    , m_cancel(cancel)
    , m_index(index)
    , m_gate(gate)
{
}

void FolderWalk::logAtStart(const QString &tag, const QString &text)
{
    m_startLines.append({tag, text});
}

FolderWalk::~FolderWalk()
{
    finishSaves();
}

void FolderWalk::finishSaves()
{
    if (m_stateSaved.valid())
        m_stateSaved.get();
}

bool FolderWalk::walk(const QString &folder, const QString &category)
{
    finishSaves(); // the writer reads what the last walk saves
    m_error.clear();
    m_ancestors.clear();
    m_pending.clear();
    m_told = 0;
    m_markersMet = 0;
    m_markerNames.clear();
    m_allFolderKnown = false;
    m_held.clear();
    m_writer = std::make_unique<MarkerWriter>();
    if (!m_readers)
        m_readers = std::make_unique<HeaderReaders>(kHeaderHelpers);
    if (!m_ahead) {
        try {
            m_ahead = std::make_unique<ListAhead>();
        } catch (const std::system_error &) {
            // No thread to be had: each folder is listed when it is walked.
        }
    }
    for (const auto &[tag, text] : std::as_const(m_startLines))
        log(tag, text);
    m_startLines.clear();
    const bool walked
        = walkFolder(QFile::encodeName(folder), folder, markerFolderName(folder), category);
    if (m_ahead)
        m_ahead->clear(); // asked before the walk ended early
    handOver(); // what a cancelled walk met
    // A marker that failed came before whatever else ended the walk.
    const bool marked = release(true);
    m_stateSaved = m_writer->end();
    m_writer.reset();
    return walked && marked;
}

void FolderWalk::log(const QString &tag, const QString &text)
{
    Pending p;
    p.needs = m_markersMet;
    p.isLine = true;
    p.line = {tag, text};
    m_pending.push_back(std::move(p));
}

void FolderWalk::tell(WalkEvent &&event)
{
    Pending p;
    p.needs = m_markersMet;
    p.event = std::move(event);
    m_pending.push_back(std::move(p));
}

void FolderWalk::handOver()
{
    if (m_markerNames.empty())
        return;
    if (gated()) {
        m_held.emplace_back(m_markerName, std::move(m_markerNames));
    } else {
        handOverHeld();
        m_writer->add(markerFolderOf(m_markerName), std::move(m_markerNames));
    }
    m_markerNames.clear();
}

void FolderWalk::handOverHeld()
{
    for (auto &[name, markers] : m_held)
        m_writer->add(markerFolderOf(name), std::move(markers));
    m_held.clear();
}

QByteArray FolderWalk::markerFolderOf(const QByteArray &markerName)
{
    // Found (or made) once a walk, when the first markers are handed over.
    // Empty when the application folder has none: the writer says so.
    if (!m_allFolderKnown) {
        const QString all = GetAppPath(QStringLiteral("data/game/all"));
        m_allFolder = all.isEmpty() ? QByteArray() : QFile::encodeName(all);
        m_allFolderKnown = true;
    }
    return m_allFolder.isEmpty() ? QByteArray() : nativeJoin(m_allFolder, markerName);
}

bool FolderWalk::release(bool wait)
{
    if (gated()) {
        if (!wait)
            return true; // told once the gate opens
        if (!m_gate->waitOpen()) {
            // Abandoned: nothing met is told, no marker made.
            m_held.clear();
            m_pending.clear();
            m_told = 0;
            return true;
        }
    }
    handOverHeld();
    const MarkerWriter::Progress progress = m_writer->progress(wait);
    QVector<QPair<QString, QString>> &lines = m_lines;
    lines.clear();
    for (; m_told < m_pending.size() && m_pending[m_told].needs <= progress.made; ++m_told) {
        Pending &p = m_pending[m_told];
        if (p.isLine)
            lines.append(std::move(p.line));
        else
            m_sink(std::move(p.event));
    }
    if (!lines.isEmpty())
        AddLogLines(kClass, lines, true);
    // The room of what was told is used again for what comes next. After a
    // failure or at the end, what is left waited for markers never made.
    if (m_told == m_pending.size() || progress.failed || wait) {
        m_pending.clear();
        m_told = 0;
    } else if (m_told * 2 >= m_pending.size()) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(m_told));
        m_told = 0;
    }
    if (progress.failed) {
        m_error = progress.error;
        return false;
    }
    return true;
}

bool FolderWalk::walkFolder(const QByteArray &nativePath, const QString &folder,
                            const QByteArray &markerName, const QString &category)
{
    log(QStringLiteral("FindGameOfFolder.SourceFolder"), folder);
    if (folder.isEmpty())
        return true;
    const ListAhead::Listed listed
        = m_ahead ? m_ahead->take(nativePath) : ListAhead::list(nativePath);
    if (!listed.exists) {
        WalkEvent missing;
        missing.kind = WalkEvent::FolderMissing;
        missing.text = folder;
        tell(std::move(missing));
        return true;
    }

    const FolderListing &listing = listed.listing;
    if (!listing.ok) {
        m_error = QCoreApplication::translate("FolderWalk", "Cannot read the folder %1: %2")
                      .arg(folder, listing.error);
        return false;
    }
    const QPair<quint64, quint64> self(listing.device, listing.inode);
    if (m_ancestors.contains(self))
        return true; // a link back to a folder being walked: already covered
    m_ancestors.insert(self);

    // The folder below that is walked next (if any) is listed meanwhile;
    // each one, once walked into, has the one after it listed.
    const auto walked
        = [](const FolderEntry &e) { return e.isDir && e.name != setAsideFolderName(); };
    const auto askAfter = [&](int k) {
        if (!m_ahead)
            return;
        for (++k; k < int(listing.entries.size()); ++k) {
            if (walked(listing.entries.at(k))) {
                m_ahead->ask(nativeJoin(nativePath, listing.entries.at(k).nativeName));
                return;
            }
        }
    };
    askAfter(-1);

    QString separator = QDir::separator();
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        separator.clear();

    // Package files first. The first part of a split set comes before its
    // other parts (names in order), which join its title. The folder is held
    // open meanwhile: each file is found from it.
    std::optional<OpenFolder> files;
    m_markerName = markerName;
    const auto readOne = [&](const FolderEntry &e) { return readListedPackageHeader(*files, e); };
    // The files the read-once table does not hold unchanged are read first,
    // on a few threads at once: on a first check each read waits on the
    // disk, and the waits overlap. What is told stays in the order listed.
    std::vector<QByteArray> nativePaths(size_t(listing.entries.size()));
    std::vector<std::optional<PackageHeader>> preRead;
    {
        std::vector<int> toRead;
        for (int i = 0; i < int(listing.entries.size()); ++i) {
            const FolderEntry &e = listing.entries.at(i);
            if (e.isDir || !hasPackageExtension(e.name))
                continue;
            nativePaths[size_t(i)] = nativeJoin(nativePath, e.nativeName);
            if (!m_index || !m_index->isUnchanged(nativePaths[size_t(i)], e.size, e.modified))
                toRead.push_back(i);
        }
        if (toRead.size() > 1 && !cancelled()) {
            files.emplace(nativePath);
            preRead.resize(size_t(listing.entries.size()));
            m_readers->run(int(toRead.size()), [&](int k) {
                const int i = toRead[size_t(k)];
                preRead[size_t(i)] = readOne(listing.entries.at(i));
            });
        }
    }
    // The first parts of split sets met in this folder (a few at most).
    struct SetHead
    {
        QString key, titleId, platform, contentId;
    };
    QVector<SetHead> setHeads;
    for (int i = 0; i < int(listing.entries.size()); ++i) {
        const FolderEntry &e = listing.entries.at(i);
        if (cancelled())
            return true;
        if (e.isDir || !hasPackageExtension(e.name))
            continue;
        if (!files)
            files.emplace(nativePath);
        const auto read = [&] {
            if (!preRead.empty() && preRead[size_t(i)])
                return std::move(*preRead[size_t(i)]);
            return readOne(e);
        };
        const PackageHeader header = m_index
            ? m_index->headerOf(nativePaths[size_t(i)], e.size, e.modified, read)
            : read();
        const QString path = QDir::toNativeSeparators(folder + separator + e.name);
        if (header.gone) {
            // Removed since the folder was listed: nothing to tell of it.
            log(QStringLiteral("FindGameOfFolder.Gone"), path);
            continue;
        }
        if (header.outcome == PackageHeader::Unreadable)
            log(QStringLiteral("FindGameOfFolder.Unreadable"),
                path + QStringLiteral(": ") + header.problem);
        PackageFile file = describePackage(folder, e.name, path, qMax<qint64>(e.size, 0), header);
        bool addsRow = true;
        if (file.part == 0) {
            setHeads.append({file.setName.toLower(), file.titleId, file.platform, file.contentId});
        } else if (file.kind == PackageKind::Part) {
            const QString setKey = file.setName.toLower();
            const auto head = std::find_if(setHeads.crbegin(), setHeads.crend(),
                                           [&](const SetHead &h) { return h.key == setKey; });
            if (head != setHeads.crend()) {
                file.titleId = head->titleId;
                file.platform = head->platform;
                file.contentId = head->contentId;
                addsRow = false;
            }
        }
        if (file.titleId.isEmpty()) {
            WalkEvent unknown;
            unknown.kind = WalkEvent::NotRecognised;
            unknown.text = path;
            log(QStringLiteral("FindGameOfFolder.NotRecognised"), unknown.text);
            tell(std::move(unknown));
            continue;
        }
        m_markerNames.push_back(e.nativeName);
        ++m_markersMet;
        if (!file.version.isEmpty())
            log(QStringLiteral("FindGameOfFolder.Version"), file.version);
        log(QStringLiteral("FindGameOfFolder.Code"), file.titleId);
        WalkEvent found;
        found.code = file.titleId;
        found.version = file.setsVersion() ? file.version : QString();
        found.platform = file.platform;
        found.category = category;
        found.folder = folder;
        found.addsRow = addsRow;
        found.file = std::move(file);
        tell(std::move(found));
    }
    handOver();
    if (!release(false))
        return false;
    if (!gated())
        m_writer->waitUntilBehind(kMarkersAhead);

    // Then the folders below, each to its end.
    int count = 0;
    for (const FolderEntry &e : listing.entries)
        count += walked(e) ? 1 : 0;
    int i = 0;
    for (int k = 0; k < int(listing.entries.size()); ++k) {
        const FolderEntry &e = listing.entries.at(k);
        if (!walked(e))
            continue;
        if (cancelled())
            return true;
        ++i;
        askAfter(k);
        WalkEvent progress;
        progress.kind = WalkEvent::SubfolderCount;
        progress.number = count;
        tell(std::move(progress));
        const QString sub = folder + separator + e.name;
        log(QStringLiteral("FindGameOfFolder.DirectoryPath"), sub);
        if (!walkFolder(nativeJoin(nativePath, e.nativeName), sub, e.nativeName, category))
            return false;
        progress = WalkEvent();
        progress.kind = WalkEvent::SubfolderDone;
        progress.number = i;
        tell(std::move(progress));
    }
    m_ancestors.remove(self);
    log(QStringLiteral("FindGameOfFolder"), QStringLiteral("End"));
    return true;
}
