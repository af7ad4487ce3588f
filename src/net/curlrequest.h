#pragma once

// Internal to the net library: one blocking HTTP exchange on a fresh curl
// handle. Callers turn the outcome into their own results.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

class QUrl;

namespace net {

// Largest answer body kept, counted after gzip/deflate are undone.
constexpr qint64 kPageLimit = qint64(8) << 20; // pages and JSON answers
constexpr qint64 kImageLimit = qint64(16) << 20; // covers and banners

// Which redirects a request follows. Every hop is checked before it is
// requested; a redirect that is not followed makes the exchange a failure, so
// the caller never mistakes a 3xx page for the answer.
enum class Redirects {
    Refuse, // the record server: the key and the body go to the address we chose, or nowhere
    NoDowngrade, // any http/https address, but never from https to http
    SameOrigin, // the first address's scheme, host and port only (covers)
};

struct HttpRequest
{
    QByteArray url; // already percent-encoded
    QByteArray method = QByteArrayLiteral("GET");
    QList<QByteArray> headers; // "Name: value"
    QByteArray body;
    bool hasBody = false;
    bool headOnly = false;
    bool acceptCompressed = false; // ask for and undo gzip/deflate
    int connectTimeoutSec = 60;
    // Longest wait for the next byte once the request is under way (the
    // "response time-out"): the transfer is cut when nothing moves for this long.
    int idleTimeoutSec = 60;
    // Longest time the whole exchange may take, however steadily bytes trickle
    // in; 0: the build's transfer deadline (Endpoints::transferDeadlineSec).
    int deadlineSec = 0;
    Redirects redirects = Redirects::Refuse;
    int maxRedirects = 3;
    // The transfer is cut, and fails, when the body grows past this.
    qint64 maxBodyBytes = kPageLimit;
    // When set, the transfer stops at its next progress tick once this turns true.
    const std::atomic<bool> *cancelled = nullptr;
};

struct HttpResponse
{
    bool answered = false; // a status line arrived and the transfer completed
    int curlCode = 0;
    bool hostNotResolved = false;
    QString errorText; // when not answered
    long status = 0;
    QByteArray reason; // reason phrase of the final status line
    QByteArray contentType;
    QByteArray retryAfter; // the Retry-After header of the final answer
    QByteArray body;
    double contentLength = -1; // announced length, -1 when none
    bool tooLarge = false; // cut at maxBodyBytes
    bool redirectRefused = false;
    QByteArray url; // the address that gave this answer
    QByteArray location; // absolute target of a redirect answer
};

// Follows redirects as `request.redirects` allows, each hop under the
// RequestPolicy of the calling thread when there is one; a body past the limit
// or a refused redirect is logged under "Utility" and reported as no answer.
[[nodiscard]] HttpResponse performRequest(const HttpRequest &request);
// One exchange with request.url, whatever policy the thread is under; a
// redirect answer is returned as it is.
[[nodiscard]] HttpResponse performOnce(const HttpRequest &request);

// Whether a redirect from `from` to `to` may be followed, `first` being the
// address the request started with.
[[nodiscard]] bool redirectAllowed(Redirects rule, const QUrl &first, const QUrl &from,
                                   const QUrl &to);

// Encodes what may not appear in an address (spaces, non-ASCII, stray "%"),
// keeping what is already percent-encoded.
QByteArray encodeUrl(const QString &url);

// Standard reason phrase for a status (answers over HTTP/2 carry none).
QByteArray standardReason(long status);

// Set when the application object goes away: transfers still running stop at
// their next progress tick, so no worker keeps the process alive.
void abortAllTransfers();
bool transfersAborted();

} // namespace net
