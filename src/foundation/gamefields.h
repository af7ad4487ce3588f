/*
 * Each field name of the game table is spelled once here. As C++17 inline variables, every file
 * that includes this header shares one object per name.
 */
#pragma once

#include <QString>

// Field names of the game table cdsPs4, for every reader and writer of it.
namespace GameField {
inline const QString title = QStringLiteral("title");
inline const QString region = QStringLiteral("region");
inline const QString code = QStringLiteral("code");
inline const QString urlImage = QStringLiteral("urlImage");
inline const QString platform = QStringLiteral("platform");
inline const QString localVersion = QStringLiteral("localVersion");
inline const QString state = QStringLiteral("state");
inline const QString category = QStringLiteral("category");
// The stored name is "LastPatch", capitalised unlike the other names. Changing any string here
// renames that field for every reader and writer.
inline const QString lastPatch = QStringLiteral("LastPatch");
inline const QString key = QStringLiteral("key");
inline const QString found = QStringLiteral("found");
inline const QString error = QStringLiteral("error");
inline const QString path = QStringLiteral("path");
inline const QString image = QStringLiteral("image");
} // namespace GameField
