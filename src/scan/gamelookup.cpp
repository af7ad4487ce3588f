// Title lookup and status: the blocking lookup of new and changed titles, and
// the background syncs of "Check Update" and "Game Info".

#include "scan/gamelibrary.h"

#include "catalogue/coverimage.h"
#include "catalogue/gamecache.h"
#include "catalogue/searchgame.h"
#include "catalogue/servergames.h"
#include "catalogue/syncgame.h"
#include "foundation/datamodule.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/handover.h"
#include "foundation/stallwatchdog.h"
#include "foundation/table.h"
#include "foundation/titleid.h"
#include "net/requestpolicy.h"

#include <QFileInfo>
#include <QLocale>

namespace {

// A text as the table would store it in `field` (cut to the field's length).
QString asStored(const Table *table, const QString &field, const QString &value)
{
    const int index = table->fieldIndex(field);
    const int maxLength = index >= 0 ? table->fields().at(index).maxLength : 0;
    return maxLength > 0 ? value.left(maxLength) : value;
}

// The stored cover of `code`, empty when there is none, it cannot be read (it
// is fetched again) or the code cannot name a file.
QString coverOnDisk(const QString &code)
{
    const QString path = coverFilePath(code);
    return isCoverUsable(path) ? path : QString();
}

// The row's state once its lookup has ended.
GameState lookupState(const TGame &game, const QString &localVersion)
{
    if (game.error)
        return GameState::Warning;
    if (!game.found)
        return GameState::NotFound;
    return versionState(localVersion, game.version);
}

} // namespace

void GameLibrary::LookUpGame(const QString &code, const QString &platform, const QString &category,
                             const QString &folder)
{
    startLookup({code, platform, category, folder, m_lookupsStarted++}, false);
}

void GameLibrary::askServer()
{
    if (m_serverAsks.isEmpty())
        return;
    const QVector<PendingLookup> batch = std::move(m_serverAsks);
    m_serverAsks.clear();
    QStringList codes;
    codes.reserve(batch.size());
    for (const PendingLookup &p : batch)
        codes << p.code;
    // What the server knows joins the local layer first; then every title of
    // the batch is looked up as usual, from the cache when it is there now.
    AskServerGames(codes, this,
                   [this, batch](const ServerGames &) { startServerAnswered(batch, 0); });
}

void GameLibrary::startServerAnswered(const QVector<PendingLookup> &batch, int from)
{
    const StallLabel label("GameLibrary::startServerAnswered");
    // A few at a time, each chunk in a turn of its own, so that the window
    // answers between them on a busy machine.
    const int end = qMin(from + kStartChunk, int(batch.size()));
    for (int i = from; i < end; ++i)
        startLookup(batch.at(i), true);
    m_lookupsRunning -= end - from;
    if (end < batch.size()) {
        QMetaObject::invokeMethod(
            this, [this, batch, end]() { startServerAnswered(batch, end); }, Qt::QueuedConnection);
    }
    lookupsDrainedCheck();
}

