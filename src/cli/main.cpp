// varnock-check: checks PS4/PS5 package folders for newer patches and prints
// the game table.

#include "cli/checker.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnock-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));

    Checker::Options options;
    const int status = Checker::parseArguments(QCoreApplication::arguments().mid(1), &options);
    if (status >= 0)
        return status;
    return Checker::run(options);
}
