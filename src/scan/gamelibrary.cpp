#include "gamelibrary.h"

#include "folderwalk.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/requestpolicy.h"

#include <utility>

GameLibrary::GameLibrary(TMyDataModule *dataModule, QObject *parent)
    : QObject(parent)
    , m_dataModule(dataModule)
{
    m_lookup = [this](const QString &code, const QString &platform, const QString &category,
                      const QString &folder) { LookUpGame(code, platform, category, folder); };
    m_syncPool.setMaxThreadCount(defaultSyncThreads);
    m_walkPool.setMaxThreadCount(1);
    m_lookupPolicy = std::make_unique<net::RequestPolicy>(2);
    m_syncPolicy = std::make_unique<net::RequestPolicy>(0);
    const int threads = settingLong(SettingKeys::lookupThreads());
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
    if (!m_dataModule)
        return nullptr;
    Table *t = m_dataModule->cdsPs4();
    return t ? t : m_dataModule->createPs4();
}

bool GameLibrary::FindGameOfFolder(const QString &folder, const QString &category)
{
    m_lastError.clear();
    const CacheMaxAgeOfRun age;
    FolderWalk walk([this](WalkEvent &&event) { applyWalkEvent(event); });
    const bool ok = walk.walk(folder, category);
    if (!ok)
        m_lastError = walk.error();
    walkedFolder();
    return ok;
}

void GameLibrary::walkedFolder()
{
    askServer();
    // The lookups' cache writes are saved once per folder, not once per title.
    flushCashFile();
}

void GameLibrary::applyWalkEvent(const WalkEvent &e)
{
    switch (e.kind) {
    case WalkEvent::Package:
        AddGame(e.code, e.version, e.platform, e.category, e.folder);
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
