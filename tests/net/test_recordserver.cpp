// TEspoObject and the server time against the real varnock-recordd, on SQLite
// always and on PostgreSQL when VARNOCK_TEST_PG names a database.
#include "foundation/table.h"
#include "net/espoobject.h"
#include "net/servertime.h"
#include "nettestutil.h"
#include "recorddchild.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <memory>

namespace {

// Lowercase hex of a random 32-bit number, so repeated runs against the same PostgreSQL database
// do not match each other's records.
QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate(), 16);
}

// A well-formed title ID, as the client key may store.
QString randomCode()
{
    // Pads a number below 100000 to five digits after the fixed prefix, so 42 becomes 00042.
    return QStringLiteral("CUSA%1").arg(QRandomGenerator::global()->bounded(100000), 5, 10,
                                        QLatin1Char('0'));
}

// Each test runs once per database named by the parameter. The fixture builds the child server but
// leaves starting it to each test, because the advertisement test must run an admin command before
// the server starts.
class RecordServerTest : public NetTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Skips rather than fails when the server binary is absent from the build directory.
        if (!QFile::exists(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd")))
            GTEST_SKIP() << "varnock-recordd is not built";
        QString db;
        if (QLatin1String(GetParam()) == QLatin1String("PostgreSQL")) {
            db = qEnvironmentVariable("VARNOCK_TEST_PG");
            if (db.isEmpty())
                GTEST_SKIP() << "VARNOCK_TEST_PG is not set";
        } else {
            // SQLite uses a file under m_home, so each SQLite run starts from its own database
            // file.
            db = QStringLiteral("sqlite:") + m_home.filePath(QStringLiteral("records.db"));
        }
        m_server = std::make_unique<RecorddChild>();
        m_server->setDatabase(db);
    }

    // The child points this process's record-server address and key at itself.
    void startServer()
    {
        QString error;
        // ASSERT inside a helper returns only from this helper, so a test that calls it keeps
        // running after a failed start.
        ASSERT_TRUE(m_server->start(QStringLiteral(VARNOCK_BIN_DIR), &error)) << qPrintable(error);
    }

    // Inserts one game and returns the new id. The conflict and wrong-key tests expect an empty
    // string when the server refuses.
    static QString insertGame(const QString &code, const QString &version)
    {
        TEspoObject espo(QStringLiteral("CGame"));
        espo.SetData(QStringLiteral("code"), ftString, code);
        espo.SetData(QStringLiteral("name"), ftString, QStringLiteral("Game ") + code);
        espo.SetData(QStringLiteral("version"), ftString, version);
        espo.SetData(QStringLiteral("platform"), ftString, QStringLiteral("PS4"));
        espo.SetData(QStringLiteral("orbispatches"), ftBoolean, true);
        return espo.Insert();
    }

    static Json findGames(const QString &code)
    {
        TEspoObject espo(QStringLiteral("CGame"));
        espo.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), code);
        espo.SetMaxRecord(10);
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. On failure, the empty array lets the caller's size check report the problem.
        EXPECT_TRUE(espo.Filter());
        // A null GetData becomes an empty array, so callers can always call size().
        return espo.GetData() ? *espo.GetData() : Json::array();
    }

    std::unique_ptr<RecorddChild> m_server;
};

