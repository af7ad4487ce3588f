#include "gamelibrary.h"

#include "folderlister.h"
#include "packagename.h"

#include "catalogue/gamecache.h"
#include "foundation/apppath.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/requestpolicy.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <utility>

namespace {

const QString kClass = QStringLiteral("tshPs4");

void log(const QString &tag, const QString &text)
{
    AddLog(kClass, tag, text, true);
}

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

struct GameLibrary::Walk
{
    // Folders being walked, to stop at a link back to one of them.
    QSet<QPair<quint64, quint64>> ancestors;
};

GameLibrary::GameLibrary(TMyDataModule *dataModule, QObject *parent)
    : QObject(parent)
    , m_dataModule(dataModule)
{
    m_lookup = [this](const QString &code, const QString &platform, const QString &category,
                      const QString &folder) { LookUpGame(code, platform, category, folder); };
    m_syncPool.setMaxThreadCount(defaultSyncThreads);
    m_lookupPolicy = std::make_unique<net::RequestPolicy>(lookupsPerHost, 2);
    m_syncPolicy = std::make_unique<net::RequestPolicy>(0, 0);
    const int threads = settingLong(SettingKeys::lookupThreads());
    setLookupThreads(threads > 0 ? threads : defaultLookupThreads);
}

GameLibrary::~GameLibrary()
{
    // Workers hand their completion to their objects (our children) and to
    // us: none may still run when those go.
    m_lookupPolicy->cancel();
    m_syncPolicy->cancel();
    m_lookupPool.waitForDone();
    m_syncPool.waitForDone();
    flushCashFile();
}

void GameLibrary::setLookup(Lookup lookup)
{
    m_lookup = std::move(lookup);
}

QString GameLibrary::lastError() const
{
    return m_lastError;
}

Table *GameLibrary::table()
{
    if (!m_dataModule)
        return nullptr;
    Table *t = m_dataModule->cdsPs4();
    return t ? t : m_dataModule->createPs4();
}

bool GameLibrary::FindGameOfFolder(const QString &folder, const QString &category)
{
    m_lastError.clear();
    const CacheMaxAgeOfRun age;
    Walk w;
    const bool ok = walk(w, QFile::encodeName(folder), folder, markerFolderName(folder), category);
    askServer();
    // The lookups' cache writes are saved once per folder, not once per title.
    flushCashFile();
    return ok;
}

bool GameLibrary::walk(Walk &w, const QByteArray &nativePath, const QString &folder,
                       const QByteArray &markerName, const QString &category)
{
    log(QStringLiteral("FindGameOfFolder.SourceFolder"), folder);
    if (folder.isEmpty())
        return true;
    if (!folderExists(nativePath)) {
        Q_EMIT message(QStringLiteral("This folder was not found\r\n") + folder);
        return true;
    }

    const FolderListing listing = listFolder(nativePath);
    if (!listing.ok) {
        m_lastError = QStringLiteral("Cannot read the folder %1: %2").arg(folder, listing.error);
        return false;
    }
    const QPair<quint64, quint64> self(listing.device, listing.inode);
    if (w.ancestors.contains(self))
        return true; // a link back to a folder being walked: already covered
    w.ancestors.insert(self);

    QString separator = QDir::separator();
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        separator.clear();

    // Package files first.
    QByteArray markerFolder;
    for (const FolderEntry &e : listing.entries) {
        if (e.isDir || !hasPackageExtension(e.name))
            continue;
        const PackageName package = parsePackageName(e.name);
        if (!package.isRecognised()) {
            const QString file = QDir::toNativeSeparators(folder + separator + e.name);
            log(QStringLiteral("FindGameOfFolder.NotRecognised"), file);
            m_notRecognised.append(file);
            Q_EMIT notRecognisedChanged(m_notRecognised);
            continue;
        }
        if (markerFolder.isEmpty()) {
            const QString all = GetAppPath(QStringLiteral("data/game/all"));
            markerFolder
                = all.isEmpty() ? QByteArray() : nativeJoin(QFile::encodeName(all), markerName);
            if (all.isEmpty() || !makeFolder(markerFolder)) {
                m_lastError = QStringLiteral("Cannot create the folder %1")
                                  .arg(all.isEmpty() ? QStringLiteral("data/game/all")
                                                     : QFile::decodeName(markerFolder));
                return false;
            }
        }
        QString error;
        const QByteArray marker = nativeJoin(markerFolder, e.nativeName);
        if (!writeEmptyFile(marker, &error)) {
            m_lastError = QStringLiteral("Cannot write the file %1: %2")
                              .arg(QFile::decodeName(marker), error);
            return false;
        }
        if (!package.version.isEmpty())
            log(QStringLiteral("FindGameOfFolder.Version"), package.version);
        log(QStringLiteral("FindGameOfFolder.Code"), package.titleId);
        AddGame(package.titleId, package.version, package.platform, category, folder);
    }

    // Then the folders below, each to its end.
    int count = 0;
    for (const FolderEntry &e : listing.entries)
        count += e.isDir ? 1 : 0;
    int i = 0;
    for (const FolderEntry &e : listing.entries) {
        if (!e.isDir)
            continue;
        ++i;
        Q_EMIT progressMaximumChanged(count);
        const QString sub = folder + separator + e.name;
        log(QStringLiteral("FindGameOfFolder.DirectoryPath"), sub);
        if (!walk(w, nativeJoin(nativePath, e.nativeName), sub, e.nativeName, category))
            return false;
        Q_EMIT progressPositionChanged(i);
    }
    w.ancestors.remove(self);
    log(QStringLiteral("FindGameOfFolder"), QStringLiteral("End"));
    return true;
}

void GameLibrary::AddGame(const QString &code, const QString &version, const QString &platform,
                          const QString &category, const QString &folder)
{
    Table *t = table();
    if (!t)
        return;
    t->disableControls();
    if (!t->locate(GameField::code, code)) {
        t->append();
        t->setValue(GameField::code, code);
        t->setValue(GameField::state, toInt(GameState::Loading));
        t->setValue(GameField::localVersion, version.isEmpty() ? QStringLiteral("01.00") : version);
        t->post();
        setFindGameEnabled(false);
        setGameInfoEnabled(false);
        if (m_lookup)
            m_lookup(code, platform, category, folder);
    } else if (!version.isEmpty() && version > t->text(GameField::localVersion)) {
        // The title's newest package on disk counts; its catalogue facts do not
        // depend on the version, so they are not asked again.
        t->edit();
        t->setValue(GameField::localVersion, version);
        const int state = t->integer(GameField::state);
        if (state == toInt(GameState::Update) || state == toInt(GameState::NoUpdate))
            t->setValue(GameField::state,
                        toInt(versionState(version, t->text(GameField::lastPatch))));
        t->post();
    }
    t->enableControls();
}
