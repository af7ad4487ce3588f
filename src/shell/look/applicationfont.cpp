#include "shell/look/applicationfont.h"

#include <QApplication>
#include <QFont>

void applyApplicationFont()
{
    // The fallback list keeps Latin texts in the UI font.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"),
                      QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    if (font.pointSizeF() < 9.5)
        font.setPointSizeF(9.5);
    QApplication::setFont(font);
}
