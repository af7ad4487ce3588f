#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An INI text file edited in place: a write changes only the line of its key
// (or adds the key, and the section when missing) and keeps every other byte,
// including comments, odd lines, blank lines, a byte order mark and the line
// ends. Section and key names compare without regard to case; the first
// section and the first key of a name win. Values are trimmed when read.
class IniFile
{
public:
    explicit IniFile(QByteArray content = QByteArray());

    // Reads `path`; a missing file is an empty document. False when the file
    // exists but cannot be read.
    [[nodiscard]] bool load(const QString &path);
    // Writes atomically (saveFile); false, with `failure` filled, when the
    // file or its folder cannot be written; the old file then stays.
    [[nodiscard]] bool save(const QString &path, struct SaveFailure *failure = nullptr) const;

    [[nodiscard]] std::optional<QString> value(const QString &section, const QString &key) const;
    // False for names or values that would change other lines (line breaks,
    // "=" in a key, "]" in a section name), for empty names and for names
    // whose first character is invisible (U+FEFF, zero-width, control).
    [[nodiscard]] bool setValue(const QString &section, const QString &key, const QString &value);

    const QByteArray &content() const { return m_content; }

private:
    QByteArray m_content;
};
