#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes an image of any format Qt can read (PNG, JPEG, TIFF, WebP with the
// image-formats plugins, ...; detected from the data) and encodes it as PNG.
// Empty, with `error` set, when the data is not a readable image.
[[nodiscard]] QByteArray ConvertImageToPng(const QByteArray &encoded, QString *error = nullptr);

// The picture as PNG bytes at a fast compression level; empty when it cannot
// be encoded.
[[nodiscard]] QByteArray EncodePng(const QImage &image);
