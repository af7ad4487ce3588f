#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The record a second instance hands to the running one: the same layout as a
// copy-data message, sent over a local socket. All numbers little-endian.
//
//   dwData  8 bytes   always 0 (not looked at by the receiver)
//   cbData  4 bytes   (characters + 1) * 2
//   lpData  cbData    the folder as UTF-16, null-terminated; "" is a single null
namespace HandOffRecord {

constexpr int HeaderSize = 12;
// A folder path never needs more; anything larger is refused unread.
constexpr quint32 MaxDataSize = 64 * 1024;

QByteArray encode(const QString &folder);

// Reads cbData from a complete header; nullopt when the header announces a
// size that is zero, odd or above MaxDataSize.
[[nodiscard]] std::optional<quint32> dataSize(const QByteArray &header);

// Decodes a whole record (header plus exactly cbData bytes). The text ends at
// its first null and never runs past cbData; a record without a null, with an
// odd or oversized cbData, or whose length differs from the header is refused.
[[nodiscard]] std::optional<QString> decode(const QByteArray &record);

} // namespace HandOffRecord
