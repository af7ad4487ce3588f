#include "api/accesspolicy.h"

#include <QCryptographicHash>

#include <cstring>

namespace recordd {

namespace {

QByteArray digestOf(const QByteArray &key)
{
    return key.isEmpty() ? QByteArray() : QCryptographicHash::hash(key, QCryptographicHash::Sha256);
}

// Compares digests so that neither the length nor the content of a key shows
// in the time an answer takes.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool named(const EntityDef &entity, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (std::strcmp(entity.name, name) == 0)
            return true;
    }
    return false;
}

} // namespace

const char *roleName(KeyRole role)
{
    switch (role) {
    case KeyRole::Client:
        return "client";
    case KeyRole::Admin:
        return "admin";
    case KeyRole::None:
        break;
    }
    return "-";
}

AccessPolicy::AccessPolicy(const QByteArray &clientKey, const QByteArray &adminKey)
    : m_clientDigest(digestOf(clientKey))
    , m_adminDigest(digestOf(adminKey))
{
}

KeyRole AccessPolicy::roleOf(const std::string &key) const
{
    if (key.empty())
        return KeyRole::None;
    const QByteArray digest = digestOf(QByteArray::fromStdString(key));
    // Both comparisons always run, so the time does not tell which key matched.
    const bool admin = sameDigest(digest, m_adminDigest);
    const bool client = sameDigest(digest, m_clientDigest);
    return admin ? KeyRole::Admin : client ? KeyRole::Client : KeyRole::None;
}

bool AccessPolicy::mayRead(KeyRole role, const EntityDef &entity)
{
    // Reports carry addresses and computer names: only the vendor reads them.
    return role == KeyRole::Admin
        || (role == KeyRole::Client && named(entity, {"CGame", "CVersion", "CAdvertising"}));
}

bool AccessPolicy::mayReadFiles(KeyRole role)
{
    return role != KeyRole::None;
}

bool AccessPolicy::mayCreate(KeyRole role, const EntityDef &entity)
{
    return role == KeyRole::Admin
        || (role == KeyRole::Client
            && named(entity, {"CGame", "CExecuteProduct", "CAdvertisingClick"}));
}

bool AccessPolicy::mayUpdate(KeyRole role, const EntityDef &entity, const FieldValues &values,
                             QString *field)
{
    if (role == KeyRole::Admin)
        return true;
    if (role != KeyRole::Client || !named(entity, {"CGame"}))
        return false;
    // A refresh of a cached title; name, icon, code and platform stay as the
    // first installation wrote them.
    static const char *const refreshed[] = {"version", "key", "dateUpdate", "orbispatches"};
    for (const auto &[f, value] : values) {
        bool ok = false;
        for (const char *name : refreshed)
            ok = ok || std::strcmp(f->name, name) == 0;
        if (!ok) {
            *field = QLatin1String(f->name);
            return false;
        }
    }
    return true;
}

} // namespace recordd
