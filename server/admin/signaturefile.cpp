/*
 * Reads detached Ed25519 signatures and public keys in the forms common tools write, and checks an
 * archive against them with libsodium. readSignature and readPublicKey each try their accepted
 * forms in a fixed order and fill a Signature or a PublicKey. verify then compares key numbers
 * when both sides carry one and checks the signature over the whole archive. For minisign files it
 * also checks the global signature that covers the trusted comment. The anonymous-namespace
 * helpers share the strict base64 decoding, the bounded file reading, the line splitting and the
 * parsing of the tagged minisign or signify line.
 */
#include "admin/signaturefile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sodium.h>

namespace SignatureFile {

namespace {

constexpr qsizetype kSignatureBytes = crypto_sign_BYTES;
constexpr qsizetype kKeyBytes = crypto_sign_PUBLICKEYBYTES;
// minisign and signify lines carry an 8-byte key number between the two-byte algorithm tag and the
// payload.
constexpr qsizetype kKeyIdBytes = 8;
// The DER prefix of an Ed25519 SubjectPublicKeyInfo (RFC 8410).
const QByteArray kSpkiPrefix = QByteArray::fromHex("302a300506032b6570032100");

// Decoding is strict: whitespace around the text is trimmed, any invalid character fails, and a
// text that decodes to nothing is refused too, so an empty line never counts as a key or a
// signature.
bool fromBase64(const QByteArray &text, QByteArray *out)
{
    const auto r = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.isEmpty())
        return false;
    *out = r.decoded;
    return true;
}

// Reads at most the first 64 KiB of the file; a longer file is not refused, and the rest of it is
// not read.
bool readSmall(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // Keys and signatures are a few hundred bytes.
    *data = f.read(qint64(64) * 1024);
    return true;
}

// Lines are trimmed and blank ones dropped, so \r\n endings, blank lines and a trailing newline do
// not shift the positions the parsers index by.
QList<QByteArray> textLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : data.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

// The "Ed" + key number + payload line of a minisign or signify file.
bool taggedLine(const QByteArray &line, qsizetype payload, QByteArray *keyId, QByteArray *bytes,
                QString *error, const QString &what)
{
    QByteArray decoded;
    // The payload size fixes the decoded length: 2 + 8 + 64 = 74 bytes for a signature line, and 2
    // + 8 + 32 = 42 for a public key line.
    if (!fromBase64(line, &decoded) || decoded.size() != 2 + kKeyIdBytes + payload) {
        *error = QStringLiteral("%1 is not a minisign or signify file").arg(what);
        return false;
    }
    const QByteArray algorithm = decoded.left(2);
    // "ED" gets its own message because such a line is well-formed and has the right length, yet
    // it could never match a check of the whole archive.
    if (algorithm == "ED") {
        *error = QStringLiteral("%1 signs a BLAKE2b hash of the file (minisign without -l); the "
                                "program checks the whole archive: sign with minisign -S -l")
                     .arg(what);
        return false;
    }
    if (algorithm != "Ed") {
        *error = QStringLiteral("%1 is not an Ed25519 minisign or signify file").arg(what);
        return false;
    }
    *keyId = decoded.mid(2, kKeyIdBytes);
    *bytes = decoded.mid(2 + kKeyIdBytes);
    return true;
}

bool ed25519(const QByteArray &signature, const uchar *data, quint64 size, const QByteArray &key)
{
    // libsodium is never handed a null message pointer: an empty archive maps to nothing, so the
    // address of a static byte is passed with size 0.
    static const uchar empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()),
                                       data ? data : &empty, size,
                                       reinterpret_cast<const uchar *>(key.constData()))
        == 0;
}

} // namespace

bool readSignature(const QString &path, Signature *signature, QString *error)
{
    // Forms are tried from the most specific. A file of exactly 64 bytes is taken as raw even if
    // it is text. Next comes a single line decoding to 64 bytes (88 base64 characters), then the
    // minisign or signify layout.
    QByteArray data;
    if (!readSmall(path, &data, error))
        return false;
    *signature = Signature();
    // openssl pkeyutl -sign -rawin: the bare signature.
    if (data.size() == kSignatureBytes) {
        signature->bytes = data;
        return true;
    }
    const QList<QByteArray> lines = textLines(data);
    if (lines.size() == 1) {
        QByteArray decoded;
        if (fromBase64(lines.front(), &decoded) && decoded.size() == kSignatureBytes) {
            signature->bytes = decoded;
            return true;
        }
    }
    if (lines.size() < 2 || !lines.front().startsWith("untrusted comment:")) {
        *error = QStringLiteral("%1 is none of: 64 signature bytes, their base64, a minisign -l "
                                "or a signify signature file")
                     .arg(path);
        return false;
    }
    // The tagged signature line is the one right after the untrusted comment, in both signify and
    // minisign files.
    if (!taggedLine(lines.at(1), kSignatureBytes, &signature->keyId, &signature->bytes, error,
                    path))
        return false;
    // minisign: the trusted comment and the signature binding it.
    if (lines.size() >= 4 && lines.at(2).startsWith("trusted comment: ")) {
        // The trusted comment is kept as the exact bytes after its prefix, because verify checks
        // them appended to the signature bytes.
        signature->trustedComment = lines.at(2).mid(int(qstrlen("trusted comment: ")));
        QByteArray global;
        if (!fromBase64(lines.at(3), &global) || global.size() != kSignatureBytes) {
            *error = QStringLiteral("%1: the trusted comment's signature is damaged").arg(path);
            return false;
        }
        signature->globalSignature = global;
    }
    // A signify file, or a minisign file without the trusted comment lines, leaves globalSignature
    // empty, so verify checks only the archive signature.
    return true;
}

