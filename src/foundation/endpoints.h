#pragma once

#include <QString>

// Addresses and keys of a build. Read once from endpoints.ini (beside the
// executable, or share/varnock/ of an installation; section [Endpoints]); each
// key can be overridden by its environment variable (VARNOCK_RECORD_SERVER,
// VARNOCK_API_KEY, ...).
namespace Endpoints {

enum class Key {
    RecordServer,
    ApiKey,
    ProductId,
    Ps4Catalogue,
    Ps5Catalogue,
    Ps4ImageHost,
    FallbackSite,
    MakerSite,
    UpdatePublicKey,
    TransferDeadline, // seconds one HTTP exchange may take in all
    CaBundle,
};

QString value(Key key);

inline QString recordServer()
{
    return value(Key::RecordServer);
}
inline QString apiKey()
{
    return value(Key::ApiKey);
}
inline QString productId()
{
    return value(Key::ProductId);
}
inline QString ps4Catalogue()
{
    return value(Key::Ps4Catalogue);
}
inline QString ps5Catalogue()
{
    return value(Key::Ps5Catalogue);
}
inline QString ps4ImageHost()
{
    return value(Key::Ps4ImageHost);
}
inline QString fallbackSite()
{
    return value(Key::FallbackSite);
}
inline QString makerSite()
{
    return value(Key::MakerSite);
}
inline QString updatePublicKey()
{
    return value(Key::UpdatePublicKey);
}

// Longest time one HTTP exchange of the program may take, from the start of
// the connection to the last byte, however steadily bytes trickle in
// (TransferDeadline, VARNOCK_TRANSFER_DEADLINE). The update archive's download
// is not bound by it.
constexpr int kDefaultTransferDeadlineSec = 60;
// TransferDeadline when it is a positive number of seconds, else the default.
int transferDeadlineSec();

// A file of the certificate authorities that HTTPS servers must be signed by,
// instead of the system's; empty: the system's. Certificates are always checked.
inline QString caBundle()
{
    return value(Key::CaBundle);
}

// The ini file's values are read once per process; the environment is read at
// every call so tests can point a single process at several servers.
QString iniPath();

} // namespace Endpoints
