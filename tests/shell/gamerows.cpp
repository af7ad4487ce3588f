#include "gamerows.h"

#include "foundation/table.h"

#include <QBuffer>
#include <QImage>

void appendGame(Table *table, const GameRow &row)
{
    table->append();
    table->setValue(QStringLiteral("code"), row.code);
    table->setValue(QStringLiteral("title"),
                    row.title.isEmpty() ? row.code + QStringLiteral(" title") : row.title);
    table->setValue(QStringLiteral("region"), QStringLiteral("EUR"));
    table->setValue(QStringLiteral("state"), row.state);
    table->setValue(QStringLiteral("found"), row.found);
    table->setValue(QStringLiteral("error"), row.error);
    table->setValue(QStringLiteral("localVersion"), row.localVersion);
    table->setValue(QStringLiteral("LastPatch"), row.lastPatch);
    table->setValue(QStringLiteral("path"), row.path);
    table->setValue(QStringLiteral("platform"), QStringLiteral("PS4"));
    if (!row.image.isEmpty())
        table->setValue(QStringLiteral("image"), row.image);
    table->post();
}

QByteArray pngOfColor(int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
