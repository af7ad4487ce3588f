/*
 * Splits UTF-8 CSV bytes, minus a leading BOM, into rows of fields in one pass. `quoted` holds
 * between an opening and a closing quote; `afterQuote` holds between a closing quote and the next
 * separator, where only a comma or a line break may follow; and `rowHasContent` tells a real row
 * from a blank line.
 */
#include "admin/csvreader.h"

namespace recordd {

bool readCsv(const QByteArray &data, std::vector<QStringList> *rows, QString *error)
{
    const QString text = QString::fromUtf8(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
    QStringList row;
    QString field;
    bool quoted = false;
    bool afterQuote = false;
    bool rowHasContent = false;
    int line = 1;
    auto endField = [&] {
        row << field;
        field.clear();
        afterQuote = false;
    };
    auto endRow = [&] {
        endField();
        // A blank line leaves one empty field with no comma or quote, so it is dropped; a line
        // holding only "" sets rowHasContent and is kept as one empty field.
        if (rowHasContent || row.size() > 1 || !row.first().isEmpty())
            rows->push_back(row);
        row.clear();
        rowHasContent = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            endField();
            rowHasContent = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF counts as one break, so the line numbers in errors stay right.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
            ++line;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !afterQuote) {
            quoted = true;
            rowHasContent = true;
        } else if (afterQuote) {
            *error = QStringLiteral("line %1: text after a closing quote").arg(line);
            return false;
        } else {
            field += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("line %1: a quoted field is not closed").arg(line);
        return false;
    }
    // Input ending without a line break still yields its last row; after a trailing break nothing
    // is pending, so no empty row is added.
    if (!field.isEmpty() || !row.isEmpty() || rowHasContent)
        endRow();
    return true;
}

} // namespace recordd
