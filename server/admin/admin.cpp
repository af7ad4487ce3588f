/*
 * Vendor commands that write the record store through Backend: seeding and publishing CVersion
 * records, adding CAdvertising records, importing CGame records and making an Ed25519 signing key.
 * Records are built with values(), which pairs entity field definitions looked up by name with
 * their values; files are stored through b.files first and their ids go into the record.
 * Publishing signs the archive, or reads and checks a signature given to it, before storing the
 * file, then retires other versions if asked, then creates the record. Each command stops at its
 * first failure with a message and leaves the steps already done in place.
 */
#include "admin/admin.h"

#include "admin/csvreader.h"
#include "admin/signaturefile.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <sodium.h>

namespace recordd {

namespace {

const EntityDef &entity(const char *name)
{
    // Callers pass only names the entity definitions hold; the result is dereferenced without a
    // check.
    return *findEntity(name);
}

FieldValues values(const EntityDef &e,
                   std::initializer_list<std::pair<const char *, QVariant>> list)
{
    FieldValues out;
    // Pairs keep the order of the list, one FieldValues entry per name.
    for (const auto &[name, value] : list)
        out.emplace_back(e.field(name), value);
    return out;
}

StoreResult activeVersions(Backend &b, const QString &product, const QString &name = QString())
{
    const EntityDef &e = entity("CVersion");
    ListQuery q;
    q.entity = &e;
    // Active versions of the product (and of one name, if given), newest date first, up to the
    // largest page a list query allows.
    q.where.push_back({e.field("active"), Condition::Equals, true});
    q.where.push_back({e.field("cProductName"), Condition::Equals, product});
    if (!name.isEmpty())
        q.where.push_back({e.field("name"), Condition::Equals, name});
    q.orderBy = e.field("date");
    q.descending = true;
    q.maxSize = ListQuery::kMaxSize;
    return b.records->list(q);
}

// Makes every active version of `product` inactive; a publish that asked for
// it must not succeed while older versions still count as current.
bool retireVersions(Backend &b, const QString &product, QString *message)
{
    const EntityDef &e = entity("CVersion");
    const StoreResult others = activeVersions(b, product);
    bool ok = others.status == StoreStatus::Ok;
    if (ok) {
        // ok is put after the update so every version is still tried after one fails; the message
        // is set once, for all failures.
        for (const auto &rec : others.value["list"]) {
            ok = b.records
                        ->update(e, QString::fromStdString(rec["id"].get<std::string>()),
                                 values(e, {{"active", false}}))
                        .status
                    == StoreStatus::Ok
                && ok;
        }
    }
    if (!ok)
        *message = QStringLiteral("cannot make the other versions of %1 inactive").arg(product);
    return ok;
}

bool readSecretKey(const QString &path, QByteArray *key, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key %1").arg(path);
        return false;
    }
    *key = QByteArray::fromBase64(f.readAll().trimmed());
    if (key->size() != int(crypto_sign_SECRETKEYBYTES)) {
        *error = QStringLiteral("%1 does not hold an Ed25519 secret key (base64)").arg(path);
        return false;
    }
    return true;
}

bool signFile(const QString &archive, const QString &keyFile, QString *signature, QString *error)
{
    QByteArray key;
    if (!readSecretKey(keyFile, &key, error))
        return false;
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(archive);
        return false;
    }
    // The whole archive is read into memory and signed as one detached Ed25519 signature over all
    // its bytes.
    const QByteArray data = f.readAll();
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                         quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(key.constData()));
    // The secret key is wiped as soon as the signature is made.
    sodium_memzero(key.data(), size_t(key.size()));
    *signature = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(sig), sizeof sig).toBase64());
    return true;
}

bool isSolarDate(const QString &s)
{
    // Checks the shape only: month 01 to 12 and day 01 to 31 with no per-month limit, so
    // 1403/12/31 passes.
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}/(0[1-9]|1[0-2])/(0[1-9]|[12]\\d|3[01])$"));
    return re.match(s).hasMatch();
}

