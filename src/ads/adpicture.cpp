/*
 * Turns banner bytes into an image, refusing empty or oversized input. WebP is recognised by its
 * header and decoded separately. Otherwise QImageReader detects the format from the bytes, and
 * only BMP, JPEG, PNG and GIF pass. In both paths the pixel size from the header is checked
 * against ImageBounds before any decoding, so a huge declared size is refused without allocating
 * it.
 */
#include "ads/adpicture.h"

#include "catalogue/coverimage.h"

#include <QBuffer>
#include <QImageReader>

namespace AdPicture {

namespace {

// Sets `error` only when the caller asked for one, and always returns a null image, so each
// refusal is a single return.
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

    // An invalid size means the bytes are not WebP, and QImageReader gets them instead.
    const QSize webp = webPSize(bytes);
    if (webp.isValid()) {
        if (!ImageBounds::fits(webp))
            return fail(error, ImageBounds::refusal(webp));
        const QImage image = decodeWebP(bytes);
        return image.isNull() ? fail(error, QStringLiteral("damaged WebP picture")) : image;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // The format is sniffed from the content, not from a name. Anything outside these four is
    // refused even if Qt could read it.
    if (format != "bmp" && format != "jpeg" && format != "png" && format != "gif")
        return fail(error, QStringLiteral("unrecognised picture format"));
    // The header's size, read before anything is decoded.
    const QSize size = reader.size();
    if (!ImageBounds::fits(size))
        return fail(error, ImageBounds::refusal(size));
    QImage image;
    if (!reader.read(&image))
        return fail(error, reader.errorString());
    return image;
}

} // namespace AdPicture
