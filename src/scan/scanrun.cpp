// The scan run ("Find Game") and the commands the window runs around it.

#include "scan/gamelibrary.h"

#include "catalogue/gamecache.h"
#include "foundation/backgroundcall.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/stallwatchdog.h"
#include "foundation/table.h"
#include "net/requestpolicy.h"
#include "scan/folderwalk.h"
#include "scan/packageindex.h"
#include "scan/paramfolder.h"

#include <QElapsedTimer>

#include <QLocale>
#include <utility>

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
    m_cashReleased = 0;
    m_notRecognised.clear();
    Q_EMIT notRecognisedChanged(m_notRecognised);
    m_files.clear();
    m_versionFromPackage.clear();
    m_localTitles.clear();
    Q_EMIT packageFilesChanged();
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
    m_runOk = true;
    // A prepared walk has read ahead: it tells from now on.
    const bool prepared = std::exchange(m_walkPrepared, false);
    if (!m_runParamFolder.isEmpty()) {
        if (prepared)
            m_walkGate->open();
        else
            startWalk(foldersOfRun());
        return;
    }
    if (!anyFolderSet()) {
        setCheckUpdateEnabled(false);
        Q_EMIT message(tr("لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید"));
        Q_EMIT settingsPageRequested();
        m_walking = false;
        Q_EMIT loadingPanelVisibleChanged(false);
        endRunWhenDone();
        return;
    }
    t->setFiltered(false);
    Q_EMIT filterResetRequested();
    if (prepared)
        m_walkGate->open();
    else
        startWalk(foldersOfRun());
}

QVector<GameLibrary::WalkFolder> GameLibrary::foldersOfRun() const
{
    if (!ParamFolder.isEmpty())
        return {{ParamFolder, QString()}};
    QVector<WalkFolder> folders;
    if (!anyFolderSet())
        return folders;
    for (int row = 1; row <= SettingKeys::folderRows; ++row) {
        if (settingBool(SettingKeys::isPath(row), SettingReader::ScanRun))
            folders.append({settingString(SettingKeys::path(row), SettingReader::ScanRun),
                            settingString(SettingKeys::category(row), SettingReader::ScanRun)});
    }
    return folders;
}

void GameLibrary::prepareFindGame()
{
    if (m_scanRunning || m_walkPrepared || !m_dataModule)
        return;
    // With no folder set, FindGame() walks nothing and says so.
    if (ParamFolder.isEmpty() && !anyFolderSet())
        return;
    m_walkGate = std::make_shared<WalkGate>();
    m_walkPrepared = true;
    startWalk(foldersOfRun());
}

void GameLibrary::startWalk(const QVector<WalkFolder> &folders)
{
    m_lastError.clear();
    m_roots.clear();
    m_rootCategories.clear();
    for (const WalkFolder &f : folders) {
        m_roots << f.path;
        m_rootCategories.insert(f.path, f.category);
    }
    m_walkAge = std::make_unique<CacheMaxAgeOfRun>();
    m_walkCancel = std::make_shared<std::atomic<bool>>(false);
    auto delivery = std::make_shared<BackgroundDelivery>(this);
    // Only a prepared walk waits at its gate.
    std::shared_ptr<WalkGate> gate = m_walkPrepared ? m_walkGate : nullptr;
    startOnPool(&m_walkPool, [this, folders, delivery, cancel = m_walkCancel, gate]() {
        // Handed over every 50 things met or 50 ms, whichever comes first:
        // few enough queued calls, and rows appear while the walk goes on.
        QVector<WalkEvent> batch;
        QElapsedTimer sinceSent;
        sinceSent.start();
        auto send = [&] {
            if (batch.isEmpty())
                return;
            delivery->post(
                [this, events = std::move(batch)]() mutable { applyWalkBatch(std::move(events)); });
            batch = QVector<WalkEvent>();
            sinceSent.restart();
        };
        PackageIndex index {PackageIndex::Quietly {}};
        FolderWalk walk(
            [&](WalkEvent &&e) {
                // A message ends its batch: the box it opens runs an event
                // loop, which may apply the next batches before it returns.
                const bool ends = e.kind == WalkEvent::FolderMissing;
                batch.append(std::move(e));
                if (ends || batch.size() >= kWalkBatch || sinceSent.elapsed() >= kWalkBatchMs)
                    send();
            },
            cancel.get(), &index, gate.get());
        // Told where the walk's lines begin, once the gate (if any) opens.
        if (const QString problem = index.takeLoadProblem(); !problem.isEmpty())
            walk.logAtStart(QStringLiteral("PackageIndex.Load"), problem);
        bool ok = true;
        QStringList walked;
        for (const WalkFolder &f : folders) {
            ok = walk.walk(f.path, f.category);
            send();
            delivery->post([this] { walkedFolder(); });
            if (!ok || cancel->load())
                break;
            walked << f.path;
        }
        // A prepared walk never taken over leaves no trace.
        if (gate && !gate->isOpen())
            return;
        // Only folders walked to their end can tell which files are gone.
        // The markers' state is saved meanwhile; its failure is logged first.
        (void)index.save(walked, [&walk] { walk.finishSaves(); });
        walk.finishSaves();
        delivery->post([this, ok, error = walk.error(), read = index.headersRead()] {
            walkEnded(ok, error, read);
        });
    });
}

