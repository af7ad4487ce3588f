#pragma once

#include "store/backend.h"

#include <QString>

namespace recordd {

// Vendor commands that work on the database directly (no HTTP, no key).
// Each returns false with a message on failure, or true with a message to print.

// Publishes `version` as the active version of `product` unless the product
// already has an active version.
[[nodiscard]] bool seedVersion(Backend &b, const QString &version, const QString &product,
                               QString *message);

struct PublishOptions
{
    QString name; // version name, e.g. 1.4.3
    QString archive; // the update archive (ZIP)
    QString product = QStringLiteral("PlayStation");
    QString secretKeyFile; // base64 Ed25519 secret key: signs the archive here
    QString signature; // or a base64 signature made elsewhere
    // or a signature file of openssl, minisign -l or signify (SignatureFile)
    QString signatureFile;
    // The key clients check with (UpdatePublicKey): base64 or a key file. A
    // signature made elsewhere is checked against it before it is published.
    QString publicKey;
    bool active = true;
    bool retireOthers = false; // deactivate the product's other versions
};
[[nodiscard]] bool publishVersion(Backend &b, const PublishOptions &o, QString *message);

struct AdOptions
{
    QString image;
    QString adType = QStringLiteral("MAIN");
    QString link;
    QString hint;
    QString startDate; // Solar Hijri yyyy/mm/dd
    QString endDate;
    qint64 priority = 0;
    QString product = QStringLiteral("PlayStation");
    bool active = true;
};
[[nodiscard]] bool addAdvertising(Backend &b, const AdOptions &o, QString *message);

// Titles from a CSV file (header row of field names) or a JSON array of
// objects (or an object with a "list" array, as the list query answers).
[[nodiscard]] bool importGames(Backend &b, const QString &path, bool replace, QString *message);

// A new Ed25519 key pair: the secret key goes to `secretKeyFile` (readable by
// the owner only), the public key (base64, for UpdatePublicKey) is returned.
[[nodiscard]] bool makeSigningKey(const QString &secretKeyFile, QString *message);

} // namespace recordd