void GameLibrary::startLookup(const PendingLookup &p, bool serverAsked)
{
    const QString &code = p.code;
    const QString &platform = p.platform;
    const QString &category = p.category;
    const QString &folder = p.folder;
    const int sequence = p.sequence;
    TGame cached;
    if (!p.fresh)
        GetCash(code, cached);
    if (cached.code.isEmpty() && !serverAsked && !p.fresh) {
        // A miss is asked of the record server with the run's other misses,
        // at most a hundred codes a request, before any catalogue request.
        ++m_lookupsRunning;
        setBusy();
        showLookupCount();
        m_serverAsks.append(p);
        if (m_serverAsks.size() >= kServerBatch)
            askServer();
        return;
    }

    TSearchGameThread search(code);
    search.IsCash = false;
    if (!cached.code.isEmpty()) {
        search.GameInfo = cached;
        search.IsCash = true;
    }
    // The scan's platform wins over a cached one.
    search.Category = category;
    search.GameInfo.platform = platform;
    search.Folder = folder;
    // What needs the main thread is judged here; the worker only asks the network.
    search.Stale = search.IsCash && isCashStale(search.GameInfo);
    search.LocalCashByCaller = true;

    const TGame &g = search.GameInfo;
    const bool complete = search.IsCash && !*search.Stale && !g.version.isEmpty()
        && (!g.found || !g.key.isEmpty()) && (g.urlImage.isEmpty() || !coverOnDisk(code).isEmpty());
    ++m_lookupsRunning;
    if (complete) {
        // Nothing to ask: no worker round trip for a title the cache knows whole.
        search.Execute();
        lookupEnded(search, code, sequence);
        return;
    }
    setBusy();
    showLookupCount();
    startOnPool(&m_lookupPool, [this, search, code, sequence]() mutable {
        const net::ScopedRequestPolicy policy(m_lookupPolicy.get());
        search.Execute();
        queueToThreadOf(this,
                        [this, search, code, sequence]() { lookupEnded(search, code, sequence); });
    });
}

void GameLibrary::lookupEnded(const TSearchGameThread &search, const QString &requestedCode,
                              int sequence)
{
    const StallLabel label("GameLibrary::lookupEnded");
    --m_lookupsRunning;
    if (m_scanRunning) {
        m_cashWrites.insert(
            sequence, search.CashWritten ? std::optional<TGame>(search.GameInfo) : std::nullopt);
        releaseCashWrites();
    } else if (search.CashWritten) {
        SetCashLocal(search.GameInfo);
    }
    SetSearchResult(search, requestedCode);
    lookupsDrainedCheck();
}

void GameLibrary::releaseCashWrites()
{
    for (auto it = m_cashWrites.begin(); it != m_cashWrites.end() && it.key() == m_cashReleased;
         it = m_cashWrites.erase(it), ++m_cashReleased) {
        if (it.value())
            SetCashLocal(*it.value());
    }
}

void GameLibrary::lookupsDrainedCheck()
{
    if (m_lookupsRunning == 0) {
        if (!m_scanRunning)
            flushCashFile();
        if (m_rechecking)
            recheckEnded();
        Q_EMIT lookupsFinished();
    }
    endRunWhenDone();
}

bool GameLibrary::RecheckGame(const QString &code)
{
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    // The row the user is on stays current: the views do not jump to this one.
    const Table::KeepCurrent keep(t);
    if (m_scanRunning || !t || !t->isActive() || !t->locate(GameField::code, code))
        return false;
    if (!m_rechecking) {
        // A count of its own, and a Stop of earlier work no longer holds.
        m_rechecking = true;
        m_lookupsStarted = 0;
        resetCounters();
        m_lookupPolicy->reset();
        setFindGameEnabled(false);
        setCheckUpdateEnabled(false);
        setGameInfoEnabled(false);
        Q_EMIT progressVisibleChanged(true);
        setBusy();
    }
    PendingLookup lookup {code, t->text(GameField::platform), t->text(GameField::category),
                          t->text(GameField::path), m_lookupsStarted++};
    lookup.fresh = true;
    t->edit();
    t->setValue(GameField::state, toInt(GameState::Loading));
    t->post();
    startLookup(lookup, true);
    return true;
}

int GameLibrary::notCheckedCount() const
{
    const Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    if (!t)
        return 0;
    const int stateField = t->fieldIndex(GameField::state);
    int notChecked = 0;
    for (int r = 0; r < t->totalRowCount(); ++r)
        notChecked += t->valueAt(r, stateField).toInt() == toInt(GameState::Warning) ? 1 : 0;
    return notChecked;
}

QString GameLibrary::checkedCountText(int checked, int titles, int notChecked)
{
    const QString checkedText = QLocale().toString(checked);
    const QString titlesText = QLocale().toString(titles);
    return notChecked > 0
        ? tr("Checked %1 of %2 titles, %Ln could not be checked", nullptr, notChecked)
              .arg(checkedText, titlesText)
        : tr("Checked %1 of %2 titles").arg(checkedText, titlesText);
}

