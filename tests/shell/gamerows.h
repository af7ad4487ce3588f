#pragma once

#include <QByteArray>
#include <QString>

class Table;

// One row of the game table as the tests write it.
struct GameRow
{
    GameRow(const QString &code, int state = 0, bool found = true, bool error = false)
        : code(code)
        , state(state)
        , found(found)
        , error(error)
    {
    }
    GameRow &withImage(const QByteArray &bytes)
    {
        image = bytes;
        return *this;
    }

    QString code;
    int state = 0;
    bool found = true;
    bool error = false;
    QString localVersion = QStringLiteral("01.00");
    QString lastPatch = QStringLiteral("01.00");
    QString title;
    QString path = QStringLiteral("/games/a");
    QByteArray image;
};

void appendGame(Table *table, const GameRow &row);
// A small PNG of one colour, as covers are stored.
QByteArray pngOfColor(int width, int height, unsigned rgb);
