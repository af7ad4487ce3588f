#pragma once

#include "api/entities.h"
#include "store/recordstore.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace recordd {

// Who a request speaks for, by the x-api-key it carries.
enum class KeyRole {
    None, // no key, or a wrong one
    Client, // the key every installation carries (endpoints.ini): public in effect
    Admin, // the vendor's own key, for administration over HTTP
};

const char *roleName(KeyRole role);

// What each key may do. The client key reads what the desktop program reads,
// creates the shared cache records and reports, and changes only the cache
// fields a refresh writes; everything else is the administrator's.
class AccessPolicy
{
public:
    AccessPolicy(const QByteArray &clientKey, const QByteArray &adminKey);

    KeyRole roleOf(const std::string &key) const;

    static bool mayRead(KeyRole role, const EntityDef &entity);
    static bool mayReadFiles(KeyRole role);
    static bool mayCreate(KeyRole role, const EntityDef &entity);
    // On a refusal `field` names the first field the role may not change.
    static bool mayUpdate(KeyRole role, const EntityDef &entity, const FieldValues &values,
                          QString *field);

private:
    QByteArray m_clientDigest;
    QByteArray m_adminDigest; // empty: no admin key configured
};

} // namespace recordd
