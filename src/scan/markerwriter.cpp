#include "scan/markerwriter.h"

#include "scan/folderlister.h"

#include "foundation/apppath.h"
#include "foundation/savefile.h"

#include <QCoreApplication>
#include <QFile>

#include <system_error>
#include <utility>

MarkerWriter::MarkerWriter()
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        m_inline = true;
    }
}

MarkerWriter::~MarkerWriter()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void MarkerWriter::add(QByteArray folder, std::vector<QByteArray> names)
{
    if (names.empty())
        return;
    const qint64 count = qint64(names.size());
    if (m_inline) {
        if (m_failed)
            return;
        qint64 made = 0;
        QString error;
        m_failed = !make({std::move(folder), std::move(names)}, &made, &error);
        m_made += made;
        m_error = error;
        m_handedOver += count;
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_batches.push_back({std::move(folder), std::move(names)});
        m_handedOver += count;
    }
    m_work.notify_one();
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

void MarkerWriter::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_work.wait(lock, [this] { return m_ending || !m_batches.empty(); });
        if (m_batches.empty())
            return; // ending, and everything handed over is done
        const Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        if (m_failed)
            continue; // nothing after a failure is made
        lock.unlock();
        qint64 made = 0;
        QString error;
        const bool ok = make(batch, &made, &error);
        lock.lock();
        m_made += made;
        if (!ok) {
            m_failed = true;
            m_error = error;
        }
        m_progressed.notify_all();
    }
}

QSet<QByteArray> *MarkerWriter::markersIn(const QByteArray &folder)
{
    auto it = m_markers.find(folder);
    if (it != m_markers.end())
        return &*it;
    bool made = false;
    if (!ensureFolder(folder, &made))
        return nullptr;
    // A folder made just now holds no marker; one that was there is listed
    // once, by name only.
    QSet<QByteArray> names;
    if (!made) {
        const FolderListing listing = listFolder(folder, ListDetail::NamesOnly);
        for (const FolderEntry &e : listing.entries) {
            if (!e.isDir)
                names.insert(e.nativeName);
        }
    }
    return &*m_markers.insert(folder, names);
}

bool MarkerWriter::make(const Batch &batch, qint64 *made, QString *error)
{
    QSet<QByteArray> *markers = batch.folder.isEmpty() ? nullptr : markersIn(batch.folder);
    if (!markers) {
        // A data folder that cannot be written does not stop the check: its
        // markers are left out, and the user is told once.
        Q_UNUSED(error);
        SaveFailures::reportSkipped(SaveFailures::folderNotWritableMessage(
            batch.folder.isEmpty() ? appFolderPath(QStringLiteral("data/game/all"))
                                   : QFile::decodeName(batch.folder)));
        *made += qint64(batch.names.size());
        return true;
    }
    const OpenFolder folder(batch.folder);
    for (const QByteArray &name : batch.names) {
        // Markers are empty: one listed there is left as it is, which spares
        // a re-scan a write per package. One made in this walk is not kept
        // track of: met again (another folder of the same name), it is
        // replaced.
        if (!markers->contains(name)) {
            QString why;
            if (!folder.writeEmptyFile(name, &why)) {
                *error = QCoreApplication::translate("MarkerWriter", "Cannot write the file %1: %2")
                             .arg(QFile::decodeName(nativeJoin(batch.folder, name)), why);
                return false;
            }
        }
        ++*made;
    }
    return true;
}
