#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// Parsed JSON values keep their members in the order they were read or added:
// the record server and our request bodies rely on it.
using Json = nlohmann::ordered_json;

// Typed reads of a top-level member of a JSON object. None of them throws.
//
// Reading as text accepts strings (their content), numbers (their digits as
// written in the answer), true/false (as "true"/"false") and null (as "");
// arrays and objects cannot be read as text.

// The member as text. When the member is missing or cannot be read as text the
// result is empty and *ok (if given) is false.
QString GetJsonText(const Json &value, const QString &name, bool *ok = nullptr);
// True and the text, or false with `text` emptied.
bool TryGetJsonText(const Json &value, const QString &name, QString &text);
// True and a copy of the array member, or false (`array` left unchanged).
bool TryGetJsonArray(const Json &value, const QString &name, Json &array);
// The member as a boolean; false with *ok false when missing or not a boolean.
bool GetJsonBool(const Json &value, const QString &name, bool *ok = nullptr);
// True and the boolean, or false (`result` left unchanged).
bool TryGetJsonBool(const Json &value, const QString &name, bool &result);

// A value's JSON text (compact, UTF-8), for logs and bodies.
QString JsonText(const Json &value);
