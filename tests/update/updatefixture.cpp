/*
 * Builds inputs for the update tests: makeZip writes a zip wholly into a memory buffer, SigningKey
 * makes a libsodium key pair and base64 detached signatures, and small helpers write, read and
 * list files below test folders.
 */
#include "updatefixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>
#include <zip.h>

QByteArray makeZip(const std::vector<ZipEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer that the archive is written into; zip_source_keep below holds it
    // past zip_close, which would otherwise free it along with the archive.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    for (const ZipEntry &e : entries) {
        zip_source_t *data
            = zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t index = e.name.endsWith(QLatin1Char('/'))
            ? zip_dir_add(zip, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8)
            : zip_file_add(zip, e.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        // A directory entry takes no data source, so the unused one is freed here; for files,
        // zip_file_add takes ownership of it.
        if (e.name.endsWith(QLatin1Char('/')))
            zip_source_free(data);
        // The Unix mode goes in the upper 16 bits of the external attributes, so 0120777 marks the
        // entry as a symbolic link.
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(e.mode) << 16);
    }
    zip_close(zip);
    QByteArray out;
    zip_stat_t st;
    // After zip_close the buffer holds the finished archive; its size sets the output length
    // before a single read copies it out.
    zip_source_stat(buffer, &st);
    out.resize(qsizetype(st.size));
    zip_source_open(buffer);
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

SigningKey::SigningKey()
{
    // If libsodium cannot start, both keys stay empty.
    if (sodium_init() < 0)
        return;
    m_public.resize(crypto_sign_PUBLICKEYBYTES);
    m_secret.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_public.data()),
                        reinterpret_cast<unsigned char *>(m_secret.data()));
}

QString SigningKey::publicKey() const
{
    return QString::fromLatin1(m_public.toBase64());
}

QString SigningKey::sign(const QByteArray &data) const
{
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(m_secret.constData()));
    return QString::fromLatin1(sig.toBase64());
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are made first, so a nested test path can be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}
