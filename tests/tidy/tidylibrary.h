#pragma once

// A package library on disk for the tidy-up tests: two library folders with
// every finding, made by PackageMaker, in a temporary application folder and
// a temporary home (XDG variables), so the system's trash is the test's own.

#include "packagemaker.h"
#include "tempapphome.h"

#include "scan/packagefile.h"
#include "tidy/libraryfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class TidyLibrary
{
public:
    TidyLibrary()
        : m_home(m_dir.path() + QStringLiteral("/home"))
        , m_homeEnv("HOME", m_home)
        , m_dataEnv("XDG_DATA_HOME", m_home + QStringLiteral("/.local/share"))
    {
        QDir().mkpath(m_home + QStringLiteral("/.local/share"));
        QDir().mkpath(folderA());
        QDir().mkpath(folderB());
    }

    QString root() const { return m_dir.path(); }
    QString folderA() const { return m_dir.path() + QStringLiteral("/A"); }
    QString folderB() const { return m_dir.path() + QStringLiteral("/B"); }
    QStringList folders() const { return {folderA(), folderB()}; }
    QString homeTrash() const { return m_home + QStringLiteral("/.local/share/Trash"); }

    static PackageMaker package(const char *contentId, const char *category, const char *version,
                                const char *title, qint64 size = qint64(64) * 1024)
    {
        PackageMaker m;
        m.contentId = contentId;
        m.category = category;
        m.appVersion = version;
        m.title = title;
        m.size = size;
        m.declaredSize = size;
        return m;
    }

    // `m` at `path`, with a few bytes of its own at its end so copies of
    // one package differ on disk where a byte-for-byte check would see it.
    static void write(const PackageMaker &m, const QString &path)
    {
        ASSERT_TRUE(m.write(path)) << path.toStdString();
        tail(path);
    }
    static void writePart(const QString &path, qint64 bytes)
    {
        ASSERT_TRUE(PackageMaker::writePart(path, bytes)) << path.toStdString();
        tail(path);
    }
    static void tail(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - 32));
        f.write(path.toUtf8().right(32));
    }

    // Every finding: superseded patches, duplicates in two folders (a game,
    // a split set, an add-on), an incomplete split copy, an unreadable copy,
    // and a newer patch cut short.
    void makeEveryFinding()
    {
        const QString a = folderA() + QLatin1Char('/');
        const QString b = folderB() + QLatin1Char('/');
        const char *alpha = "UP0001-CUSA00001_00-ALPHA00000000000";
        write(package(alpha, "gd", "01.00", "Alpha"), a + QStringLiteral("alpha-game.pkg"));
        write(package(alpha, "gp", "01.05", "Alpha"), a + QStringLiteral("alpha-1.05.pkg"));
        write(package(alpha, "gp", "01.10", "Alpha"), a + QStringLiteral("alpha-1.10.pkg"));
        write(package("UP0001-CUSA00001_00-ALPHADLC00000000", "ac", "01.00", "Alpha Extra"),
              a + QStringLiteral("alpha-dlc.pkg"));
        write(package(alpha, "gd", "01.00", "Alpha"), b + QStringLiteral("alpha-game-copy.pkg"));
        write(package("UP0001-CUSA00001_00-ALPHADLC00000000", "ac", "01.00", "Alpha Extra"),
              b + QStringLiteral("alpha-dlc-copy.pkg"));

        // Beta: a split set, complete in both folders.
        for (const QString &folder : {a, b}) {
            PackageMaker beta
                = package("EP0002-CUSA00002_00-BETA000000000000", "gd", "01.00", "Beta", 64 * 1024);
            beta.declaredSize = 96 * 1024;
            write(beta, folder + QStringLiteral("beta_0.pkg"));
            writePart(folder + QStringLiteral("beta_1.pkg"), 32 * 1024);
        }
        // Gamma: complete in A, its second part missing in B.
        PackageMaker gamma
            = package("JP0003-CUSA00003_00-GAMMA00000000000", "gd", "01.00", "Gamma", 64 * 1024);
        gamma.declaredSize = 96 * 1024;
        write(gamma, a + QStringLiteral("gamma_0.pkg"));
        writePart(a + QStringLiteral("gamma_1.pkg"), 32 * 1024);
        write(gamma, b + QStringLiteral("gamma_0.pkg"));

        // Delta: its newest patch is a download cut short.
        const char *delta = "UP0004-CUSA00004_00-DELTA00000000000";
        write(package(delta, "gd", "01.00", "Delta"), a + QStringLiteral("delta-game.pkg"));
        write(package(delta, "gp", "01.01", "Delta"), a + QStringLiteral("delta-1.01.pkg"));
        PackageMaker cut = package(delta, "gp", "01.02", "Delta");
        cut.declaredSize = cut.size * 2;
        write(cut, a + QStringLiteral("delta-1.02.pkg"));

        // Epsilon: readable in A, an unreadable copy of the same name in B.
        const QString epsilonName
            = QStringLiteral("UP0005-CUSA00005_00-EPSILON000000000-A0100-V0100.pkg");
        write(package("UP0005-CUSA00005_00-EPSILON000000000", "gd", "01.00", "Epsilon"),
              a + epsilonName);
        PackageMaker broken
            = package("UP0005-CUSA00005_00-EPSILON000000000", "gd", "01.00", "Epsilon");
        broken.entryCount = 0;
        write(broken, b + epsilonName);
    }

    QVector<PackageFile> files() const
    {
        QVector<PackageFile> files;
        QString error;
        EXPECT_TRUE(readLibraryFiles(folders(), &files, &error)) << error.toStdString();
        return files;
    }

    // Relative path -> SHA-256 of every file below the library folders.
    QMap<QString, QByteArray> contents() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(m_home))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&f);
            out.insert(QDir(m_dir.path()).relativeFilePath(path), hash.result());
        }
        return out;
    }

    // Drops a journal's lines after its actions: as if the process had died
    // right after moving the files, before it wrote what it did.
    static void forgetJournalEnds(const QString &journal)
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray kept;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("{\"journal\"") || line.startsWith("{\"in\"")
                || line.contains("\"action\""))
                kept += line + '\n';
        }
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kept);
    }

    QString path(const QString &relative) const
    {
        return QDir::toNativeSeparators(m_dir.path() + QLatin1Char('/') + relative);
    }

private:
    TempAppHome m_app;
    QTemporaryDir m_dir;
    QString m_home;
    ScopedEnv m_homeEnv;
    ScopedEnv m_dataEnv;
};
