/*
 * Resolves each Endpoints key to its text. info() pairs a key with its ini name and its
 * environment variable; value() takes the variable when it is set and otherwise the key's entry
 * from the [Endpoints] section, which iniValues() reads once per process into a static hash.
 * Addresses lose their trailing slashes, and transferDeadlineSec() turns its key into seconds with
 * a fallback.
 */
#include "endpoints.h"

#include "apppath.h"

#include <QHash>
#include <QMutex>
#include <QSettings>

namespace Endpoints {
namespace {

struct KeyInfo
{
    const char *name;
    const char *variable;
};

KeyInfo info(Key key)
{
    switch (key) {
    case Key::RecordServer:
        return {"RecordServer", "VARNOCK_RECORD_SERVER"};
    case Key::ApiKey:
        return {"ApiKey", "VARNOCK_API_KEY"};
    case Key::ProductId:
        return {"ProductId", "VARNOCK_PRODUCT_ID"};
    case Key::Ps4Catalogue:
        return {"Ps4Catalogue", "VARNOCK_PS4_CATALOGUE"};
    case Key::Ps5Catalogue:
        return {"Ps5Catalogue", "VARNOCK_PS5_CATALOGUE"};
    case Key::Ps4ImageHost:
        return {"Ps4ImageHost", "VARNOCK_PS4_IMAGE_HOST"};
    case Key::FallbackSite:
        return {"FallbackSite", "VARNOCK_FALLBACK_SITE"};
    case Key::MakerSite:
        return {"MakerSite", "VARNOCK_MAKER_SITE"};
    case Key::UpdatePublicKey:
        return {"UpdatePublicKey", "VARNOCK_UPDATE_PUBLIC_KEY"};
    case Key::TransferDeadline:
        return {"TransferDeadline", "VARNOCK_TRANSFER_DEADLINE"};
    case Key::CaBundle:
        return {"CaBundle", "VARNOCK_CA_BUNDLE"};
    }
    return {"", ""};
}

const QHash<QString, QString> &iniValues()
{
    // Built on the first call only, so edits to the ini file after that are not seen until the
    // process restarts.
    static const QHash<QString, QString> values = [] {
        QHash<QString, QString> v;
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Endpoints"));
        const QStringList keys = ini.childKeys();
        for (const QString &k : keys)
            v.insert(k, ini.value(k).toString().trimmed());
        return v;
    }();
    return values;
}

} // namespace

QString iniPath()
{
    return shippedFilePath(QStringLiteral("endpoints.ini"));
}

QString value(Key key)
{
    const KeyInfo k = info(key);
    // A variable that is set but empty still wins over the ini entry.
    QString v = qEnvironmentVariableIsSet(k.variable)
        ? qEnvironmentVariable(k.variable).trimmed()
        : iniValues().value(QString::fromLatin1(k.name));
    // Addresses are "scheme://host[:port]"; callers append paths starting with "/".
    while (key != Key::ApiKey && key != Key::UpdatePublicKey && key != Key::CaBundle
           && v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v;
}

int transferDeadlineSec()
{
    bool ok = false;
    const int seconds = value(Key::TransferDeadline).toInt(&ok);
    // "90" gives 90; "0", "-5" or text that is not a number gives the 60-second default.
    return ok && seconds > 0 ? seconds : kDefaultTransferDeadlineSec;
}

} // namespace Endpoints
