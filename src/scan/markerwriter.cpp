#include "scan/markerwriter.h"

#include "scan/folderlister.h"

#include "foundation/apppath.h"
#include "foundation/binaryrecord.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"

#include <QCoreApplication>
#include <QFile>

#include <optional>
#include <system_error>
#include <utility>

namespace {

// Threads making markers at once: creations in two folders overlap well;
// more mostly contend for the file system's locks (measured by bench_checkrun).
constexpr int kLanes = 2;

constexpr quint32 kStateMagic = 0x564b4d53; // "VKMS"
constexpr quint32 kStateVersion = 1;

} // namespace

QString MarkerState::defaultPath()
{
    const QString folder = GetAppPath(QStringLiteral("data/game"));
    return folder.isEmpty() ? QString() : folder + QStringLiteral("markers.dat");
}

MarkerState::MarkerState(QString path)
    : m_path(std::move(path))
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    m_bytes = file.readAll();
    RecordReader in(m_bytes);
    const quint32 magic = in.number<quint32>(), version = in.number<quint32>();
    const quint32 count = in.number<quint32>();
    if (!in.ok() || magic != kStateMagic || version != kStateVersion)
        return;
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        const QByteArray folder = in.view();
        MarkerFolderState state;
        state.modified = in.number<qint64>();
        const quint32 names = in.number<quint32>();
        for (quint32 n = 0; n < names && in.ok(); ++n)
            state.names.insert(in.view());
        if (in.ok())
            m_folders.emplace(folder, std::move(state));
    }
    // A damaged file knows nothing: every folder is listed again.
    if (!in.ok())
        m_folders.clear();
}

const MarkerFolderState *MarkerState::find(const QByteArray &folder) const
{
    const auto it = m_folders.constFind(folder);
    return it == m_folders.cend() ? nullptr : &*it;
}

bool MarkerState::save(const QHash<QByteArray, MarkerFolderState> &folders)
{
    if (m_path.isEmpty())
        return false;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        m_folders.insert(it.key(), it.value());
    QByteArray bytes;
    RecordWriter out(&bytes);
    out.number(kStateMagic);
    out.number(kStateVersion);
    out.number(quint32(m_folders.size()));
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        out.bytes(it.key());
        out.number(qint64(it->modified));
        out.number(quint32(it->names.size()));
        for (const QByteArray &name : it->names)
            out.bytes(name);
    }
    SaveFailure failure;
    if (saveFile(m_path, bytes, &failure))
        return true;
    // Only a re-check's shortcut is lost: it lists the folders again.
    AddLog(QStringLiteral("tshPs4"), QStringLiteral("MarkerState.Save"), failure.systemText);
    return false;
}

MarkerWriter::MarkerWriter(QString statePath)
{
    // The state loads beside the first batches; a thread asks for it when it
    // meets its first folder.
    m_state = std::async(std::launch::async, [path = std::move(statePath)] {
                  return std::make_shared<MarkerState>(path);
              }).share();
    for (int i = 0; i < kLanes; ++i)
        m_lanes.push_back(std::make_unique<Lane>());
    try {
        for (const std::unique_ptr<Lane> &lane : m_lanes)
            lane->thread = std::thread([this, l = lane.get()] { run(*l); });
    } catch (const std::system_error &) {
        // Those started serve as usual; the batches of the others are made
        // where they are handed over.
        m_inline = true;
    }
}

MarkerWriter::~MarkerWriter()
{
    if (!m_ended)
        end().wait();
}

std::future<void> MarkerWriter::end()
{
    m_ended = true;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    for (const std::unique_ptr<Lane> &lane : m_lanes)
        lane->work.notify_one();
    for (const std::unique_ptr<Lane> &lane : m_lanes) {
        if (lane->thread.joinable())
            lane->thread.join();
    }
    std::promise<void> none;
    none.set_value();
    if (m_failed) {
        // The state is not kept: the next walk looks at every folder again.
        undoAfterFailure();
        return none.get_future();
    }
    // What changed is kept for the next walk: folders where markers were made
    // (their time now) and folders listed because the state did not hold them.
    QHash<QByteArray, MarkerFolderState> changed;
    for (const std::unique_ptr<Lane> &lane : m_lanes) {
        for (auto it = lane->folders.cbegin(); it != lane->folders.cend(); ++it) {
            if (!it->touched && !it->fromListing)
                continue;
            MarkerFolderState state = it->state;
            if (it->touched)
                state.modified = folderModified(it.key());
            if (state.modified >= 0)
                changed.emplace(it.key(), std::move(state));
        }
    }
    if (changed.isEmpty())
        return none.get_future();
    auto save
        = [state = m_state, changed = std::move(changed)] { (void)state.get()->save(changed); };
    try {
        return std::async(std::launch::async, save);
    } catch (const std::system_error &) {
        save(); // no thread to be had: saved here
        return none.get_future();
    }
}

void MarkerWriter::undoAfterFailure()
{
    // The failed batch is the first open one; later ones may have been made
    // beside it on other threads.
    for (size_t i = 1; i < m_outcomes.size(); ++i) {
        const Undo &undo = m_outcomes[i].undo;
        if (undo.created.empty() && !undo.folderMade)
            continue;
        {
            const OpenFolder folder(undo.folder);
            for (const QByteArray &name : undo.created)
                folder.removeFile(name);
        }
        if (undo.folderMade)
            (void)removeEmptyFolder(undo.folder);
    }
}