// Other spellings of the game fields, as the desktop program's own table names them.
QString canonicalGameField(const QString &name)
{
    if (name == QLatin1String("title"))
        return QStringLiteral("name");
    if (name == QLatin1String("urlImage"))
        return QStringLiteral("icon");
    if (name == QLatin1String("found"))
        return QStringLiteral("orbispatches");
    return name;
}

bool gameFromFields(const EntityDef &e, const QList<QPair<QString, nlohmann::json>> &fields,
                    FieldValues *out, QString *error)
{
    for (const auto &[rawName, value] : fields) {
        const QString name = canonicalGameField(rawName.trimmed());
        const FieldDef *f = e.field(name.toStdString());
        if (!f) {
            *error = QStringLiteral("CGame has no field %1").arg(name);
            return false;
        }
        // Read-only fields are skipped silently rather than rejected.
        if (f->has(ReadOnly))
            continue;
        // An empty cell leaves a typed or defaulted field to its default; an
        // empty code then fails as missing.
        const bool empty = value.is_string() && value.get<std::string>().empty();
        // Example: an empty cell for a number field or a Required or DefaultNow field is skipped
        // and left to the store, while an empty cell for a plain text field is stored as empty
        // text.
        if (empty && (f->type != FieldType::Text || f->flags & (DefaultNow | Required)))
            continue;
        QVariant v;
        if (!jsonToValue(*f, value, &v, error))
            return false;
        out->emplace_back(f, v);
    }
    return true;
}

} // namespace

bool seedVersion(Backend &b, const QString &version, const QString &product, QString *message)
{
    const StoreResult existing = activeVersions(b, product);
    if (existing.status != StoreStatus::Ok) {
        *message = QStringLiteral("cannot read the versions");
        return false;
    }
    // The query sorts newest first, so the name reported is that of the latest active version.
    if (existing.value["total"].get<qint64>() > 0) {
        const auto &first = existing.value["list"][0];
        *message = QStringLiteral("%1 already has an active version (%2); nothing changed")
                       .arg(product, QString::fromStdString(first["name"].get<std::string>()));
        return true;
    }
    const EntityDef &e = entity("CVersion");
    // fileId and fileName are empty texts rather than null: clients take the
    // version only when all of id, name, fileId and fileName read as text.
    const StoreResult r = b.records->create(e,
                                            values(e,
                                                   {{"name", version},
                                                    {"fileId", QString(QLatin1String(""))},
                                                    {"fileName", QString(QLatin1String(""))},
                                                    {"active", true},
                                                    {"cProductName", product},
                                                    {"date", nowUtcText()},
                                                    {"signature", QString(QLatin1String(""))}}));
    if (r.status != StoreStatus::Ok) {
        *message = QStringLiteral("cannot create the version");
        return false;
    }
    *message = QStringLiteral("published %1 as the active version of %2 (id %3)")
                   .arg(version, product, QString::fromStdString(r.value["id"].get<std::string>()));
    return true;
}

