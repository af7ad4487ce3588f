#include "scan/packageindex.h"

#include "foundation/apppath.h"
#include "foundation/binaryrecord.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"

#include <QFile>

#include <utility>

namespace {

constexpr quint32 kMagic = 0x564b5049; // "VKPI"
// 3: one block of little-endian numbers and UTF-8 texts, read and written in
// one go (1 and 2 were a QDataStream, several times slower to load).
constexpr quint32 kVersion = 3;

// Reads the table back; texts of an entry that repeat the entry before it are
// shared.
class Reader : public RecordReader
{
public:
    using RecordReader::RecordReader;
    // Text `slot` (0..7) of an entry: the same bytes as that slot's last give
    // the same text, shared rather than made again (entries of one title
    // follow each other and repeat most of their texts).
    QString text(int slot)
    {
        const quint32 n = number<quint32>();
        if (!take(n))
            return QString();
        Last &last = m_last[slot];
        const QByteArrayView bytes(m_at - n, qsizetype(n));
        if (bytes != last.bytes) {
            last.bytes = bytes;
            last.text = QString::fromUtf8(bytes);
        }
        return last.text;
    }

private:
    struct Last
    {
        QByteArrayView bytes;
        QString text;
    };
    Last m_last[8];
};

void write(RecordWriter &out, const PackageHeader &h)
{
    out.number(quint8(h.outcome));
    out.number(quint8(h.kind));
    out.number(quint64(h.declaredSize));
    out.text(h.problem);
    out.text(h.contentId);
    out.text(h.titleId);
    out.text(h.title);
    out.text(h.version);
    out.text(h.systemVersion);
}

bool read(Reader &in, PackageHeader *h)
{
    const quint8 outcome = in.number<quint8>(), kind = in.number<quint8>();
    h->declaredSize = in.number<quint64>();
    h->problem = in.text(0);
    h->contentId = in.text(1);
    h->titleId = in.text(2);
    h->title = in.text(3);
    h->version = in.text(4);
    h->systemVersion = in.text(5);
    if (!in.ok() || outcome > PackageHeader::Unreadable || kind > quint8(PackageKind::Part))
        return false;
    h->outcome = PackageHeader::Outcome(outcome);
    h->kind = PackageKind(kind);
    return true;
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
    : PackageIndex(Quietly {}, std::move(path))
{
    logLoadProblem();
}

PackageIndex::PackageIndex(Quietly, QString path)
    : m_path(std::move(path))
{
    load();
}

void PackageIndex::load()
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // Paths stay views into the file's bytes, kept with the table.
    m_bytes = file.readAll();
    const QByteArray &bytes = m_bytes;
    Reader in(bytes);
    const quint32 magic = in.number<quint32>(), version = in.number<quint32>();
    const quint32 count = in.number<quint32>();
    if (!in.ok() || magic != kMagic || version != kVersion)
        return; // another program's file or an older table: read again
    // The count comes from the file: what is reserved is bounded by its size.
    m_entries.reserve(qMin<qsizetype>(count, bytes.size() / 32));
    m_at.reserve(m_entries.capacity());
    for (quint32 i = 0; i < count; ++i) {
        Entry e;
        e.path = in.view();
        e.size = in.number<qint64>();
        e.modified = in.number<qint64>();
        if (!read(in, &e.header)) {
            // A damaged table is read again from the packages, never trusted.
            m_loadProblem = QStringLiteral("damaged at entry %1: %2").arg(i).arg(m_path);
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

void PackageIndex::logLoadProblem()
{
    if (m_loadProblem.isEmpty())
        return;
    AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Load"), m_loadProblem);
    m_loadProblem.clear();
}

bool PackageIndex::isUnchanged(const QByteArray &nativePath, qint64 size, qint64 modified) const
{
    const auto at = m_at.constFind(nativePath);
    if (at == m_at.cend())
        return false;
    const Entry &e = m_entries.at(*at);
    return e.size == size && e.modified == modified;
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

bool PackageIndex::save(const QStringList &walkedRoots, const std::function<void()> &written)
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
    bytes.reserve(64 + m_entries.size() * 160);
    RecordWriter out(&bytes);
    out.number(kMagic);
    out.number(kVersion);
    out.number(quint32(m_entries.size()));
    for (const Entry &e : std::as_const(m_entries)) {
        out.bytes(e.path);
        out.number(qint64(e.size));
        out.number(qint64(e.modified));
        write(out, e.header);
    }
    SaveFailure failure;
    const bool saved = saveFile(m_path, bytes, &failure);
    if (written)
        written();
    if (!saved) {
        AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Save"), failure.systemText);
        SaveFailures::report(failure);
        return false;
    }
    m_changed = 0;
    return true;
}
