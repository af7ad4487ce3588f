#pragma once

// Internal to the net library: CallRestApi with the body already in its JSON
// text form, so the record-server client can send members exactly as added.

#include "net/curlrequest.h"
#include "net/httpclient.h"

#include <QByteArray>

#include <optional>

namespace net {

[[nodiscard]] std::optional<Json>
callRestApi(const QString &baseUrl, const QString &resource, const QString &id,
            const QString &query, const std::optional<QByteArray> &body, RestMethod method,
            const std::optional<RestHeader> &extra, Redirects redirects = Redirects::Refuse);

} // namespace net
