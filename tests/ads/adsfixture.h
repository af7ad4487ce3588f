#pragma once

#include "tempapphome.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class RecorddChild;
class Table;

// A picture of one colour in an image format ("png", "jpeg", "bmp", "gif",
// "webp").
QByteArray testPicture(const QByteArray &format, const QSize &size, const QColor &color);

// Appends one advertisement to `table` (fields of cdsAdvertising).
void appendAd(Table *table, const QString &id, const QString &adType, int priority,
              const QString &link = QString(), const QByteArray &image = QByteArray(),
              const QString &hint = QString());

// Today's date in the Persian solar calendar, `days` away from `base`.
QString solarDate(const QDate &base, int days = 0);

// Each test gets its own application folder with the trace switched on.
class AdsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    static QStringList logLinesWith(const QString &needle);

    TempAppHome m_home;
};

// A real varnock-recordd for the test, on SQLite or (parameter "PostgreSQL")
// on the database VARNOCK_TEST_PG names.
class AdsServerTest : public AdsTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // add-ad with the picture `image` and the options in `args`.
    void addAd(const QByteArray &image, const QStringList &args);
    // The server's Tehran day, fetched as the program fetches it.
    QDate serverDay();
    // Every record of `entity`, read with the admin key.
    QJsonArray records(const QString &entity);

    std::unique_ptr<RecorddChild> m_server;
};
