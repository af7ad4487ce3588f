/*
 * Declares the fixed record kinds the API serves, and converts field values between JSON or query
 * text and the typed QVariants that are stored. makeEntities builds the list once, and
 * withSystemFields puts id first and createdAt, modifiedAt last in every kind. findEntity and
 * EntityDef::field find names by linear scan. Incoming values pass jsonToValue or textToValue, and
 * checkValue then applies NotNull and DateTimeText; valueToJson turns stored values back into
 * answer members. New records get 17 random lowercase hex ids, and isRecordId checks that form.
 */
#include "api/entities.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <limits>

namespace recordd {

namespace {

// One-letter aliases keep the field tables below short.
constexpr FieldType T = FieldType::Text;
constexpr FieldType B = FieldType::Bool;
constexpr FieldType I = FieldType::Int;

// Example: CGame's nine own fields become twelve, matching the three extra slots reserved.
std::vector<FieldDef> withSystemFields(std::vector<FieldDef> own)
{
    std::vector<FieldDef> all;
    all.reserve(own.size() + 3);
    all.push_back({"id", T, ReadOnly});
    all.insert(all.end(), own.begin(), own.end());
    all.push_back({"createdAt", T, ReadOnly});
    all.push_back({"modifiedAt", T, ReadOnly});
    return all;
}

std::vector<EntityDef> makeEntities()
{
    std::vector<EntityDef> list;
    // A unique index on code plus one on platform and seq; uniqueField "code" makes a second CGame
    // with an existing code a conflict.
    list.push_back({"CGame",
                    "cgame",
                    withSystemFields({{"code", T, Required | NotNull},
                                      {"name", T, Readable},
                                      {"version", T},
                                      {"region", T, Readable},
                                      {"key", T},
                                      {"platform", T, Readable},
                                      {"icon", T},
                                      {"dateUpdate", T, NotNull | DateTimeText | DefaultNow},
                                      {"orbispatches", B, NotNull | DefaultFalse}}),
                    {{{"code"}, true}, {{"platform", "seq"}}},
                    "code"});
    // The kinds below give no fifth member, so uniqueField stays null and no value of theirs
    // conflicts.
    list.push_back({"CAdvertising",
                    "cadvertising",
                    withSystemFields({{"active", B},
                                      {"adType", T},
                                      {"hint", T},
                                      {"imageId", T},
                                      {"link", T},
                                      {"startDate", T},
                                      {"endDate", T},
                                      {"priority", I},
                                      {"cProductName", T}}),
                    {{{"cProductName", "active"}}}});
    list.push_back(
        {"CAdvertisingClick",
         "cadvertisingclick",
         withSystemFields(
             {{"cAdvertisingId", T}, {"date", T}, {"ip", T}, {"computerName", T, Readable}}),
         {{{"cAdvertisingId"}}, {{"date"}}}});
    list.push_back({"CExecuteProduct",
                    "cexecuteproduct",
                    withSystemFields(
                        {{"cProductId", T}, {"date", T}, {"ip", T}, {"computerName", T, Readable}}),
                    {{{"cProductId"}}, {{"date"}}}});
    // signature: base64 Ed25519 signature of the archive fileId points at,
    // so that clients can check the archive before they install it.
    list.push_back({"CVersion",
                    "cversion",
                    withSystemFields({{"name", T},
                                      {"fileId", T},
                                      {"fileName", T},
                                      {"active", B},
                                      {"cProductName", T},
                                      {"date", T},
                                      {"signature", T}}),
                    {{{"cProductName", "active", "date"}}, {{"name"}}}});
    return list;
}

// A whole number that a double holds exactly. Past 2^53 a double no longer
// tells which integer was meant (-9223372036854775809 reads as -2^63), and
// near 2^63 converting it is undefined; such numbers are refused, not
// rounded. NaN fails every comparison.
bool fitsInt(double d)
{
    // The range test runs before the cast, so qint64(d) is only evaluated where it is defined.
    // Example: 3.0 passes; 3.5 fails because qint64(3.5) is 3; 1e19 fails the range.
    constexpr double kExact = 9007199254740992.0; // 2^53
    return d >= -kExact && d <= kExact && d == double(qint64(d));
}

} // namespace

// Case-sensitive exact match; null when no field has that name.
const FieldDef *EntityDef::field(std::string_view fieldName) const
{
    for (const FieldDef &f : fields) {
        if (fieldName == f.name)
            return &f;
    }
    return nullptr;
}

const std::vector<EntityDef> &entities()
{
    // Built once on first call under the language's thread-safe static initialisation, so pointers
    // from findEntity and field stay valid for the program's life.
    static const std::vector<EntityDef> list = makeEntities();
    return list;
}

const EntityDef *findEntity(std::string_view name)
{
    for (const EntityDef &e : entities()) {
        if (name == e.name)
            return &e;
    }
    return nullptr;
}

// A QVariant with a type but no value: isNull() is true, yet the driver can still see its type.
QVariant nullValue(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::Bool:
        return QVariant(QMetaType(QMetaType::Bool));
    case FieldType::Int:
        return QVariant(QMetaType(QMetaType::LongLong));
    case FieldType::Text:
        break;
    }
    return QVariant(QMetaType(QMetaType::QString));
}

