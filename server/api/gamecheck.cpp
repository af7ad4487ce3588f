/*
 * Checks CGame field values against the desktop program's cache table. Each text has a length
 * limit, code must be a title ID, version must be NN.NN, and icon must be empty, a path on the
 * catalogue, or an absolute address with the configured image host's origin. check walks the given
 * values once and applies each rule by field name. It stops at the first failure, with a reason in
 * error. Only the image host is held, so checking is const.
 */
#include "api/gamecheck.h"

#include <cstring>

namespace recordd {

namespace {

struct TextLimit
{
    const char *field;
    int size;
};

// The sizes of the desktop program's cache table.
constexpr TextLimit kLimits[] = {
    {"code", 10},     {"name", 512}, {"region", 20},  {"icon", 1024},
    {"platform", 20}, {"key", 512},  {"version", 10},
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")      ? 443
                        : scheme == QLatin1String("http") ? 80
                                                          : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Scheme and host compare case-insensitively, the port exactly.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

} // namespace

GameCheck::GameCheck(const QUrl &imageHost)
    : m_imageHost(imageHost)
{
}

bool GameCheck::isTitleId(const QString &code)
{
    // "CUSA12345" passes; "cusa12345" fails the case-sensitive prefix, and "CUSA1234" fails the
    // length.
    if (code.size() != 9
        || !(code.startsWith(QLatin1String("CUSA")) || code.startsWith(QLatin1String("PPSA"))))
        return false;
    for (int i = 4; i < 9; ++i) {
        if (!isDigit(code[i]))
            return false;
    }
    return true;
}

bool GameCheck::isVersion(const QString &v)
{
    // "01.05" passes; "1.05" fails the length.
    return v.size() == 5 && isDigit(v[0]) && isDigit(v[1]) && v[2] == QLatin1Char('.')
        && isDigit(v[3]) && isDigit(v[4]);
}

bool GameCheck::isIcon(const QString &icon) const
{
    if (icon.isEmpty())
        return true;
    if (hasControl(icon) || icon.contains(QLatin1Char('\\')))
        return false;
    // A path on the catalogue; "//host/..." would name another host.
    if (icon.startsWith(QLatin1Char('/')))
        return !icon.startsWith(QLatin1String("//"));
    const QUrl url(icon, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && url.userInfo().isEmpty() && m_imageHost.isValid()
        && !m_imageHost.host().isEmpty() && sameOrigin(url, m_imageHost);
}

bool GameCheck::check(const FieldValues &values, QString *error) const
{
    for (const auto &[field, value] : values) {
        // A null value reads as empty text: it then fails the code and version rules but passes
        // icon.
        const QString text = value.toString();
        for (const TextLimit &limit : kLimits) {
            // Length counts UTF-16 units, so a character outside the Basic Multilingual Plane
            // counts twice.
            if (std::strcmp(field->name, limit.field) == 0 && text.size() > limit.size) {
                *error = QStringLiteral("%1 is longer than %2 characters")
                             .arg(QLatin1String(field->name))
                             .arg(limit.size);
                return false;
            }
        }
        const char *name = field->name;
        if (std::strcmp(name, "code") == 0 && !isTitleId(text)) {
            *error = QStringLiteral("code must be a title ID: CUSA or PPSA and five digits");
            return false;
        }
        if (std::strcmp(name, "version") == 0 && !isVersion(text)) {
            *error = QStringLiteral("version must have the form NN.NN");
            return false;
        }
        if (std::strcmp(name, "icon") == 0 && !isIcon(text)) {
            *error = QStringLiteral(
                "icon must be empty, a path, or an address on the catalogue's image host");
            return false;
        }
    }
    return true;
}

} // namespace recordd
