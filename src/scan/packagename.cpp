#include "scan/packagename.h"

#include "foundation/titleid.h"
#include "foundation/versionnumber.h"

#include <QRegularExpression>

namespace {

const QString kExtension = QStringLiteral(".pkg");

// Both patterns stand alone: no letter or digit right before or after.
const QRegularExpression &titleIdPattern()
{
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9])(CUSA|PPSA)[0-9]{5}"
                                                      "(?![A-Za-z0-9])"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A content ID: "EP1234-CUSA12345_00-" and its 16-character label.
const QRegularExpression &contentIdPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z]{2}[0-9]{4}-((?:CUSA|PPSA)[0-9]{5})_[0-9]{2}-"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The content ID's application version, "-A0105-V0100".
const QRegularExpression &appVersionPattern()
{
    static const QRegularExpression re(QStringLiteral("-A([0-9]{4})-V[0-9]"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "v1.07", "Update v1.07", "UPDATE 1.02", "UPDATEv1.54", and the PS5 forms
// "v1.004" and "v1.004.000". A number followed by "+" is a firmware
// requirement ("v9.00+").
const QRegularExpression &versionNumberPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])(?:v|update[ ._-]*v?)[ ]?([0-9]{1,2}\\.[0-9]{2,3}"
                       "(?:\\.[0-9]{3})?)(?![0-9+]|\\.[0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// PS5 versions written bare: "1.004.000" or "01.004". Firmware tags have two
// digits after the point, so these cannot be one.
const QRegularExpression &bareVersionPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9.])([0-9]{1,2}\\.[0-9]{3}\\.[0-9]{3}|[0-9]{2}\\.[0-9]{3})"
                       "(?![0-9+]|\\.[0-9])"));
    return re;
}

// "1.004" is written "01.004": two digits before the first point, the rest as
// the name has it.
QString normalisedVersion(const QString &text)
{
    const int dot = int(text.indexOf(QLatin1Char('.')));
    return text.left(dot).rightJustified(2, QLatin1Char('0')) + text.mid(dot);
}

// A firmware tag right before the number: "FW v9.00", "Fix v5.05".
bool afterFirmwareTag(const QString &name, int position)
{
    static const QRegularExpression tag(QStringLiteral("(?:fw|fix|firmware)[ ._-]*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return tag.match(name.left(position)).hasMatch();
}

QString titleIdOf(const QString &name)
{
    const QRegularExpressionMatch content = contentIdPattern().match(name);
    if (content.hasMatch())
        return content.captured(1).toUpper();
    const QRegularExpressionMatch first = titleIdPattern().match(name);
    return first.hasMatch() ? first.captured(0).toUpper() : QString();
}

QString versionOf(const QString &name)
{
    QString digits;
    for (auto it = appVersionPattern().globalMatch(name); it.hasNext();)
        digits = it.next().captured(1);
    if (!digits.isEmpty()) {
        if (digits == QLatin1String("0000"))
            return QString(); // an add-on: no game version
        return digits.left(2) + QLatin1Char('.') + digits.mid(2);
    }

    QString best;
    for (const QRegularExpression *pattern : {&versionNumberPattern(), &bareVersionPattern()}) {
        for (auto it = pattern->globalMatch(name); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (afterFirmwareTag(name, int(m.capturedStart(0))))
                continue;
            const QString version = normalisedVersion(m.captured(1));
            if (compareVersions(version, best) > 0)
                best = version;
        }
    }
    return best;
}

} // namespace

bool hasPackageExtension(const QString &fileName)
{
    return fileName.endsWith(kExtension, Qt::CaseInsensitive);
}

PackageName parsePackageName(const QString &fileName)
{
    const QString name = hasPackageExtension(fileName)
        ? fileName.left(fileName.size() - kExtension.size())
        : fileName;
    PackageName result;
    result.titleId = titleIdOf(name);
    if (!result.isRecognised())
        return result;
    result.platform = platformOfTitleId(result.titleId);
    result.version = versionOf(name);
    return result;
}
