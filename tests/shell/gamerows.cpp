/*
 * Builds the game table contents and cover images that the shell tests start from. appendGame adds
 * one committed row from a GameRow, filling the region and platform with fixed values. pngOfColor
 * produces PNG bytes to use as a row's image.
 */
#include "gamerows.h"

#include "foundation/gamefields.h"
#include "foundation/table.h"

#include <QBuffer>
#include <QImage>

void appendGame(Table *table, const GameRow &row)
{
    table->append();
    table->setValue(GameField::code, row.code);
    // An empty title becomes the code followed by " title", e.g. "CUSA00001 title", so every row
    // shows some title.
    table->setValue(GameField::title,
                    row.title.isEmpty() ? row.code + QStringLiteral(" title") : row.title);
    table->setValue(GameField::region, QStringLiteral("EUR"));
    table->setValue(GameField::state, row.state);
    table->setValue(GameField::found, row.found);
    table->setValue(GameField::error, row.error);
    table->setValue(GameField::localVersion, row.localVersion);
    table->setValue(GameField::lastPatch, row.lastPatch);
    table->setValue(GameField::path, row.path);
    table->setValue(GameField::platform, QStringLiteral("PS4"));
    // Without image bytes the image field is left unset rather than given an empty value.
    if (!row.image.isEmpty())
        table->setValue(GameField::image, row.image);
    table->post();
}

QByteArray pngOfColor(int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into the in-memory byte array through the buffer; no file is written.
    image.save(&buffer, "PNG");
    return bytes;
}
