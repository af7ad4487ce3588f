#pragma once

#include <QString>

// Why an update archive was refused, for words the user can act on.
enum class ArchiveRefusal {
    None,
    NoKey, // the build carries no usable UpdatePublicKey
    NoSignature, // the published version carries no (usable) signature
    BadSignature, // the bytes are not the ones the vendor signed
    Unreadable, // the archive could not be read or unpacked onto the disk
    UnsafeEntry, // an entry would land outside the update folder, or is a link
    TooLarge, // more entries or bytes than an update may have
    Damaged, // not a ZIP archive, or an entry fails its checks
};

// Whether the archive at `path` is the one the vendor signed: an Ed25519
// detached signature over the archive's bytes (base64, the CVersion record's
// `signature`), checked with the public key (base64, UpdatePublicKey).
// Fails closed: no key, no signature, a malformed key or signature, an
// unreadable file, any change to the bytes. `why` says which.
[[nodiscard]] bool VerifyUpdateArchive(const QString &path, const QString &signatureBase64,
                                       const QString &publicKeyBase64, QString *why = nullptr,
                                       ArchiveRefusal *kind = nullptr);
