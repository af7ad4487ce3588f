#include "update/updateresult.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"

#include <QFile>

QString installResultPath()
{
    return GetAppPath(QStringLiteral("update")) + QStringLiteral("result.txt");
}

InstallResult TakeInstallResult()
{
    InstallResult result;
    QFile file(installResultPath());
    if (!file.exists())
        return result;
    // A result is a few short lines; anything longer is not one.
    const QByteArray text
        = file.open(QIODevice::ReadOnly) ? file.read(qint64(64) * 1024) : QByteArray();
    file.close();
    file.remove();
    result.outcome = InstallResult::Outcome::Failed;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("result") && value == QLatin1String("installed"))
            result.outcome = InstallResult::Outcome::Installed;
        else if (key == QLatin1String("step"))
            result.step = value;
        else if (key == QLatin1String("file"))
            result.file = value;
        else if (key == QLatin1String("version"))
            result.version = value;
    }
    AddLog(QStringLiteral("TfmUpdate"), QStringLiteral("InstallResult"),
           QString::fromUtf8(text.simplified()), true);
    return result;
}

QString InstallResult::message() const
{
    if (outcome != Outcome::Failed)
        return QString();
    const QString name = file.isEmpty() ? QString() : QStringLiteral("\u2066%1\u2069").arg(file);
    QString why;
    bool kept = true;
    if (step == QLatin1String("not-ended")) {
        why = tr("برنامه در حال اجرا بسته نشد، پس هیچ فایلی تغییر نکرد.");
    } else if (step == QLatin1String("backup")) {
        why = name.isEmpty() ? tr("پوشه پشتیبان ساخته نشد.")
                             : tr("از فایل %1 نسخه پشتیبان گرفته نشد.").arg(name);
    } else if (step == QLatin1String("replace")) {
        why = tr("فایل %1 جایگزین نشد؛ شاید فقط خواندنی باشد یا برنامه دیگری از آن استفاده کند.")
                  .arg(name);
    } else if (step == QLatin1String("not-authorized")) {
        why = tr("اجازه نوشتن در پوشه برنامه داده نشد.");
    } else if (step == QLatin1String("restore")) {
        kept = false;
        why = tr("فایل %1 به حالت قبل برنگشت؛ لطفا برنامه را دوباره نصب کنید.").arg(name);
    } else {
        why = tr("نصب کننده کار خود را کامل نکرد.");
    }
    const QString head = version.isEmpty()
        ? tr("بروزرسانی نصب نشد.")
        : tr("بروزرسانی به نسخه %1 نصب نشد.").arg(QStringLiteral("\u2066%1\u2069").arg(version));
    const QString tail = kept ? tr("نسخه قبلی بدون تغییر باقی ماند.") : QString();
    QString text = head + QLatin1Char('\n') + why;
    if (!tail.isEmpty())
        text += QLatin1Char('\n') + tail;
    return text;
}
