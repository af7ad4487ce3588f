#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Parses "<date> <time>" (or the date alone) with formats such as "yyyy-MM-dd"
// and "hh:mm:ss" (24-hour); one-digit fields are accepted. nullopt when the
// text does not match.
[[nodiscard]] std::optional<QDateTime> ParseDateTime(const QString &text, const QString &dateFormat,
                                                     const QString &timeFormat);
