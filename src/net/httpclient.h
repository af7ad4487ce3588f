#pragma once

#include "net/jsonread.h"

#include <QString>

#include <atomic>
#include <optional>

// Every HTTP exchange of the program goes through these calls. Each call builds
// and discards its own client; they are safe to use from any thread at once.

enum class RestMethod { Post, Put, Get, Delete, Patch };

// An extra request parameter of a JSON call: always an HTTP header, sent as given.
struct RestHeader
{
    QString name;
    QString value;
};

// GET `url` and return its body as text, decoded by the charset of its
// Content-Type (UTF-8 by default) after undoing gzip/deflate. Error pages
// (404, ...) are returned like any page. Failures give an empty text. Neither
// an answer nor a failure is reported to the connection light (it shows the
// record server alone). 60 s time-outs, at most 3 redirects and never from
// https to http; an answer past 8 MiB (decoded) is a failure.
[[nodiscard]] QString GetHtml(const QString &url);

// One JSON request to `baseUrl` + resource [+ "/" id] [+ "?" query].
// - status 200: the parsed body (nothing when the body is not JSON);
// - other status below 500: {"status": "<code>", "error": "<reason>"}, with
//   "Conflict" for 409;
// - status 500 and above, or no answer: nothing.
// `body`, when given, is sent as application/json. `query` must already be in
// name=value&... form with its values percent-encoded where they carry
// reserved characters; characters not allowed in an address are encoded here.
// With `extra` given no redirect is followed (a redirect is a failure), so the
// header and the body never reach another address; without, at most 3, never
// from https to http. Answers past 8 MiB (decoded) are failures.
[[nodiscard]] std::optional<Json>
CallRestApi(const QString &baseUrl, const QString &resource, const QString &id,
            const QString &query, const Json *body, RestMethod method,
            const std::optional<RestHeader> &extra = std::nullopt);

// Size in bytes announced by an HTTP HEAD answer for `url`; -1 when the answer
// carries no Content-Length; 1 on any failure (no connection, unknown host,
// error status). No headers of our own are sent; at most 3 redirects are
// followed, never from https to http (a refused redirect is a failure).
// `cancelled`, when given and set by another thread, cuts the request short (a
// failure, so 1). `status`, when given, receives the HTTP status of the answer
// (0: no answer came).
[[nodiscard]] double GetRemoteFileSize(const QString &url,
                                       const std::atomic<bool> *cancelled = nullptr,
                                       int *status = nullptr);
