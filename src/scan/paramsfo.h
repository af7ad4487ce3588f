#pragma once

#include <QByteArray>
#include <QString>

// The keys of a param.sfo (little-endian "\0PSF" table of keys and values)
// that tell what a package is: its texts, and the one integer that says
// which system version it needs.
struct ParamSfo
{
    QString title; // TITLE
    QString titleId; // TITLE_ID
    QString contentId; // CONTENT_ID
    QString appVersion; // APP_VER, the package's version: "01.09"
    QString version; // VERSION
    QString category; // CATEGORY: "gd" game, "gp" patch, "ac" add-on, ...
    QString systemVersion; // SYSTEM_VER as the system shows it: 0x09008000 is "9.00"
};

// Reads `data` as a whole param.sfo. Every offset, length and count is checked
// against the data's size; a key or value that runs past its table, or is not
// terminated, makes the whole table unreadable. False with `error` set when
// the data is no param.sfo or cannot be read to its end.
[[nodiscard]] bool parseParamSfo(const QByteArray &data, ParamSfo *sfo, QString *error);
