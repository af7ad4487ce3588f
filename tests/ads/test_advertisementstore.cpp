/*
 * Runs AdvertisementStore::getAllAd against a real record server. It checks which records count as
 * today's, that the pictures arrive byte for byte, that the list is saved to a file, and that the
 * saved rows come back when the server stops. With no server and no file nothing loads; a damaged
 * saved file is deleted and reported through fatalFileError.
 */
#include "adsfixture.h"

#include "ads/advertisementstore.h"
#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "recorddchild.h"

#include <QFile>
#include <QSignalSpy>

namespace {

class AdvertisementStoreTest : public AdsServerTest
{
protected:
    // getAllAd to its end, as the event loop delivers it.
    bool load()
    {
        // The spy exists before the call, so a finished signal cannot be missed. isLoading must be
        // true right after the call because the result arrives later through the event loop.
        QSignalSpy finished(&store, &AdvertisementStore::finished);
        store.getAllAd(&ads);
        EXPECT_TRUE(store.isLoading());
        EXPECT_TRUE(finished.wait(30000));
        EXPECT_FALSE(store.isLoading());
        return finished.value(0).value(0).toBool();
    }

    // Sorted, so the comparison does not depend on the order the server returns rows.
    QStringList hints()
    {
        QStringList out;
        for (ads.first(); !ads.eof(); ads.next())
            out << ads.text(QStringLiteral("hint"));
        out.sort();
        return out;
    }

    AdvertisementStore store;
    Table ads {QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields()};
};

} // namespace

TEST_P(AdvertisementStoreTest, TodaysAdvertisementsWithTheirPicturesAndTheSavedFallback)
{
    // An empty list is a list: the empty table is saved.
    EXPECT_TRUE(load());
    EXPECT_EQ(ads.totalRowCount(), 0);
    EXPECT_TRUE(QFile::exists(AdvertisementStore::filePath()));

    // Dates are built from the server's day, not the machine's, so a different local zone cannot
    // move a boundary case.
    const QDate today = serverDay();
    struct Case
    {
        const char *hint;
        int from, to; // days from the server's today
        QStringList extra;
        bool shown;
    };
    // Both ends of the date window count as shown. Inactive records and records of another product
    // are left out even inside the window.
    const Case cases[] = {
        {"starts today", 0, 10, {}, true},
        {"ends today", -10, 0, {}, true},
        {"today only", 0, 0, {QStringLiteral("--type"), QStringLiteral("BANNER_PS4")}, true},
        {"starts tomorrow", 1, 10, {}, false},
        {"ended yesterday", -10, -1, {}, false},
        {"not active", -1, 1, {QStringLiteral("--inactive")}, false},
        {"another product", -1, 1, {QStringLiteral("--product"), QStringLiteral("Other")}, false},
    };
    const QByteArray picture = testPicture("png", {99, 10}, Qt::red);
    QStringList expected;
    for (const Case &c : cases) {
        addAd(picture,
              QStringList {QStringLiteral("--start"), solarDate(today, c.from),
                           QStringLiteral("--end"), solarDate(today, c.to),
                           QStringLiteral("--hint"), QString::fromLatin1(c.hint),
                           QStringLiteral("--link"), QStringLiteral("https://a.example/")}
                  + c.extra);
        if (c.shown)
            expected << QString::fromLatin1(c.hint);
    }
    expected.sort();

    EXPECT_TRUE(load());
    EXPECT_EQ(hints(), expected);
    ASSERT_TRUE(ads.locate(QStringLiteral("hint"), QStringLiteral("today only")));
    EXPECT_EQ(ads.text(QStringLiteral("adType")), QStringLiteral("BANNER_PS4"));
    EXPECT_TRUE(ads.boolean(QStringLiteral("active")));
    EXPECT_EQ(ads.bytes(QStringLiteral("image")), picture);
    EXPECT_FALSE(ads.text(QStringLiteral("id")).isEmpty());
    // The start date of the "today only" row comes back in the same solar format the admin tool
    // was given.
    EXPECT_EQ(ads.text(QStringLiteral("startDate")), solarDate(today));

    // The server goes away: the saved rows come back as they were.
    m_server->stop();
    // Emptied after the server stops, so any row found next can only come from the saved file.
    ads.emptyTable();
    EXPECT_TRUE(load());
    EXPECT_EQ(hints(), expected);
    ASSERT_TRUE(ads.locate(QStringLiteral("hint"), QStringLiteral("today only")));
    EXPECT_EQ(ads.bytes(QStringLiteral("image")), picture);
}

// A failed server with no saved file gives false, no fatal signal, and creates no file.
TEST_P(AdvertisementStoreTest, WithoutServerAndFileNothingIsLoaded)
{
    m_server->stop();
    QSignalSpy fatal(&store, &AdvertisementStore::fatalFileError);
    EXPECT_FALSE(load());
    EXPECT_EQ(ads.totalRowCount(), 0);
    EXPECT_EQ(fatal.count(), 0);
    EXPECT_FALSE(QFile::exists(AdvertisementStore::filePath()));
}

TEST_P(AdvertisementStoreTest, ADamagedSavedFileIsDeletedAndEndsTheProgram)
{
    EXPECT_TRUE(load()); // saves the (empty) list
    QFile file(AdvertisementStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // XOR with 0x5a always changes the byte, so the saved file is damaged whatever its content.
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5a);
    file.seek(0);
    file.write(bytes);
    file.close();

    // With the server stopped, load must read the damaged file. It emits the fatal signal once,
    // with the restart text, and deletes the file.
    m_server->stop();
    QSignalSpy fatal(&store, &AdvertisementStore::fatalFileError);
    EXPECT_FALSE(load());
    ASSERT_EQ(fatal.count(), 1);
    EXPECT_EQ(fatal.at(0).at(0).toString(), QStringLiteral("لطفا نرم افزار را مجددا اجرا کنید"));
    EXPECT_FALSE(QFile::exists(AdvertisementStore::filePath()));
}

// Each TEST_P runs once per database; the PostgreSQL run skips without its variable. The name
// lambda puts the parameter into the test name.
INSTANTIATE_TEST_SUITE_P(Databases, AdvertisementStoreTest,
                         ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto &info) { return std::string(info.param); });
