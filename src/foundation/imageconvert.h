#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures from outside (covers, banners) are decoded only within these
// bounds, judged from the size their header claims: a few bytes of WebP can
// claim 16383 x 16383 pixels, a gigabyte once decoded.
namespace ImageBounds {

constexpr int kMaxSide = 8000;
constexpr qint64 kMaxPixels = qint64(64) * 1000 * 1000;

// Whether a picture of `size` may be decoded; an unknown (invalid) size may not.
[[nodiscard]] bool fits(const QSize &size);
// The size the header of `encoded` claims (any format Qt reads); invalid when
// the bytes are no picture Qt knows or the header does not say.
[[nodiscard]] QSize headerSize(const QByteArray &encoded);
// "picture of W x H is too large" (or "has no size"), for errors and logs.
[[nodiscard]] QString refusal(const QSize &size);

} // namespace ImageBounds

// Decodes an image of any format Qt can read (PNG, JPEG, TIFF, WebP with the
// image-formats plugins, ...; detected from the data) and encodes it as PNG.
// Empty, with `error` set, when the data is not a readable image or its header
// claims a size outside ImageBounds (then nothing is decoded).
[[nodiscard]] QByteArray ConvertImageToPng(const QByteArray &encoded, QString *error = nullptr);

// The picture as PNG bytes at a fast compression level; empty when it cannot
// be encoded.
[[nodiscard]] QByteArray EncodePng(const QImage &image);
