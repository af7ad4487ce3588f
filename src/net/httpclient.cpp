/*
 * Carries every HTTP exchange through net::performRequest, each call filling its own
 * net::HttpRequest. GetHtml fetches pages and decodes them by the charset named in Content-Type.
 * CallRestApi serialises a Json body and hands it to net::callRestApi, which builds the address,
 * adds JSON headers, reports reachability, parses the answer and maps its status to a parsed body,
 * an error object or nothing. GetRemoteFileSize sends a HEAD request and reads the announced
 * length. The JSON paths catch std::exception and log it under "Utility".
 */
#include "net/httpclient.h"

#include "foundation/eventlog.h"
#include "net/connectionstate.h"
#include "net/curlrequest.h"
#include "net/restcall.h"

#include <QStringDecoder>

#include <exception>

namespace {

const QString kUtility = QStringLiteral("Utility");

QByteArray charsetOf(const QByteArray &contentType)
{
    // For text/html; charset="ISO-8859-1" the name ISO-8859-1 is returned without its quotes; the
    // key matches in any case, and the name keeps its own.
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            // mid(8) skips the eight characters of "charset=".
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    // Empty when no charset is named, and decodeBody then reads UTF-8.
    return QByteArray();
}

// The body as text in the charset of its Content-Type; UTF-8 when none is
// named or the named one is unknown, so a page is never lost to its label.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    // UTF-8 under either spelling goes straight to fromUtf8 without building a decoder.
    if (!charset.isEmpty() && charset.toLower() != "utf-8" && charset.toLower() != "utf8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QByteArray methodName(RestMethod method)
{
    switch (method) {
    case RestMethod::Post:
        return QByteArrayLiteral("POST");
    case RestMethod::Put:
        return QByteArrayLiteral("PUT");
    case RestMethod::Get:
        return QByteArrayLiteral("GET");
    case RestMethod::Delete:
        return QByteArrayLiteral("DELETE");
    case RestMethod::Patch:
        return QByteArrayLiteral("PATCH");
    }
    // Reached only for a value outside the enum, which is then sent as GET.
    return QByteArrayLiteral("GET");
}

Json errorObject(long status, const QByteArray &reason)
{
    // The status goes in as text: 404 with reason "Not Found" gives {"status":"404","error":"Not
    // Found"}, and 409 gives "Conflict" whatever reason came.
    Json error = Json::object();
    error["status"] = std::to_string(status);
    error["error"] = status == 409 ? std::string("Conflict") : reason.toStdString();
    return error;
}

} // namespace

QString GetHtml(const QString &url)
{
    AddLog(kUtility, QStringLiteral("GetHtml.url"), url);
    net::HttpRequest request;
    request.url = net::encodeUrl(url);
    request.acceptCompressed = true;
    request.connectTimeoutSec = 60;
    request.idleTimeoutSec = 60;
    request.redirects = net::Redirects::NoDowngrade;
    const net::HttpResponse response = net::performRequest(request);
    // Pages come from sites other than the record server: the connection
    // light, which shows the record server's reachability, is not told.
    if (!response.answered)
        return QString();
    // Answered error pages are decoded and returned like any other page.
    return decodeBody(response.body, response.contentType);
}

std::optional<Json> CallRestApi(const QString &baseUrl, const QString &resource, const QString &id,
                                const QString &query, const Json *body, RestMethod method,
                                const std::optional<RestHeader> &extra)
{
    // Stays empty without a body, so neither a body nor a Content-Type header is sent.
    std::optional<QByteArray> bodyText;
    if (body) {
        try {
            // The replace handler substitutes invalid UTF-8; any std::exception still thrown is
            // logged and ends the call before a request is made.
            bodyText = QByteArray::fromStdString(
                body->dump(-1, ' ', false, Json::error_handler_t::replace));
        } catch (const std::exception &e) {
            AddLog(kUtility, QStringLiteral("CallRestApi.Error"), QString::fromUtf8(e.what()),
                   true);
            return std::nullopt;
        }
    }
    // A request that carries a header of the caller's (a key) follows no
    // redirect; others follow a few, never from https to http.
    return net::callRestApi(baseUrl, resource, id, query, bodyText, method, extra,
                            extra ? net::Redirects::Refuse : net::Redirects::NoDowngrade);
}

namespace net {

std::optional<Json> callRestApi(const QString &baseUrl, const QString &resource, const QString &id,
                                const QString &query, const std::optional<QByteArray> &body,
                                RestMethod method, const std::optional<RestHeader> &extra,
                                Redirects redirects, Reachability reachability)
{
    std::optional<Json> answerJson;
    try {
        // Resource "CGame", id "7" and query "maxSize=5" give CGame/7?maxSize=5, which is appended
        // to baseUrl and then passed through encodeUrl.
        QString path = resource;
        if (!id.isEmpty())
            path += QLatin1Char('/') + id;
        if (!query.isEmpty())
            path += QLatin1Char('?') + query;
        AddLog(kUtility, QStringLiteral("CallRestApi.Resource"), path);

        HttpRequest request;
        request.url = encodeUrl(baseUrl + path);
        request.method = methodName(method);
        request.connectTimeoutSec = 30;
        request.idleTimeoutSec = 30;
        request.redirects = redirects;
        // Both Accept headers go with every call; a body adds Content-Type, and the caller's extra
        // header comes last.
        request.headers << QByteArrayLiteral(
            "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,")
                        << QByteArrayLiteral("Accept-Charset: utf-8, *;q=0.8");
        if (body) {
            request.body = *body;
            request.hasBody = true;
            request.headers << QByteArrayLiteral("Content-Type: application/json");
            AddLog(kUtility, QStringLiteral("CallRestApi.Body"), QString::fromUtf8(*body));
        }
        if (extra)
            request.headers << extra->name.toUtf8() + ": " + extra->value.toUtf8();

        const HttpResponse response = performRequest(request);
        // Only Reachability::Reported calls touch the light, and not while transfers are aborted;
        // a 5xx answer counts as unreachable, just like no answer.
        if (reachability == Reachability::Reported && !transfersAborted())
            InternetConnection(response.answered && response.status < 500);
        JsonRefusal refusal = JsonRefusal::None;
        // Every answer is parsed, error statuses included, so the 5xx branch can log a JSON body
        // and the catch can forward one.
        if (response.answered)
            answerJson = parseJson(
                std::string_view(response.body.constData(), size_t(response.body.size())),
                &refusal);

        if (response.answered && response.status < 500) {
            AddLog(kUtility, QStringLiteral("CallRestApi.StatusCode"),
                   QString::number(response.status));
            std::optional<Json> result;
            // Only 200 returns the server's body; any other status below 500, 201 included,
            // becomes an error object.
            if (response.status == 200) {
                result = std::move(answerJson);
                // A 200 whose body is not JSON, or nests deeper than kMaxJsonDepth, gives nothing,
                // and the log names which.
                if (!result) {
                    AddLog(kUtility, QStringLiteral("CallRestApi.Error"),
                           refusal == JsonRefusal::TooDeep
                               ? QStringLiteral("The answer nests deeper than %1 levels")
                                     .arg(kMaxJsonDepth)
                               : QStringLiteral("The answer is not JSON"),
                           true);
                    return std::nullopt;
                }
            } else {
                result = errorObject(response.status, response.reason);
            }
            // The answer as it came, not the parsed value written out again.
            AddLog(kUtility, QStringLiteral("CallRestApi.Response"),
                   response.status == 200 ? logExcerpt(response.body) : JsonText(*result));
            return result;
        }

        // Here the status is 500 or above, or nothing answered: a JSON body is logged in excerpt,
        // otherwise a line such as "HTTP 503 Service Unavailable" or the transport's error text.
        if (answerJson) {
            AddLog(kUtility, QStringLiteral("CallRestApi.Error"), logExcerpt(response.body), true);
        } else {
            const QString message = response.answered ? QStringLiteral("HTTP %1 %2")
                                                            .arg(response.status)
                                                            .arg(QString::fromUtf8(response.reason))
                                                      : response.errorText;
            AddLog(kUtility, QStringLiteral("CallRestApi.Error"), message, true);
        }
        return std::nullopt;
    } catch (const std::exception &e) {
        // A JSON answer already parsed when the exception came is logged and passed to
        // ConnectionState::requestMessage; otherwise only the exception text is logged.
        if (answerJson) {
            const QString text = JsonText(*answerJson);
            AddLog(kUtility, QStringLiteral("CallRestApi.Error"), text, true);
            ConnectionState::requestMessage(text);
        } else {
            AddLog(kUtility, QStringLiteral("CallRestApi.Error"), QString::fromUtf8(e.what()),
                   true);
        }
        return std::nullopt;
    }
}

} // namespace net

double GetRemoteFileSize(const QString &url, const std::atomic<bool> *cancelled, int *status)
{
    net::HttpRequest request;
    request.url = net::encodeUrl(url);
    request.method = QByteArrayLiteral("HEAD");
    // headOnly marks the request as asking for headers alone, matching the HEAD method.
    request.headOnly = true;
    // Like a page: a file host may hand the probe to another host, never from https to http.
    request.redirects = net::Redirects::NoDowngrade;
    request.connectTimeoutSec = 30;
    request.idleTimeoutSec = 30;
    request.cancelled = cancelled;
    const net::HttpResponse response = net::performRequest(request);
    if (status)
        *status = response.answered ? int(response.status) : 0;
    // Failures give 1, not 0 or -1: a 404 gives 1 with status 404, and an unreachable host gives 1
    // with status 0.
    if (!response.answered || response.status >= 400) {
        AddLog(QStringLiteral("Utility"), QStringLiteral("GetRemoteFileSize.Error"),
               response.answered ? QStringLiteral("HTTP %1").arg(response.status)
                                 : response.errorText);
        return 1;
    }
    // A 200 announcing 1024 bytes gives 1024; a negative contentLength, meaning no Content-Length
    // came, gives -1.
    return response.contentLength < 0 ? -1 : response.contentLength;
}
