/*
 * Runs TSyncGameThread workers against the catalogue simulator of CatalogueTest and checks what
 * each one learns and asks for. The main thread pumps events until a worker's terminated signal
 * arrives, so the completion step has run before any field is read. One test walks a table of
 * title-page failures injected into the simulator. The other starts one worker per simulated title
 * on a four-thread pool and checks concurrency, single completion and each worker's patch.
 */
#include "cataloguefixture.h"

#include "catalogue/syncgame.h"
#include "foundation/workerpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using SyncGameTest = CatalogueTest;

namespace {

// Runs one worker on a pool and waits for its completion step.
void runToEnd(TSyncGameThread &worker, WorkerPool *pool = nullptr)
{
    // Set by the terminated connection and polled below, so the helper returns only after the
    // completion step ran.
    bool done = false;
    QObject::connect(&worker, &TSyncGameThread::terminated, [&done] { done = true; });
    worker.start(pool);
    QElapsedTimer timer;
    timer.start();
    // Pumps for at most 30 s, 10 ms per turn, so a worker that never ends fails the test instead
    // of hanging it.
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // An ASSERT in a void helper leaves only the helper; the calling test still goes on to check
    // the worker's fields.
    ASSERT_TRUE(done);
}

} // namespace

TEST_F(SyncGameTest, OutcomesOfOneWorker)
{
    auto noKey = title(QStringLiteral("CUSA22222"));
    noKey.onFallback = false;
    m_sim.upsertTitle(noKey);

    // pageFailures is how many title-page requests fail, -1 for all of them; pageRequests and
    // patchRequests are the simulator's counts after the run.
    struct Case
    {
        const char *name;
        QString code;
        QString key;
        Failure pageFailure;
        int pageFailures;
        bool result;
        QString lastPatch;
        bool newKey;
        int pageRequests;
        int patchRequests;
    };
    // Attempts stop at three. ServerError with 2 failures gives 3 page requests and then success;
    // -1 also gives 3 requests but no result and no patch list request.
    const Case cases[] = {
        {"handed-in key: no page request", QStringLiteral("CUSA01234"), QStringLiteral("k1234"),
         Failure::None, 0, true, QStringLiteral("01.05"), false, 0, 1},
        {"key cut from the page", QStringLiteral("CUSA01234"), QString(), Failure::None, 0, true,
         QStringLiteral("01.05"), true, 1, 1},
        {"page fails twice, third attempt works", QStringLiteral("CUSA01234"), QString(),
         Failure::ServerError, 2, true, QStringLiteral("01.05"), true, 3, 1},
        {"page unreachable: three attempts, no patch list", QStringLiteral("CUSA01234"), QString(),
         Failure::Reset, -1, false, QString(), false, 3, 0},
        {"a rate-limit page is no title page", QStringLiteral("CUSA01234"), QString(),
         Failure::RateLimit, -1, false, QString(), false, 3, 0},
        {"an empty title page is asked twice more", QStringLiteral("CUSA01234"), QString(),
         Failure::Empty, -1, false, QString(), false, 3, 0},
        {"an empty title page, then the page", QStringLiteral("CUSA01234"), QString(),
         Failure::Empty, 1, true, QStringLiteral("01.05"), true, 2, 1},
        {"page without key: fallback site", QStringLiteral("CUSA12345"), QString(), Failure::None,
         0, true, QStringLiteral("01.05"), true, 1, 0},
        {"no key and unknown to the fallback site", QStringLiteral("CUSA22222"), QString(),
         Failure::None, 0, false, QString(), true, 1, 0},
    };
    for (const Case &c : cases) {
        // Counters and failures are cleared for each case, so each row's counts belong to its own
        // worker.
        m_sim.resetCounters();
        m_sim.clearFailures();
        m_sim.injectFailure(PathKind::TitlePage, c.pageFailure, c.pageFailures);
        TSyncGameThread worker(c.code, c.key);
        runToEnd(worker);
        EXPECT_EQ(worker.Result, c.result) << c.name;
        EXPECT_EQ(worker.LastPatch, c.lastPatch) << c.name;
        EXPECT_EQ(worker.IsGetNewKey, c.newKey) << c.name;
        EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), c.pageRequests) << c.name;
        EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), c.patchRequests) << c.name;
        EXPECT_FALSE(worker.isRunning()) << c.name;
    }
}

// Many workers on a small pool: never more requests at once than pool
// threads, and every completion step runs once, on the main thread.
TEST_F(SyncGameTest, ManyWorkersOnABoundedPool)
{
    m_sim.setTitles(catalogsim::Simulator::generateTitles(24));
    // With 15 ms per answer, requests stay in flight long enough to overlap, so the pool bound is
    // really exercised.
    m_sim.setLatencyMs(15);
    WorkerPool pool;
    pool.setMaxThreadCount(4);

    std::vector<std::unique_ptr<TSyncGameThread>> workers;
    QStringList finished;
    bool offMainThread = false;
    for (const catalogsim::Title &t : m_sim.titles()) {
        workers.push_back(std::make_unique<TSyncGameThread>(t.code, QString()));
        QObject::connect(workers.back().get(), &TSyncGameThread::terminated,
                         [&](TSyncGameThread *w) {
                             // Accumulated with |=, so a single completion off the main thread
                             // fails the check.
                             offMainThread |= QThread::currentThread() != qApp->thread();
                             finished.append(w->code);
                         });
    }
    for (auto &w : workers)
        w->start(&pool);
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < int(workers.size()) && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A duplicate completion queued after the last expected one is delivered here, before the
    // duplicate check.
    QCoreApplication::processEvents(); // a second completion would show up here

    ASSERT_EQ(finished.size(), int(workers.size()));
    // removeDuplicates returns how many entries it dropped; zero means each code finished exactly
    // once.
    EXPECT_EQ(finished.removeDuplicates(), 0);
    EXPECT_FALSE(offMainThread);
    EXPECT_LE(m_sim.maxConcurrent(), 4);
    // The workers were made in m_sim.titles() order, so index i pairs each worker with its title.
    for (size_t i = 0; i < workers.size(); ++i)
        EXPECT_EQ(workers[i]->LastPatch, m_sim.titles().at(int(i)).latest());
}