void GameLibrary::recheckEnded()
{
    m_rechecking = false;
    // The counter tells the library again, not the one title just checked:
    // "1 could not be checked" stays while a row still could not be.
    const Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    const int titles = t ? t->totalRowCount() : 0;
    Q_EMIT countTextChanged(checkedCountText(titles, titles, notCheckedCount()));
    Q_EMIT progressVisibleChanged(false);
    setFindGameEnabled(true);
    setCheckUpdateEnabled(true);
    setGameInfoEnabled(true);
    Q_EMIT tableAttachedChanged(true);
    setBusy();
}

void GameLibrary::showLookupCount()
{
    Q_EMIT countTextChanged(checkedCountText(m_countFinishThread, m_lookupsStarted, 0));
    Q_EMIT progressMaximumChanged(m_lookupsStarted);
    Q_EMIT progressPositionChanged(m_countFinishThread);
}

void GameLibrary::setLookupThreads(int count)
{
    m_lookupPool.setMaxThreadCount(qMax(1, count));
}

int GameLibrary::lookupThreads() const
{
    return m_lookupPool.maxThreadCount();
}

void GameLibrary::SetSearchResult(const TSearchGameThread &search, const QString &requestedCode)
{
    const TGame &game = search.GameInfo;
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    const Table::KeepCurrent keep(t);

    // The row is the one AddGame wrote for the package's title ID. The catalogue
    // may answer with another ID; looking the row up by that one would leave the
    // package's row "Loading" for ever.
    bool located = false;
    if (t) {
        located = t->locate(GameField::code, asStored(t, GameField::code, requestedCode));
        if (!located && !requestedCode.isEmpty())
            located = t->locate(GameField::code, asStored(t, GameField::code, game.code));
    }
    if (located) {
        const int row = t->currentRow();
        // The catalogue's ID becomes the row's key, unless it is empty or another
        // row holds it already: the key stays unique.
        const QString ownCode = t->text(GameField::code);
        QString code = asStored(t, GameField::code, game.code);
        if (!isWellFormedTitleId(code) || (code != ownCode && t->locate(GameField::code, code)))
            code = ownCode;
        t->setCurrentRow(row);

        t->edit();
        t->setValue(GameField::found, game.found);
        t->setValue(GameField::code, code);
        // While the catalogue gives no title, the one known on disk stands
        // (the search names such a title after its folder).
        const QString localTitle = m_localTitles.value(requestedCode).title;
        const bool catalogueTitle = game.found && !game.error && !game.title.isEmpty();
        t->setValue(GameField::title,
                    catalogueTitle || localTitle.isEmpty() ? game.title : localTitle);
        t->setValue(GameField::region, game.region);
        t->setValue(GameField::urlImage, game.urlImage);
        t->setValue(GameField::error, game.error);
        t->setValue(GameField::category, search.Category);
        t->setValue(GameField::platform, game.platform);
        // The folder of the package that gave the local version, once set.
        if (t->text(GameField::path).isEmpty())
            t->setValue(GameField::path, search.Folder);
        t->setValue(GameField::lastPatch, game.version);
        // The row reads the cover from its file when asked: a library of
        // thousands of titles keeps paths in memory, not pictures.
        const QString cover = coverOnDisk(game.code);
        if (!cover.isEmpty())
            t->setValueFromFile(GameField::image, cover);
        t->setValue(GameField::state, toInt(lookupState(game, t->text(GameField::localVersion))));
        t->post();
    }

    ++m_countFinishThread;
    showLookupCount();
}

void GameLibrary::setMaxSyncThreads(int count)
{
    m_syncPool.setMaxThreadCount(qMax(1, count));
}

int GameLibrary::maxSyncThreads() const
{
    return m_syncPool.maxThreadCount();
}

