#include "update/versionfetch.h"

#include <QThread>

#include <memory>

void FetchLastClientVersion(QObject *context, std::function<void(const TVersion &)> done)
{
    auto result = std::make_shared<TVersion>(LastVersion());
    QThread *worker = QThread::create([result]() { GetLastClientVersion(*result); });
    // The connection ends with `context`; the worker object with its thread.
    QObject::connect(worker, &QThread::finished, context,
                     [result, done = std::move(done)]() { done(*result); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