void GameLibrary::applyWalkBatch(QVector<WalkEvent> &&batch)
{
    const StallLabel label("GameLibrary::applyWalkBatch");
    for (WalkEvent &e : batch) {
        // What the walk met after Stop is not added.
        if (m_stopped)
            return;
        applyWalkEvent(std::move(e));
    }
}

void GameLibrary::walkEnded(bool ok, const QString &error, int headersRead)
{
    m_headersRead = headersRead;
    findingsOfRun();
    m_walkAge.reset();
    m_walking = false;
    m_runOk = ok;
    if (!ok)
        m_lastError = error;
    Table *t = table();
    if (m_runParamFolder.isEmpty() && t)
        setCheckUpdateEnabled(t->totalRowCount() > 0);
    Q_EMIT loadingPanelVisibleChanged(false);
    endRunWhenDone();
}

void GameLibrary::cancelWalk()
{
    if (m_walkCancel)
        m_walkCancel->store(true);
    if (m_walkGate)
        m_walkGate->abandon(); // no effect once opened
}

void GameLibrary::endRunWhenDone()
{
    if (m_scanRunning && !m_walking && m_lookupsRunning == 0)
        finishRun();
}

void GameLibrary::finishRun()
{
    const StallLabel label("GameLibrary::finishRun");
    // What is left of the lookups' cache records, in the order the walk met
    // their titles; the file is saved with the last of them.
    for (const std::optional<TGame> &game : std::as_const(m_cashWrites)) {
        if (game)
            SetCashLocal(*game);
    }
    m_cashWrites.clear();
    flushCashFile();

    // Whatever happened, the window comes back.
    Table *t = table();
    Q_EMIT progressVisibleChanged(false);
    setFindGameEnabled(true);
    setGameInfoEnabled(true);
    Q_EMIT tableAttachedChanged(true);
    // The title the user is on stays current; with none, the first row becomes it.
    if (t->currentRow() < 0)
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

    // The last count says how the run went: stopped, or how many titles could
    // not be checked; "Checked 10 of 10" alone would hide both.
    const int notChecked = notCheckedCount();
    if (m_runningSyncs > 0) {
        // Check Update of a handed-over folder counts on by itself.
    } else if (m_stopped) {
        Q_EMIT countTextChanged(tr("Stopped: checked %1 of %2 titles")
                                    .arg(QLocale().toString(m_countFinishThread),
                                         QLocale().toString(m_lookupsStarted)));
    } else if (notChecked > 0) {
        Q_EMIT countTextChanged(
            checkedCountText(m_countFinishThread, m_lookupsStarted, notChecked));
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
    cancelWalk();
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
