/*
 * Checks AdPicture::decode. Each banner format decodes to the size it was made with; empty,
 * foreign, truncated, unsupported or oversized input gives a null image and a non-empty error; a
 * picture exactly at the side bound still decodes.
 */
#include "adsfixture.h"

#include "ads/adpicture.h"

#include <QImage>

TEST(AdPictureTest, EveryBannerFormatIsRecognisedFromItsBytes)
{
    struct Case
    {
        QByteArray format;
        QSize size;
    };
    const Case cases[] = {
        {"bmp", {80, 25}}, {"jpeg", {80, 25}}, {"png", {80, 25}},
        {"gif", {1, 1}},   {"webp", {80, 25}},
    };
    for (const Case &c : cases) {
        QString error;
        const QImage image
            = AdPicture::decode(testPicture(c.format, c.size, QColor(200, 30, 30)), &error);
        EXPECT_EQ(image.size(), c.size) << c.format.constData() << ": " << qPrintable(error);
    }
}

TEST(AdPictureTest, UnusableOrOversizedBytesGiveNoPicture)
{
    // A valid PNG header followed by kMaxBytes zero bytes, so only the byte bound can refuse it.
    QByteArray padded = testPicture("png", {4, 4}, Qt::blue);
    padded.append(QByteArray(AdPicture::kMaxBytes, '\0'));
    const QByteArray png = testPicture("png", {4, 4}, Qt::blue);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a picture", QByteArrayLiteral("<html>not a picture</html>")},
        {"cut short", png.left(png.size() / 2)},
        {"a format banners do not use", testPicture("tiff", {4, 4}, Qt::blue)},
        {"over the byte bound", padded},
        {"PNG wider than the bound", testPicture("png", {AdPicture::kMaxSide + 1, 1}, Qt::blue)},
        {"PNG taller than the bound", testPicture("png", {1, AdPicture::kMaxSide + 1}, Qt::blue)},
        {"WebP wider than the bound", testPicture("webp", {AdPicture::kMaxSide + 1, 1}, Qt::blue)},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_TRUE(AdPicture::decode(c.bytes, &error).isNull()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // At the bound itself the picture is still shown.
    EXPECT_EQ(AdPicture::decode(testPicture("png", {AdPicture::kMaxSide, 1}, Qt::blue)).width(),
              AdPicture::kMaxSide);
}
