#include "net/curlrequest.h"

#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/workerpool.h"
#include "net/connectionpool.h"
#include "net/requestpolicy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>

namespace net {
namespace {

std::atomic<bool> g_aborted {false};

struct Transfer
{
    HttpResponse *response = nullptr;
    CURL *curl = nullptr;
    qint64 maxBodyBytes = 0;
    int idleTimeoutSec = 60;
    const std::atomic<bool> *cancelled = nullptr;
    QElapsedTimer sinceActivity;
    curl_off_t lastBytes = -1;
    bool idleTimedOut = false;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const auto n = static_cast<qsizetype>(bytes);
    // Counted after decompression: a small gzip of spaces must not fill memory.
    if (t->response->body.size() + n > t->maxBodyBytes) {
        t->response->tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    t->response->body.append(data, n);
    return bytes;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // Each status line (redirects, 100 Continue) starts a new answer; the last one counts.
    if (line.startsWith("HTTP/")) {
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        t->response->reason = second < 0 ? QByteArray() : line.mid(second + 1);
        t->response->retryAfter.clear();
    } else if (line.size() > 12 && qstrnicmp(line.constData(), "retry-after:", 12) == 0) {
        t->response->retryAfter = line.mid(12).trimmed();
    }
    return size * count;
}

int onProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
               curl_off_t ulnow)
{
    Q_UNUSED(dltotal)
    Q_UNUSED(ultotal)
    auto *t = static_cast<Transfer *>(user);
    if (g_aborted.load() || (t->cancelled && t->cancelled->load()))
        return 1;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    const curl_off_t bytes = dlnow + ulnow;
    // While connecting only the connection time-out applies.
    if (pretransfer == 0 || bytes != t->lastBytes) {
        t->lastBytes = bytes;
        t->sinceActivity.restart();
        return 0;
    }
    if (t->sinceActivity.elapsed() > qint64(t->idleTimeoutSec) * 1000) {
        t->idleTimedOut = true;
        return 1;
    }
    return 0;
}

// Runs while the application object is destroyed, before it tears down what
// a worker may use (fonts, images, the event dispatcher), and long before the
// statics and libraries go: transfers stop, the work not yet started is
// dropped, and every worker thread is joined once its work has ended, so that
// no thread runs on (not even its thread-exit clean-up) into the teardown of
// the process. A call that ignores the abort for this long is left behind
// rather than hanging the exit.
void endBackgroundWork()
{
    abortAllTransfers();
    constexpr int kExitWaitMs = 5000;
    if (!WorkerPool::shutDownAll(kExitWaitMs))
        qWarning("Background calls still running at exit");
    if (ConnectionPool *pool = ConnectionPool::existing())
        pool->closeAll();
}

void registerShutdownHook()
{
    qAddPostRoutine(endBackgroundWork);
}
Q_COREAPP_STARTUP_FUNCTION(registerShutdownHook)

} // namespace

void abortAllTransfers()
{
    g_aborted.store(true);
    if (ConnectionPool *pool = ConnectionPool::existing())
        pool->wake();
}

bool transfersAborted()
{
    return g_aborted.load();
}

QByteArray encodeUrl(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

namespace {

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

HttpResponse failed(HttpResponse response, const QString &text)
{
    response.answered = false;
    response.redirectRefused = true;
    response.errorText = text;
    response.body.clear();
    return response;
}

// One hop: workers of a group that limits itself go through their policy.
HttpResponse exchange(const HttpRequest &request)
{
    if (RequestPolicy *policy = RequestPolicy::current())
        return policy->perform(request, &performOnce);
    return performOnce(request);
}

} // namespace

HttpResponse performOnce(const HttpRequest &request)
{
    HttpResponse response;
    response.url = request.url;
    // Waits for a place at the host: at most kRequestsPerHost at once.
    const ConnectionLease lease
        = ConnectionPool::instance().acquire(request.url, request.cancelled);
    CURL *curl = lease.handle();
    if (!curl) {
        if (g_aborted.load())
            response.errorText = QStringLiteral("Transfers stopped: the program is closing");
        else if (request.cancelled && request.cancelled->load())
            response.errorText = QStringLiteral("Cancelled");
        else
            response.errorText = QStringLiteral("Could not create an HTTP client");
        return response;
    }

    Transfer transfer;
    transfer.response = &response;
    transfer.curl = curl;
    transfer.maxBodyBytes = request.maxBodyBytes;
    transfer.idleTimeoutSec = request.idleTimeoutSec;
    transfer.cancelled = request.cancelled;
    transfer.sinceActivity.start();

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist *headers = nullptr;
    for (const QByteArray &h : request.headers)
        headers = curl_slist_append(headers, h.constData());
    // A large body would otherwise wait for "100 Continue" first.
    if (request.hasBody)
        headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP/2 where a server offers it over TLS.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // A connection idle this long is not trusted any more, even before the pool closes it.
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, long(kIdleConnectionSec));
    // Certificates are always checked; a build (or a test) may name the authorities to trust.
    const QByteArray authorities = QFile::encodeName(Endpoints::caBundle());
    if (!authorities.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by performRequest, which checks every hop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeoutSec));
    // A server dripping a byte now and then never trips the idle time-out.
    curl_easy_setopt(
        curl, CURLOPT_TIMEOUT,
        long(request.deadlineSec > 0 ? request.deadlineSec : Endpoints::transferDeadlineSec()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.acceptCompressed)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

    if (request.headOnly) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.hasBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    const CURLcode rc = curl_easy_perform(curl);
    response.curlCode = int(rc);
    if (rc == CURLE_OK) {
        response.answered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        const char *type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            response.contentType = type;
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            response.contentLength = double(length);
        if (response.reason.isEmpty())
            response.reason = standardReason(response.status);
        const char *location = nullptr;
        if (isRedirect(response.status)
            && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            response.location = location;
    } else {
        response.hostNotResolved
            = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
        if (response.tooLarge) {
            response.errorText = QStringLiteral("Answer larger than %1 bytes: transfer stopped")
                                     .arg(request.maxBodyBytes);
        } else if (transfer.idleTimedOut) {
            response.errorText = QStringLiteral("Operation timed out: no data for %1 seconds")
                                     .arg(request.idleTimeoutSec);
        } else {
            const QString detail = QString::fromUtf8(errorBuffer).trimmed();
            response.errorText
                = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
        }
        response.body.clear();
    }
    // The handle keeps the connection for the next request to this host; the
    // options that point at this call's buffers go with it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    return response;
}

bool redirectAllowed(Redirects rule, const QUrl &first, const QUrl &from, const QUrl &to)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    switch (rule) {
    case Redirects::Refuse:
        return false;
    case Redirects::NoDowngrade:
        return !(from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                 && scheme == QLatin1String("http"));
    case Redirects::SameOrigin:
        return first.scheme().compare(scheme, Qt::CaseInsensitive) == 0
            && first.host().compare(to.host(), Qt::CaseInsensitive) == 0
            && first.port(defaultPort(first)) == to.port(defaultPort(to));
    }
    return false;
}

HttpResponse performRequest(const HttpRequest &request)
{
    const QUrl first = QUrl::fromEncoded(request.url);
    HttpRequest hop = request;
    for (int followed = 0;; ++followed) {
        HttpResponse response = exchange(hop);
        if (response.tooLarge) {
            AddLog(QStringLiteral("Utility"), QStringLiteral("performRequest.TooLarge"),
                   QString::fromUtf8(hop.url)
                       + QStringLiteral(" (limit %1 bytes)").arg(request.maxBodyBytes),
                   true);
        }
        if (!response.answered || response.location.isEmpty())
            return response;
        const QUrl to = QUrl::fromEncoded(response.location);
        QString refusal;
        if (request.redirects == Redirects::Refuse)
            refusal = QStringLiteral("Redirect refused: HTTP %1 to %2");
        else if (followed >= request.maxRedirects)
            refusal = QStringLiteral("Too many redirects: HTTP %1 to %2");
        else if (!redirectAllowed(request.redirects, first, QUrl::fromEncoded(hop.url), to))
            refusal = QStringLiteral("Redirect not allowed: HTTP %1 to %2");
        if (!refusal.isEmpty()) {
            refusal = refusal.arg(response.status).arg(QString::fromUtf8(response.location));
            AddLog(QStringLiteral("Utility"), QStringLiteral("performRequest.Redirect"), refusal,
                   true);
            return failed(std::move(response), refusal);
        }
        // As browsers do: 303, and 301/302 after a POST, continue as a GET.
        if (response.status == 303 || (response.status <= 302 && hop.method == "POST")) {
            hop.method = hop.headOnly ? QByteArrayLiteral("HEAD") : QByteArrayLiteral("GET");
            hop.hasBody = false;
            hop.body.clear();
        }
        hop.url = response.location;
    }
}

QByteArray standardReason(long status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 204:
        return QByteArrayLiteral("No Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    default:
        return QByteArray();
    }
}

} // namespace net