const MarkerState &MarkerWriter::state()
{
    return *m_state.get();
}

void MarkerWriter::add(QByteArray folder, std::vector<QByteArray> names)
{
    if (names.empty())
        return;
    const qint64 count = qint64(names.size());
    Lane &lane = *m_lanes[size_t(qHash(folder) % kLanes)];
    qint64 sequence = 0;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        sequence = m_nextSequence++;
        Outcome outcome;
        outcome.count = count;
        m_outcomes.push_back(std::move(outcome));
        m_handedOver += count;
        if (!m_inline || lane.thread.joinable()) {
            lane.batches.push_back({sequence, std::move(folder), std::move(names)});
            lane.work.notify_one();
            return;
        }
    }
    qint64 made = 0;
    QString error;
    bool ok = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        ok = !m_failed;
    }
    Undo undo;
    if (ok)
        ok = make(lane, {sequence, std::move(folder), std::move(names)}, &made, &error, &undo);
    finished(sequence, made, ok, error, std::move(undo));
}

void MarkerWriter::finished(qint64 sequence, qint64 made, bool ok, const QString &error,
                            Undo &&undo)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    Outcome &o = m_outcomes[size_t(sequence - m_firstOpen)];
    o.done = true;
    o.made = made;
    o.failed = !ok;
    o.error = error;
    o.undo = std::move(undo);
    // Progress moves over the batches done in the order handed over.
    while (!m_failed && !m_outcomes.empty() && m_outcomes.front().done) {
        const Outcome &first = m_outcomes.front();
        if (!first.undo.skipped.isEmpty())
            SaveFailures::reportSkipped(first.undo.skipped);
        m_made += first.made;
        if (first.failed) {
            m_failed = true;
            m_error = first.error;
            break;
        }
        m_outcomes.pop_front();
        ++m_firstOpen;
    }
    m_progressed.notify_all();
}

MarkerWriter::Progress MarkerWriter::progress(bool wait)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (wait)
        m_progressed.wait(lock, [this] { return m_failed || m_made == m_handedOver; });
    return {m_made, m_failed, m_error};
}

void MarkerWriter::waitUntilBehind(qint64 behind)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_progressed.wait(lock, [&] { return m_failed || m_handedOver - m_made <= behind; });
}

void MarkerWriter::run(Lane &lane)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        lane.work.wait(lock, [&] { return m_ending || !lane.batches.empty(); });
        if (lane.batches.empty())
            return; // ending, and everything handed over is done
        const Batch batch = std::move(lane.batches.front());
        lane.batches.pop_front();
        // Nothing is made once one failed; a batch not made counts as done.
        const bool skip = m_failed;
        lock.unlock();
        qint64 made = 0;
        QString error;
        Undo undo;
        const bool ok = skip || make(lane, batch, &made, &error, &undo);
        finished(batch.sequence, made, ok, error, std::move(undo));
        lock.lock();
    }
}

MarkerWriter::Lane::Folder *MarkerWriter::folderOf(Lane &lane, const QByteArray &folder, bool *made)
{
    auto it = lane.folders.find(folder);
    if (it != lane.folders.end())
        return &*it;
    if (!ensureFolder(folder, made))
        return nullptr;
    Lane::Folder f;
    if (*made) {
        f.touched = true; // a folder made just now holds no marker
    } else {
        // One whose time is what the last walk left holds what it left;
        // another is listed once, by name only.
        const qint64 modified = folderModified(folder);
        const MarkerFolderState *known = state().find(folder);
        if (known && modified >= 0 && known->modified == modified) {
            f.state = *known;
        } else {
            f.state.modified = modified;
            f.fromListing = true;
            const FolderListing listing = listFolder(folder, ListDetail::NamesOnly);
            for (const FolderEntry &e : listing.entries) {
                if (!e.isDir)
                    f.state.names.insert(e.nativeName);
            }
        }
    }
    return &*lane.folders.emplace(folder, std::move(f));
}

bool MarkerWriter::make(Lane &lane, const Batch &batch, qint64 *made, QString *error, Undo *undo)
{
    undo->folder = batch.folder;
    Lane::Folder *markers
        = batch.folder.isEmpty() ? nullptr : folderOf(lane, batch.folder, &undo->folderMade);
    if (!markers) {
        // A data folder that cannot be written does not stop the check: its
        // markers are left out, and the user is told once.
        // Told where the batch's turn comes, so the first such folder in the
        // order met is the one named.
        Q_UNUSED(error);
        undo->skipped = SaveFailures::folderNotWritableMessage(
            batch.folder.isEmpty() ? appFolderPath(QStringLiteral("data/game/all"))
                                   : QFile::decodeName(batch.folder));
        *made += qint64(batch.names.size());
        return true;
    }
    std::optional<OpenFolder> folder;
    for (const QByteArray &name : batch.names) {
        // Markers are empty: one there already is left as it is, which spares
        // a re-check a write per package.
        if (!markers->state.names.contains(name)) {
            if (!folder)
                folder.emplace(batch.folder);
            QString why;
            bool created = false;
            if (!folder->writeEmptyFile(name, &why, &created)) {
                *error = QCoreApplication::translate("MarkerWriter", "Cannot write the file %1: %2")
                             .arg(QFile::decodeName(nativeJoin(batch.folder, name)), why);
                return false;
            }
            if (created)
                undo->created.push_back(name);
            markers->state.names.insert(name);
            markers->touched = true;
        }
        ++*made;
    }
    return true;
}
