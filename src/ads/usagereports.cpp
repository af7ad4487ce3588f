#include "ads/usagereports.h"

#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/localhelpers.h"
#include "net/espoobject.h"
#include "net/servertime.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <exception>

namespace {

const QString kUtility = QStringLiteral("Utility");

QMutex g_workersLock;
QWaitCondition g_workersDone;
int g_workers = 0;

} // namespace

QString ReportTimeStamp(const TMyDate &date)
{
    return date.dateTime.addSecs(-(3 * 3600 + 30 * 60))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ExecuteProduct()
{
    AddLog(kUtility, QStringLiteral("ExecuteProduct"), QStringLiteral("Start"));
    QThreadPool::globalInstance()->start(new TExecuteProductThread);
    AddLog(kUtility, QStringLiteral("ExecuteProduct"), QStringLiteral("End"));
}

void ClickAd(const QString &id)
{
    AddLog(kUtility, QStringLiteral("ClickAd.id"), id, true);
    auto *worker = new TAdClickThread;
    worker->AdId = id;
    QThreadPool::globalInstance()->start(worker);
    AddLog(kUtility, QStringLiteral("ClickAd"), QStringLiteral("End"), true);
}

TReportThread::TReportThread()
{
    QMutexLocker locker(&g_workersLock);
    ++g_workers;
}

bool TReportThread::waitForAll(int msecs)
{
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    QMutexLocker locker(&g_workersLock);
    while (g_workers > 0) {
        if (!g_workersDone.wait(&g_workersLock, deadline))
            return false;
    }
    return true;
}

void TReportThread::run()
{
    try {
        TEspoObject record(entity());
        record.SetData(subjectField(), ftString, subject());
        record.SetData(QStringLiteral("date"), ftString,
                       ReportTimeStamp(GetCurrentDate(QStringLiteral("/"))));
        record.SetData(QStringLiteral("ip"), ftString, GetLocalIp());
        record.SetData(QStringLiteral("computerName"), ftString, GetComputerName());
        record.Insert();
    } catch (const std::exception &e) {
        AddLog(kUtility, entity() + QStringLiteral(".Error"), QString::fromUtf8(e.what()), true);
    }
    QMutexLocker locker(&g_workersLock);
    if (--g_workers == 0)
        g_workersDone.wakeAll();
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
