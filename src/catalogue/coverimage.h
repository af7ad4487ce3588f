#pragma once

#include "foundation/mytypes.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Covers are kept as data/game/<code>.png, fetched once per title.

// True for a title ID that may name a file: letters, digits, "-" and "_" only.
[[nodiscard]] bool isSafeTitleId(const QString &code);

// data/game/<code>.png below the application folder, or empty when the code is
// not a safe title ID.
QString coverFilePath(const QString &code);

// Where a cover address is fetched from: as it is when its scheme, host and
// port equal those of the PS4 image host; behind the PS4 catalogue address
// when it is a path starting with "/"; empty (not fetched) otherwise.
QString coverDownloadAddress(const QString &urlImage);

// The size a WebP header claims; invalid when the bytes are not WebP.
QSize webPSize(const QByteArray &data);

// Decodes WebP bytes into an ARGB32 image with the alpha channel kept; a null
// image when the bytes are not WebP or claim a size outside ImageBounds.
QImage decodeWebP(const QByteArray &data);

// Whether the cover file at `path` is there and its picture can be read: an
// empty or undecodable file counts as no cover.
[[nodiscard]] bool isCoverUsable(const QString &path);

// Fetches, converts and stores the cover of `game` unless a usable cover file
// exists or it has no address. True when a usable cover exists afterwards.
bool SetImageGame(const TGame &game);
