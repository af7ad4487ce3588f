#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string_view>

// Parsed JSON values keep their members in the order they were read or added:
// the record server and our request bodies rely on it.
using Json = nlohmann::ordered_json;

// Real answers nest a few levels deep. Anything deeper is refused before it is
// parsed: copying or writing out a value recurses once per level, and an answer
// of a hundred thousand open brackets would run a worker out of stack.
constexpr int kMaxJsonDepth = 64;

// Why received text gave no value.
enum class JsonRefusal { None, NotJson, TooDeep };

// The one way received JSON is read: nothing when `text` is empty, is not JSON
// or nests arrays and objects deeper than kMaxJsonDepth; `why` (if given) says
// which. Every Json value of the program comes from here or from our own code,
// so none is deeper than that.
[[nodiscard]] std::optional<Json> parseJson(std::string_view text, JsonRefusal *why = nullptr);

// Received text as a log line takes it: at most kLogExcerptChars characters,
// and when cut, the full size after it. An answer may be megabytes.
constexpr qsizetype kLogExcerptChars = 4096;
QString logExcerpt(const QString &text);
QString logExcerpt(const QByteArray &utf8);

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

// A value's JSON text (compact, UTF-8) for a log line, cut like logExcerpt.
QString JsonText(const Json &value);
