/*
 * Runs PackLinks::probe for one main link on its own std::thread per generation, posting each row
 * and the end back to this object's thread. A generation number travels with every posted call, so
 * rows of a cancelled or replaced generation are dropped on arrival. Each Job holds the cancel
 * flag the probe reads and an ended flag that lets finished threads be joined without blocking;
 * the rest are joined at destruction after being cancelled.
 */
#include "links/packlinkgenerator.h"

#include "foundation/eventlog.h"
#include "foundation/handover.h"
#include "net/httpclient.h"

#include <atomic>
#include <thread>

namespace {
// The page's generation as the event log names it.
const QString kClass = QStringLiteral("TfmMain");
} // namespace

struct PackLinkGenerator::Job
{
    std::atomic<bool> cancelled {false};
    std::atomic<bool> ended {false};
    std::thread thread;
};

PackLinkGenerator::PackLinkGenerator(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<PackLinkRow>();
}

PackLinkGenerator::~PackLinkGenerator()
{
    // Every job is flagged before any join, so the threads stop together rather than one after
    // another.
    for (const auto &job : m_jobs)
        job->cancelled.store(true);
    for (const auto &job : m_jobs)
        job->thread.join();
}

bool PackLinkGenerator::generate(const QString &mainLink, int countPack)
{
    // Cancelling first, then reaping only threads already ended, keeps this call from blocking on
    // a job that is still probing.
    cancel();
    reapEndedJobs();
    m_rows.clear();
    Q_EMIT cleared();

    const PackLinkPlan plan = PackLinkPlan::fromMainLink(mainLink);
    m_countLink = plan.firstCountLink();
    if (!plan.isWebLink()) {
        AddLog(kClass, QStringLiteral("Button5Click.Refused"), plan.link());
        return false;
    }
    countPack = qBound(PackLinks::MinCountPack, countPack, PackLinks::MaxCountPack);
    AddLog(kClass, QStringLiteral("Button5Click"),
           QStringLiteral("%1 (%2)").arg(plan.link(),
                                         plan.isNumbered() ? QStringLiteral("numbered")
                                                           : QStringLiteral("single")));

    // Each posted call carries this number; once it changes, deliverRow and deliverEnd ignore the
    // call.
    const quint64 generation = ++m_generation;
    auto job = std::make_unique<Job>();
    Job *j = job.get();
    // The thread only reads its own Job and posts to this object, which joins
    // it before going away.
    job->thread = std::thread([this, j, plan, countPack, generation]() {
        const int countLink = PackLinks::probe(
            plan, countPack,
            [j](const QString &link, int *status) {
                return GetRemoteFileSize(link, &j->cancelled, status);
            },
            [this, generation](const PackLinkRow &row) {
                queueToThreadOf(this, [this, generation, row]() { deliverRow(generation, row); });
            },
            [j]() { return j->cancelled.load(); });
        queueToThreadOf(this,
                        [this, generation, countLink]() { deliverEnd(generation, countLink); });
        // ended is set only after the end is posted, so deliverEnd may find this thread not yet
        // ended; a later reap, or the destructor, joins it.
        j->ended.store(true);
    });
    m_jobs.push_back(std::move(job));
    setRunning(true);
    return true;
}

void PackLinkGenerator::cancel()
{
    if (!m_running)
        return;
    // Rows still queued from the cancelled generation are dropped on arrival.
    ++m_generation;
    for (const auto &job : m_jobs)
        job->cancelled.store(true);
    AddLog(kClass, QStringLiteral("Button5Click.Cancel"), QString());
    setRunning(false);
}

void PackLinkGenerator::reapEndedJobs()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if ((*it)->ended.load()) {
            (*it)->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void PackLinkGenerator::deliverRow(quint64 generation, const PackLinkRow &row)
{
    if (generation != m_generation)
        return;
    m_rows.append(row);
    // The counter the worker moved on with: single mode goes from -1 to 0.
    m_countLink = m_countLink < 0 ? 0 : row.number + 1;
    Q_EMIT rowAdded(row);
}

void PackLinkGenerator::deliverEnd(quint64 generation, int countLink)
{
    reapEndedJobs();
    if (generation != m_generation)
        return;
    m_countLink = countLink;
    AddLog(kClass, QStringLiteral("Button5Click"),
           QStringLiteral("End, %1 rows").arg(m_rows.size()));
    setRunning(false);
    Q_EMIT finished();
}

void PackLinkGenerator::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}
