#pragma once

// Internal to the net library: one blocking HTTP exchange on a fresh curl
// handle. Callers turn the outcome into their own results.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

namespace net {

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
    int maxRedirects = 5;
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
};

// One exchange; under a RequestPolicy of the calling thread when there is one.
HttpResponse performRequest(const HttpRequest &request);
// One exchange, whatever policy the thread is under.
HttpResponse performOnce(const HttpRequest &request);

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
