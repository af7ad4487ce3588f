#pragma once

#include <QLocale>
#include <QString>

// The language of the interface: English or Persian, one at a time. The user's
// choice is kept in setting.ini ("language": empty for the system's language,
// "en" or "fa"); it is installed once at start-up, before the first window, so
// a new choice takes effect at the next start.
namespace Language {

enum class Choice { System, English, Persian };

Choice saved();
bool save(Choice choice);

// "fa" for Persian, "en" for everything else.
QString codeFor(Choice choice, const QLocale &system = QLocale::system());

// Loads the embedded translation of `code` ("en" or "fa") into the
// application and sets the layout direction and the font that go with it
// (right to left and the Persian font for "fa"). Returns false when the
// translation is missing; the source texts are used then.
bool install(const QString &code);
QString installed(); // the code of the installed translation, empty before install()

} // namespace Language
