#pragma once

#include <QString>

// Whether the archive at `path` is the one the vendor signed: an Ed25519
// detached signature over the archive's bytes (base64, the CVersion record's
// `signature`), checked with the public key (base64, UpdatePublicKey).
// Fails closed: no key, no signature, a malformed key or signature, an
// unreadable file, any change to the bytes. `why` says which.
[[nodiscard]] bool VerifyUpdateArchive(const QString &path, const QString &signatureBase64,
                                       const QString &publicKeyBase64, QString *why = nullptr);
