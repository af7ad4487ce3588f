/*
 * Reads values out of parsed JSON and guards the parsing itself. parseJson refuses text nesting
 * beyond kMaxJsonDepth before the parser sees it, and reports the reason through JsonRefusal. The
 * getters look a member up by name only in objects and copy it out as text, array or bool. Their
 * output is cleared or left false when the member is missing or of another type. logExcerpt and
 * JsonText cut log text to kLogExcerptChars and add the full size.
 */
#include "net/jsonread.h"

namespace {

const Json *member(const Json &value, const QString &name)
{
    // Arrays, strings and numbers have no members, so they give nullptr instead of throwing.
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(name.toStdString());
    return it == value.end() ? nullptr : &*it;
}

bool readText(const Json &value, QString &text)
{
    // Strings are copied as they are and null reads as empty text; booleans and numbers take their
    // JSON spelling, so true gives "true" and 2.5 gives "2.5"; arrays and objects are refused.
    switch (value.type()) {
    case Json::value_t::string:
        text = QString::fromStdString(value.get_ref<const std::string &>());
        return true;
    case Json::value_t::null:
        text.clear();
        return true;
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        text = QString::fromStdString(value.dump());
        return true;
    default:
        return false;
    }
}

// Whether arrays and objects nest at most `limit` deep. Brackets inside strings
// do not count; for text that is not JSON the answer does not matter, since
// the parser refuses it anyway.
bool depthWithin(std::string_view text, int limit)
{
    // For [{"a":"[["}] the depth reaches 2, because the brackets inside the string are skipped.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash escapes the next character, so in "a\"[" the quote does not end the
            // string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // Returns at the first bracket past the limit, without scanning the rest.
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::optional<Json> parseJson(std::string_view text, JsonRefusal *why)
{
    JsonRefusal refusal = JsonRefusal::None;
    std::optional<Json> result;
    // Depth is checked first, so text nested too deep is refused without being parsed.
    if (!depthWithin(text, kMaxJsonDepth)) {
        refusal = JsonRefusal::TooDeep;
    } else {
        // With exceptions off, bad text gives a discarded value instead of throwing.
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded())
            refusal = JsonRefusal::NotJson;
        else
            result = std::move(value);
    }
    // why is set on every path, to None on success.
    if (why)
        *why = refusal;
    return result;
}

QString logExcerpt(const QString &text)
{
    if (text.size() <= kLogExcerptChars)
        return text;
    return text.left(kLogExcerptChars)
        + QStringLiteral("... (%1 characters in all)").arg(text.size());
}

QString logExcerpt(const QByteArray &utf8)
{
    // Decoding only the head: a cut UTF-8 sequence ends as one replacement character.
    if (utf8.size() <= kLogExcerptChars)
        return QString::fromUtf8(utf8);
    // Only the first kLogExcerptChars bytes are decoded, followed by the total in bytes.
    return QString::fromUtf8(utf8.left(kLogExcerptChars))
        + QStringLiteral("... (%1 bytes in all)").arg(utf8.size());
}

QString GetJsonText(const Json &value, const QString &name, bool *ok)
{
    QString text;
    const bool found = TryGetJsonText(value, name, text);
    if (ok)
        *ok = found;
    return text;
}

bool TryGetJsonText(const Json &value, const QString &name, QString &text)
{
    // Cleared on both paths, so a failed lookup never leaves an earlier value in text.
    text.clear();
    const Json *m = member(value, name);
    if (m && readText(*m, text))
        return true;
    text.clear();
    return false;
}

bool TryGetJsonArray(const Json &value, const QString &name, Json &array)
{
    const Json *m = member(value, name);
    if (!m || !m->is_array())
        return false;
    array = *m;
    return true;
}

bool GetJsonBool(const Json &value, const QString &name, bool *ok)
{
    bool result = false;
    const bool found = TryGetJsonBool(value, name, result);
    if (ok)
        *ok = found;
    // A missing or non-boolean member reads as false, and ok tells it apart from a real false.
    return found && result;
}

bool TryGetJsonBool(const Json &value, const QString &name, bool &result)
{
    const Json *m = member(value, name);
    if (!m || !m->is_boolean())
        return false;
    result = m->get<bool>();
    return true;
}

QString JsonText(const Json &value)
{
    // Invalid UTF-8 in a received string must not throw out of a log call.
    return logExcerpt(
        QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}
