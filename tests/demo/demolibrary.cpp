// demolibrary FOLDER: a small game library of real-format packages for the
// offline demo (scripts/run.sh --demo), made with the tests' package maker.
// Every state the catalogue simulator of the demo gives and every finding of
// the library shows in it: a title up to date, one with a newer patch, one
// the catalogue does not know, one it cannot be asked about, a PS5 title, a
// complete split set, and duplicate, superseded, no-game, incomplete and
// unreadable files. Packages are sparse files: the library takes almost no
// disk space whatever sizes it declares.

#include "packagemaker.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

struct Package
{
    const char *folder;
    const char *file;
    const char *contentId;
    const char *category; // "gd" game, "gp" patch, "ac" add-on
    const char *version;
    const char *title;
    qint64 size;
};

// Titles of the demo's catalogue (scripts/demo/titles.json).
const Package kPackages[] = {
    {"Racing", "Skyline Drift Racing.pkg", "EP9999-CUSA01234_00-SKYLINEDRIFT0001", "gd", "01.00",
     "Skyline Drift Racing", qint64(9) << 30},
    {"Racing", "Skyline Drift Racing Patch 1.03.pkg", "EP9999-CUSA01234_00-SKYLINEDRIFT0001", "gp",
     "01.03", "Skyline Drift Racing", qint64(1) << 30},
    // Superseded: 1.01 next to 1.03.
    {"Racing", "Skyline Drift Racing Patch 1.01.pkg", "EP9999-CUSA01234_00-SKYLINEDRIFT0001", "gp",
     "01.01", "Skyline Drift Racing", qint64(700) << 20},
    {"Racing", "Frostline Rescue.pkg", "EP9999-CUSA07890_00-FROSTLINERESCUE1", "gd", "01.00",
     "Frostline Rescue", qint64(5) << 30},
    // Duplicate: the same game twice.
    {"Racing", "Frostline Rescue (copy).pkg", "EP9999-CUSA07890_00-FROSTLINERESCUE1", "gd", "01.00",
     "Frostline Rescue", qint64(5) << 30},
    {"Adventure", "Echoes of the Hollow Crown.pkg", "UP9999-CUSA02345_00-ECHOESHOLLOWCRWN", "gd",
     "01.00", "Echoes of the Hollow Crown", qint64(12) << 30},
    {"Adventure", "Echoes of the Hollow Crown DLC.pkg", "UP9999-CUSA02345_00-ECHOESDLCPACK001",
     "ac", "01.00", "Echoes of the Hollow Crown: Deep Roads", qint64(2) << 30},
    // No game: a patch whose game is not in the library.
    {"Adventure", "Orbit Garden Patch 1.02.pkg", "EP9999-CUSA06789_00-ORBITGARDEN00001", "gp",
     "01.02", "Orbit Garden", qint64(800) << 20},
    // Not in the catalogue.
    {"Adventure", "Homebrew Tools.pkg", "EP9999-CUSA99999_00-HOMEBREWTOOLS001", "gd", "01.00",
     "Homebrew Tools", qint64(100) << 20},
    // The catalogue fails for it: could not be checked.
    {"Adventure", "Harbor Lights.pkg", "UP9999-CUSA08901_00-HARBORLIGHTS0001", "gd", "01.00",
     "Harbor Lights", qint64(3) << 30},
    // The longest title, for the two-line cards and Game Info.
    {"World", "Les Legendes d'Emeraude.pkg", "EP9999-CUSA10005_00-LEGENDESEMERAUDE", "gd", "01.00",
     "Les Légendes d'Émeraude : Édition Spéciale du Château de Noël, Deluxe Remasterisée",
     qint64(20) << 30},
    {"World", "星の海の物語.pkg", "JP9999-CUSA10001_00-HOSHINOUMI000001", "gd", "01.04",
     "星の海の物語 リマスター 完全版 デラックスエディション", qint64(15) << 30},
};

bool write(const QString &path, const Package &p)
{
    PackageMaker maker;
    maker.contentId = p.contentId;
    maker.category = p.category;
    maker.appVersion = p.version;
    maker.title = QByteArray(p.title);
    maker.size = p.size;
    return maker.write(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: demolibrary FOLDER\n";
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    auto made = [&](bool written, const QString &path) {
        if (!written) {
            err << "demolibrary: could not write " << path << '\n';
            ok = false;
        }
    };
    for (const Package &p : kPackages) {
        root.mkpath(QLatin1String(p.folder));
        const QString path
            = root.filePath(QLatin1String(p.folder) + QLatin1Char('/') + QString::fromUtf8(p.file));
        made(write(path, p), path);
    }

    // A split set: a 24 GiB game in three parts, all there.
    root.mkpath(QStringLiteral("Split"));
    const Package split {"Split",
                         "",
                         "EP9999-CUSA05678_00-LANTERNSKESSAR01",
                         "gd",
                         "01.00",
                         "Lanterns Over Kessar",
                         qint64(24) << 30};
    PackageMaker head;
    head.contentId = split.contentId;
    head.appVersion = split.version;
    head.title = split.title;
    head.declaredSize = split.size;
    head.size = qint64(8) << 30;
    const QString headPath = root.filePath(QStringLiteral("Split/Lanterns Over Kessar_0.pkg"));
    made(head.write(headPath), headPath);
    for (int part = 1; part <= 2; ++part) {
        const QString path
            = root.filePath(QStringLiteral("Split/Lanterns Over Kessar_%1.pkg").arg(part));
        made(PackageMaker::writePart(path, qint64(8) << 30), path);
    }
    // Incomplete: a package cut short of the size its header declares.
    PackageMaker cut;
    cut.contentId = "EP9999-CUSA03456_00-PIXELHARBORTALES";
    cut.title = "Pixel Harbor Tales";
    cut.declaredSize = qint64(6) << 30;
    cut.size = qint64(2) << 30;
    const QString cutPath = root.filePath(QStringLiteral("Split/Pixel Harbor Tales.pkg"));
    made(cut.write(cutPath), cutPath);
    // Unreadable: a package whose param.sfo is damaged.
    PackageMaker broken;
    broken.contentId = "UP9999-CUSA02345_00-ECHOESHOLLOWCRWN";
    broken.sfoOverride = QByteArray(256, '\x7f');
    const QString brokenPath = root.filePath(
        QStringLiteral("Adventure/Echoes of the Hollow Crown [CUSA02345] (broken).pkg"));
    made(broken.write(brokenPath), brokenPath);
    // A PS5 title: named as the store names it (its version from the name).
    root.mkpath(QStringLiteral("PS5"));
    const QString ps5Path
        = root.filePath(QStringLiteral("PS5/EP9999-PPSA01234_00-STARFALLCOURIER1-A0100-V0100.pkg"));
    QFile ps5(ps5Path);
    made(ps5.open(QIODevice::WriteOnly), ps5Path);
    ps5.close();

    QTextStream(stdout) << root.absolutePath() << '\n';
    return ok ? 0 : 1;
}