bool publishVersion(Backend &b, const PublishOptions &o, QString *message)
{
    if (o.name.isEmpty() || o.archive.isEmpty()) {
        *message = QStringLiteral("publish-version needs --name and --file");
        return false;
    }
    // Each signature source counts one; more than one is refused, none means unsigned.
    if (int(!o.secretKeyFile.isEmpty()) + int(!o.signature.isEmpty())
            + int(!o.signatureFile.isEmpty())
        > 1) {
        *message = QStringLiteral("give one of --sign-key, --signature and --signature-file");
        return false;
    }
    QString signature = o.signature;
    if (!o.secretKeyFile.isEmpty() && !signFile(o.archive, o.secretKeyFile, &signature, message))
        return false;
    SignatureFile::Signature made;
    if (!o.signatureFile.isEmpty()) {
        if (o.publicKey.isEmpty()) {
            *message = QStringLiteral("a signature file is checked before it is published: give "
                                      "--public-key (the UpdatePublicKey of the clients)");
            return false;
        }
        if (!SignatureFile::readSignature(o.signatureFile, &made, message))
            return false;
        // The text stored is rebuilt from the bytes read from the file, so it is always plain
        // base64.
        signature = QString::fromLatin1(made.bytes.toBase64());
    } else if (!signature.isEmpty()) {
        // The length check below catches a base64 text that decodes to anything but 64 bytes.
        made.bytes = QByteArray::fromBase64(signature.toLatin1());
    }
    if (!signature.isEmpty() && made.bytes.size() != int(crypto_sign_BYTES)) {
        *message = QStringLiteral("the signature is not a base64 Ed25519 signature");
        return false;
    }
    // What every client will check, checked once here.
    if (!o.publicKey.isEmpty() && !signature.isEmpty()) {
        SignatureFile::PublicKey key;
        if (!SignatureFile::readPublicKey(o.publicKey, &key, message)
            || !SignatureFile::verify(o.archive, made, key, message))
            return false;
    }
    const QString fileName = FileStore::safeFileName(QFileInfo(o.archive).fileName());
    const QString fileId
        = b.files->add(o.archive, fileName, QStringLiteral("application/zip"), message);
    if (fileId.isEmpty())
        return false;

    // Retiring comes after the file is stored and before the record is made, so a failed create
    // leaves the older versions already inactive.
    if (o.retireOthers && !retireVersions(b, o.product, message))
        return false;
    const EntityDef &e = entity("CVersion");
    const StoreResult r = b.records->create(e,
                                            values(e,
                                                   {{"name", o.name},
                                                    {"fileId", fileId},
                                                    {"fileName", fileName},
                                                    {"active", o.active},
                                                    {"cProductName", o.product},
                                                    {"date", nowUtcText()},
                                                    {"signature", signature}}));
    if (r.status != StoreStatus::Ok) {
        *message = QStringLiteral("cannot create the version");
        return false;
    }
    *message
        = QStringLiteral("published %1 for %2 (id %3, file %4%5)")
              .arg(o.name, o.product, QString::fromStdString(r.value["id"].get<std::string>()),
                   fileId,
                   signature.isEmpty()
                       ? QStringLiteral(", unsigned: clients that check signatures will refuse it")
                       : QStringLiteral(", signed"));
    return true;
}

bool addAdvertising(Backend &b, const AdOptions &o, QString *message)
{
    // The fixed zero-padded shape makes string order match date order: 1403/06/10 sorts before
    // 1403/07/01.
    if (!isSolarDate(o.startDate) || !isSolarDate(o.endDate)) {
        *message
            = QStringLiteral("--start and --end are Solar Hijri dates yyyy/mm/dd, e.g. 1403/06/10");
        return false;
    }
    if (o.startDate > o.endDate) {
        *message = QStringLiteral("the campaign ends before it starts");
        return false;
    }
    // The type comes from the file's content, not its extension.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(o.image, QMimeDatabase::MatchContent);
    if (!mime.name().startsWith(QLatin1String("image/"))) {
        *message = QStringLiteral("%1 is not a picture").arg(o.image);
        return false;
    }
    const QString imageId
        = b.files->add(o.image, QFileInfo(o.image).fileName(), mime.name(), message);
    if (imageId.isEmpty())
        return false;
    const EntityDef &e = entity("CAdvertising");
    const StoreResult r = b.records->create(e,
                                            values(e,
                                                   {{"active", o.active},
                                                    {"adType", o.adType},
                                                    {"hint", o.hint},
                                                    {"imageId", imageId},
                                                    {"link", o.link},
                                                    {"startDate", o.startDate},
                                                    {"endDate", o.endDate},
                                                    {"priority", o.priority},
                                                    {"cProductName", o.product}}));
    if (r.status != StoreStatus::Ok) {
        *message = QStringLiteral("cannot create the advertisement");
        return false;
    }
    *message
        = QStringLiteral("added the %1 advertisement %2 (picture %3)")
              .arg(o.adType, QString::fromStdString(r.value["id"].get<std::string>()), imageId);
    return true;
}

