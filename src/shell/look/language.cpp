#include "shell/look/language.h"

#include "foundation/settings.h"

#include <QApplication>
#include <QFont>
#include <QTranslator>

namespace Language {

namespace {

QString g_installed;

QTranslator *translator()
{
    static auto *t = new QTranslator(qApp);
    return t;
}

} // namespace

Choice saved()
{
    const QString value = ReadSettingString(SettingKeys::language(), QString());
    if (value == QLatin1String("en"))
        return Choice::English;
    if (value == QLatin1String("fa"))
        return Choice::Persian;
    return Choice::System;
}

bool save(Choice choice)
{
    const QString value = choice == Choice::English ? QStringLiteral("en")
        : choice == Choice::Persian                 ? QStringLiteral("fa")
                                                    : QString();
    return WriteSettingString(SettingKeys::language(), value);
}

QString codeFor(Choice choice, const QLocale &system)
{
    switch (choice) {
    case Choice::English:
        return QStringLiteral("en");
    case Choice::Persian:
        return QStringLiteral("fa");
    case Choice::System:
        break;
    }
    return system.language() == QLocale::Persian ? QStringLiteral("fa") : QStringLiteral("en");
}

bool install(const QString &code)
{
    QCoreApplication::removeTranslator(translator());
    const bool loaded = translator()->load(QStringLiteral(":/i18n/varnock_%1.qm").arg(code));
    if (loaded)
        QCoreApplication::installTranslator(translator());
    const bool persian = code == QLatin1String("fa");
    // Numbers, sizes and dates follow the window's language, whatever the
    // system's locale: one way of writing digits per window.
    QLocale::setDefault(persian ? QLocale(QLocale::Persian, QLocale::Iran)
                                : QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
    if (persian) {
        // Persian letters in a face made for them, reached as the UI font's
        // fallback: the UI font keeps setting the line height, as in English.
        // First, that face's tall line (28 px where the UI font has 18) would
        // make every row, field and list a half taller, and the pages no
        // longer fit a small screen.
        QFont font = QApplication::font();
        QStringList families = font.families();
        families.removeAll(QStringLiteral("Noto Sans Arabic"));
        families.insert(qMin(1, int(families.size())), QStringLiteral("Noto Sans Arabic"));
        font.setFamilies(families);
        QApplication::setFont(font);
    }
    g_installed = loaded ? code : QString();
    return loaded;
}

QString installed()
{
    return g_installed;
}

} // namespace Language
