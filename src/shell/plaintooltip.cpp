/*
 * Escapes text into an HTML paragraph that keeps its spaces; empty gives empty.
 */
#include "shell/plaintooltip.h"

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}