bool importGames(Backend &b, const QString &path, bool replace, QString *message)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *message = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray data = f.readAll();
    const EntityDef &e = entity("CGame");
    std::vector<FieldValues> records;
    QString error;
    const QByteArray head = data.trimmed();
    // The first non-blank byte decides: [ or { means JSON, anything else is read as CSV.
    if (head.startsWith('[') || head.startsWith('{')) {
        // Parsing without exceptions gives a discarded value on bad JSON, which is not an object,
        // so list stays at doc and is_discarded catches it.
        const nlohmann::json doc = nlohmann::json::parse(
            data.constData(), data.constData() + data.size(), nullptr, false);
        const nlohmann::json *list = &doc;
        if (doc.is_object() && doc.contains("list"))
            list = &doc["list"];
        if (doc.is_discarded() || !list->is_array()) {
            *message = QStringLiteral("%1: expected a JSON array of titles").arg(path);
            return false;
        }
        // n is the 1-based entry number used in messages.
        int n = 0;
        for (const auto &item : *list) {
            ++n;
            if (!item.is_object()) {
                *message = QStringLiteral("%1: entry %2 is not an object").arg(path).arg(n);
                return false;
            }
            QList<QPair<QString, nlohmann::json>> fields;
            for (auto it = item.begin(); it != item.end(); ++it)
                fields.append({QString::fromStdString(it.key()), it.value()});
            FieldValues v;
            if (!gameFromFields(e, fields, &v, &error)) {
                *message = QStringLiteral("%1: entry %2: %3").arg(path).arg(n).arg(error);
                return false;
            }
            records.push_back(std::move(v));
        }
    } else {
        std::vector<QStringList> rows;
        if (!readCsv(data, &rows, &error)) {
            *message = QStringLiteral("%1: %2").arg(path, error);
            return false;
        }
        if (rows.empty()) {
            *message = QStringLiteral("%1 holds no titles").arg(path);
            return false;
        }
        // The first row is the header; a file with only a header passes no records to the import.
        const QStringList header = rows.front();
        for (size_t r = 1; r < rows.size(); ++r) {
            const QStringList &row = rows[r];
            // r + 1 is the row's 1-based number in the file, the header being row 1.
            if (row.size() != header.size()) {
                *message = QStringLiteral("%1: row %2 has %3 fields, the header %4")
                               .arg(path)
                               .arg(r + 1)
                               .arg(row.size())
                               .arg(header.size());
                return false;
            }
            QList<QPair<QString, nlohmann::json>> fields;
            for (int c = 0; c < header.size(); ++c)
                fields.append({header[c], row[c].toStdString()});
            FieldValues v;
            if (!gameFromFields(e, fields, &v, &error)) {
                *message = QStringLiteral("%1: row %2: %3").arg(path).arg(r + 1).arg(error);
                return false;
            }
            records.push_back(std::move(v));
        }
    }
    // All records are built before the import, so a bad entry or row stops the command before the
    // store is written.
    const RecordStore::ImportCount c = b.records->importRecords(e, records, replace);
    if (!c.ok) {
        *message = QStringLiteral("nothing imported: %1").arg(c.error);
        return false;
    }
    *message = QStringLiteral("%1 titles created, %2 updated, %3 skipped (already there)")
                   .arg(c.created)
                   .arg(c.updated)
                   .arg(c.skipped);
    return true;
}

bool makeSigningKey(const QString &secretKeyFile, QString *message)
{
    if (sodium_init() < 0) {
        *message = QStringLiteral("libsodium cannot start");
        return false;
    }
    // The exists check gives a clear message; NewOnly below still fails if the file appears
    // between the two.
    if (QFileInfo::exists(secretKeyFile)) {
        *message = QStringLiteral("%1 exists; not overwritten").arg(secretKeyFile);
        return false;
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // Created new and readable by the owner only from its first byte.
    QFile out(secretKeyFile);
    // The owner-only permissions are given at creation, so the file never exists with wider ones.
    const bool opened = out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The secret key is wiped as soon as it is encoded, and the encoded copy right after the
    // write.
    QByteArray encoded
        = QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toBase64() + '\n';
    sodium_memzero(sk, sizeof sk);
    const bool written = opened && out.write(encoded) == encoded.size() && out.flush();
    sodium_memzero(encoded.data(), size_t(encoded.size()));
    if (!written) {
        *message = QStringLiteral("cannot write %1").arg(secretKeyFile);
        // The file is removed only when this call created it.
        if (opened)
            out.remove();
        return false;
    }
    *message
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64());
    return true;
}

} // namespace recordd
