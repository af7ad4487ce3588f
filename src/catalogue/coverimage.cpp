#include "catalogue/coverimage.h"

#include "foundation/apppath.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/imageconvert.h"
#include "foundation/savefile.h"
#include "net/curlrequest.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <webp/decode.h>

#include <mutex>

namespace {

const QString kLogClass = QStringLiteral("Utility");

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return !a.host().isEmpty() && scheme == b.scheme().toLower()
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

QByteArray download(const QString &address)
{
    net::HttpRequest request;
    request.url = net::encodeUrl(address);
    // Every hop must stay on the image host the first address was checked against.
    request.redirects = net::Redirects::SameOrigin;
    request.maxBodyBytes = net::kImageLimit;
    const net::HttpResponse response = net::performRequest(request);
    if (!response.answered) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Error"), QString(), true);
        return QByteArray();
    }
    return response.body;
}

} // namespace

bool isSafeTitleId(const QString &code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// data/game/, created by GetAppPath on first use and remembered for the
// application folder it belongs to: a re-check of thousands of titles asks for
// it twice per title. SetImageGame creates it again before it writes.
QString coverFolder()
{
    static std::mutex mutex;
    static QString wanted;
    static QString folder;
    const QString current = appFolderPath(QStringLiteral("data/game"), AppStore::Cache);
    std::lock_guard<std::mutex> lock(mutex);
    if (folder.isEmpty() || current != wanted) {
        folder = GetAppPath(QStringLiteral("data/game"), AppStore::Cache);
        wanted = current;
    }
    return folder;
}

} // namespace

QString coverFilePath(const QString &code)
{
    if (!isSafeTitleId(code))
        return QString();
    const QString folder = coverFolder();
    return folder.isEmpty() ? QString() : folder + code + QStringLiteral(".png");
}

QString coverDownloadAddress(const QString &urlImage)
{
    if (urlImage.isEmpty())
        return QString();
    if (urlImage.startsWith(QLatin1Char('/'))) {
        // "//host/..." would name another host.
        if (urlImage.startsWith(QLatin1String("//")) || urlImage.contains(QLatin1Char('\\')))
            return QString();
        const QString catalogue = Endpoints::ps4Catalogue();
        const QString address = catalogue + urlImage;
        return sameOrigin(QUrl(address), QUrl(catalogue)) ? address : QString();
    }
    const QUrl url(urlImage, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty())
        return QString();
    return sameOrigin(url, QUrl(Endpoints::ps4ImageHost())) ? urlImage : QString();
}

QSize webPSize(const QByteArray &data)
{
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()),
                     &width, &height))
        return QSize();
    return QSize(width, height);
}

QImage decodeWebP(const QByteArray &data)
{
    if (!ImageBounds::fits(webPSize(data)))
        return QImage();
    int width = 0;
    int height = 0;
    uint8_t *pixels = WebPDecodeBGRA(reinterpret_cast<const uint8_t *>(data.constData()),
                                     size_t(data.size()), &width, &height);
    if (!pixels)
        return QImage();
    // BGRA bytes are ARGB32 words on a little-endian machine; on a big-endian
    // one the channels would have to be swapped. The image owns the decoder's
    // buffer from here on.
    return QImage(
        pixels, width, height, qsizetype(width) * 4, QImage::Format_ARGB32,
        [](void *p) { WebPFree(p); }, pixels);
}

bool isCoverUsable(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).size() <= 0)
        return false;
    QImageReader reader(path);
    return reader.canRead() && reader.size().isValid();
}

bool SetImageGame(const TGame &game)
{
    const QString path = coverFilePath(game.code);
    if (path.isEmpty()) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Code"), game.code);
        if (isSafeTitleId(game.code) && !game.urlImage.isEmpty())
            SaveFailures::reportSkipped(SaveFailures::folderNotWritableMessage(
                appFolderPath(QStringLiteral("data/game"), AppStore::Cache)));
        return false;
    }
    if (isCoverUsable(path))
        return true;
    // An empty or undecodable file (a full disk under an older version, a
    // damaged copy) is no cover: it is fetched again.
    if (QFileInfo::exists(path)) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Damaged"), path);
        QFile::remove(path);
    }
    if (game.urlImage.isEmpty())
        return false;
    const QString address = coverDownloadAddress(game.urlImage);
    if (address.isEmpty()) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Address"), game.urlImage);
        return false;
    }
    const QByteArray bytes = download(address);
    if (bytes.isEmpty())
        return false;
    // Judged from the header before anything is decoded or kept.
    const bool ps4 = game.platform == QLatin1String("PS4");
    const QSize size = ps4 ? webPSize(bytes) : ImageBounds::headerSize(bytes);
    if (!ImageBounds::fits(size)) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Error"),
               game.code + QStringLiteral(": ") + ImageBounds::refusal(size), true);
        return false;
    }
    const QByteArray png = ps4                  ? EncodePng(decodeWebP(bytes))
        : game.platform == QLatin1String("PS5") ? ConvertImageToPng(bytes)
                                                : bytes;
    if (png.isEmpty()) {
        AddLog(kLogClass, QStringLiteral("GetImageGame.Error"),
               game.code + QStringLiteral(": the picture cannot be read"), true);
        return false;
    }
    // Saved like every other file, so a crash or a full disk never leaves a
    // broken cover behind that would be taken for a good one.
    SaveFailure failure;
    if (!saveFile(path, png, &failure)) {
        SaveFailures::report(failure);
        return false;
    }
    return true;
}
