/*
 * Seeds a sample campaign for each placement of a product that has no advertisements yet. For each
 * placement in kSamples it counts the existing ads through the record store. For an empty
 * placement it copies each built-in picture out of the Qt resources into a temporary folder and
 * passes it to addAdvertising with dates, link and priority. The result message lists each
 * addition, followed by one line per placement left alone.
 */
#include "admin/sampleads.h"

#include "admin/admin.h"

#include "foundation/endpoints.h"

#include <QCalendar>
#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Outside any namespace, as the resource initialiser must be.
static void initSampleAdResources()
{
    Q_INIT_RESOURCE(sampleads);
}

namespace recordd {

namespace {

// One sample ad: its placement type, the picture's resource name, a path joined to the maker's
// site to form the link, and the hint text.
struct SampleAd
{
    const char *adType;
    const char *picture;
    const char *path; // on the maker's site
    const char *hint;
};

// A campaign for Varnock itself. The pictures are drawn by sampleadsmaker.cpp
// at twice the size of the frames that show them.
const SampleAd kSamples[] = {
    {"MAIN", "main-1.png", "/varnock/", "Varnock: see at a glance which games have new patches"},
    {"MAIN", "main-2.png", "/varnock/", "Check your whole PS4 and PS5 library in seconds"},
    {"BANNER_PS4", "banner-ps4-1.png", "/varnock/", "Varnock runs on Linux and Windows"},
    {"BANNER_PS4", "banner-ps4-2.png", "/varnock/", "Varnock tells you when a patch is out"},
};

// Formats a date in the Jalali calendar as zero-padded year/month/day.
QString solarDate(const QDate &date)
{
    const QCalendar::YearMonthDay ymd = QCalendar(QCalendar::System::Jalali).partsFromDate(date);
    return QStringLiteral("%1/%2/%3")
        .arg(ymd.year, 4, 10, QLatin1Char('0'))
        .arg(ymd.month, 2, 10, QLatin1Char('0'))
        .arg(ymd.day, 2, 10, QLatin1Char('0'));
}

// -1 when the list cannot be read.
qint64 advertisementCount(Backend &b, const QString &product, const QString &adType)
{
    const EntityDef &e = *findEntity("CAdvertising");
    ListQuery q;
    q.entity = &e;
    q.where.push_back({e.field("cProductName"), Condition::Equals, product});
    q.where.push_back({e.field("adType"), Condition::Equals, adType});
    // Only the total is needed, so at most one record is fetched.
    q.maxSize = 1;
    const StoreResult r = b.records->list(q);
    if (r.status != StoreStatus::Ok)
        return -1;
    return r.value["total"].get<qint64>();
}

QString makerPage(const char *path)
{
    QString site = Endpoints::makerSite().trimmed();
    // Trailing slashes are stripped, so a site ending in "/" joined with a path starting with "/"
    // gets one slash between them; an empty site gives an empty link.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site.isEmpty() ? QString() : site + QLatin1String(path);
}

} // namespace

bool seedAdvertising(Backend &b, const QString &product, QString *message)
{
    initSampleAdResources();
    QTemporaryDir pictures;
    if (!pictures.isValid()) {
        *message = QStringLiteral("cannot make a temporary folder for the sample banners");
        return false;
    }
    // Campaign dates in the server's Tehran day.
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(3 * 3600 + 30 * 60).date();
    QStringList done;
    QStringList kept;
    int priority = 0;
    QString lastType;
    for (const SampleAd &sample : kSamples) {
        const QString adType = QLatin1String(sample.adType);
        // Entries of one type must be adjacent in kSamples. The count is taken, and priority
        // reset, only when the type changes, so the two MAIN entries get priorities 1 and 2, and
        // the BANNER_PS4 ones get 1 and 2 again.
        if (adType != lastType) {
            lastType = adType;
            priority = 0;
            const qint64 count = advertisementCount(b, product, adType);
            if (count < 0) {
                *message = QStringLiteral("cannot read the advertisements");
                return false;
            }
            if (count > 0) {
                kept << adType;
                continue;
            }
        } else if (kept.contains(adType)) {
            continue;
        }
        const QString file = pictures.filePath(QLatin1String(sample.picture));
        if (!QFile::copy(QStringLiteral(":/sampleads/") + QLatin1String(sample.picture), file)) {
            *message = QStringLiteral("cannot write the sample banner %1")
                           .arg(QLatin1String(sample.picture));
            return false;
        }
        AdOptions o;
        o.image = file;
        o.adType = adType;
        o.link = makerPage(sample.path);
        o.hint = QLatin1String(sample.hint);
        // The campaign runs from 30 days before the server's day to 365 days after it.
        o.startDate = solarDate(today.addDays(-30));
        o.endDate = solarDate(today.addDays(365));
        o.priority = ++priority;
        o.product = product;
        QString added;
        if (!addAdvertising(b, o, &added)) {
            *message = added;
            return false;
        }
        done << added;
    }
    for (const QString &adType : kept)
        done << QStringLiteral("%1 already has %2 advertisements; nothing changed")
                    .arg(product, adType);
    *message = done.join(QLatin1Char('\n'));
    return true;
}

} // namespace recordd
