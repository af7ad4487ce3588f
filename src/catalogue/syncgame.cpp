/*
 * Runs the background check of one title on a pool thread. Execute gets the key from the PS4
 * catalogue's title page unless one was handed in, then the latest version. A successful result
 * may also be written to the record server, and terminated() is queued back to the object's own
 * thread.
 */
#include "catalogue/syncgame.h"

#include "catalogue/cataloguefetch.h"
#include "catalogue/coverimage.h"
#include "catalogue/gamecache.h"
#include "catalogue/patchkey.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/handover.h"
#include "net/requestpolicy.h"

#include <QPointer>

namespace {
const QString kLogClass = QStringLiteral("TfmMain");
}

TSyncGameThread::TSyncGameThread(const QString &code, const QString &key, QObject *parent)
    : QObject(parent)
    , Key(key)
    , code(code)
{
}

TSyncGameThread::~TSyncGameThread() = default;

void TSyncGameThread::start(WorkerPool *pool)
{
    // m_running is cleared only by the queued completion, so a second start() during a run does
    // nothing.
    if (m_running)
        return;
    m_running = true;
    if (!pool)
        pool = WorkerPool::shared();
    // The creator keeps the object until terminated() has been delivered, so the
    // runnable may use it; the completion is queued to the object's own thread.
    startOnPool(pool, [this] {
        // The policy is installed only for this worker's run, so every request of Execute goes
        // through it.
        const net::ScopedRequestPolicy policy(m_policy);
        Execute();
        if (Result && m_writeBack) {
            // The same timestamp goes to the server and stays in WrittenAt for the caller's local
            // layer.
            WrittenAt = cashNow();
            SetCashSyncResultOnServer(code, LastPatch, Key, m_knownId, WrittenAt);
        }
        queueToThreadOf(this, [this] {
            m_running = false;
            Q_EMIT terminated(this);
        });
    });
}

void TSyncGameThread::setServerWriteBack(const QString &knownId)
{
    m_writeBack = true;
    m_knownId = knownId;
}

bool TSyncGameThread::isRunning() const
{
    return m_running;
}

bool TSyncGameThread::SetKeyOfGame()
{
    AddLog(kLogClass, QStringLiteral("SetKeyOfGame.Code"), code);
    if (!Key.isEmpty()) {
        AddLog(kLogClass, QStringLiteral("SetKeyOfGame.FoundKey"), Key);
        return true;
    }
    CataloguePage page;
    if (isSafeTitleId(code))
        page = fetchCataloguePage(Endpoints::ps4Catalogue() + QLatin1Char('/')
                                  + encodeTitleIdForUrl(code));
    // A server error or a rate-limit page is no title page: try again.
    if (page.failed()) {
        AddLog(kLogClass, QStringLiteral("SetKeyOfGame.Error"), QString());
        return false;
    }
    // A fetched page without the key markers gives an empty Key yet still counts as success, so
    // Execute stops retrying and asks for the version with no key.
    Key = CutKeyOfPage(page.body);
    IsGetNewKey = true;
    AddLog(kLogClass, QStringLiteral("SetKeyOfGame.SetKey"), Key);
    return true;
}

void TSyncGameThread::Execute()
{
    bool haveKey = false;
    // The loop stops at the first success; a handed-in key succeeds without any fetch.
    for (int attempt = 0; attempt < TitlePageAttempts && !haveKey; ++attempt)
        haveKey = SetKeyOfGame();
    if (haveKey)
        LastPatch = GetLastVersionGame(code, Key);
    Result = !LastPatch.isEmpty();
}
