/*
 * Keeps the advertising table in step with the record server. The query runs on a worker and
 * copies its rows into plain values. Back on this object's thread, apply() refills and saves the
 * table. If the query fails, apply() reloads data/Advertising.dat instead. A saved file that
 * cannot be read is deleted and reported as fatal. m_loading makes overlapping calls start nothing
 * until apply() runs.
 */
#include "ads/advertisementstore.h"

#include "foundation/apppath.h"
#include "foundation/backgroundcall.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"
#include "foundation/table.h"
#include "net/espoobject.h"
#include "net/servertime.h"

#include <QFile>
#include <QPointer>

#include <exception>

namespace {

const QString kUtility = QStringLiteral("Utility");

} // namespace

struct AdvertisementStore::Fetched
{
    // False when the query failed or threw. apply() then falls back to the saved file.
    bool ok = false;
    QVector<QVector<QVariant>> rows; // in the field order of cdsAdvertising
};

AdvertisementStore::AdvertisementStore(QObject *parent)
    : QObject(parent)
{
}

QString AdvertisementStore::filePath()
{
    return GetAppPath(QStringLiteral("data")) + QStringLiteral("Advertising.dat");
}

QString AdvertisementStore::damagedFileMessage()
{
    return tr("لطفا نرم افزار را مجددا اجرا کنید");
}

// Runs on a worker: nothing here touches a table that others can see.
AdvertisementStore::Fetched AdvertisementStore::fetch()
{
    // Takes rows whose date range contains today's Jalali date, that are active and that belong to
    // this product. The query fills a private Table, and its values are copied out by position, so
    // only plain values go back to the other thread.
    Fetched result;
    try {
        TEspoObject espo(QStringLiteral("CAdvertising"));
        espo.AddWhere(QStringLiteral("startDate"), QStringLiteral("lessThanOrEquals"),
                      GetCurrentDate(QStringLiteral("/")).jalaliDate);
        espo.AddWhere(QStringLiteral("endDate"), QStringLiteral("greaterThanOrEquals"),
                      GetCurrentDate(QStringLiteral("/")).jalaliDate);
        espo.AddWhere(QStringLiteral("active"), QStringLiteral("equals"), QStringLiteral("1"));
        espo.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"),
                      QStringLiteral("PlayStation"));
        if (!espo.Filter())
            return result;
        Table fetched(QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields());
        espo.FillData(&fetched);
        const int fieldCount = fetched.fields().size();
        for (int row = 0; row < fetched.totalRowCount(); ++row) {
            QVector<QVariant> values(fieldCount);
            for (int field = 0; field < fieldCount; ++field)
                values[field] = fetched.valueAt(row, field);
            result.rows << values;
        }
        result.ok = true;
    } catch (const std::exception &e) {
        AddLog(kUtility, QStringLiteral("getAllAd.Error"), QString::fromUtf8(e.what()), true);
        // Drops any rows already copied, so a partial list is never applied.
        result = Fetched();
    }
    return result;
}

void AdvertisementStore::getAllAd(Table *table)
{
    if (m_loading)
        return;
    if (!table && TMyDataModule::instance())
        table = TMyDataModule::instance()->cdsAdvertising();
    AddLog(kUtility, QStringLiteral("getAllAd"), QStringLiteral("Start"));
    // Cleared only in apply(), so a query that never returns keeps blocking later calls.
    m_loading = true;
    // The table may go before the answer is back; it is looked at only here.
    QPointer<Table> target(table);
    runInBackground(
        WorkerPool::shared(), this, []() { return fetch(); },
        [this, target](const Fetched &fetched) { apply(target, fetched); });
}

void AdvertisementStore::apply(Table *table, const Fetched &fetched)
{
    // Cleared before finished() is emitted, so a receiver may start a new load at once.
    m_loading = false;
    bool ok = false;
    if (!table) {
        AddLog(kUtility, QStringLiteral("getAllAd.Error"), QStringLiteral("no table"), true);
    } else if (fetched.ok) {
        // Controls are disabled for the bulk refill and enabled again after it.
        table->disableControls();
        table->emptyTable();
        const QVector<FieldDef> &fields = table->fields();
        for (const QVector<QVariant> &values : fetched.rows) {
            table->append();
            // Columns are matched by position and stop at the shorter of the two lists.
            for (int field = 0; field < fields.size() && field < values.size(); ++field)
                table->setValue(fields.at(field).name, values.at(field));
            table->post();
        }
        table->enableControls();
        SaveFailure failure;
        if (!table->saveToFile(filePath(), &failure)) {
            AddLog(kUtility, QStringLiteral("getAllAd.Save"), QStringLiteral("Error"), true);
            SaveFailures::report(failure);
        }
        // The table holds the fresh list even if saving it failed, so the result is still success.
        ok = true;
    } else if (QFile::exists(filePath())) {
        ok = table->loadFromFile(filePath());
        if (!ok) {
            AddLog(kUtility, QStringLiteral("getAllAd.Load"), QStringLiteral("Error"), true);
            // The unreadable file is removed so the next run does not meet it again.
            QFile::remove(filePath());
            Q_EMIT fatalFileError(damagedFileMessage());
        }
    }
    AddLog(kUtility, QStringLiteral("getAllAd"), QStringLiteral("End"));
    Q_EMIT finished(ok);
}
