#include "listquery.h"

#include <cstring>

namespace recordd {

namespace {

struct ConditionName
{
    const char *name;
    Condition type;
};

constexpr ConditionName kConditions[] = {
    {"equals", Condition::Equals},
    {"notEquals", Condition::NotEquals},
    {"lessThan", Condition::LessThan},
    {"lessThanOrEquals", Condition::LessThanOrEquals},
    {"greaterThan", Condition::GreaterThan},
    {"greaterThanOrEquals", Condition::GreaterThanOrEquals},
    {"isNull", Condition::IsNull},
    {"isNotNull", Condition::IsNotNull},
};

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

// "where[12][attribute]" -> 12, "attribute"
bool splitWhereKey(const std::string &key, int *index, std::string *part)
{
    const std::string prefix = "where[";
    if (key.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t close = key.find(']', prefix.size());
    if (close == std::string::npos || key.size() < close + 3 || key[close + 1] != '['
        || key.back() != ']')
        return false;
    const std::string digits = key.substr(prefix.size(), close - prefix.size());
    // where[01] and where[1] would name the same condition.
    if (digits.size() > 1 && digits[0] == '0')
        return false;
    if (!parseCount(digits, ListQuery::kMaxConditions - 1, index))
        return false;
    *part = key.substr(close + 2, key.size() - close - 3);
    return *part == "attribute" || *part == "type" || *part == "value";
}

QString text(const std::string &s)
{
    return QString::fromStdString(s);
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
    };
    std::map<int, RawWhere> raw;
    const std::string *orderBy = nullptr;
    const std::string *order = nullptr;

    for (auto it = params.begin(); it != params.end(); ++it) {
        const std::string &key = it->first;
        if (params.count(key) > 1) {
            *error = QStringLiteral("parameter %1 is given more than once").arg(text(key));
            return false;
        }
        if (key.compare(0, 5, "where") == 0) {
            int index = 0;
            std::string part;
            if (!splitWhereKey(key, &index, &part)) {
                *error = QStringLiteral("unsupported condition parameter %1").arg(text(key));
                return false;
            }
            RawWhere &w = raw[index];
            (part == "attribute" ? w.attribute : part == "type" ? w.type : w.value) = &it->second;
        } else if (key == "orderBy") {
            orderBy = &it->second;
        } else if (key == "order") {
            order = &it->second;
        } else if (key == "maxSize") {
            if (!parseCount(it->second, kMaxSize, &q.maxSize)) {
                *error
                    = QStringLiteral("maxSize must be a whole number from 0 to %1").arg(kMaxSize);
                return false;
            }
        } else if (key == "offset") {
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
        if (item.type != Condition::IsNull && item.type != Condition::IsNotNull) {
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
        if (*order == "desc" || *order == "DESC") {
            q.descending = true;
        } else if (*order != "asc" && *order != "ASC") {
            *error = QStringLiteral("order must be asc or desc");
            return false;
        }
    }
    *out = std::move(q);
    return true;
}

} // namespace recordd
