#pragma once

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures of an update archive made with common tools, so
// that a publisher need not use keygen's key files:
// - `openssl pkeyutl -sign -rawin -inkey key.pem -in archive.zip -out archive.sig`:
//   the raw 64 bytes, or the same in base64;
// - `minisign -S -l` (legacy, the whole file signed) and `signify -S`: the
//   text file "untrusted comment: …" followed by a base64 line of "Ed", the
//   8-byte key number and the 64-byte signature (minisign adds a trusted
//   comment and its global signature, checked too when a key is known).
// A minisign signature made without -l signs a BLAKE2b hash of the file, which
// the program's plain Ed25519 check of the whole archive cannot accept; it is
// refused with words that say so.
namespace SignatureFile {

struct Signature
{
    QByteArray bytes; // the 64-byte Ed25519 signature of the archive
    QByteArray keyId; // minisign/signify: the signer's 8-byte key number
    QByteArray trustedComment; // minisign: the text after "trusted comment: "
    QByteArray globalSignature; // minisign: signature over bytes + trusted comment
};

struct PublicKey
{
    QByteArray bytes; // 32 bytes
    QByteArray keyId; // minisign/signify .pub files only
};

// Reads the signature file at `path`; false with `error` when it is none of
// the forms above.
[[nodiscard]] bool readSignature(const QString &path, Signature *signature, QString *error);

// A public key given as its base64 text (keygen's output, UpdatePublicKey) or
// as a file: that text, a minisign or signify .pub file, an OpenSSL PEM
// ("-----BEGIN PUBLIC KEY-----") or the raw 32 bytes.
[[nodiscard]] bool readPublicKey(const QString &valueOrPath, PublicKey *key, QString *error);

// Whether `signature` is the key's signature of the file at `archive`, the
// check the program makes; also the key number and the trusted comment when
// the files carry them.
[[nodiscard]] bool verify(const QString &archive, const Signature &signature, const PublicKey &key,
                          QString *error);

} // namespace SignatureFile
