/*
 * Escapes the text and wraps it in a paragraph, so Qt renders it literally.
 */
#include "shell/look/plaintooltip.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
