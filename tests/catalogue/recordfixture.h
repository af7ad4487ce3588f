/*
 * Extends the catalogue fixture with a running varnock-recordd, started from the build's binary
 * folder, and gives tests helpers to seed and read its CGame records. serverGame fills a
 * ServerGame over its defaults, insertServerGame writes one with the admin key and returns the new
 * id, serverGames queries every record with a code, and text reads one member as text. SetUp runs
 * the base SetUp first, so the simulator and environment already exist when the server starts; a
 * failed start aborts the test and prints the server's error.
 */
#pragma once

#include "cataloguefixture.h"
#include "recorddchild.h"

#include "net/espoobject.h"
#include "net/jsonread.h"

// The catalogue fixture plus a real varnock-recordd holding the CGame records.
class RecordCacheTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        QString error;
        ASSERT_TRUE(m_server.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) << error.toStdString();
    }

    struct ServerGame
    {
        QString code;
        QString name = QStringLiteral("Server Game");
        QString version;
        QString key;
        QString platform = QStringLiteral("PS4");
        QString dateUpdate = QStringLiteral("2024-08-31 10:35:09"); // empty: sent as null
        bool orbispatches = true;
        QString icon;
    };

    // An empty name keeps the default "Server Game", while version and key are copied even when
    // empty, so serverGame(code) gives a record with no version and no key.
    static ServerGame serverGame(const QString &code, const QString &name = QString(),
                                 const QString &version = QString(), const QString &key = QString())
    {
        ServerGame g;
        g.code = code;
        if (!name.isEmpty())
            g.name = name;
        g.version = version;
        g.key = key;
        return g;
    }

    // Written with the admin key: some records here are ones a client may not write.
    QString insertServerGame(const ServerGame &g)
    {
        // The value from asAdmin is a local held until the function returns, so it spans the
        // Insert call below.
        const auto admin = RecorddChild::asAdmin();
        TEspoObject insert(QStringLiteral("CGame"));
        insert.SetData(QStringLiteral("code"), ftString, g.code);
        insert.SetData(QStringLiteral("name"), ftString, g.name);
        insert.SetData(QStringLiteral("version"), ftString, g.version);
        insert.SetData(QStringLiteral("region"), ftString, QStringLiteral("EUR"));
        insert.SetData(QStringLiteral("key"), ftString, g.key);
        insert.SetData(QStringLiteral("platform"), ftString, g.platform);
        insert.SetData(QStringLiteral("icon"), ftString, g.icon);
        insert.SetData(QStringLiteral("dateUpdate"), ftString,
                       g.dateUpdate.isEmpty() ? QVariant() : QVariant(g.dateUpdate));
        insert.SetData(QStringLiteral("orbispatches"), ftBoolean, g.orbispatches);
        QString id = insert.Insert();
        // A failed insert fails the test but still returns the empty id to the caller.
        EXPECT_FALSE(id.isEmpty()) << "insert " << g.code.toStdString();
        return id;
    }

    // All server records with this code.
    Json serverGames(const QString &code)
    {
        TEspoObject query(QStringLiteral("CGame"));
        query.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), code);
        EXPECT_TRUE(query.Filter());
        // A null result becomes an empty JSON array, so callers can take size() or index without
        // checking.
        return query.GetData() ? *query.GetData() : Json::array();
    }

    static QString text(const Json &record, const char *member)
    {
        return GetJsonText(record, QLatin1String(member));
    }

    RecorddChild m_server;
};
