#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// Catalogue facts of one title, passed by value between the scan, the title
// search, the sync and the shared cache.
struct TGame
{
    QString id;
    QString code;
    QString title;
    QString key;
    QString version;
    QDateTime dateUpdate;
    QString urlImage;
    QString platform;
    QString region;
    bool error = false;
    bool found = false;
};

// The current moment split into parts, with the Persian solar date.
struct TMyDate
{
    QString serverDateTime;
    QDateTime dateTime;
    QDate date;
    QTime time;
    QString jalaliDate;
    quint16 Year = 0;
    quint16 Month = 0;
    quint16 Day = 0;
    quint16 Hour = 0;
    quint16 Minute = 0;
    quint16 Second = 0;
    quint16 MilliSecond = 0;
};

Q_DECLARE_METATYPE(TGame)