bool readPublicKey(const QString &valueOrPath, PublicKey *key, QString *error)
{
    *key = PublicKey();
    // The argument is first taken as the key text itself; only when it names an existing regular
    // file is that file's content read instead.
    QByteArray data = valueOrPath.toUtf8();
    const bool isFile = QFileInfo(valueOrPath).isFile();
    if (isFile && !readSmall(valueOrPath, &data, error))
        return false;
    // Raw 32 bytes are accepted only from a file, never from the text argument.
    if (isFile && data.size() == kKeyBytes) {
        key->bytes = data;
        return true;
    }
    const QList<QByteArray> lines = textLines(data);
    QByteArray decoded;
    if (lines.size() == 1 && fromBase64(lines.front(), &decoded) && decoded.size() == kKeyBytes) {
        key->bytes = decoded;
        return true;
    }
    // For PEM, the base64 lines up to the END line are joined before decoding. The result must be
    // exactly the Ed25519 prefix followed by 32 key bytes, and only those 32 bytes are kept.
    if (!lines.isEmpty() && lines.front() == "-----BEGIN PUBLIC KEY-----") {
        QByteArray body;
        for (const QByteArray &line : lines.mid(1)) {
            if (line.startsWith("-----END"))
                break;
            body += line;
        }
        if (fromBase64(body, &decoded) && decoded.size() == kSpkiPrefix.size() + kKeyBytes
            && decoded.startsWith(kSpkiPrefix)) {
            key->bytes = decoded.mid(kSpkiPrefix.size());
            return true;
        }
        *error = QStringLiteral("the PEM public key is not an Ed25519 key");
        return false;
    }
    // A minisign or signify .pub file yields the key number as well as the key bytes, which verify
    // later compares with the signature's.
    if (lines.size() >= 2 && lines.front().startsWith("untrusted comment:"))
        return taggedLine(lines.at(1), kKeyBytes, &key->keyId, &key->bytes, error,
                          QStringLiteral("the public key"));
    *error = QStringLiteral("the public key is none of: base64 Ed25519 key, PEM, minisign or "
                            "signify .pub file, 32 raw bytes");
    return false;
}

bool verify(const QString &archive, const Signature &signature, const PublicKey &key,
            QString *error)
{
    // sodium_init returns a negative value only when the library cannot start; calling it again
    // after a success is allowed, so verify may run any number of times.
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium cannot start");
        return false;
    }
    if (signature.bytes.size() != kSignatureBytes || key.bytes.size() != kKeyBytes) {
        *error = QStringLiteral("no Ed25519 signature or key to check");
        return false;
    }
    // Key numbers are compared only when both sides carry one. A raw, base64 or PEM key has none,
    // so a minisign signature is then checked by its bytes alone.
    if (!signature.keyId.isEmpty() && !key.keyId.isEmpty() && signature.keyId != key.keyId) {
        *error = QStringLiteral("the signature was made with another key (key number %1, the "
                                "public key's is %2)")
                     .arg(QString::fromLatin1(signature.keyId.toHex()),
                          QString::fromLatin1(key.keyId.toHex()));
        return false;
    }
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(archive);
        return false;
    }
    const qint64 size = file.size();
    // The archive is memory-mapped to avoid a copy, and read whole into memory only when mapping
    // fails. An empty file leaves data null with size 0.
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    QByteArray copy;
    if (!data && size > 0) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    if (!ed25519(signature.bytes, data, quint64(size), key.bytes)) {
        *error = QStringLiteral("the signature does not match %1 under the public key: clients "
                                "would refuse it")
                     .arg(archive);
        return false;
    }
    if (!signature.globalSignature.isEmpty()) {
        // The global signature covers the 64 signature bytes followed by the trusted comment text,
        // in that order.
        const QByteArray signedComment = signature.bytes + signature.trustedComment;
        if (!ed25519(signature.globalSignature,
                     reinterpret_cast<const uchar *>(signedComment.constData()),
                     quint64(signedComment.size()), key.bytes)) {
            *error = QStringLiteral("the trusted comment of the signature was altered");
            return false;
        }
    }
    return true;
}

} // namespace SignatureFile
