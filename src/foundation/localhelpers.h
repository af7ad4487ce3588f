#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

class QIODevice;

// Decodes an image of any format Qt can read (PNG, JPEG, TIFF, WebP with the
// image-formats plugins, ...; detected from the data) and encodes it as PNG.
// Empty, with `error` set, when the data is not a readable image.
QByteArray ConvertImageToPng(const QByteArray &encoded, QString *error = nullptr);

// Writes the whole content of `stream` (from its first byte, whatever its
// position, which is restored) to <app>/data/<subFolder>/<fileName>.<extension>,
// replacing an existing file atomically. False, with `error` set, when the
// folder cannot be created, the name would leave the data folder, or the
// write fails.
bool SaveStreamToData(QIODevice *stream, const QString &fileName, const QString &subFolder,
                      const QString &extension, QString *error = nullptr);
bool SaveStreamToData(const QByteArray &data, const QString &fileName, const QString &subFolder,
                      const QString &extension, QString *error = nullptr);
// As SaveStreamToData, with the picture encoded as PNG whatever the extension.
bool SaveImageToData(const QImage &image, const QString &fileName, const QString &subFolder,
                     const QString &extension, QString *error = nullptr);

// "%.2f B" up to 1024 bytes, then KB, MB and GB (at-most comparisons), with
// the decimal separator of the user's locale.
QString FormatFileSize(double size);

// Parses "<date> <time>" (or the date alone) with formats such as "yyyy-MM-dd"
// and "hh:mm:ss" (24-hour); one-digit fields are accepted. nullopt when the
// text does not match.
std::optional<QDateTime> ParseDateTime(const QString &text, const QString &dateFormat,
                                       const QString &timeFormat);

// The machine's network name, at most 15 characters (as NetBIOS names are);
// empty when unknown.
QString GetComputerName();

// The first IPv4 address of an interface that is up and not loopback, in the
// order the system lists them; empty when there is none.
QString GetLocalIp();

// Deletes a file, or a folder with everything below it, permanently and
// silently. A symbolic link is removed, never followed. Empty paths and file
// system roots are ignored.
void DeletePath(const QString &path);
