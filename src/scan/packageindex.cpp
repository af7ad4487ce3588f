#include "scan/packageindex.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"

#include <QDataStream>
#include <QFile>

#include <utility>

namespace {

constexpr quint32 kMagic = 0x564b5049; // "VKPI"
constexpr quint32 kVersion = 2; // 2: with the system version

void write(QDataStream &out, const PackageHeader &h)
{
    out << quint8(h.outcome) << h.problem << h.contentId << h.titleId << h.title << h.version
        << quint8(h.kind) << h.declaredSize << h.systemVersion;
}

bool read(QDataStream &in, PackageHeader *h)
{
    quint8 outcome = 0, kind = 0;
    in >> outcome >> h->problem >> h->contentId >> h->titleId >> h->title >> h->version >> kind
        >> h->declaredSize >> h->systemVersion;
    if (outcome > PackageHeader::Unreadable || kind > quint8(PackageKind::Part))
        return false;
    h->outcome = PackageHeader::Outcome(outcome);
    h->kind = PackageKind(kind);
    return in.status() == QDataStream::Ok;
}

bool isBelow(const QByteArray &path, const QStringList &roots)
{
    for (const QString &root : roots) {
        QByteArray prefix = QFile::encodeName(root);
        if (!prefix.endsWith('/') && !prefix.endsWith('\\'))
            prefix += '/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QString PackageIndex::defaultPath()
{
    const QString folder = GetAppPath(QStringLiteral("data/game"));
    return folder.isEmpty() ? QString() : folder + QStringLiteral("packages.dat");
}

PackageIndex::PackageIndex(QString path)
    : m_path(std::move(path))
{
    load();
}

void PackageIndex::load()
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    if (magic != kMagic || version != kVersion || count < 0)
        return;
    // The count comes from the file: it bounds nothing that is reserved.
    for (qint32 i = 0; i < count; ++i) {
        Entry e;
        in >> e.path >> e.size >> e.modified;
        if (!read(in, &e.header)) {
            // A damaged table is read again from the packages, never trusted.
            AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Load"),
                   QStringLiteral("damaged at entry %1: %2").arg(i).arg(m_path));
            m_entries.clear();
            m_at.clear();
            return;
        }
        const auto at = m_at.constFind(e.path);
        if (at != m_at.cend()) {
            m_entries[*at] = std::move(e); // the later entry of a path holds
        } else {
            m_at.insert(e.path, m_entries.size());
            m_entries.append(std::move(e));
        }
    }
}

PackageHeader PackageIndex::headerOf(const QByteArray &nativePath, qint64 size, qint64 modified,
                                     const std::function<PackageHeader()> &read)
{
    auto at = m_at.constFind(nativePath);
    if (at == m_at.cend()) {
        at = m_at.insert(nativePath, m_entries.size());
        m_entries.append(Entry {nativePath, -1, 0, {}, false});
    }
    Entry &e = m_entries[*at];
    if (e.size != size || e.modified != modified) {
        e.header = read();
        // Only a whole read is kept: a file that could not be read, or that
        // changed while it was read, is read again next time.
        e.size = e.header.whole ? size : -1;
        e.modified = e.header.whole ? modified : 0;
        ++m_headersRead;
        ++m_changed;
    }
    e.met = true;
    return e.header;
}

bool PackageIndex::moveEntry(const QByteArray &from, const QByteArray &to)
{
    const auto at = m_at.constFind(from);
    if (at == m_at.cend())
        return false;
    const qsizetype i = *at;
    m_at.erase(at);
    dropEntry(to); // a stale entry of the new path never wins over the moved one
    m_entries[i].path = to;
    m_at.insert(to, i);
    ++m_changed;
    return true;
}

void PackageIndex::dropEntry(const QByteArray &path)
{
    const auto at = m_at.constFind(path);
    if (at == m_at.cend())
        return;
    // Left empty and taken out when the table is saved: many files may go at once.
    m_entries[*at].path.clear();
    m_at.erase(at);
    ++m_changed;
}

bool PackageIndex::save(const QStringList &walkedRoots)
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const Entry &e) {
        return e.path.isEmpty() || (!e.met && isBelow(e.path, walkedRoots));
    });
    if (m_entries.size() != before) {
        m_changed += int(before - m_entries.size());
        m_at.clear();
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_at.insert(m_entries.at(i).path, i);
    }
    if (m_changed == 0)
        return true;
    if (m_path.isEmpty()) {
        SaveFailures::reportSkipped(
            SaveFailures::folderNotWritableMessage(appFolderPath(QStringLiteral("data/game"))));
        return false;
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kVersion << qint32(m_entries.size());
        for (const Entry &e : std::as_const(m_entries)) {
            out << e.path << e.size << e.modified;
            write(out, e.header);
        }
    }
    SaveFailure failure;
    if (!saveFile(m_path, bytes, &failure)) {
        AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Save"), failure.systemText);
        SaveFailures::report(failure);
        return false;
    }
    m_changed = 0;
    return true;
}
