#pragma once

// The record server's list query as it travels in the address, shared by the
// client (TEspoObject) and varnock-recordd, so that both read one definition:
//
//   where[i][attribute]=FIELD&where[i][type]=TYPE&where[i][value]=VALUE
//   where[i][attribute]=FIELD&where[i][type]=in&where[i][value][]=A&where[i][value][]=B
//   orderBy=FIELD&order=asc|desc&maxSize=N&offset=N
//
// Conditions are numbered from 0 and all must hold. Names and values are
// percent-encoded by the sender; the brackets of the keys travel as they are.
// Header only and free of Qt, so the server can use it without the client.

#include <string>
#include <string_view>

namespace ListQueryWire {

inline constexpr std::string_view kOrderBy = "orderBy";
inline constexpr std::string_view kOrder = "order";
inline constexpr std::string_view kMaxSize = "maxSize";
inline constexpr std::string_view kOffset = "offset";
inline constexpr std::string_view kAscending = "asc";
inline constexpr std::string_view kDescending = "desc";

// Condition types.
inline constexpr std::string_view kEquals = "equals";
inline constexpr std::string_view kNotEquals = "notEquals";
inline constexpr std::string_view kLessThan = "lessThan";
inline constexpr std::string_view kLessThanOrEquals = "lessThanOrEquals";
inline constexpr std::string_view kGreaterThan = "greaterThan";
inline constexpr std::string_view kGreaterThanOrEquals = "greaterThanOrEquals";
inline constexpr std::string_view kIsNull = "isNull";
inline constexpr std::string_view kIsNotNull = "isNotNull";
// The field equals one of the values listed with where[i][value][].
inline constexpr std::string_view kIn = "in";

inline constexpr int kMaxConditions = 32;
// The most values one "in" condition may list; a client with more sends
// several requests.
inline constexpr int kMaxInValues = 100;

enum class WherePart { Attribute, Type, Value, ValueItem };

inline std::string_view partName(WherePart part)
{
    switch (part) {
    case WherePart::Attribute:
        return "[attribute]";
    case WherePart::Type:
        return "[type]";
    case WherePart::Value:
        return "[value]";
    case WherePart::ValueItem:
        break;
    }
    return "[value][]";
}

// "where[3][type]"; index from 0.
inline std::string whereKey(int index, WherePart part)
{
    std::string key = "where[" + std::to_string(index) + ']';
    key += partName(part);
    return key;
}

// Reads a key written by whereKey: "where[12][value][]" gives 12 and
// ValueItem. False for any other key, or an index of kMaxConditions or more.
inline bool splitWhereKey(std::string_view key, int *index, WherePart *part)
{
    constexpr std::string_view prefix = "where[";
    if (key.substr(0, prefix.size()) != prefix)
        return false;
    key.remove_prefix(prefix.size());
    const size_t close = key.find(']');
    if (close == 0 || close == std::string_view::npos || close > 2)
        return false;
    int value = 0;
    for (char c : key.substr(0, close)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value >= kMaxConditions || (close == 2 && key[0] == '0'))
        return false;
    key.remove_prefix(close + 1);
    for (WherePart p :
         {WherePart::Attribute, WherePart::Type, WherePart::Value, WherePart::ValueItem}) {
        if (key == partName(p)) {
            *index = value;
            *part = p;
            return true;
        }
    }
    return false;
}

} // namespace ListQueryWire
