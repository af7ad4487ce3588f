/*
 * Talks to the record server for one entity, named at construction. AddWhere, AddOrder and
 * SetMaxRecord build percent-encoded query text. QueryText joins that text, and Filter sends it as
 * a GET, keeping the answer's "list" array for GetData and FillData. SetData collects typed
 * fields, which bodyText writes as a JSON object for Insert (POST) or Edit (PUT); both return the
 * answer's "id". FillData copies each list element into a Table row, converting member text to
 * each field's type and fetching pictures through getImage.
 */
#include "net/espoobject.h"

#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "net/connectionstate.h"
#include "net/curlrequest.h"
#include "net/listquerywire.h"
#include "net/restcall.h"

#include <QUrl>

#include <cmath>
#include <exception>

namespace {

const QString kClass = QStringLiteral("TEspoObject");

// Every entry of this file is logged under kClass; here saveNow is passed true only on error
// paths.
void log(const QString &tag, const QString &text, bool saveNow = false)
{
    AddLog(kClass, tag, text, saveNow);
}

// Names and values travel percent-encoded, so "&", "=", "+" or "#" inside a
// value reach the server as part of that value.
QString encoded(const QString &text)
{
    // QUrl::toPercentEncoding keeps only unreserved characters as they are, so "a&b c" becomes
    // "a%26b%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString wireName(std::string_view name)
{
    // The explicit length means the string_view needs no terminating zero.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Keys are inserted without encoding; only field names, operations and values are percent-encoded.
QString wireWhereKey(int index, ListQueryWire::WherePart part)
{
    return QString::fromStdString(ListQueryWire::whereKey(index, part));
}

RestHeader apiKeyHeader()
{
    // The key is read from Endpoints at each call rather than kept.
    return RestHeader {QStringLiteral("x-api-key"), Endpoints::apiKey()};
}

// One "name":value member of a request body; nothing for types that are not sent.
std::optional<std::string> memberText(const TEspoField &field, bool &ok)
{
    // ok starts true, so skipped types report success and only an unreadable integer fails the
    // whole body.
    ok = true;
    Json value;
    switch (field.fieldType) {
    case ftString:
        value = field.fieldValue.toString().toStdString();
        break;
    case ftInteger: {
        // Integers are read through double, so "42" and "42.0" both pass; non-numbers, NaN or
        // infinity set ok false, and bodyText then abandons the request.
        const double number = field.fieldValue.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            ok = false;
            return std::nullopt;
        }
        // Whole numbers below 9.0e18 in size go out without a fraction ("42.0" gives 42); the
        // bound keeps the cast under the qint64 limit of about 9.22e18, and values such as 4.5
        // stay floating point.
        if (number == std::floor(number) && std::fabs(number) < 9.0e18)
            value = static_cast<qint64>(number);
        else
            value = number;
        break;
    }
    case ftBoolean:
        value = field.fieldValue.toBool();
        break;
    // ftFloat, ftDateTime and ftBlob give nothing with ok still true, so bodyText leaves them out
    // without a log line.
    default:
        return std::nullopt;
    }
    // The name is dumped as a JSON string, so quotes and backslashes in it are escaped; the
    // replace handler substitutes invalid UTF-8 instead of throwing.
    const Json name = field.fieldName.toStdString();
    return name.dump(-1, ' ', false, Json::error_handler_t::replace) + ':'
        + value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text of a JSON member converted for a table field; false when it does not fit the type.
bool convertForField(const QString &text, FieldType type, QVariant &out)
{
    switch (type) {
    case FieldType::Boolean: {
        const QString lower = text.trimmed().toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
            out = lower == QLatin1String("true");
            return true;
        }
        // Otherwise any number counts, nonzero as true: "1" or "2.5" give true and "0" gives
        // false, while "yes" or empty text fail.
        bool ok = false;
        const double number = text.toDouble(&ok);
        out = number != 0;
        return ok;
    }
    case FieldType::Integer: {
        bool ok = false;
        // Only whole numbers in int range pass; "3.5" or empty text fail, so a JSON null, which
        // reads as empty text, rejects the row.
        const int number = text.toInt(&ok);
        out = number;
        return ok;
    }
    case FieldType::DateTime: {
        // Empty text, which a JSON null also gives, is refused before any format is tried.
        if (text.isEmpty())
            return false;
        // Three formats are tried in turn: date and time separated by a space, then ISO with
        // optional milliseconds, then a bare date taken at the start of that day.
        QDateTime value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!value.isValid())
            value = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!value.isValid()) {
            const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                value = date.startOfDay();
        }
        out = value;
        return value.isValid();
    }
    case FieldType::Binary:
        // Binary members present as text are stored as their UTF-8 bytes, and no picture is
        // fetched for them.
        out = text.toUtf8();
        return true;
    case FieldType::Text:
        out = text;
        return true;
    }
    return false;
}

} // namespace

