/*
 * Feeds package folders into the cdsPs4 game table. FindGameOfFolder runs a FolderWalk on the
 * calling thread. Each event it reports goes through applyWalkEvent to addPackage and addRow,
 * which append or update the title's row and hand new titles to m_lookup. m_files, m_localTitles
 * and m_versionFromPackage carry what earlier packages set, so the order of packages decides
 * versions, titles and folders. After a walk, walkedFolder asks the server and flushes the cache,
 * and findingsOfRun computes findings. filesMoved brings the list and row paths up to date without
 * walking.
 */
#include "gamelibrary.h"

#include "folderwalk.h"
#include "packageindex.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "foundation/versionnumber.h"
#include "net/requestpolicy.h"

#include <optional>
#include <utility>

GameLibrary::GameLibrary(TMyDataModule *dataModule, QObject *parent)
    : QObject(parent)
    , m_dataModule(dataModule)
{
    // The default lookup; setLookup replaces it, and an empty replacement makes addRow skip
    // lookups.
    m_lookup = [this](const QString &code, const QString &platform, const QString &category,
                      const QString &folder) { LookUpGame(code, platform, category, folder); };
    m_syncPool.setMaxThreadCount(defaultSyncThreads);
    m_walkPool.setMaxThreadCount(1);
    m_lookupPolicy = std::make_unique<net::RequestPolicy>(2);
    m_syncPolicy = std::make_unique<net::RequestPolicy>(0);
    const int threads = settingLong(SettingKeys::lookupThreads());
    // A setting of zero or less falls back to defaultLookupThreads (8).
    setLookupThreads(threads > 0 ? threads : defaultLookupThreads);
}

GameLibrary::~GameLibrary()
{
    // Workers hand their completion to their objects (our children) and to
    // us: none may still run when those go.
    cancelWalk();
    m_lookupPolicy->cancel();
    m_syncPolicy->cancel();
    m_walkPool.waitForDone();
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
    // With no data module there is no table; otherwise a missing cdsPs4 is created.
    if (!m_dataModule)
        return nullptr;
    Table *t = m_dataModule->cdsPs4();
    return t ? t : m_dataModule->createPs4();
}

bool GameLibrary::FindGameOfFolder(const QString &folder, const QString &category)
{
    m_lastError.clear();
    // A folder is recorded once, so a repeated call keeps the category it was first given.
    if (!m_roots.contains(folder)) {
        m_roots << folder;
        m_rootCategories.insert(folder, category);
    }
    const CacheMaxAgeOfRun age;
    PackageIndex index;
    FolderWalk walk([this](WalkEvent &&event) { applyWalkEvent(std::move(event)); }, nullptr,
                    &index);
    const bool ok = walk.walk(folder, category);
    // The package index is saved only after a good walk, but finishSaves runs either way.
    if (!ok)
        m_lastError = walk.error();
    else
        (void)index.save({folder}, [&walk] { walk.finishSaves(); });
    walk.finishSaves();
    // Replaced, not added to, so it holds the last call's count.
    m_headersRead = index.headersRead();
    walkedFolder();
    findingsOfRun();
    return ok;
}

void GameLibrary::findingsOfRun()
{
    findLibraryFindings(m_files);
    Q_EMIT packageFilesChanged();
}

void GameLibrary::filesMoved(const QVector<QPair<QString, QString>> &moves)
{
    if (moves.isEmpty())
        return;
    // Example: a title with 01.00 in folder A and 01.05 in folder B maps to B; on equal versions
    // the file met first keeps its folder, since only a strictly greater one replaces it.
    QHash<QString, QString> folderOf; // title -> folder of its newest game or patch
    movePackageFiles(m_files, moves);
    QHash<QString, QString> newest;
    for (const PackageFile &f : std::as_const(m_files)) {
        if (!f.setsVersion() || f.titleId.isEmpty())
            continue;
        if (!newest.contains(f.titleId)
            || compareVersions(f.version, newest.value(f.titleId)) > 0) {
            newest.insert(f.titleId, f.version);
            folderOf.insert(f.titleId, f.folder);
        }
    }
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    if (t) {
        t->disableControls();
        {
            const Table::KeepCurrent keep(t);
            for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it) {
                // Only titles that already have a row change, and a row already showing that
                // folder is not edited.
                if (!t->locate(GameField::code, it.key()) || t->text(GameField::path) == *it)
                    continue;
                t->edit();
                t->setValue(GameField::path, *it);
                t->post();
            }
        }
        t->enableControls();
    }
    Q_EMIT packageFilesChanged();
}

QVector<PackageFile> GameLibrary::filesOfTitle(const QString &code) const
{
    QVector<PackageFile> files;
    for (const PackageFile &f : m_files) {
        if (f.titleId == code)
            files.append(f);
    }
    return files;
}

void GameLibrary::walkedFolder()
{
    askServer();
    // The lookups' cache writes are saved once per folder, not once per title.
    flushCashFile();
}

void GameLibrary::applyWalkEvent(WalkEvent &&e)
{
    switch (e.kind) {
    case WalkEvent::Package:
        addPackage(std::move(e));
        break;
    case WalkEvent::NotRecognised:
        m_notRecognised.append(e.text);
        Q_EMIT notRecognisedChanged(m_notRecognised);
        break;
    case WalkEvent::FolderMissing:
        Q_EMIT message(tr("This folder was not found") + QStringLiteral("\r\n") + e.text);
        break;
    case WalkEvent::SubfolderCount:
        Q_EMIT progressMaximumChanged(e.number);
        break;
    case WalkEvent::SubfolderDone:
        Q_EMIT progressPositionChanged(e.number);
        break;
    }
}

