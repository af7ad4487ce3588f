// Stored files live in the database: any server on it serves them, and an
// older server's files folder moves in with migrate-files.

#include "serverharness.h"

#include <QDir>
#include <QFile>

using namespace recordd;

namespace {

class FileTest : public RecordServerTest
{
protected:
    // Bytes that differ at every offset, across several database pieces.
    static QByteArray pattern(int size)
    {
        // char keeps only the low byte, so i = 2 gives 262, stored as 6, and i = 256 gives 33536 ^
        // 1, stored as 1.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131) ^ (i >> 8));
        return bytes;
    }

    QString writeSource(const QByteArray &bytes)
    {
        // The source lives in the database's folder and its path is what files->add reads from.
        QString path = db->dir().filePath(QStringLiteral("source.bin"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The command-line arguments of this database with another data folder:
    // nothing but the database is shared.
    QStringList argsWithData(const QString &data) const
    {
        // Expects "--data" followed by its value among the arguments; only that value is replaced,
        // so the database settings stay the same.
        QStringList args = db->commandLineArgs();
        const int at = args.indexOf(QStringLiteral("--data"));
        args[at + 1] = data;
        return args;
    }
};
VARNOCK_SERVER_SUITE(FileTest);

} // namespace

TEST_P(FileTest, AFileStoredThroughOneServerIsServedByAnother)
{
    // Two full pieces plus 12345 bytes, so the file spans three pieces and the last one is
    // partial.
    const int size = int(FileStore::kChunk) * 2 + 12345;
    const QByteArray bytes = pattern(size);
    QString error;
    // add answers an empty id when it fails, with the reason in error.
    const QString id = backend().files->add(writeSource(bytes), QStringLiteral("update.zip"),
                                            QStringLiteral("application/zip"), &error);
    ASSERT_FALSE(id.isEmpty()) << error.toStdString();

    QTemporaryDir otherData;
    ServerProcess other;
    // The second process shares the database but has an empty data folder of its own, so it can
    // only serve the bytes from the database.
    ASSERT_TRUE(other.start(argsWithData(otherData.path()), &error)) << error.toStdString();
    auto cli = other.client(TestServer::kKey);
    const std::string download = "/?entryPoint=download&id=" + id.toStdString();

    auto whole = cli->Get(download.c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Disposition"),
              "attachment; filename=\"update.zip\"");
    EXPECT_TRUE(whole->body == bytes.toStdString())
        << "sizes " << whole->body.size() << " and " << bytes.size();

    // Each case gives the Range header, the expected status, and the slice of the pattern the body
    // must equal.
    struct Case
    {
        std::string range;
        int status;
        qint64 first;
        qint64 length;
    } cases[] = {
        {"bytes=262140-262150", 206, 262140, 11}, // across the first piece's end
        {"bytes=0-0", 206, 0, 1},
        {"bytes=-5", 206, size - 5, 5},
        {"bytes=524280-", 206, 524280, size - 524280},
        {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
        {"bytes=0-1,5-6", 200, 0, size}, // several ranges: the whole file
    };
    // "bytes=-5" asks for the last five bytes, "524280-" runs to the end, and a start equal to the
    // size is past the end, which gives 416 with no body to check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        auto r = cli->Get(download.c_str(), {{"Range", c.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.status != 416) {
            EXPECT_TRUE(r->body == bytes.mid(c.first, c.length).toStdString());
        }
    }
    // HEAD reports the full length but sends no body.
    auto head = cli->Head(download.c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(size));
    EXPECT_TRUE(head->body.empty());
    // Serving the file, even in ranges, leaves nothing written under the other server's own files
    // folder.
    EXPECT_TRUE(QDir(otherData.filePath(QStringLiteral("files"))).isEmpty())
        << "the other server keeps no copy of its own";
}

TEST_P(FileTest, MigrateFilesMovesAnOlderServersFolderIn)
{
    // What an older server left: the attachment record, its bytes in files/<id>.
    const QByteArray bytes = pattern(300000);
    // The old layout names each file by its record id inside the files folder.
    const QString id = QStringLiteral("0a1b2c3d4e5f60718");
    const QString folder = db->dir().filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(QDir(folder).filePath(id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Inserts the attachment row directly, as an older server would have left it, and returns
    // whether the insert ran.
    auto addRecord = [&](const QString &fileId, qint64 size) {
        return backend().db->run([&](Session &s) {
            Statement *q = s.prepare(std::string(
                "INSERT INTO attachment (\"id\",\"name\",\"type\",\"size\",\"createdAt\") "
                "VALUES (?,?,?,?,?)"));
            q->addBindValue(fileId);
            q->addBindValue(QStringLiteral("banner.png"));
            q->addBindValue(QStringLiteral("image/png"));
            q->addBindValue(size);
            q->addBindValue(nowUtcText());
            const bool ok = q->exec();
            q->finish();
            return ok;
        });
    };
    ASSERT_TRUE(addRecord(id, bytes.size()));
    const std::string image = "/?entryPoint=image&id=" + id.toStdString();
    // Bytes only in the folder are not served: the record alone is not enough.
    EXPECT_EQ(server->client()->Get(image.c_str())->status, 404) << "not in the database yet";

    // migrate-files runs as its own process on the same database while the test server keeps
    // running.
    QProcess p;
    p.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
            QStringList {QStringLiteral("migrate-files")} + db->commandLineArgs());
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // After the move, the folder copy is gone and the running server serves the bytes from the
    // database.
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("1 files moved"));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(id)));
    auto r = server->client()->Get(image.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->body == bytes.toStdString());

    // A record whose bytes are nowhere is reported; the moved file stays served.
    ASSERT_TRUE(addRecord(QStringLiteral("0a1b2c3d4e5f60719"), 10));
    p.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
            QStringList {QStringLiteral("migrate-files")} + db->commandLineArgs());
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("1 stored files have no bytes"));
    EXPECT_EQ(server->client()->Get(image.c_str())->status, 200);
}