TEST_P(RecordServerTest, CreateFindConflictAndUpdate)
{
    startServer();
    const QString code = randomCode();
    const QString id = insertGame(code, QStringLiteral("01.02"));
    // Expects ids of exactly 17 lowercase hex characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{17}$")).match(id).hasMatch())
        << qPrintable(id);

    Json found = findGames(code);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(GetJsonText(found[0], QStringLiteral("id")), id);
    EXPECT_EQ(GetJsonText(found[0], QStringLiteral("version")), QStringLiteral("01.02"));
    EXPECT_EQ(GetJsonText(found[0], QStringLiteral("orbispatches")), QStringLiteral("true"));

    EXPECT_EQ(insertGame(code, QStringLiteral("01.03")), QString()) << "the code exists: 409";
    // logLinesWith counts log lines containing the text, so exactly one match means only the
    // refused second insert logged a conflict.
    EXPECT_EQ(logLinesWith(QStringLiteral("\"error\":\"Conflict\"")).size(), 1);

    TEspoObject edit(QStringLiteral("CGame"));
    edit.SetData(QStringLiteral("version"), ftString, QStringLiteral("01.04"));
    // Edit returns the id it updated. Finding still exactly one record afterwards shows the edit
    // changed it in place rather than adding another.
    EXPECT_EQ(edit.Edit(id), id);
    found = findGames(code);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(GetJsonText(found[0], QStringLiteral("version")), QStringLiteral("01.04"));
}

TEST_P(RecordServerTest, ReservedCharactersInValuesSelectOnlyTheirOwnRecord)
{
    startServer();
    const QString plain = randomCode();
    // Appends characters that carry meaning in a URL query, so a request that left them unencoded
    // would split the value into extra parameters.
    const QString odd = plain + QStringLiteral("&x=1+2 #%");
    // Codes no installation would write: only the administrator may store them.
    const auto admin = RecorddChild::asAdmin();
    ASSERT_FALSE(insertGame(plain, QStringLiteral("01.00")).isEmpty());
    ASSERT_FALSE(insertGame(odd, QStringLiteral("02.00")).isEmpty());

    Json found = findGames(odd);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(GetJsonText(found[0], QStringLiteral("code")), odd);
    // Embeds a second where value in the code. Unencoded, it could match the plain record, so zero
    // results shows the whole string was compared as one value.
    EXPECT_EQ(findGames(plain + QStringLiteral("&where[0][value]=") + plain).size(), 0u);
    EXPECT_EQ(findGames(plain).size(), 1u);
}

TEST_P(RecordServerTest, OrderAndSizeGiveTheNewestReport)
{
    startServer();
    // A fresh product per run, so the three reports below are the only ones the filter can match.
    const QString product = QStringLiteral("p") + randomSuffix();
    // Inserted out of order; one date lies after the cut-off used below, so the expected answer is
    // the latest date not after it.
    for (const char *date : {"2024-08-30 10:00:00", "2024-08-31 09:00:00", "2024-08-29 23:00:00"}) {
        TEspoObject report(QStringLiteral("CExecuteProduct"));
        report.SetData(QStringLiteral("cProductId"), ftString, product);
        report.SetData(QStringLiteral("date"), ftString, QString::fromLatin1(date));
        ASSERT_FALSE(report.Insert().isEmpty());
    }
    // Reports are read by the vendor only.
    const auto admin = RecorddChild::asAdmin();
    TEspoObject newest(QStringLiteral("CExecuteProduct"));
    newest.AddWhere(QStringLiteral("cProductId"), QStringLiteral("equals"), product);
    // The cut-off keeps two of the three reports, descending order puts the later of them first,
    // and a limit of 1 returns only that one.
    newest.AddWhere(QStringLiteral("date"), QStringLiteral("lessThanOrEquals"),
                    QStringLiteral("2024-08-31 00:00:00"));
    newest.AddOrder(QStringLiteral("date"), QStringLiteral("desc"));
    newest.SetMaxRecord(1);
    ASSERT_TRUE(newest.Filter());
    ASSERT_EQ(newest.GetData()->size(), 1u);
    EXPECT_EQ(GetJsonText((*newest.GetData())[0], QStringLiteral("date")),
              QStringLiteral("2024-08-30 10:00:00"));
}

