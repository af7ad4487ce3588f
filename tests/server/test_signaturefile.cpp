// Signatures of an update archive made with common tools, checked the way the
// program checks them (plain Ed25519 over the whole archive).

#include "admin/signaturefile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sodium.h>

namespace {

// A fresh Ed25519 key pair for each instance, plus an 8-byte key number that the signify and
// minisign formats place beside the key and beside each signature.
struct Keys
{
    QByteArray pk = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sk = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    QByteArray id = QByteArray::fromHex("0123456789abcdef");
    Keys()
    {
        // sodium_init returns 0 on the first call and 1 when already initialised, so >= 0 lets
        // every Keys instance call it; only -1 fails.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<uchar *>(pk.data()),
                            reinterpret_cast<uchar *>(sk.data()));
    }
    // A detached 64-byte Ed25519 signature over the whole data as given, with no hashing
    // beforehand.
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<uchar *>(sig.data()), nullptr,
                             reinterpret_cast<const uchar *>(data.constData()),
                             quint64(data.size()), reinterpret_cast<const uchar *>(sk.constData()));
        return sig;
    }
    // A signify (or minisign) public key file.
    QByteArray pubFile() const
    {
        // Base64 of the 2-byte tag "Ed", the 8-byte number and the 32-byte key: 42 bytes, which is
        // 56 characters.
        return "untrusted comment: minisign public key\n" + ("Ed" + id + pk).toBase64() + '\n';
    }
    // signify -S: one tagged line. minisign -S -l adds a trusted comment.
    QByteArray sigFile(const QByteArray &data, const QByteArray &algorithm = "Ed",
                       const QByteArray &comment = QByteArray()) const
    {
        // The tagged line holds the algorithm tag, the key number and the signature, 74 bytes in
        // all. With a comment, a second signature covers that signature followed by the comment
        // text, so changing either one breaks it.
        const QByteArray sig = sign(data);
        QByteArray text
            = "untrusted comment: verify with key.pub\n" + (algorithm + id + sig).toBase64() + '\n';
        if (!comment.isEmpty())
            text += "trusted comment: " + comment + '\n' + sign(sig + comment).toBase64() + '\n';
        return text;
    }
};

class SignatureFileTest : public ::testing::Test
{
protected:
    // Writes into the temporary directory and returns the path; a failed open fails the test, but
    // the path is still returned.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Reads both files and checks; the error text on a refusal.
    QString check(const QByteArray &signatureFile, const QString &publicKey)
    {
        SignatureFile::Signature sig;
        SignatureFile::PublicKey key;
        QString error;
        // The three steps run in order and stop at the first refusal, so error holds that step's
        // reason. An empty result means acceptance only, which is why a refusal with no text gets
        // the placeholder.
        if (!SignatureFile::readSignature(write(QStringLiteral("archive.sig"), signatureFile), &sig,
                                          &error)
            || !SignatureFile::readPublicKey(publicKey, &key, &error)
            || !SignatureFile::verify(archive, sig, key, &error))
            return error.isEmpty() ? QStringLiteral("(refused without words)") : error;
        return QString();
    }

    // Members initialise in declaration order: dir and bytes must come before archive, whose
    // initialiser writes bytes into dir.
    QTemporaryDir dir;
    QByteArray bytes = QByteArray("PK\x03\x04 an archive ") + QByteArray(3000, 'a');
    QString archive = write(QStringLiteral("Varnock-1.4.3.zip"), bytes);
    Keys vendor;
    // The same shape of key, but with its own pair and a different key number, so it can be
    // refused either on the signature or on the number.
    Keys stranger = [] {
        Keys k;
        k.id = QByteArray::fromHex("fedcba9876543210");
        return k;
    }();
};

TEST_F(SignatureFileTest, MinisignAndSignifyFilesAndRawSignaturesUnderTheirKeys)
{
    const QString base64Key = QString::fromLatin1(vendor.pk.toBase64());
    const QString pubFile = write(QStringLiteral("key.pub"), vendor.pubFile());
    // Signed with one trusted comment and then edited, so the second signature no longer covers
    // the comment text.
    QByteArray tampered = vendor.sigFile(bytes, "Ed", "timestamp:1 file:Varnock-1.4.3.zip");
    tampered.replace("timestamp:1", "timestamp:2");
    const struct
    {
        const char *what;
        QByteArray signature;
        QString key;
        const char *refusal; // empty: accepted; else a word of the reason
    } cases[] = {
        {"raw 64 bytes", vendor.sign(bytes), base64Key, ""},
        {"base64 line", vendor.sign(bytes).toBase64() + '\n', base64Key, ""},
        {"signify", vendor.sigFile(bytes), pubFile, ""},
        {"minisign -l", vendor.sigFile(bytes, "Ed", "timestamp:1 file:x"), pubFile, ""},
        {"minisign -l, key as base64", vendor.sigFile(bytes, "Ed", "t"), base64Key, ""},
        {"minisign without -l", vendor.sigFile(bytes, "ED"), pubFile, "-l"},
        {"trusted comment altered", tampered, pubFile, "trusted comment"},
        {"another key", stranger.sign(bytes), base64Key, "does not match"},
        {"another key number", stranger.sigFile(bytes), pubFile, "another key"},
        {"another archive", vendor.sign(bytes + 'x'), base64Key, "does not match"},
        {"not a signature", "hello\n", base64Key, "none of"},
    };
    for (const auto &c : cases) {
        const QString error = check(c.signature, c.key);
        // An empty refusal expects acceptance; otherwise the error has to contain that word.
        if (*c.refusal == '\0')
            EXPECT_TRUE(error.isEmpty()) << c.what << ": " << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal)))
                << c.what << ": " << error.toStdString();
    }
}

// The real tool, when it is there: an Ed25519 key of openssl signs with
// pkeyutl -rawin, and its PEM public key checks the result.
TEST_F(SignatureFileTest, OpensslPkeyutlSignatureUnderItsPemKey)
{
    // Skipped rather than failed where openssl is not found on the PATH.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl";
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(openssl, args);
        // Success needs the process to finish within 20 seconds with exit code 0.
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString pub = dir.filePath(QStringLiteral("pub.pem"));
    const QString sig = dir.filePath(QStringLiteral("archive.sig"));
    ASSERT_TRUE(run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                     QStringLiteral("ed25519"), QStringLiteral("-out"), key}));
    ASSERT_TRUE(run({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                     QStringLiteral("-out"), pub}));
    // For Ed25519, -rawin signs the file's bytes as they are, giving the 64 raw bytes that the
    // check reads.
    ASSERT_TRUE(run({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                     QStringLiteral("-inkey"), key, QStringLiteral("-in"), archive,
                     QStringLiteral("-out"), sig}));
    QFile f(sig);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_EQ(check(raw, pub), QString());
    // The same signature as base64 text has to be accepted too.
    EXPECT_EQ(check(raw.toBase64(), pub), QString());
    // Rewriting the archive with one more byte after signing must turn the same signature into a
    // refusal.
    bytes += 'x';
    archive = write(QStringLiteral("Varnock-1.4.3.zip"), bytes);
    EXPECT_FALSE(check(raw, pub).isEmpty());
}

} // namespace
