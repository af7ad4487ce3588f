/*
 * Runs HTTP exchanges under a policy shared by a group of workers. It retries busy answers after
 * their Retry-After wait and keeps a cancel switch that transfers and waits share.
 * ScopedRequestPolicy sets a thread-local pointer and restores it afterwards, and current() reads
 * that pointer. cancel() wakes sleeping retries through the condition variable, and requests
 * waiting in the connection pool through the pool.
 */
#include "net/requestpolicy.h"

#include "net/connectionpool.h"
#include "net/curlrequest.h"

#include <QDateTime>

#include <chrono>

namespace net {

namespace {

// Each thread has its own pointer, so workers under different policies never see each other's
// policy; it is null until a ScopedRequestPolicy sets it.
thread_local RequestPolicy *t_policy = nullptr;

} // namespace

RequestPolicy::RequestPolicy(int retries)
    : m_retries(retries)
{
}

void RequestPolicy::cancel()
{
    {
        // Setting the flag under the mutex means a pause() that has checked the predicate but not
        // yet gone to sleep cannot miss the notify that follows.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled.store(true);
    }
    m_changed.notify_all();
    // Requests waiting for a place at a host see the switch at once.
    if (ConnectionPool *pool = ConnectionPool::existing())
        pool->wake();
}

void RequestPolicy::reset()
{
    m_cancelled.store(false);
}

RequestPolicy *RequestPolicy::current()
{
    return t_policy;
}

int RequestPolicy::retryAfterSeconds(const QByteArray &value)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return -1;
    bool ok = false;
    // "120" gives 120 and "-5" gives -1. A number too large for int fails toInt and is then tried
    // as a date, where it fails too.
    const int seconds = v.toInt(&ok);
    if (ok)
        return seconds >= 0 ? seconds : -1;
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!when.isValid())
        return -1;
    // A date already past gives 0, so the retry is immediate.
    return int(qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when)));
}

bool RequestPolicy::pause(int seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for returns true when the predicate held, so pause returns false once cancelled, even
    // before sleeping.
    return !m_changed.wait_for(lock, std::chrono::seconds(seconds),
                               [&] { return m_cancelled.load(); });
}

HttpResponse RequestPolicy::perform(const HttpRequest &request,
                                    HttpResponse (*once)(const HttpRequest &))
{
    // A copy, so the caller's request is left untouched; a switch the caller set keeps precedence.
    HttpRequest own = request;
    if (!own.cancelled)
        own.cancelled = &m_cancelled;
    HttpResponse response;
    for (int attempt = 0;; ++attempt) {
        if (isCancelled()) {
            response = HttpResponse();
            response.errorText = QStringLiteral("Cancelled");
            return response;
        }
        response = once(own);
        const bool busy = response.answered && (response.status == 429 || response.status == 503);
        const int wait = busy ? retryAfterSeconds(response.retryAfter) : -1;
        // With 2 retries there are at most three exchanges. A busy answer without Retry-After, or
        // one asking for 61 seconds, is returned at once.
        if (wait < 0 || wait > maxRetryAfterSec || attempt >= m_retries)
            return response;
        if (!pause(wait))
            return response;
    }
}

ScopedRequestPolicy::ScopedRequestPolicy(RequestPolicy *policy)
    : m_previous(t_policy)
{
    t_policy = policy;
}

ScopedRequestPolicy::~ScopedRequestPolicy()
{
    // Restoring the previous pointer lets scopes nest.
    t_policy = m_previous;
}

} // namespace net
