// varnock-check: checks PS4/PS5 package folders for newer patches and prints
// the game table.

#include "cli/checker.h"
#include "cli/linkscommand.h"
#include "cli/tidycommand.h"
#include "update/updateresult.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnock-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));
    // Before anything else: an install that was cut off is finished or undone,
    // and told (the window's own result file is left for the window).
    const QString interrupted = RecoverInterruptedInstall().message();
    if (!interrupted.isEmpty())
        fprintf(stderr, "varnock-check: %s\n", interrupted.toLocal8Bit().constData());

    // Texts of the core written in Persian are told in English, unless the
    // system speaks Persian.
    QTranslator english;
    if (QLocale().language() != QLocale::Persian
        && english.load(QStringLiteral(":/i18n/varnock_en.qm")))
        QCoreApplication::installTranslator(&english);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("links"))
        return LinksCommand::run(arguments.mid(1));
    if (arguments.value(0) == QLatin1String("tidy"))
        return TidyCommand::run(arguments.mid(1));

    Checker::Options options;
    const int status = Checker::parseArguments(arguments, &options);
    if (status >= 0)
        return status;
    return Checker::run(options);
}
