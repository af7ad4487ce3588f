#pragma once

// Internal to the net library: CallRestApi with the body already in its JSON
// text form, so the record-server client can send members exactly as added.

#include "net/curlrequest.h"
#include "net/httpclient.h"

#include <QByteArray>

#include <optional>

namespace net {

// Whether an exchange tells the connection light how its server answered. The
// light shows the record server's reachability alone, so only the record
// server's exchanges report: a catalogue that fails says nothing about it.
enum class Reachability { Silent, Reported };

// With Reachability::Reported an answer below 500 reports the server
// reachable; no answer or a server error reports it unreachable, unless Stop
// cut the exchange short.
[[nodiscard]] std::optional<Json>
callRestApi(const QString &baseUrl, const QString &resource, const QString &id,
            const QString &query, const std::optional<QByteArray> &body, RestMethod method,
            const std::optional<RestHeader> &extra, Redirects redirects = Redirects::Refuse,
            Reachability reachability = Reachability::Silent);

} // namespace net
