/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor makes a self-signed P-256
 * authority certificate. issue() makes and signs leaf server certificates with the authority's
 * key. pem() and bundleFile() export the authority certificate so a client can be pointed at it.
 * Keys and certificates are held in shared_ptrs whose deleters are OpenSSL's free functions, so
 * Identity values can be copied.
 */
#include "testauthority.h"

#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

namespace {

std::shared_ptr<EVP_PKEY> newKey()
{
    return std::shared_ptr<EVP_PKEY>(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // If OpenSSL cannot build the extension from `value`, it is left out without an error.
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate valid from an hour ago for a week, named `commonName`.
std::shared_ptr<X509> newCertificate(EVP_PKEY *key, const QByteArray &commonName)
{
    // Process-wide and atomic, so every certificate made in this process gets its own serial, even
    // from parallel threads.
    static std::atomic<long> serial {1};
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    X509 *x = cert.get();
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Backdated an hour so a slightly behind clock still sees the certificate as valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.constData()), -1,
                               -1, 0);
    return cert;
}

} // namespace

TestAuthority::TestAuthority(const QString &name)
{
    m_self.key = newKey();
    m_self.certificate = newCertificate(m_self.key.get(), name.toUtf8());
    X509 *x = m_self.certificate.get();
    // Issuer equals subject: the authority signs itself with its own key below.
    X509_set_issuer_name(x, X509_get_subject_name(x));
    addExtension(x, x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(x, x, NID_subject_key_identifier, "hash");
    X509_sign(x, m_self.key.get(), EVP_sha256());
}

TestAuthority::Identity TestAuthority::issue(const QStringList &names) const
{
    Identity id;
    id.key = newKey();
    // The first name becomes the common name; an empty list gives an empty one, since value(0)
    // falls back to an empty string.
    id.certificate = newCertificate(id.key.get(), names.value(0).toUtf8());
    X509 *x = id.certificate.get();
    X509 *ca = m_self.certificate.get();
    X509_set_issuer_name(x, X509_get_subject_name(ca));
    static const QRegularExpression address(QStringLiteral("^[0-9.]+$|:"));
    QStringList alt;
    for (const QString &n : names)
        alt << (address.match(n).hasMatch() ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + n;
    addExtension(x, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, ca, NID_key_usage, "critical,digitalSignature");
    addExtension(x, ca, NID_ext_key_usage, "serverAuth");
    addExtension(x, ca, NID_subject_key_identifier, "hash");
    // Copies the authority's subject key identifier, which the constructor added, into the leaf.
    addExtension(x, ca, NID_authority_key_identifier, "keyid:always");
    addExtension(x, ca, NID_subject_alt_name, alt.join(QLatin1Char(',')).toUtf8().constData());
    X509_sign(x, m_self.key.get(), EVP_sha256());
    return id;
}

QByteArray TestAuthority::pem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_self.certificate.get());
    char *data = nullptr;
    // The memory BIO owns the bytes; they are copied into the QByteArray before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

QString TestAuthority::bundleFile(const QString &folder) const
{
    QString path = folder + QStringLiteral("/test-authority.pem");
    QFile f(path);
    // Overwrites any earlier bundle of the same name in `folder`.
    if (!f.open(QIODevice::WriteOnly) || f.write(pem()) < 0)
        return QString();
    return path;
}
