/*
 * Sends start and click reports as single new records from the shared worker pool. The caller does
 * not wait. Each report carries its subject, a UTC time stamp, the local IP address and the
 * computer name. A report that throws is logged and dropped. g_workers counts reports in flight so
 * that TReportThread::waitForAll can wait for them.
 */
#include "ads/usagereports.h"

#include "foundation/backgroundcall.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/workercount.h"
#include "net/espoobject.h"
#include "platform/machinefacts.h"

#include <exception>

namespace {

const QString kUtility = QStringLiteral("Utility");

// Shared by every report worker, so waitForAll covers starts and clicks alike.
WorkerCount g_workers;

void sendReport(const QString &entity, const QString &subjectField, const QString &subject)
{
    // Nothing is rethrown, so a failed report only leaves a log line.
    try {
        TEspoObject record(entity);
        record.SetData(subjectField, ftString, subject);
        record.SetData(QStringLiteral("date"), ftString, ReportTimeStamp());
        record.SetData(QStringLiteral("ip"), ftString, GetLocalIp());
        record.SetData(QStringLiteral("computerName"), ftString, GetComputerName());
        record.Insert();
    } catch (const std::exception &e) {
        AddLog(kUtility, entity + QStringLiteral(".Error"), QString::fromUtf8(e.what()), true);
    }
}

} // namespace

QString ReportTimeStamp(const QDateTime &moment)
{
    // Converting to UTC first fixes the wall time: 14:30 at UTC+03:30 is written as 11:00:00.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ExecuteProduct()
{
    AddLog(kUtility, QStringLiteral("ExecuteProduct"), QStringLiteral("Start"));
    // The temporary can go at once, because start() copies what it needs into the worker's task.
    TExecuteProductThread().start();
    AddLog(kUtility, QStringLiteral("ExecuteProduct"), QStringLiteral("End"));
}

void ClickAd(const QString &id)
{
    AddLog(kUtility, QStringLiteral("ClickAd.id"), id, true);
    TAdClickThread worker;
    worker.AdId = id;
    worker.start();
    AddLog(kUtility, QStringLiteral("ClickAd"), QStringLiteral("End"), true);
}

bool TReportThread::waitForAll(int msecs)
{
    return g_workers.waitForAll(msecs);
}

void TReportThread::start() const
{
    // The subclass values are read here, on the calling thread, and captured by value. The token
    // from g_workers.track() travels in the closure, which keeps the report counted for
    // waitForAll.
    runInBackground(WorkerPool::shared(),
                    [entity = entity(), field = subjectField(), subject = subject(),
                     counted = g_workers.track()] { sendReport(entity, field, subject); });
}

QString TExecuteProductThread::entity() const
{
    return QStringLiteral("CExecuteProduct");
}

QString TExecuteProductThread::subjectField() const
{
    return QStringLiteral("cProductId");
}

QString TExecuteProductThread::subject() const
{
    return Endpoints::productId();
}

QString TAdClickThread::entity() const
{
    return QStringLiteral("CAdvertisingClick");
}

QString TAdClickThread::subjectField() const
{
    return QStringLiteral("cAdvertisingId");
}

QString TAdClickThread::subject() const
{
    return AdId;
}
