/*
 * Turns the query-string parameters of a list request into a ListQuery for one entity. A first
 * pass walks the multimap once. It rejects repeated keys and collects the where parts by condition
 * index, as pointers into params, along with orderBy, order, maxSize and offset. A second pass
 * resolves each condition's field by name, its type from the table of wire names and its values
 * through textToValue. Nothing is written to out until every part has passed, so a failed parse
 * leaves the caller's query as it was.
 */
#include "api/listquery.h"

#include <cstring>

namespace recordd {

namespace {

namespace wire = ListQueryWire;

// Pairs each wire spelling of a condition with its enum value; parse finds a type by a linear scan
// of this table.
struct ConditionName
{
    std::string_view name;
    Condition type;
};

constexpr ConditionName kConditions[] = {
    {wire::kEquals, Condition::Equals},
    {wire::kNotEquals, Condition::NotEquals},
    {wire::kLessThan, Condition::LessThan},
    {wire::kLessThanOrEquals, Condition::LessThanOrEquals},
    {wire::kGreaterThan, Condition::GreaterThan},
    {wire::kGreaterThanOrEquals, Condition::GreaterThanOrEquals},
    {wire::kIsNull, Condition::IsNull},
    {wire::kIsNotNull, Condition::IsNotNull},
    {wire::kIn, Condition::In},
};

// Accepts only plain decimal digits, with no sign, space or empty text, and at most nine of them,
// so v stays at most 999999999 and cannot overflow an int. Example: "0150" gives 150, while "1500"
// with max 1000 is refused and out is left untouched.
bool parseCount(const std::string &text, int max, int *out)
{
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > max)
        return false;
    *out = v;
    return true;
}

// Converts using the view's explicit length, so the bytes need no terminating zero.
QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Used by both list-length checks so that they report the same message.
QString tooManyValues(int index)
{
    return QStringLiteral("condition %1 lists more than %2 values")
        .arg(index)
        .arg(wire::kMaxInValues);
}

} // namespace

bool ListQuery::parse(const EntityDef &entity,
                      const std::multimap<std::string, std::string> &params, ListQuery *out,
                      QString *error)
{
    ListQuery q;
    q.entity = &entity;

    struct RawWhere
    {
        const std::string *attribute = nullptr;
        const std::string *type = nullptr;
        const std::string *value = nullptr;
        std::vector<const std::string *> items; // where[i][value][]
    };
    // Keyed by condition index, so the second pass handles conditions in ascending index order and
    // gaps in the numbering do no harm; parts sharing an index merge into one entry.
    std::map<int, RawWhere> raw;
    const std::string *orderBy = nullptr;
    const std::string *order = nullptr;

    for (auto it = params.begin(); it != params.end(); ++it) {
        const std::string &key = it->first;
        int index = 0;
        wire::WherePart part = wire::WherePart::Value;
        // Any key that starts with where is taken as a condition and must split cleanly; an
        // unrecognised where key is an error, not ignored like other unknown parameters.
        const bool isWhere = key.compare(0, 5, "where") == 0;
        if (isWhere && !wire::splitWhereKey(key, &index, &part)) {
            *error = QStringLiteral("unsupported condition parameter %1").arg(text(key));
            return false;
        }
        // Only the items of a list may repeat their key.
        const bool listItem = isWhere && part == wire::WherePart::ValueItem;
        // Checked before the key is recognised, so even a parameter that is otherwise ignored may
        // not appear twice.
        if (!listItem && params.count(key) > 1) {
            *error = QStringLiteral("parameter %1 is given more than once").arg(text(key));
            return false;
        }
        if (isWhere) {
            RawWhere &w = raw[index];
            switch (part) {
            case wire::WherePart::Attribute:
                w.attribute = &it->second;
                break;
            case wire::WherePart::Type:
                w.type = &it->second;
                break;
            case wire::WherePart::Value:
                w.value = &it->second;
                break;
            case wire::WherePart::ValueItem:
                // Caps the list while collecting, so a request with huge numbers of repeated items
                // is refused before they are stored; the later check is still needed because a
                // where[i][value] is added on top.
                if (w.items.size() >= size_t(wire::kMaxInValues)) {
                    *error = tooManyValues(index);
                    return false;
                }
                w.items.push_back(&it->second);
                break;
            }
        } else if (key == wire::kOrderBy) {
            orderBy = &it->second;
        } else if (key == wire::kOrder) {
            order = &it->second;
        } else if (key == wire::kMaxSize) {
            if (!parseCount(it->second, kMaxSize, &q.maxSize)) {
                *error
                    = QStringLiteral("maxSize must be a whole number from 0 to %1").arg(kMaxSize);
                return false;
            }
        } else if (key == wire::kOffset) {
            if (!parseCount(it->second, 100000000, &q.offset)) {
                *error = QStringLiteral("offset must be a whole number of at least 0");
                return false;
            }
        }
    }

    for (const auto &[index, w] : raw) {
        if (!w.attribute || !w.type) {
            *error = QStringLiteral("condition %1 needs an attribute and a type").arg(index);
            return false;
        }
        WhereItem item;
        item.field = entity.field(*w.attribute);
        if (!item.field) {
            *error = QStringLiteral("%1 has no field %2")
                         .arg(QLatin1String(entity.name), text(*w.attribute));
            return false;
        }
        const ConditionName *cond = nullptr;
        for (const ConditionName &c : kConditions) {
            if (*w.type == c.name)
                cond = &c;
        }
        if (!cond) {
            *error = QStringLiteral("unknown condition type %1").arg(text(*w.type));
            return false;
        }
        item.type = cond->type;
        if (item.type == Condition::In) {
            // A single where[i][value] is a list of one.
            std::vector<const std::string *> items = w.items;
            // The single value goes first, then the list items in their order. Example: with
            // kMaxInValues items already collected, one more where[i][value] makes kMaxInValues +
            // 1 and is refused below.
            if (w.value)
                items.insert(items.begin(), w.value);
            if (items.empty()) {
                *error = QStringLiteral("condition %1 needs at least one value").arg(index);
                return false;
            }
            if (items.size() > size_t(wire::kMaxInValues)) {
                *error = tooManyValues(index);
                return false;
            }
            // Each item is converted to the field's type; the first one that fails ends the parse
            // with textToValue's message.
            for (const std::string *v : items) {
                QVariant value;
                if (!textToValue(*item.field, text(*v), &value, error))
                    return false;
                item.values.push_back(std::move(value));
            }
        } else if (!w.items.empty()) {
            *error = QStringLiteral("condition %1 takes one value, not a list").arg(index);
            return false;
        } else if (item.type != Condition::IsNull && item.type != Condition::IsNotNull) {
            if (!w.value) {
                *error = QStringLiteral("condition %1 needs a value").arg(index);
                return false;
            }
            if (!textToValue(*item.field, text(*w.value), &item.value, error))
                return false;
        }
        q.where.push_back(item);
    }

    if (orderBy) {
        q.orderBy = entity.field(*orderBy);
        if (!q.orderBy) {
            *error = QStringLiteral("%1 has no field %2")
                         .arg(QLatin1String(entity.name), text(*orderBy));
            return false;
        }
    }
    if (order) {
        // Both the wire spellings and upper-case DESC or ASC are accepted, and any other text is
        // refused; with no order parameter the query stays ascending.
        if (*order == wire::kDescending || *order == "DESC") {
            q.descending = true;
        } else if (*order != wire::kAscending && *order != "ASC") {
            *error = QStringLiteral("order must be asc or desc");
            return false;
        }
    }
    *out = std::move(q);
    return true;
}

} // namespace recordd
