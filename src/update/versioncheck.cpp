/*
 * Reads the record server's version records for this product and turns the answers into a yes/no
 * gate plus user messages. GetLastClientVersion asks for the newest active record and copies it
 * into the caller's TVersion only when the record is complete. askClientVersionGate does the
 * network part: first whether the running version is published and active, then the newest
 * version. answerClientVersionGate then emits messages through the notifier singleton and gives
 * the result. CheckClientVersion runs both halves on one thread; CheckClientVersionInBackground
 * runs the first on a worker and the second on the context's thread.
 */
#include "update/versioncheck.h"

#include "foundation/backgroundcall.h"
#include "foundation/eventlog.h"
#include "net/espoobject.h"
#include "update/clientversion.h"

namespace {

// Entity name shared by both queries, so both read the same table of version records.
const QString kEntity = QStringLiteral("CVersion");
const QString kProductName = QStringLiteral("PlayStation");

// Returns false and leaves `out` untouched when the member is missing or is not a JSON string, so
// a numeric "id" counts as missing.
bool stringMember(const Json &record, const char *name, QString &out)
{
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

} // namespace

// Function-local static, built on first call and shared by every caller through the returned
// reference.
TVersion &LastVersion()
{
    static TVersion last;
    return last;
}

// `v` keeps its old content whenever the filter fails, the list is empty, the first entry is not
// an object or a field is missing. The closing log line then shows that old version.
void GetLastClientVersion(TVersion &v)
{
    AddLog(QStringLiteral("Utility"), QStringLiteral("getLastVersion"), QStringLiteral("Start"));
    {
        TEspoObject query(kEntity);
        query.AddWhere(QStringLiteral("active"), QStringLiteral("equals"), QStringLiteral("1"));
        query.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"), kProductName);
        // Newest date first, with only one record, so the single record returned is the latest
        // published version.
        query.AddOrder(QStringLiteral("date"), QStringLiteral("desc"));
        query.SetMaxRecord(1);
        if (query.Filter()) {
            const Json *list = query.GetData();
            if (list && list->is_array() && !list->empty() && list->front().is_object()) {
                const Json &record = list->front();
                // Scratch copy: the fields go into `v` only after all four matched, so a partial
                // record never mixes with the previous version.
                TVersion found;
                // All four or none: a half-filled record would send the update
                // window to a file that does not belong to the version it shows.
                if (stringMember(record, "id", found.id)
                    && stringMember(record, "name", found.version)
                    && stringMember(record, "fileId", found.fileId)
                    && stringMember(record, "fileName", found.fileName)) {
                    v.id = found.id;
                    v.version = found.version;
                    v.fileId = found.fileId;
                    v.fileName = found.fileName;
                    // Optional: an unsigned version is still a version, it
                    // just cannot be installed.
                    v.signature.clear();
                    stringMember(record, "signature", v.signature);
                }
            }
        }
    }
    AddLog(QStringLiteral("Utility"), QStringLiteral("getLastVersion.Version"), v.version);
}

// Three outcomes. A failed request gives NoAnswer, no matching record gives NotPublished, and any
// match gives Published plus a second query for the newest version. Nothing is emitted here, so it
// may run on a worker.
ClientVersionGate askClientVersionGate()
{
    ClientVersionGate gate;
    TEspoObject query(kEntity);
    query.AddWhere(QStringLiteral("name"), QStringLiteral("equals"), ClientVersion());
    query.AddWhere(QStringLiteral("active"), QStringLiteral("equals"), QStringLiteral("1"));
    query.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"), kProductName);
    if (!query.Filter())
        return gate;
    const Json *list = query.GetData();
    if (!list || !list->is_array() || list->empty()) {
        gate.answer = ClientVersionGate::NotPublished;
        return gate;
    }
    gate.answer = ClientVersionGate::Published;
    // Left empty when this fetch fails; answerClientVersionGate treats an empty name as no news.
    GetLastClientVersion(gate.newest);
    return gate;
}

// NoAnswer is silent and refuses. NotPublished emits the must-update text and refuses. Published
// allows, and announces only when the newest name differs from the running one.
bool answerClientVersionGate(const ClientVersionGate &gate)
{
    switch (gate.answer) {
    case ClientVersionGate::NoAnswer:
        return false;
    case ClientVersionGate::NotPublished:
        Q_EMIT VersionCheckNotifier::instance()->message(VersionCheckNotifier::mustUpdateMessage());
        return false;
    case ClientVersionGate::Published:
        break;
    }
    // A newest version that could not be fetched is not news: only a version
    // the server named is announced.
    if (!gate.newest.version.isEmpty() && gate.newest.version != ClientVersion())
        Q_EMIT VersionCheckNotifier::instance()->message(VersionCheckNotifier::newVersionMessage());
    return true;
}

bool CheckClientVersion()
{
    return answerClientVersionGate(askClientVersionGate());
}

// One static pool serves every call. Only askClientVersionGate runs on it; the answer and `done`
// run in the completion lambda.
void CheckClientVersionInBackground(QObject *context, std::function<void(bool allowed)> done)
{
    static WorkerPool pool;
    runInBackground(&pool, context, askClientVersionGate,
                    [done = std::move(done)](const ClientVersionGate &gate) {
                        const bool allowed = answerClientVersionGate(gate);
                        done(allowed);
                    });
}

// Function-local static singleton, so every sender emits on the same object and one connection
// receives every message.
VersionCheckNotifier *VersionCheckNotifier::instance()
{
    static VersionCheckNotifier notifier;
    return &notifier;
}

QString VersionCheckNotifier::mustUpdateMessage()
{
    return tr("کاربر گرامی نسخه جدید منتشر شده است. برای استفاده از نرم افزار نیاز "
              "است که نسخه موجود خود را بروزرسانی کنید");
}

QString VersionCheckNotifier::newVersionMessage()
{
    return tr("کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است.");
}
