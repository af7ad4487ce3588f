#pragma once

#include "shell/look/language.h"

#include <QApplication>
#include <QFont>
#include <QString>

// Installs a translation for one test and gives the application back as it was.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const QString &code)
        : m_font(QApplication::font())
    {
        m_loaded = Language::install(code);
    }
    ~ScopedLanguage()
    {
        Language::install(QString());
        QApplication::setFont(m_font);
    }
    bool loaded() const { return m_loaded; }

private:
    QFont m_font;
    bool m_loaded = false;
};
