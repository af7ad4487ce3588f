#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace recordd {

// RFC 4180 CSV: comma separated, fields optionally in double quotes with ""
// for a quote, line breaks inside quoted fields, CRLF or LF, UTF-8 with or
// without BOM. Returns false with the line of the first error.
[[nodiscard]] bool readCsv(const QByteArray &data, std::vector<QStringList> *rows, QString *error);

} // namespace recordd
