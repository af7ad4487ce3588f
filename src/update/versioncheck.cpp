#include "update/versioncheck.h"

#include "foundation/eventlog.h"
#include "net/espoobject.h"
#include "update/clientversion.h"

namespace {

const QString kEntity = QStringLiteral("CVersion");
const QString kProductName = QStringLiteral("PlayStation");

bool stringMember(const Json &record, const char *name, QString &out)
{
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

} // namespace

TVersion &LastVersion()
{
    static TVersion last;
    return last;
}

void GetLastClientVersion(TVersion &v)
{
    AddLog(QStringLiteral("Utility"), QStringLiteral("getLastVersion"), QStringLiteral("Start"));
    {
        TEspoObject query(kEntity);
        query.AddWhere(QStringLiteral("active"), QStringLiteral("equals"), QStringLiteral("1"));
        query.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"), kProductName);
        query.AddOrder(QStringLiteral("date"), QStringLiteral("desc"));
        query.SetMaxRecord(1);
        if (query.Filter()) {
            const Json *list = query.GetData();
            if (list && list->is_array() && !list->empty() && list->front().is_object()) {
                const Json &record = list->front();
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

bool CheckClientVersion()
{
    TEspoObject query(kEntity);
    query.AddWhere(QStringLiteral("name"), QStringLiteral("equals"), ClientVersion());
    query.AddWhere(QStringLiteral("active"), QStringLiteral("equals"), QStringLiteral("1"));
    query.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"), kProductName);
    if (!query.Filter())
        return false;
    const Json *list = query.GetData();
    if (!list || !list->is_array() || list->empty()) {
        Q_EMIT VersionCheckNotifier::instance()->message(VersionCheckNotifier::mustUpdateMessage());
        return false;
    }
    TVersion newest;
    GetLastClientVersion(newest);
    // A newest version that could not be fetched is not news: only a version
    // the server named is announced.
    if (!newest.version.isEmpty() && newest.version != ClientVersion())
        Q_EMIT VersionCheckNotifier::instance()->message(VersionCheckNotifier::newVersionMessage());
    return true;
}

VersionCheckNotifier *VersionCheckNotifier::instance()
{
    static VersionCheckNotifier notifier;
    return &notifier;
}

QString VersionCheckNotifier::mustUpdateMessage()
{
    return QStringLiteral("کاربر گرامی نسخه جدید منتشر شده است. برای استفاده از نرم افزار نیاز "
                          "است که نسخه موجود خود را بروزرسانی کنید");
}

QString VersionCheckNotifier::newVersionMessage()
{
    return QStringLiteral("کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است.");
}
