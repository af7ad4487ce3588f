#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// Writes the whole content of `stream` (from its first byte, whatever its
// position, which is restored) to <app>/data/<subFolder>/<fileName>.<extension>,
// replacing an existing file atomically. False, with `error` set, when the
// folder cannot be created, the name would leave the data folder, or the
// write fails.
[[nodiscard]] bool SaveStreamToData(QIODevice *stream, const QString &fileName,
                                    const QString &subFolder, const QString &extension,
                                    QString *error = nullptr);
[[nodiscard]] bool SaveStreamToData(const QByteArray &data, const QString &fileName,
                                    const QString &subFolder, const QString &extension,
                                    QString *error = nullptr);
// As SaveStreamToData, with the picture encoded as PNG whatever the extension.
[[nodiscard]] bool SaveImageToData(const QImage &image, const QString &fileName,
                                   const QString &subFolder, const QString &extension,
                                   QString *error = nullptr);

// Deletes a file, or a folder with everything below it, permanently and
// silently. A symbolic link is removed, never followed. Empty paths and file
// system roots are ignored.
void DeletePath(const QString &path);
