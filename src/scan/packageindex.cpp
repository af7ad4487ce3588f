#include "scan/packageindex.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr quint32 kMagic = 0x564b5049; // "VKPI"
constexpr quint32 kVersion = 1;

void write(QDataStream &out, const PackageHeader &h)
{
    out << quint8(h.outcome) << h.problem << h.contentId << h.titleId << h.title << h.version
        << quint8(h.kind) << h.declaredSize;
}

bool read(QDataStream &in, PackageHeader *h)
{
    quint8 outcome = 0, kind = 0;
    in >> outcome >> h->problem >> h->contentId >> h->titleId >> h->title >> h->version >> kind
        >> h->declaredSize;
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
    m_entries.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        QByteArray path;
        Entry e;
        in >> path >> e.size >> e.modified;
        if (!read(in, &e.header)) {
            // A damaged table is read again from the packages, never trusted.
            AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Load"),
                   QStringLiteral("damaged at entry %1: %2").arg(i).arg(m_path));
            m_entries.clear();
            return;
        }
        m_entries.insert(path, e);
    }
}

PackageHeader PackageIndex::headerOf(const QByteArray &nativePath, qint64 size, qint64 modified)
{
    Entry &e = m_entries[nativePath];
    if (e.size != size || e.modified != modified) {
        e.size = size;
        e.modified = modified;
        e.header = readPackageHeaderFile(nativePath, size);
        ++m_headersRead;
        ++m_changed;
    }
    e.met = true;
    return e.header;
}

bool PackageIndex::save(const QStringList &walkedRoots)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->met && isBelow(it.key(), walkedRoots)) {
            it = m_entries.erase(it);
            ++m_changed;
        } else {
            ++it;
        }
    }
    if (m_changed == 0 || m_path.isEmpty())
        return true;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << qint32(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        out << it.key() << it->size << it->modified;
        write(out, it->header);
    }
    if (out.status() != QDataStream::Ok || !file.commit()) {
        AddLog(QStringLiteral("tshPs4"), QStringLiteral("PackageIndex.Save"), file.errorString());
        return false;
    }
    m_changed = 0;
    return true;
}
