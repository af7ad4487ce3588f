/*
 * Checks an update archive against a detached Ed25519 signature with libsodium. The key and the
 * signature are decoded from base64 and must have exactly the sizes libsodium expects. The
 * archive's bytes are then mapped, or read whole when mapping fails, and verified in one call.
 * Every refusal goes through one lambda that sets the reason text and the ArchiveRefusal kind,
 * each only when its pointer is given.
 */
#include "update/updatesignature.h"

#include <QByteArray>
#include <QFile>

#include <sodium.h>

namespace {

// Blanks around the text are dropped first, so a key pasted with a newline still decodes. A
// decoding error, or a length other than `size`, gives false and leaves `out` as it was.
bool decodeBase64(const QString &text, qsizetype size, QByteArray *out)
{
    const auto result = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size)
        return false;
    *out = result.decoded;
    return true;
}

} // namespace

bool VerifyUpdateArchive(const QString &path, const QString &signatureBase64,
                         const QString &publicKeyBase64, QString *why, ArchiveRefusal *kind)
{
    auto fail = [why, kind](ArchiveRefusal refusal, const QString &reason) {
        if (why)
            *why = reason;
        if (kind)
            *kind = refusal;
        return false;
    };
    // sodium_init returns 1 when the library is already started, so only a negative value is a
    // failure, and calling it on every check costs nothing.
    if (sodium_init() < 0)
        return fail(ArchiveRefusal::Unreadable, QStringLiteral("libsodium cannot start"));
    if (publicKeyBase64.trimmed().isEmpty())
        return fail(ArchiveRefusal::NoKey, QStringLiteral("no update public key is configured"));
    QByteArray key;
    if (!decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, &key))
        return fail(ArchiveRefusal::NoKey,
                    QStringLiteral("the update public key is not a base64 Ed25519 key"));
    if (signatureBase64.trimmed().isEmpty())
        return fail(ArchiveRefusal::NoSignature,
                    QStringLiteral("the version carries no signature"));
    QByteArray signature;
    if (!decodeBase64(signatureBase64, crypto_sign_BYTES, &signature))
        return fail(ArchiveRefusal::NoSignature,
                    QStringLiteral("the signature is not a base64 Ed25519 signature"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(ArchiveRefusal::Unreadable,
                    QStringLiteral("cannot read the archive: %1").arg(file.errorString()));
    // Mapped rather than read: Ed25519 needs the whole message at once.
    const qint64 size = file.size();
    QByteArray copy;
    // An empty file is not mapped: data stays null and the file is verified as an empty message.
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    // When mapping fails, readAll holds the whole file in memory. A short read is refused, because
    // verifying only part of the archive could never match.
    if (!data && size > 0) {
        copy = file.readAll();
        if (copy.size() != size)
            return fail(ArchiveRefusal::Unreadable, QStringLiteral("cannot read the archive"));
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    // For a zero-length message libsodium still gets a pointer to a real byte, never null.
    static const uchar empty = 0;
    const bool valid
        = crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()),
                                      data ? data : &empty, quint64(size),
                                      reinterpret_cast<const uchar *>(key.constData()))
        == 0;
    if (!valid)
        return fail(ArchiveRefusal::BadSignature,
                    QStringLiteral("the signature does not match the archive"));
    return true;
}
