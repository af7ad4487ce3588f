// The scan run ("Find Game") and the commands the window runs around it.

#include "scan/gamelibrary.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/requestpolicy.h"
#include "scan/paramfolder.h"

namespace {

const QString kClass = QStringLiteral("tshPs4");
const QString kStep = QStringLiteral("btnLoadClick");

bool anyFolderSet()
{
    for (int row = 1; row <= SettingKeys::folderRows; ++row) {
        if (!settingString(SettingKeys::path(row), SettingReader::ScanRun).isEmpty())
            return true;
    }
    return false;
}

} // namespace

void GameLibrary::setFindGameEnabled(bool enabled)
{
    m_findGameEnabled = enabled;
    Q_EMIT findGameEnabledChanged(enabled);
}

void GameLibrary::setGameInfoEnabled(bool enabled)
{
    m_gameInfoEnabled = enabled;
    Q_EMIT gameInfoEnabledChanged(enabled);
}

void GameLibrary::setCheckUpdateEnabled(bool enabled)
{
    m_checkUpdateEnabled = enabled;
    Q_EMIT checkUpdateEnabledChanged(enabled);
}

void GameLibrary::FindGame()
{
    // A second click must not empty the table under a run.
    if (m_scanRunning || !m_dataModule)
        return;
    m_scanRunning = true;
    m_stopped = false;
    m_lookupPolicy->reset();
    Q_EMIT scanStarted();
    AddLog(kClass, kStep, QStringLiteral("Start"), true);

    resetCounters();
    m_lookupsStarted = 0;
    m_cashWrites.clear();
    m_notRecognised.clear();
    Q_EMIT notRecognisedChanged(m_notRecognised);
    setGameInfoEnabled(false);
    Q_EMIT loadingPanelVisibleChanged(true);
    Q_EMIT progressVisibleChanged(true);
    Q_EMIT progressPositionChanged(0);

    Table *t = m_dataModule->createPs4(); // created, or emptied
    // The table stays in view: rows appear as the walk meets them and fill as
    // their lookups end.
    Q_EMIT tableAttachedChanged(true);
    setBusy();
    m_runParamFolder = ParamFolder;
    m_walking = true;
    m_runOk = runScan(m_runParamFolder, t);
    m_walking = false;
    Q_EMIT loadingPanelVisibleChanged(false);
    endRunWhenDone();
}

void GameLibrary::endRunWhenDone()
{
    if (m_scanRunning && !m_walking && m_lookupsRunning == 0)
        finishRun();
}

void GameLibrary::finishRun()
{
    // The lookups' cache records reach the local layer in the order the walk
    // met their titles, and the file is saved once.
    for (const TGame &game : std::as_const(m_cashWrites))
        SetCashLocal(game);
    m_cashWrites.clear();
    flushCashFile();

    // Whatever happened, the window comes back.
    Table *t = table();
    Q_EMIT progressVisibleChanged(false);
    setFindGameEnabled(true);
    setGameInfoEnabled(true);
    Q_EMIT tableAttachedChanged(true);
    t->first();
    if (!m_runParamFolder.isEmpty()) {
        // A stopped run starts no more checks.
        if (!m_stopped) {
            if (t->totalRowCount() == 1)
                Q_EMIT gameInfoRequested();
            else
                CheckUpdate();
        }
        ParamFolder.clear();
    }

    if (m_runOk)
        AddLog(kClass, kStep, QStringLiteral("End"), true);
    else
        Q_EMIT message(lastError());
    m_scanRunning = false;
    setBusy();
    Q_EMIT scanFinished();
}

void GameLibrary::Stop()
{
    if (!isBusy())
        return;
    AddLog(kClass, QStringLiteral("Stop"), QStringLiteral("Start"), true);
    m_stopped = m_stopped || m_scanRunning;
    // Workers end at their next progress tick; their rows end "not checked".
    m_lookupPolicy->cancel();
    m_syncPolicy->cancel();
}

void GameLibrary::setBusy()
{
    const bool busy = isBusy();
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

bool GameLibrary::runScan(const QString &paramFolder, Table *t)
{
    if (!paramFolder.isEmpty())
        return FindGameOfFolder(paramFolder, QString());

    if (!anyFolderSet()) {
        setCheckUpdateEnabled(false);
        Q_EMIT message(
            QStringLiteral("لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید"));
        Q_EMIT settingsPageRequested();
        return true;
    }

    t->setFiltered(false);
    Q_EMIT filterResetRequested();
    bool ok = true;
    for (int row = 1; row <= SettingKeys::folderRows && ok; ++row) {
        if (!settingBool(SettingKeys::isPath(row), SettingReader::ScanRun))
            continue;
        const QString category = settingString(SettingKeys::category(row), SettingReader::ScanRun);
        const QString path = settingString(SettingKeys::path(row), SettingReader::ScanRun);
        ok = FindGameOfFolder(path, category);
    }
    setCheckUpdateEnabled(t->totalRowCount() > 0);
    return ok;
}

void GameLibrary::CheckUpdate()
{
    SyncAllGames();
}

bool GameLibrary::GameInfoSync()
{
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    if (!t || !t->isActive() || t->currentRow() < 0)
        return false;
    const int state = t->integer(GameField::state);
    if (state == toInt(GameState::Update) || state == toInt(GameState::NoUpdate)
        || !t->boolean(GameField::found) || t->boolean(GameField::error))
        return false;
    const int before = m_runningSyncs;
    SyncGame(t->text(GameField::code));
    return m_runningSyncs > before;
}