void GameLibrary::resetCounters()
{
    // Workers still running keep their place in the count, so the finished
    // count never passes the started one.
    m_countStartThread = m_runningSyncs;
    m_countFinishThread = 0;
}

void GameLibrary::showSyncCount()
{
    Q_EMIT countTextChanged(
        tr("Checking for updates %1 of %2")
            .arg(QLocale().toString(m_countFinishThread), QLocale().toString(m_countStartThread)));
    Q_EMIT progressMaximumChanged(m_countStartThread);
    Q_EMIT progressPositionChanged(m_countFinishThread);
}

bool GameLibrary::SyncAllGames()
{
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    if (!t || !t->isActive())
        return false;
    resetCounters();

    // Codes first: starting a sync moves the current row.
    const int foundField = t->fieldIndex(GameField::found);
    const int errorField = t->fieldIndex(GameField::error);
    const int stateField = t->fieldIndex(GameField::state);
    const int codeField = t->fieldIndex(GameField::code);
    QStringList codes;
    for (int visible = 0; visible < t->visibleRowCount(); ++visible) {
        const int row = t->visibleRowToRow(visible);
        if (t->valueAt(row, foundField).toBool()
            && t->valueAt(row, stateField).toInt() != toInt(GameState::Update)
            && !t->valueAt(row, errorField).toBool())
            codes.append(t->valueAt(row, codeField).toString());
    }
    for (const QString &code : std::as_const(codes))
        SyncGame(code);
    return true;
}

void GameLibrary::SyncGame(const QString &code)
{
    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    const Table::KeepCurrent keep(t);
    if (!t || !t->isActive() || !t->locate(GameField::code, code))
        return;
    if (!t->boolean(GameField::found) || t->boolean(GameField::error))
        return;

    // A sync started when none runs begins a new count: the title searches of
    // the last scan run are not part of it, or the count would never close.
    if (m_runningSyncs == 0)
        resetCounters();
    auto *worker = new TSyncGameThread(code, t->text(GameField::key), this);
    // The worker writes its result to the record server itself: the main thread
    // only updates the local layer when it completes.
    worker->setServerWriteBack(cachedId(code));
    worker->setRequestPolicy(m_syncPolicy.get());
    connect(worker, &TSyncGameThread::terminated, this, &GameLibrary::SyncGameTerminate);
    ++m_countStartThread;
    if (m_runningSyncs++ == 0)
        m_syncPolicy->reset();
    worker->start(&m_syncPool);
    setBusy();

    setCheckUpdateEnabled(false);
    setFindGameEnabled(false);
    setGameInfoEnabled(false);
    showSyncCount();
    Q_EMIT progressVisibleChanged(true);
}

void GameLibrary::SyncGameTerminate(TSyncGameThread *worker)
{
    --m_runningSyncs;
    ++m_countFinishThread;

    Table *t = m_dataModule ? m_dataModule->cdsPs4() : nullptr;
    if (const Table::KeepCurrent keep(t);
        t && t->isActive() && t->locate(GameField::code, worker->code)) {
        t->edit();
        t->setValue(GameField::lastPatch, QString());
        if (worker->Result) {
            t->setValue(GameField::lastPatch, worker->LastPatch);
            t->setValue(GameField::state,
                        toInt(versionState(t->text(GameField::localVersion), worker->LastPatch)));
        } else {
            t->setValue(GameField::state, toInt(GameState::Warning));
        }
        t->post();
    }
    // A version the catalogue just gave is the best the shared cache can hold
    // (the worker has written the server record already).
    if (worker->Result)
        SetCashSyncResultLocal(worker->code, worker->LastPatch, worker->Key, worker->WrittenAt);

    showSyncCount();
    worker->deleteLater();
    if (m_runningSyncs == 0) {
        flushCashFile();
        Q_EMIT tableAttachedChanged(true);
        setCheckUpdateEnabled(true);
        setFindGameEnabled(true);
        setGameInfoEnabled(true);
        setBusy();
        Q_EMIT syncsFinished();
    }
}
