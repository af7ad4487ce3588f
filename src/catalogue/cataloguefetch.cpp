#include "catalogue/cataloguefetch.h"

#include "foundation/eventlog.h"
#include "net/curlrequest.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', QByteArray());
    }
    if (!charset.isEmpty() && charset.toLower() != "utf-8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace

CataloguePage fetchCataloguePage(const QString &url)
{
    AddLog(QStringLiteral("Utility"), QStringLiteral("GetHtml.url"), url);
    net::HttpRequest request;
    request.url = net::encodeUrl(url);
    request.acceptCompressed = true;
    request.redirects = net::Redirects::NoDowngrade;
    const net::HttpResponse response = net::performRequest(request);

    // The connection light shows the record server alone: a catalogue that
    // fails (or a Stop that cuts it short) does not report here.
    CataloguePage page;
    if (!response.answered)
        return page;
    page.answered = true;
    page.status = int(response.status);
    page.body = decodeBody(response.body, response.contentType);
    return page;
}

QString encodeTitleIdForUrl(const QString &code)
{
    // "." is encoded too, so an ID of ".." cannot become a dot segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(code, QByteArray(), QByteArray(".")));
}
