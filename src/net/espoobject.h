#pragma once

#include "net/httpclient.h"
#include "net/jsonread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class Table;

// Types of a field value sent with Insert/Edit. Only the first three are sent.
enum TFieldType { ftString, ftInteger, ftBoolean, ftFloat, ftDateTime, ftBlob };

struct TEspoField
{
    QString fieldName;
    TFieldType fieldType = ftString;
    QVariant fieldValue;
};

// Client of the record server for one entity (CGame, CAdvertising, ...):
// list queries with conditions, order and size; create and update; named
// services; pictures and file addresses; copying a list into a Table.
//
// Addresses and the API key come from Endpoints (RecordServer, ApiKey). The
// key travels only as the x-api-key header and is never logged.
//
// One object per operation and per thread. Nothing here throws: Filter gives
// false, Insert/Edit an empty id, Execute/getImage nothing on failure.
class TEspoObject
{
public:
    explicit TEspoObject(const QString &objectName); // "Create"

    // Appends the condition where[i][attribute]=field&where[i][type]=op&where[i][value]=value.
    // Each of the three texts is percent-encoded so the server reads it unchanged.
    void AddWhere(const QString &fieldName, const QString &operation, const QString &value);
    // Appends a condition with a list of values, each as where[i][value][]=v:
    // AddWhere("code", "in", {"CUSA00001", "CUSA00002"}). The server takes at
    // most ListQueryWire::kMaxInValues values in one condition.
    void AddWhere(const QString &fieldName, const QString &operation, const QStringList &values);
    // orderBy=field&order=direction, replacing an earlier order.
    void AddOrder(const QString &fieldName, const QString &typeOeder);
    // maxSize=size; 0 sends none.
    void SetMaxRecord(int size);

    // The query text of Filter (conditions, order, size joined by "&").
    QString QueryText() const;

    // GET the entity's list; true when the answer holds an array "list".
    bool Filter();
    // The "list" of the last successful Filter, or nullptr. Owned by this object.
    const Json *GetData() const;

    // GET/POST/... API base + entity + "/" + service, without the API key.
    std::optional<Json> Execute(const QString &Service, RestMethod Method);

    void SetData(const QString &fieldName, TFieldType fieldType, const QVariant &fieldValue);
    // POST the fields; the new record's "id", or empty (error answer, 409, no "id", ...).
    QString Insert();
    // PUT the fields to entity/Id; the record's "id", or empty.
    QString Edit(const QString &Id);

    // GET `url` with the API key, 2 s response time-out. The body of any
    // answer (reports connected), or nothing on failure (reports lost).
    [[nodiscard]] static std::optional<QByteArray> getImage(const QString &url);

    static QString GetImageUrl(const QString &fileId); // server + "?entryPoint=image&id=" + id
    static QString
    GetDownloadUrl(const QString &fileId); // server + "?entryPoint=download&id=" + id
    static QString GetApiKey();
    static QString BaseUrl(); // server + "/api/v1/"

    // Appends one row per element of the last list to `table`: fields by name,
    // booleans from "true"/"false" or numbers, binary fields fetched with
    // getImage from the address of the field named <field>Id. A row whose
    // member cannot be converted to its field's type is not posted.
    void FillData(Table *table);

private:
    void appendCondition(const QString &fieldName, const QString &operation);
    QString CallPostRestEspo(const QString &id, RestMethod method);
    std::optional<QByteArray> bodyText() const;

    QString m_objectName;
    QString m_whereStr;
    QString m_orderStr;
    int m_maxSize = 0;
    int m_countWhere = 0;
    std::optional<Json> m_listDate;
    QVector<TEspoField> m_fields;
};
