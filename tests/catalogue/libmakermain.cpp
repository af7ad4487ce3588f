// Makes a game library of package files with real headers for the titles
// `catalogsim --generate N` serves (CUSA00001..): FOLDERS folders of PER_FOLDER
// packages each, every third one at its latest version, the others at 01.00.
// One folder name holds Persian letters and blanks, as users' folders do.
//
//   varnock-libmaker ROOT FOLDERS PER_FOLDER

#include "packagemaker.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool okFolders = false, okPer = false;
    const int folders = args.value(2).toInt(&okFolders);
    const int perFolder = args.value(3).toInt(&okPer);
    if (args.size() != 4 || !okFolders || !okPer || folders < 1 || perFolder < 1) {
        std::fprintf(stderr, "usage: varnock-libmaker ROOT FOLDERS PER_FOLDER\n");
        return 2;
    }
    const QDir root(args.at(1));
    int n = 0;
    for (int f = 1; f <= folders; ++f) {
        const QString name = f == 1
            ? QStringLiteral("Folder 01 \u0628\u0627\u0632\u06cc\u200c\u0647\u0627")
            : QStringLiteral("Folder %1").arg(f, 2, 10, QLatin1Char('0'));
        if (!root.mkpath(name)) {
            std::fprintf(stderr, "varnock-libmaker: cannot create %s\n",
                         qPrintable(root.filePath(name)));
            return 1;
        }
        for (int i = 0; i < perFolder; ++i) {
            ++n;
            const QString code = QStringLiteral("CUSA%1").arg(n, 5, 10, QLatin1Char('0'));
            // The simulator's latest version of title n is 01.(n % 90 + 1).
            const QString version = n % 3 == 0
                ? QStringLiteral("01.%1").arg(n % 90 + 1, 2, 10, QLatin1Char('0'))
                : QStringLiteral("01.00");
            PackageMaker pkg;
            pkg.contentId = QStringLiteral("EP9999-%1_00-SIMGAME%2")
                                .arg(code)
                                .arg(n, 9, 10, QLatin1Char('0'))
                                .toLatin1();
            pkg.category = "gd";
            pkg.appVersion = version.toLatin1();
            pkg.title = QStringLiteral("Simulated Game %1").arg(n).toUtf8();
            QString digits = version;
            digits.remove(QLatin1Char('.'));
            const QString file = QStringLiteral("%1-A%2-V0100.pkg")
                                     .arg(QString::fromLatin1(pkg.contentId), digits);
            if (!pkg.write(root.filePath(name + QLatin1Char('/') + file))) {
                std::fprintf(stderr, "varnock-libmaker: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    std::printf("%d packages in %d folders\n", n, folders);
    return 0;
}
