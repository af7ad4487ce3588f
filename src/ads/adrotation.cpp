/*
 * Drives one banner. The first ShowAd copies one placement's rows out of the shared advertising
 * table into its own list, sorted by priority. A timer then steps through that list. Each picture
 * is decoded the first time it is shown and kept for later turns. The click opens only http or
 * https links with a host, and reports the click first.
 */
#include "ads/adrotation.h"

#include "ads/adpicture.h"
#include "ads/usagereports.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString kClass = QStringLiteral("TfrmAdvertising");

// Makes a filter literal by doubling inner single quotes: O'Neil becomes 'O''Neil'.
QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

} // namespace

AdRotation::AdRotation(QObject *parent)
    : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("tmrAd"));
    connect(&m_timer, &QTimer::timeout, this, &AdRotation::tmrAdTimer);
}

bool AdRotation::isWebLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void AdRotation::ShowAd(const QString &AdType, int Secend, Table *source)
{
    AddLog(kClass, QStringLiteral("ShowAd.AdType"), AdType);
    m_hint.clear();
    m_link.clear();
    m_timer.stop();
    // Seconds to milliseconds: 15 gives 15000.
    m_timer.setInterval(Secend * 1000);
    // Only the first call reads the table. Later calls with another AdType still show the list
    // filled the first time.
    if (!m_created) {
        m_created = true;
        fill(AdType, source);
    }
    if (!m_items.isEmpty()) {
        m_current = 0;
        UpdateAd();
        m_timer.start();
    } else {
        // With nothing to show, the view is still told, so it picks up the cleared hint and link.
        Q_EMIT adChanged();
    }
    AddLog(kClass, QStringLiteral("ShowAd"), QStringLiteral("End"));
}

void AdRotation::fill(const QString &AdType, Table *source)
{
    if (!source && TMyDataModule::instance())
        source = TMyDataModule::instance()->cdsAdvertising();
    if (!source)
        return;
    // The table is shared. Its filter, filtering state and current row are put back after the
    // copy, so other users find it as it was.
    const QString savedFilter = source->filter();
    const bool savedFiltered = source->isFiltered();
    const int savedRow = source->currentRow();
    source->setFilter(QStringLiteral("adType=") + quoted(AdType));
    source->setFiltered(true);
    for (source->first(); !source->eof(); source->next()) {
        AdItem item;
        item.hint = source->text(QStringLiteral("hint"));
        item.link = source->text(QStringLiteral("link"));
        item.id = source->text(QStringLiteral("id"));
        item.image = source->bytes(QStringLiteral("image"));
        item.Priority = source->integer(QStringLiteral("priority"));
        m_items << item;
    }
    // Lower values first; advertisements of equal priority keep the server's order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const AdItem &a, const AdItem &b) { return a.Priority < b.Priority; });
    // One empty slot per item, same index as m_items. UpdateAd fills a slot on first display.
    m_decoded.fill(std::nullopt, m_items.size());
    source->setFilter(savedFilter);
    source->setFiltered(savedFiltered);
    source->setCurrentRow(savedRow);
}

void AdRotation::UpdateAd()
{
    if (m_current < 0 || m_current >= m_items.size())
        return;
    const AdItem &item = m_items.at(m_current);
    AddLog(kClass, QStringLiteral("UpdateAd.AdId"), item.id);
    std::optional<QImage> &decoded = m_decoded[m_current];
    // A failed decode is cached too, as a null image, so a broken picture is decoded and logged
    // only once.
    if (!decoded) {
        QString error;
        decoded = AdPicture::decode(item.image, &error);
        if (decoded->isNull())
            AddLog(kClass, QStringLiteral("UpdateAd.Picture"),
                   item.id + QStringLiteral(": ") + error);
    }
    m_picture = *decoded;
    m_hint = item.hint;
    m_link = item.link;
    Q_EMIT adChanged();
}

void AdRotation::tmrAdTimer()
{
    AddLog(kClass, QStringLiteral("tmrAdTimer"), QString());
    m_timer.stop();
    if (m_items.isEmpty())
        return;
    // Wraps around: with 3 items, index 2 goes back to 0.
    m_current = (m_current + 1) % m_items.size();
    UpdateAd();
    m_timer.start();
}

void AdRotation::AdImageClick()
{
    if (m_link.isEmpty())
        return;
    if (!linkOpens()) {
        AddLog(kClass, QStringLiteral("AdImageClick.Refused"), m_link, true);
        return;
    }
    // value() yields a default item, and so an empty id, if the index is out of range.
    ClickAd(m_items.value(m_current).id);
    DesktopOpen::openUrl(QUrl(m_link));
}

// For example, width 1920 gives 193.94, which rounds to 194.
int gamesBannerHeight(double width)
{
    // nearbyint rounds in the default mode, to nearest with halves to even.
    return int(std::nearbyint(width / 9.9));
}
