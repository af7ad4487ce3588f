#pragma once

#include "store/backend.h"

#include <QString>

namespace recordd {

// A sample campaign for each placement ("MAIN", "BANNER_PS4") of `product`
// that has never had an advertisement: two banners of our own, running from a
// month ago to a year from now, so that a fresh install shows rotating
// banners. A placement with advertisements of its own is left alone.
[[nodiscard]] bool seedAdvertising(Backend &b, const QString &product, QString *message);

} // namespace recordd
