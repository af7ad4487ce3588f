#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

#include <memory>

// A certificate authority made at test time, with a fresh key each run, and
// the server certificates it signs. The program trusts it only when told to
// (VARNOCK_CA_BUNDLE names the file bundleFile() writes).
class TestAuthority
{
public:
    struct Identity
    {
        std::shared_ptr<X509> certificate;
        std::shared_ptr<EVP_PKEY> key;
    };

    explicit TestAuthority(const QString &name = QStringLiteral("Varnock Test Authority"));

    // A server certificate for `names`: addresses ("127.0.0.1") become IP
    // entries, anything else a DNS name.
    [[nodiscard]] Identity issue(const QStringList &names) const;
    // The authority's own certificate, PEM.
    [[nodiscard]] QByteArray pem() const;
    // Writes pem() into `folder` as a CA bundle and gives its path (empty on failure).
    [[nodiscard]] QString bundleFile(const QString &folder) const;

private:
    Identity m_self;
};
