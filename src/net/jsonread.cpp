#include "net/jsonread.h"

namespace {

const Json *member(const Json &value, const QString &name)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(name.toStdString());
    return it == value.end() ? nullptr : &*it;
}

bool readText(const Json &value, QString &text)
{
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

} // namespace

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
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