TEspoObject::TEspoObject(const QString &objectName)
    : m_objectName(objectName)
{
    log(QStringLiteral("Create.ObjectName"), objectName);
}

void TEspoObject::AddWhere(const QString &fieldName, const QString &operation, const QString &value)
{
    appendCondition(fieldName, operation);
    // appendCondition has already advanced the counter, so m_countWhere - 1 is this condition's
    // index.
    m_whereStr += QLatin1Char('&') + wireWhereKey(m_countWhere - 1, ListQueryWire::WherePart::Value)
        + QLatin1Char('=') + encoded(value);
}

void TEspoObject::AddWhere(const QString &fieldName, const QString &operation,
                           const QStringList &values)
{
    appendCondition(fieldName, operation);
    // Each value repeats the same key: {"a","b"} adds two pairs for this one condition, and an
    // empty list adds a condition with no value.
    const QString key = QLatin1Char('&')
        + wireWhereKey(m_countWhere - 1, ListQueryWire::WherePart::ValueItem) + QLatin1Char('=');
    for (const QString &value : values)
        m_whereStr += key + encoded(value);
}

void TEspoObject::appendCondition(const QString &fieldName, const QString &operation)
{
    // Post-increment, so the first condition uses index 0 and m_countWhere ends as the number of
    // conditions.
    const int i = m_countWhere++;
    // The separator goes only between conditions, so the text never starts with "&".
    if (!m_whereStr.isEmpty())
        m_whereStr += QLatin1Char('&');
    m_whereStr += wireWhereKey(i, ListQueryWire::WherePart::Attribute) + QLatin1Char('=')
        + encoded(fieldName);
    m_whereStr += QLatin1Char('&') + wireWhereKey(i, ListQueryWire::WherePart::Type)
        + QLatin1Char('=') + encoded(operation);
}

void TEspoObject::AddOrder(const QString &fieldName, const QString &typeOeder)
{
    // Assigned, not appended, so only the last AddOrder is sent.
    m_orderStr = wireName(ListQueryWire::kOrderBy) + QLatin1Char('=') + encoded(fieldName)
        + QLatin1Char('&') + wireName(ListQueryWire::kOrder) + QLatin1Char('=')
        + encoded(typeOeder);
}

void TEspoObject::SetMaxRecord(int size)
{
    // Zero or a negative size leaves the size part out of QueryText.
    m_maxSize = size;
}

QString TEspoObject::QueryText() const
{
    // Empty parts are skipped so no stray "&" appears; with nothing set the text is empty and
    // callRestApi adds no "?".
    QStringList parts;
    if (!m_whereStr.isEmpty())
        parts << m_whereStr;
    if (!m_orderStr.isEmpty())
        parts << m_orderStr;
    if (m_maxSize > 0)
        parts << wireName(ListQueryWire::kMaxSize) + QLatin1Char('=') + QString::number(m_maxSize);
    return parts.join(QLatin1Char('&'));
}

