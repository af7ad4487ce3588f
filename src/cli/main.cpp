// varnock-check: checks PS4/PS5 package folders for newer patches and prints
// the game table.

#include "cli/checker.h"
#include "cli/linkscommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnock-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("links"))
        return LinksCommand::run(arguments.mid(1));

    Checker::Options options;
    const int status = Checker::parseArguments(arguments, &options);
    if (status >= 0)
        return status;
    return Checker::run(options);
}
