#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Update archives made in memory, and the vendor's signing key.
struct ZipEntry
{
    QString name;
    QByteArray data;
    unsigned mode = 0100644; // Unix mode with its file type; 0120777 is a link
};

QByteArray makeZip(const std::vector<ZipEntry> &entries);

class SigningKey
{
public:
    SigningKey(); // a fresh key pair
    QString publicKey() const; // base64, as UpdatePublicKey holds it
    QString sign(const QByteArray &data) const; // base64 detached signature

private:
    QByteArray m_public;
    QByteArray m_secret;
};

bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
// Relative paths of the files below `folder`, sorted.
QStringList filesBelow(const QString &folder);