void GameLibrary::addPackage(WalkEvent &&e)
{
    // Both values are read before e.file is moved into m_files below.
    const bool setsVersion = e.file.setsVersion();
    const bool betterTitle = e.addsRow && offerLocalTitle(e.code, e.file);
    m_files.append(std::move(e.file));
    if (e.addsRow)
        addRow(e.code, e.version, e.platform, e.category, e.folder, setsVersion);
    // Runs after addRow, so the row exists; a row just added already took the title, and
    // showLocalTitle then leaves it as it is.
    if (betterTitle)
        showLocalTitle(e.code);
}

bool GameLibrary::offerLocalTitle(const QString &code, const PackageFile &file)
{
    const QString &title = file.fromHeader ? file.title : file.nameTitle;
    if (title.isEmpty())
        return false;
    // An add-on's title names the add-on ("... - Car Pack"), never the game.
    int rank = 0;
    // Ranks: add-on 0, title from a file name 1, header of a patch or part 2, header of a game 3.
    // An unknown code has rank 0, so an add-on never wins. Example: a patch header (2) is replaced
    // by a later game header (3), but not by a second game header.
    if (file.kind == PackageKind::Game || file.kind == PackageKind::Patch
        || file.kind == PackageKind::Part)
        rank = !file.fromHeader ? 1 : file.kind == PackageKind::Game ? 3 : 2;
    if (rank <= m_localTitles.value(code).rank)
        return false;
    m_localTitles.insert(code, {title, rank});
    return true;
}

void GameLibrary::showLocalTitle(const QString &code)
{
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    const Table::KeepCurrent keep(t);
    if (!t || !t->isActive() || !t->locate(GameField::code, code))
        return;
    const QString title = m_localTitles.value(code).title;
    // The catalogue's title stands once it gave one.
    const bool catalogueTitle = t->boolean(GameField::found) && !t->boolean(GameField::error)
        && !t->text(GameField::title).isEmpty();
    if (catalogueTitle || t->text(GameField::title) == title)
        return;
    t->edit();
    t->setValue(GameField::title, title);
    t->post();
}

void GameLibrary::AddGame(const QString &code, const QString &version, const QString &platform,
                          const QString &category, const QString &folder)
{
    // Every call counts as a version-setting package.
    addRow(code, version, platform, category, folder, true);
}

void GameLibrary::addRow(const QString &code, const QString &version, const QString &platform,
                         const QString &category, const QString &folder, bool setsVersion)
{
    Table *t = table();
    if (!t)
        return;
    // KeepCurrent is ended by keep.reset() before enableControls, so the current row is restored
    // while refresh is still suspended.
    t->disableControls();
    // Inside the suspended refresh: views stay on the row the user is on.
    std::optional<Table::KeepCurrent> keep(std::in_place, t);
    const QString title = m_localTitles.value(code).title;
    if (!t->locate(GameField::code, code)) {
        // A PS5 name without a version leaves it unknown; a PS4 one is 01.00.
        QString local = setsVersion ? version : QString();
        if (local.isEmpty() && platform != QLatin1String("PS5"))
            local = QStringLiteral("01.00");
        t->append();
        t->setValue(GameField::code, code);
        t->setValue(GameField::state, toInt(GameState::Loading));
        t->setValue(GameField::localVersion, local);
        t->setValue(GameField::path, folder);
        if (!title.isEmpty())
            t->setValue(GameField::title, title);
        t->post();
        // Only version-setting packages are recorded. Example: an add-on creates a row at 01.00,
        // then patch 01.03 overwrites it because the title is not yet in the set. A later game
        // 01.00 is then skipped, because it does not compare higher.
        if (setsVersion)
            m_versionFromPackage.insert(code);
        // Cleared for every new row, before its lookup starts.
        setFindGameEnabled(false);
        setGameInfoEnabled(false);
        if (m_lookup)
            m_lookup(code, platform, category, folder);
    } else if (setsVersion
               && (!m_versionFromPackage.contains(code)
                   || (!version.isEmpty()
                       && compareVersions(version, t->text(GameField::localVersion)) > 0))) {
        // The title's newest game or patch on disk counts, and its folder is the
        // row's; the catalogue's facts do not depend on the version, so they are
        // not asked again.
        m_versionFromPackage.insert(code);
        t->edit();
        if (!version.isEmpty())
            t->setValue(GameField::localVersion, version);
        t->setValue(GameField::path, folder);
        const int state = t->integer(GameField::state);
        // Only a row already checked has its state recomputed; a row still Loading, or a Warning
        // with an error, waits for its lookup.
        const bool checked = state == toInt(GameState::Update)
            || state == toInt(GameState::NoUpdate)
            || (state == toInt(GameState::Warning) && !t->boolean(GameField::error));
        if (checked)
            t->setValue(GameField::state,
                        toInt(versionState(t->text(GameField::localVersion),
                                           t->text(GameField::lastPatch))));
        t->post();
    }
    keep.reset();
    t->enableControls();
}
