#include "folderwalk.h"

#include "folderlister.h"
#include "packageindex.h"
#include "packagename.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <optional>
#include <utility>

namespace {

const QString kClass = QStringLiteral("tshPs4");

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

FolderWalk::FolderWalk(Sink sink, const std::atomic<bool> *cancel, PackageIndex *index)
    : m_sink(std::move(sink))
    , m_cancel(cancel)
    , m_index(index)
{
}

bool FolderWalk::walk(const QString &folder, const QString &category)
{
    m_error.clear();
    m_ancestors.clear();
    m_markers.clear();
    const bool ok
        = walkFolder(QFile::encodeName(folder), folder, markerFolderName(folder), category);
    flushLog();
    return ok;
}

void FolderWalk::log(const QString &tag, const QString &text)
{
    m_logLines.append({tag, text});
}

void FolderWalk::flushLog()
{
    if (m_logLines.isEmpty())
        return;
    AddLogLines(kClass, m_logLines, true);
    m_logLines.clear();
}

QSet<QByteArray> *FolderWalk::markersIn(const QByteArray &markerFolder)
{
    auto it = m_markers.find(markerFolder);
    if (it != m_markers.end())
        return &*it;
    bool made = false;
    if (!ensureFolder(markerFolder, &made))
        return nullptr;
    // A folder made just now holds no marker; one that was there is listed
    // once, by name only.
    QSet<QByteArray> names;
    if (!made) {
        const FolderListing listing = listFolder(markerFolder, ListDetail::NamesOnly);
        for (const FolderEntry &e : listing.entries) {
            if (!e.isDir)
                names.insert(e.nativeName);
        }
    }
    return &*m_markers.insert(markerFolder, names);
}

bool FolderWalk::walkFolder(const QByteArray &nativePath, const QString &folder,
                            const QByteArray &markerName, const QString &category)
{
    log(QStringLiteral("FindGameOfFolder.SourceFolder"), folder);
    if (folder.isEmpty())
        return true;
    if (!folderExists(nativePath)) {
        WalkEvent missing;
        missing.kind = WalkEvent::FolderMissing;
        missing.text = folder;
        m_sink(std::move(missing));
        return true;
    }

    const FolderListing listing = listFolder(nativePath);
    if (!listing.ok) {
        m_error = QStringLiteral("Cannot read the folder %1: %2").arg(folder, listing.error);
        return false;
    }
    const QPair<quint64, quint64> self(listing.device, listing.inode);
    if (m_ancestors.contains(self))
        return true; // a link back to a folder being walked: already covered
    m_ancestors.insert(self);

    QString separator = QDir::separator();
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        separator.clear();

    // Package files first. The first part of a split set comes before its
    // other parts (names in order), which join its title. The folder and its
    // marker folder are held open meanwhile: each file is found from them.
    std::optional<OpenFolder> files;
    std::optional<OpenFolder> markerFolder;
    QSet<QByteArray> *markers = nullptr;
    QHash<QString, PackageFile> setHeads;
    for (const FolderEntry &e : listing.entries) {
        if (cancelled())
            return true;
        if (e.isDir || !hasPackageExtension(e.name))
            continue;
        if (!files)
            files.emplace(nativePath);
        const auto read = [&] { return readPackageHeaderIn(*files, e.nativeName, e.size); };
        const PackageHeader header = m_index
            ? m_index->headerOf(nativeJoin(nativePath, e.nativeName), e.size, e.modified, read)
            : read();
        const QString path = QDir::toNativeSeparators(folder + separator + e.name);
        if (header.outcome == PackageHeader::Unreadable)
            log(QStringLiteral("FindGameOfFolder.Unreadable"),
                path + QStringLiteral(": ") + header.problem);
        PackageFile file = describePackage(folder, e.name, path, qMax<qint64>(e.size, 0), header);
        bool addsRow = true;
        const QString setKey = file.setName.toLower();
        if (file.part == 0) {
            setHeads.insert(setKey, file);
        } else if (file.kind == PackageKind::Part && setHeads.contains(setKey)) {
            const PackageFile &head = setHeads[setKey];
            file.titleId = head.titleId;
            file.platform = head.platform;
            file.contentId = head.contentId;
            addsRow = false;
        }
        if (file.titleId.isEmpty()) {
            WalkEvent unknown;
            unknown.kind = WalkEvent::NotRecognised;
            unknown.text = path;
            log(QStringLiteral("FindGameOfFolder.NotRecognised"), unknown.text);
            m_sink(std::move(unknown));
            continue;
        }
        if (!markerFolder) {
            const QString all = GetAppPath(QStringLiteral("data/game/all"));
            const QByteArray markerPath
                = all.isEmpty() ? QByteArray() : nativeJoin(QFile::encodeName(all), markerName);
            markers = all.isEmpty() ? nullptr : markersIn(markerPath);
            if (!markers) {
                m_error = QStringLiteral("Cannot create the folder %1")
                              .arg(all.isEmpty() ? QStringLiteral("data/game/all")
                                                 : QFile::decodeName(markerPath));
                return false;
            }
            markerFolder.emplace(markerPath);
        }
        // Markers are empty: one already there is left as it is, which spares
        // a re-scan a write per package.
        if (!markers->contains(e.nativeName)) {
            QString error;
            if (!markerFolder->writeEmptyFile(e.nativeName, &error)) {
                m_error
                    = QStringLiteral("Cannot write the file %1: %2")
                          .arg(QFile::decodeName(nativeJoin(markerFolder->path(), e.nativeName)),
                               error);
                return false;
            }
            markers->insert(e.nativeName);
        }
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
        m_sink(std::move(found));
    }
    // A folder's lines are saved together, once its files are done.
    flushLog();

    // Then the folders below, each to its end.
    int count = 0;
    for (const FolderEntry &e : listing.entries)
        count += e.isDir ? 1 : 0;
    int i = 0;
    for (const FolderEntry &e : listing.entries) {
        if (!e.isDir)
            continue;
        if (cancelled())
            return true;
        ++i;
        WalkEvent progress;
        progress.kind = WalkEvent::SubfolderCount;
        progress.number = count;
        m_sink(std::move(progress));
        const QString sub = folder + separator + e.name;
        log(QStringLiteral("FindGameOfFolder.DirectoryPath"), sub);
        if (!walkFolder(nativeJoin(nativePath, e.nativeName), sub, e.nativeName, category))
            return false;
        progress = WalkEvent();
        progress.kind = WalkEvent::SubfolderDone;
        progress.number = i;
        m_sink(std::move(progress));
    }
    m_ancestors.remove(self);
    log(QStringLiteral("FindGameOfFolder"), QStringLiteral("End"));
    return true;
}
