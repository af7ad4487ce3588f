#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// The layout of the program's own binary files (packages.dat, markers.dat):
// little-endian numbers and byte strings that carry their length as a
// 32-bit number before them.

// Appends numbers and byte strings to `out`.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray *out)
        : m_out(out)
    {
    }
    template<typename T> void number(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        m_out->append(bytes, sizeof(T));
    }
    void bytes(const QByteArray &b)
    {
        number(quint32(b.size()));
        m_out->append(b);
    }
    void text(const QString &t) { bytes(t.toUtf8()); }

private:
    QByteArray *m_out;
};

// Reads them back. Every length is checked against what is left, and the
// first that does not fit makes the reader fail for good: it then gives only
// zeros and empty strings.
class RecordReader
{
public:
    explicit RecordReader(const QByteArray &in)
        : m_at(in.constData())
        , m_end(in.constData() + in.size())
    {
    }
    bool ok() const { return m_ok; }
    template<typename T> T number()
    {
        if (!take(sizeof(T)))
            return T();
        return qFromLittleEndian<T>(m_at - sizeof(T));
    }
    // A view into the bytes read, which must outlive it.
    QByteArray view()
    {
        const quint32 n = number<quint32>();
        return take(n) ? QByteArray::fromRawData(m_at - n, qsizetype(n)) : QByteArray();
    }

protected:
    // Steps over the next `n` bytes, which end at m_at; false when fewer are left.
    bool take(quint64 n)
    {
        if (!m_ok || n > quint64(m_end - m_at)) {
            m_ok = false;
            return false;
        }
        m_at += n;
        return true;
    }
    const char *m_at;

private:
    const char *m_end;
    bool m_ok = true;
};
