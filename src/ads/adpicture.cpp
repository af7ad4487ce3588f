#include "ads/adpicture.h"

#include "catalogue/coverimage.h"

#include <QBuffer>
#include <QImageReader>

#include <webp/decode.h>

namespace AdPicture {

namespace {

bool fits(const QSize &size)
{
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide;
}

QImage fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return QImage();
}

} // namespace

QImage decode(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty())
        return fail(error, QStringLiteral("no picture"));
    if (bytes.size() > kMaxBytes)
        return fail(error, QStringLiteral("picture of %1 bytes is too large").arg(bytes.size()));

    int width = 0;
    int height = 0;
    if (WebPGetInfo(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                    &width, &height)) {
        if (!fits(QSize(width, height)))
            return fail(error,
                        QStringLiteral("picture of %1 x %2 is too large").arg(width).arg(height));
        const QImage image = decodeWebP(bytes);
        return image.isNull() ? fail(error, QStringLiteral("damaged WebP picture")) : image;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "bmp" && format != "jpeg" && format != "png" && format != "gif")
        return fail(error, QStringLiteral("unrecognised picture format"));
    // The header's size, read before anything is decoded.
    const QSize size = reader.size();
    if (!fits(size))
        return fail(error,
                    QStringLiteral("picture of %1 x %2 is too large or has no size")
                        .arg(size.width())
                        .arg(size.height()));
    QImage image;
    if (!reader.read(&image))
        return fail(error, reader.errorString());
    return image;
}

} // namespace AdPicture
