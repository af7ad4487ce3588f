/*
 * PrintTo overloads that gtest picks up by argument lookup, so failed expectations on QString,
 * QStringList, QByteArray and QUrl print readable text, with byte arrays shown as space-separated
 * hex.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

// Readable gtest output for Qt values.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (int i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l.at(i).toStdString() << '"';
    *os << ']';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "bytes " << b.toHex(' ').toStdString();
}

inline void PrintTo(const QUrl &u, std::ostream *os)
{
    *os << u.toString().toStdString();
}
