#pragma once

#include "foundation/imageconvert.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Banner pictures come from the record server: BMP, JPEG, PNG, GIF (first
// frame) and WebP, recognised from the bytes. A picture is decoded only within
// sane bounds, so that one record cannot make the program allocate gigabytes.
namespace AdPicture {

constexpr qsizetype kMaxBytes = qsizetype(8) * 1024 * 1024;
constexpr int kMaxSide = ImageBounds::kMaxSide;

// The decoded picture, or a null image (with `error` set) for empty,
// unrecognised, damaged or oversized bytes.
[[nodiscard]] QImage decode(const QByteArray &bytes, QString *error = nullptr);

} // namespace AdPicture
