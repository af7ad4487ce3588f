// The scan run ("Find Game") and the commands the window runs around it.

#include "scan/gamelibrary.h"

#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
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
    // The window stays usable during a run (events are handled between
    // packages); a second click must not empty the table under the walk.
    if (m_scanRunning || !m_dataModule)
        return;
    m_scanRunning = true;
    Q_EMIT scanStarted();
    AddLog(kClass, kStep, QStringLiteral("Start"), true);

    resetCounters();
    m_notRecognised.clear();
    Q_EMIT notRecognisedChanged(m_notRecognised);
    Q_EMIT tableAttachedChanged(false);
    setGameInfoEnabled(false);
    Q_EMIT loadingPanelVisibleChanged(true);
    Q_EMIT progressVisibleChanged(true);
    Q_EMIT progressPositionChanged(0);
    Q_EMIT processEventsRequested();

    Table *t = m_dataModule->createPs4(); // created, or emptied
    const QString paramFolder = ParamFolder;
    const bool ok = runScan(paramFolder, t);

    // Whatever happened above, the window comes back.
    Q_EMIT progressVisibleChanged(false);
    setFindGameEnabled(true);
    setGameInfoEnabled(true);
    Q_EMIT tableAttachedChanged(true);
    Q_EMIT loadingPanelVisibleChanged(false);
    t->first();
    if (!paramFolder.isEmpty()) {
        if (t->totalRowCount() == 1)
            Q_EMIT gameInfoRequested();
        else
            CheckUpdate();
        ParamFolder.clear();
    }

    if (ok)
        AddLog(kClass, kStep, QStringLiteral("End"), true);
    else
        Q_EMIT message(lastError());
    m_scanRunning = false;
    Q_EMIT scanFinished();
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