TEST_P(RecordServerTest, WrongKeyIsRefused)
{
    startServer();
    // Replaces the client's key for this test only; the server still expects its own key.
    ScopedEnv wrongKey("VARNOCK_API_KEY", QStringLiteral("ffffffffffffffffffffffffffffffff"));
    TEspoObject espo(QStringLiteral("CGame"));
    EXPECT_FALSE(espo.Filter());
    EXPECT_EQ(insertGame(randomCode(), QStringLiteral("01.00")), QString());
    // One 401 line each for the filter and the insert.
    EXPECT_EQ(logLinesWith(QStringLiteral("\"status\":\"401\"")).size(), 2);
}

TEST_P(RecordServerTest, ServerTimeComesFromTheDateService)
{
    startServer();
    // Clearing the cached text makes this first call start a date worker. Its result is ignored,
    // and the call after the workers finish reads the server's answer.
    SetServerTimeText(QString());
    GetCurrentDate(QStringLiteral("/"));
    ASSERT_TRUE(TGetTimeThread::waitForAll(20000));
    const TMyDate d = GetCurrentDate(QStringLiteral("/"));
    // Cleared again, so later tests in this process start with an unknown server time.
    SetServerTimeText(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(d.serverDateTime)
                    .hasMatch())
        << qPrintable(d.serverDateTime);
    // The Persian solar year must match 1[34]\d\d, so a year from 1300 to 1499.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1[34]\\d\\d/\\d\\d/\\d\\d$"))
                    .match(d.jalaliDate)
                    .hasMatch());
}

TEST_P(RecordServerTest, AdvertisementsWithTheirPicturesFillATable)
{
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = m_home.filePath(QStringLiteral("banner.png"));
    ASSERT_TRUE(picture.save(png));
    const QString product = QStringLiteral("p") + randomSuffix();
    QString output;
    // Runs the server's admin command before the server starts, adding one advertisement with the
    // PNG, a validity range, a type and this run's product.
    ASSERT_TRUE(m_server->admin(
        QStringLiteral(VARNOCK_BIN_DIR),
        {QStringLiteral("add-ad"), QStringLiteral("--image"), png, QStringLiteral("--start"),
         QStringLiteral("1403/01/01"), QStringLiteral("--end"), QStringLiteral("1499/12/29"),
         QStringLiteral("--type"), QStringLiteral("Menu"), QStringLiteral("--product"), product},
        &output))
        << qPrintable(output);
    // Started only now, after the admin command has written the record.
    startServer();

    TEspoObject espo(QStringLiteral("CAdvertising"));
    espo.AddWhere(QStringLiteral("cProductName"), QStringLiteral("equals"), product);
    ASSERT_TRUE(espo.Filter());
    // Columns that FillData is expected to fill from the filtered records. The binary image column
    // must receive the picture bytes themselves, not just an id.
    Table table(QStringLiteral("cdsAdvertising"),
                {{QStringLiteral("active"), FieldType::Boolean, 0},
                 {QStringLiteral("adType"), FieldType::Text, 20},
                 {QStringLiteral("imageId"), FieldType::Text, 20},
                 {QStringLiteral("image"), FieldType::Binary, 0},
                 {QStringLiteral("id"), FieldType::Text, 20},
                 {QStringLiteral("priority"), FieldType::Integer, 0}});
    espo.FillData(&table);
    ASSERT_EQ(table.recordCount(), 1);
    table.first();
    EXPECT_TRUE(table.boolean(QStringLiteral("active")));
    EXPECT_EQ(table.text(QStringLiteral("adType")), QStringLiteral("Menu"));
    EXPECT_FALSE(table.text(QStringLiteral("imageId")).isEmpty());
    // Decoding the stored bytes and comparing the size with the 8 by 4 original shows the PNG
    // arrived intact.
    const QImage stored = QImage::fromData(table.bytes(QStringLiteral("image")));
    ASSERT_FALSE(stored.isNull()) << "the picture arrived through the image entry point";
    EXPECT_EQ(stored.size(), picture.size());
}

// Names each instantiation after its database, so results read as
// Databases/RecordServerTest.Name/SQLite or /PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Databases, RecordServerTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
