#include "imageconvert.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

namespace ImageBounds {

bool fits(const QSize &size)
{
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide
        && qint64(size.width()) * size.height() <= kMaxPixels;
}

QSize headerSize(const QByteArray &encoded)
{
    QBuffer in;
    in.setData(encoded);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    return reader.canRead() ? reader.size() : QSize();
}

QString refusal(const QSize &size)
{
    if (!size.isValid())
        return QStringLiteral("picture has no size");
    return QStringLiteral("picture of %1 x %2 is too large").arg(size.width()).arg(size.height());
}

} // namespace ImageBounds

// PNG at zlib level 1 (Qt's quality 80): a detailed 512x512 cover is written
// about five times faster than at the default level, for a file about a tenth
// larger. A title lookup waits for it, title after title.
QByteArray EncodePng(const QImage &image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setQuality(80);
    return writer.write(image) ? png : QByteArray();
}

QByteArray ConvertImageToPng(const QByteArray &encoded, QString *error)
{
    QBuffer in;
    in.setData(encoded);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    if (reader.canRead() && !ImageBounds::fits(reader.size())) {
        setError(error, ImageBounds::refusal(reader.size()));
        return QByteArray();
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, QStringLiteral("Not a readable image: %1").arg(reader.errorString()));
        return QByteArray();
    }
    QByteArray png = EncodePng(image);
    if (png.isEmpty())
        setError(error, QStringLiteral("Cannot encode the image as PNG"));
    return png;
}