bool TEspoObject::Filter()
{
    log(QStringLiteral("Filter"), QStringLiteral("Start"));
    bool result = false;
    try {
        log(QStringLiteral("CallGetRestEspo"), QStringLiteral("Start"));
        // GET base/entity?query with the API key header; the redirect refusal keeps the key on the
        // record server, and the outcome goes to the connection light.
        std::optional<Json> answer = net::callRestApi(
            BaseUrl(), m_objectName, QString(), QueryText(), std::nullopt, RestMethod::Get,
            apiKeyHeader(), net::Redirects::Refuse, net::Reachability::Reported);
        log(QStringLiteral("CallGetRestEspo"), QStringLiteral("End"));
        Json list;
        // Only an object holding an array "list" counts: the error object for a 404 or 409 has
        // none, so Filter gives false and keeps any earlier list.
        if (answer && TryGetJsonArray(*answer, QStringLiteral("list"), list)) {
            m_listDate = std::move(list);
            result = true;
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Filter.Error"), QString::fromUtf8(e.what()), true);
    }
    log(QStringLiteral("Filter.Result"), BoolText(result));
    log(QStringLiteral("Filter"), QStringLiteral("End"));
    return result;
}

const Json *TEspoObject::GetData() const
{
    // nullptr until a Filter succeeds; after that the same address stays, and each later
    // successful Filter replaces what it points to.
    return m_listDate ? &*m_listDate : nullptr;
}

std::optional<Json> TEspoObject::Execute(const QString &Service, RestMethod Method)
{
    log(QStringLiteral("Execute.Service"), Service);
    // No extra header is given, so no API key is sent; an error object is returned and logged like
    // any other answer.
    std::optional<Json> answer
        = net::callRestApi(BaseUrl(), m_objectName, Service, QString(), std::nullopt, Method,
                           std::nullopt, net::Redirects::Refuse, net::Reachability::Reported);
    if (answer)
        log(QStringLiteral("Execute.Result"), JsonText(*answer));
    return answer;
}

void TEspoObject::SetData(const QString &fieldName, TFieldType fieldType,
                          const QVariant &fieldValue)
{
    // Fields are only appended and never cleared here, so a name given twice is sent twice and a
    // second Insert resends earlier fields.
    m_fields.append(TEspoField {fieldName, fieldType, fieldValue});
}

std::optional<QByteArray> TEspoObject::bodyText() const
{
    // Built by hand so members keep their order, a name added twice is sent twice.
    QByteArray text = QByteArrayLiteral("{");
    // first decides whether a comma comes before a member, so skipped fields leave no gap: name
    // "A" (ftString), x (ftFloat) and n "3" (ftInteger) give {"name":"A","n":3}.
    bool first = true;
    for (const TEspoField &field : m_fields) {
        bool ok = true;
        const std::optional<std::string> member = memberText(field, ok);
        // One unreadable integer cancels the whole body, so no partial record is sent.
        if (!ok) {
            log(QStringLiteral("CallPostRestEspo.Error"),
                QStringLiteral("Field %1 is not a number").arg(field.fieldName), true);
            return std::nullopt;
        }
        if (!member)
            continue;
        if (!first)
            text += ',';
        text += QByteArray::fromStdString(*member);
        first = false;
    }
    // With no fields, or only skipped types, the body is "{}".
    text += '}';
    return text;
}

QString TEspoObject::CallPostRestEspo(const QString &id, RestMethod method)
{
    QString newId;
    try {
        const std::optional<QByteArray> body = bodyText();
        // Without a body no request is made and the id is empty.
        if (!body)
            return QString();
        log(QStringLiteral("CallPostRestEspo"), QStringLiteral("Start"));
        // An empty id posts to the entity itself, as Insert does; a given id goes to entity/id, as
        // Edit does.
        const std::optional<Json> answer
            = net::callRestApi(BaseUrl(), m_objectName, id, QString(), body, method, apiKeyHeader(),
                               net::Redirects::Refuse, net::Reachability::Reported);
        log(QStringLiteral("CallPostRestEspo"), QStringLiteral("End"));
        // TryGetJsonText clears newId when "id" is missing, so an error object such as
        // {"status":"409","error":"Conflict"} yields an empty id.
        if (answer)
            TryGetJsonText(*answer, QStringLiteral("id"), newId);
    } catch (const std::exception &e) {
        log(QStringLiteral("CallPostRestEspo.Error"), QString::fromUtf8(e.what()), true);
        newId.clear();
    }
    return newId;
}

QString TEspoObject::Insert()
{
    return CallPostRestEspo(QString(), RestMethod::Post);
}

QString TEspoObject::Edit(const QString &Id)
{
    return CallPostRestEspo(Id, RestMethod::Put);
}

std::optional<QByteArray> TEspoObject::getImage(const QString &url)
{
    log(QStringLiteral("getImage.url"), url);
    net::HttpRequest request;
    request.url = net::encodeUrl(url);
    request.headers << QByteArrayLiteral("x-api-key: ") + Endpoints::apiKey().toUtf8();
    // A 60 s connect limit but a 2 s idle limit, so a stalled picture fails quickly within
    // FillData's row loop.
    request.connectTimeoutSec = 60;
    request.idleTimeoutSec = 2;
    // The key goes to the record server only: a redirect is a failure.
    request.redirects = net::Redirects::Refuse;
    request.maxBodyBytes = net::kImageLimit;
    const net::HttpResponse response = net::performRequest(request);
    std::optional<QByteArray> result;
    // Any answer, a 404 page included, counts as reachable and its body is returned; FillData
    // stores it only when it is non-empty.
    if (response.answered) {
        InternetConnection(true);
        result = response.body;
    } else {
        // Lost is reported only while net::transfersAborted() is false.
        if (!net::transfersAborted())
            InternetConnection(false);
        log(QStringLiteral("getImage.Error"), QString());
    }
    log(QStringLiteral("getImage"), QStringLiteral("End"));
    return result;
}

QString TEspoObject::GetImageUrl(const QString &fileId)
{
    // fileId is percent-encoded, so an "&" or "#" in it cannot end the id parameter.
    return Endpoints::recordServer() + QStringLiteral("?entryPoint=image&id=") + encoded(fileId);
}

QString TEspoObject::GetDownloadUrl(const QString &fileId)
{
    return Endpoints::recordServer() + QStringLiteral("?entryPoint=download&id=") + encoded(fileId);
}

QString TEspoObject::GetApiKey()
{
    return Endpoints::apiKey();
}

QString TEspoObject::BaseUrl()
{
    // Ends in "/" because callRestApi appends the entity name directly: "CGame" becomes
    // <server>/api/v1/CGame.
    return Endpoints::recordServer() + QStringLiteral("/api/v1/");
}

void TEspoObject::FillData(Table *table)
{
    // A null table is ignored without a log line.
    if (!table)
        return;
    log(QStringLiteral("FillData.ClientDataSet"), table->name());
    // Before any successful Filter there is no list, so nothing is appended.
    if (!m_listDate || !m_listDate->is_array()) {
        log(QStringLiteral("FillData"), QStringLiteral("End"));
        return;
    }
    for (const Json &element : *m_listDate) {
        // Every element opens a row, which is closed below by post or cancel.
        table->append();
        bool rowOk = true;
        for (const FieldDef &field : table->fields()) {
            QString text;
            // Present members, null included as empty text, are converted; an absent member, or
            // one holding an object or array, leaves a non-binary field unset.
            if (TryGetJsonText(element, field.name, text)) {
                QVariant value;
                if (!convertForField(text, field.type, value)) {
                    log(QStringLiteral("FillData.Error"),
                        QStringLiteral("%1: \"%2\" does not fit the field").arg(field.name, text),
                        true);
                    rowOk = false;
                    break;
                }
                table->setValue(field.name, value);
            } else if (field.type == FieldType::Binary) {
                // The id is read from the current row, so the <name>Id field must come earlier in
                // table->fields() to be filled already for this element.
                const QString fileId = table->text(field.name + QStringLiteral("Id"));
                const std::optional<QByteArray> picture = getImage(GetImageUrl(fileId));
                // An empty body stores nothing and logs nothing; only a failed request is logged.
                if (picture && !picture->isEmpty())
                    table->setValue(field.name, *picture);
                else if (!picture)
                    log(QStringLiteral("FillData.getImage"), QStringLiteral("Error"), true);
            }
        }
        // A record that cannot be read is left out; the rest of the list still arrives.
        if (!rowOk) {
            // cancel discards the half-filled row opened by append.
            table->cancel();
            continue;
        }
        table->post();
        // recordCount after each post puts the running total in the log.
        log(QStringLiteral("FillData.InsertRecord"), QString::number(table->recordCount()));
    }
    log(QStringLiteral("FillData"), QStringLiteral("End"));
}
