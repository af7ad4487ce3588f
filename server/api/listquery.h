#pragma once

#include "api/entities.h"
#include "net/listquerywire.h"

#include <QString>
#include <QVariant>

#include <map>
#include <string>
#include <vector>

namespace recordd {

enum class Condition {
    Equals,
    NotEquals,
    LessThan,
    LessThanOrEquals,
    GreaterThan,
    GreaterThanOrEquals,
    IsNull,
    IsNotNull,
    In, // one of a list of values
};

struct WhereItem
{
    WhereItem() = default;
    WhereItem(const FieldDef *f, Condition t, QVariant v = QVariant())
        : field(f)
        , type(t)
        , value(std::move(v))
    {
    }

    const FieldDef *field = nullptr;
    Condition type = Condition::Equals;
    QVariant value;
    std::vector<QVariant> values; // In: one or more, at most ListQueryWire::kMaxInValues
};

// A checked list request: every name is one of the entity's own fields and
// every value already has the field's type, so building SQL from it pastes
// nothing that came from outside.
struct ListQuery
{
    static constexpr int kDefaultSize = 200;
    static constexpr int kMaxSize = 1000;
    static constexpr int kMaxConditions = ListQueryWire::kMaxConditions;

    const EntityDef *entity = nullptr;
    std::vector<WhereItem> where;
    const FieldDef *orderBy = nullptr; // none: the order the records were created in
    bool descending = false;
    int maxSize = kDefaultSize;
    int offset = 0;

    // Reads where[i][attribute|type|value], where[i][value][] (the list of an
    // "in" condition), orderBy, order, maxSize and offset.
    // Other parameters are ignored. On a malformed request returns false with
    // a message for the client.
    [[nodiscard]] static bool parse(const EntityDef &entity,
                                    const std::multimap<std::string, std::string> &params,
                                    ListQuery *out, QString *error);
};

} // namespace recordd