// Non-null values leave here without flag checks; jsonToValue adds checkValue after.
static bool convertJson(const FieldDef &field, const nlohmann::json &in, QVariant *out,
                        QString *error)
{
    using nlohmann::json;
    if (in.is_null()) {
        *out = nullValue(field);
        return checkValue(field, *out, error);
    }
    switch (field.type) {
    case FieldType::Text:
        if (in.is_string()) {
            const std::string &s = in.get_ref<const std::string &>();
            // A string containing a NUL is refused, not passed on to the stored text.
            if (s.find('\0') != std::string::npos) {
                *error = QStringLiteral("%1 must not contain NUL characters")
                             .arg(QLatin1String(field.name));
                return false;
            }
            *out = QString::fromStdString(s);
            return true;
        }
        // Numbers and booleans are accepted as their text, as a lenient peer expects.
        if (in.is_number() || in.is_boolean()) {
            *out = QString::fromStdString(in.dump());
            return true;
        }
        break;
    case FieldType::Bool:
        if (in.is_boolean()) {
            *out = in.get<bool>();
            return true;
        }
        // Only the integers 0 and 1 map; 2, or the float 1.0, falls through to the type error.
        if (in.is_number_integer() && (in.get<qint64>() == 0 || in.get<qint64>() == 1)) {
            *out = in.get<qint64>() == 1;
            return true;
        }
        // Strings follow textToValue's rules: 1, true, 0 or false.
        if (in.is_string())
            return textToValue(field, QString::fromStdString(in.get<std::string>()), out, error);
        break;
    case FieldType::Int:
        if (in.is_number_integer()) {
            // Example: 9223372036854775808 is stored as unsigned, and get<qint64> would not give
            // that value back, so it is refused.
            if (in.is_number_unsigned()
                && in.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                break;
            *out = in.get<qint64>();
            return true;
        }
        // A float such as 5.0 is stored as 5; 5.5 or 1e300 fails fitsInt and is refused.
        if (in.is_number_float() && fitsInt(in.get<double>())) {
            *out = qint64(in.get<double>());
            return true;
        }
        if (in.is_string())
            return textToValue(field, QString::fromStdString(in.get<std::string>()), out, error);
        break;
    }
    // Indexed by the enum's value, so this list must keep the order Text, Bool, Int.
    static const char *const typeNames[] = {"a text", "a boolean", "an integer"};
    *error = QStringLiteral("%1 must be %2")
                 .arg(QLatin1String(field.name), QLatin1String(typeNames[int(field.type)]));
    return false;
}

bool jsonToValue(const FieldDef &field, const nlohmann::json &in, QVariant *out, QString *error)
{
    // Null values also reach checkValue here, which refuses them for NotNull fields.
    return convertJson(field, in, out, error) && checkValue(field, *out, error);
}

bool textToValue(const FieldDef &field, const QString &in, QVariant *out, QString *error)
{
    switch (field.type) {
    case FieldType::Text:
        if (in.contains(QChar(0))) {
            *error = QStringLiteral("%1 must not contain NUL characters")
                         .arg(QLatin1String(field.name));
            return false;
        }
        *out = in;
        return true;
    case FieldType::Bool: {
        // " TRUE " reads as true; "yes" or "on" is refused.
        const QString t = in.trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true")) {
            *out = true;
            return true;
        }
        if (t == QLatin1String("0") || t == QLatin1String("false")) {
            *out = false;
            return true;
        }
        *error = QStringLiteral("%1 must be a boolean").arg(QLatin1String(field.name));
        return false;
    }
    case FieldType::Int: {
        bool ok = false;
        // Decimal with an optional sign; "12" passes, while "1.0", "12abc" or a value past the
        // qint64 range sets ok false.
        const qint64 v = in.trimmed().toLongLong(&ok);
        if (ok) {
            *out = v;
            return true;
        }
        *error = QStringLiteral("%1 must be an integer").arg(QLatin1String(field.name));
        return false;
    }
    }
    // Reached only by a type value outside the enum.
    return false;
}

nlohmann::ordered_json valueToJson(const FieldDef &field, const QVariant &value)
{
    // Any null value, typed or not, answers as JSON null.
    if (value.isNull())
        return nullptr;
    switch (field.type) {
    case FieldType::Bool:
        return value.toBool();
    case FieldType::Int:
        return value.toLongLong();
    case FieldType::Text:
        break;
    }
    return value.toString().toStdString();
}

bool checkValue(const FieldDef &field, const QVariant &value, QString *error)
{
    if (value.isNull()) {
        if (!field.has(NotNull))
            return true;
        *error = QStringLiteral("%1 must not be null").arg(QLatin1String(field.name));
        return false;
    }
    if (field.has(DateTimeText)) {
        const QString t = value.toString();
        // The form has exactly 19 characters, and the parse also refuses impossible values such as
        // month 13.
        if (t.size() != 19
            || !QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) {
            *error = QStringLiteral("%1 must have the form yyyy-mm-dd hh:mm:ss")
                         .arg(QLatin1String(field.name));
            return false;
        }
    }
    return true;
}

QVariant defaultValue(const FieldDef &field)
{
    // DefaultNow is checked first, so a field with both flags gets the time. An invalid QVariant
    // means no default, unlike the typed null of nullValue.
    if (field.has(DefaultNow))
        return nowUtcText();
    if (field.has(DefaultFalse))
        return false;
    return QVariant();
}

QString newRecordId()
{
    static const char digits[] = "0123456789abcdef";
    QRandomGenerator *rng = QRandomGenerator::system();
    quint64 a = rng->generate64();
    quint32 b = rng->generate();
    QString id(17, Qt::Uninitialized);
    // The least significant nibble comes first; the 16 digits use all 64 bits of a, and the
    // seventeenth takes 4 bits of b, giving 68 random bits.
    for (int i = 0; i < 16; ++i) {
        id[i] = QLatin1Char(digits[a & 0xf]);
        a >>= 4;
    }
    id[16] = QLatin1Char(digits[b & 0xf]);
    return id;
}

bool isRecordId(std::string_view id)
{
    // Uppercase hex is refused, matching newRecordId's lowercase output.
    if (id.size() != 17)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString nowUtcText()
{
    // Nineteen characters in UTC, the form checkValue's DateTimeText test accepts.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace recordd
