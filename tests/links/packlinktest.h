#pragma once

#include "links/packlinkprobe.h"

#include "tempapphome.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// "number size link" of each row, for comparing whole lists at once.
inline QStringList describe(const QList<PackLinkRow> &rows)
{
    QStringList lines;
    for (const PackLinkRow &row : rows)
        lines << QStringLiteral("%1 %2 %3").arg(row.number).arg(row.sizeText(), row.link);
    return lines;
}

// Every test of the links has its own application folder (for the event log)
// and writes sizes with a "." whatever the machine's locale.
class LinksTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    TempAppHome home;
};
