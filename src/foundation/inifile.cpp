#include "inifile.h"

#include "savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <cerrno>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

struct Line
{
    int start = 0; // offset of the first byte
    int end = 0; // offset after the text, before the line end
    int next = 0; // offset of the next line
};

QVector<Line> splitLines(const QByteArray &c)
{
    QVector<Line> lines;
    int pos = c.startsWith(kBom) ? kBom.size() : 0;
    while (pos < c.size()) {
        Line l;
        l.start = pos;
        int e = pos;
        while (e < c.size() && c.at(e) != '\n' && c.at(e) != '\r')
            ++e;
        l.end = e;
        if (e < c.size() && c.at(e) == '\r')
            ++e;
        if (e < c.size() && c.at(e) == '\n')
            ++e;
        l.next = e;
        lines.append(l);
        pos = e;
    }
    return lines;
}

QString lineText(const QByteArray &c, const Line &l)
{
    return QString::fromUtf8(c.constData() + l.start, l.end - l.start).trimmed();
}

// The section name when the line is a section header.
std::optional<QString> sectionOf(const QString &text)
{
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

bool isComment(const QString &text)
{
    return text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#'));
}

// The key of a "key=value" line.
std::optional<QString> keyOf(const QString &text)
{
    if (isComment(text))
        return std::nullopt;
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    return text.left(eq).trimmed();
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// A name that starts with a character nobody sees (a byte order mark, a
// zero-width space, a control character) would be written but look like, and
// never match, the key the user reads in the file; each write would add it
// again.
bool startsInvisible(const QString &name)
{
    const QChar c = name.at(0);
    if (c.isHighSurrogate() || c.isLowSurrogate())
        return name.size() < 2 || !QChar::isPrint(name.toUcs4().value(0));
    return !c.isPrint() || c.isSpace() || c.isMark();
}

struct Found
{
    int sectionLine = -1; // header line of the section
    int lastLine = -1; // last non-blank line of the section
    int keyLine = -1; // line of the key within it
};

Found find(const QByteArray &c, const QVector<Line> &lines, const QString &section,
           const QString &key)
{
    Found f;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lineText(c, lines.at(i));
        if (const auto s = sectionOf(text)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = s->compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                f.sectionLine = f.lastLine = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!text.isEmpty())
            f.lastLine = i;
        const auto k = keyOf(text);
        if (k && k->compare(key, Qt::CaseInsensitive) == 0) {
            f.keyLine = i;
            break;
        }
    }
    return f;
}

// The line end the file uses already, or the platform's for a new file.
QByteArray lineEndOf(const QByteArray &c)
{
    const int n = c.indexOf('\n');
    if (n >= 0)
        return (n > 0 && c.at(n - 1) == '\r') ? QByteArray("\r\n") : QByteArray("\n");
#ifdef Q_OS_WIN
    return QByteArray("\r\n");
#else
    return QByteArray("\n");
#endif
}

} // namespace

IniFile::IniFile(QByteArray content)
    : m_content(std::move(content))
{
}

bool IniFile::load(const QString &path)
{
    QFile f(path);
    if (!f.exists()) {
        m_content.clear();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_content = f.readAll();
    return true;
}

bool IniFile::save(const QString &path, SaveFailure *failure) const
{
    const QFileInfo fi(path);
    // A read-only settings file stays as it is, even where the folder would
    // let us replace it.
    if (fi.exists() && !fi.isWritable()) {
        if (failure) {
            failure->path = path;
            failure->error = EACCES;
            failure->systemText = QStringLiteral("the file is read-only");
        }
        return false;
    }
    return saveFile(path, m_content, failure);
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    // Names are trimmed as setValue trims them, so a name written is found again.
    const QVector<Line> lines = splitLines(m_content);
    const Found f = find(m_content, lines, section.trimmed(), key.trimmed());
    if (f.keyLine < 0)
        return std::nullopt;
    const QString text = lineText(m_content, lines.at(f.keyLine));
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    const QString s = section.trimmed();
    if (k.isEmpty() || s.isEmpty() || k.contains(QLatin1Char('=')) || isComment(k)
        || k.startsWith(QLatin1Char('[')) || s.contains(QLatin1Char(']')) || hasLineBreak(k)
        || hasLineBreak(s) || hasLineBreak(value) || startsInvisible(k) || startsInvisible(s))
        return false;

    const QByteArray entry = (k + QLatin1Char('=') + value).toUtf8();
    const QVector<Line> lines = splitLines(m_content);
    const Found f = find(m_content, lines, s, k);
    const QByteArray eol = lineEndOf(m_content);

    if (f.keyLine >= 0) {
        const Line &l = lines.at(f.keyLine);
        m_content.replace(l.start, l.end - l.start, entry);
        return true;
    }
    if (f.sectionLine >= 0) {
        const Line &after = lines.at(f.lastLine);
        QByteArray insert = entry + eol;
        if (after.next == after.end) // the section's last line has no line end yet
            insert.prepend(eol);
        m_content.insert(after.next, insert);
        return true;
    }
    if (!m_content.isEmpty() && !m_content.endsWith('\n') && m_content != kBom)
        m_content += eol;
    m_content += '[' + s.toUtf8() + ']' + eol + entry + eol;
    return true;
}
