#pragma once

// In-memory table with named, typed fields and a current row, in the manner of
// a client dataset: locate, append/edit/post, first/next/eof, a filter that
// decides what iteration, the count and the views see, suspended change
// notifications, and save/load in our own checked file format.
//
// Contract (the implementation lives in table.cpp):
// - Text fields have a maximum length; a longer value is cut when stored.
//   An empty text reads as "", an unset boolean as false, an unset integer as 0.
// - locate(field, value) searches ALL rows whatever the filter, by exact
//   match, through a per-field index (built lazily, kept up to date on post),
//   and makes the found row current. The value is compared after cutting it
//   to the field's length would NOT happen: "CUSA012345X" does not find the
//   row stored as "CUSA012345".
// - append() starts a new row (current, in edit mode); edit() starts editing
//   the current row; setValue() writes into the edit buffer; post() stores it.
//   Writing without append/edit is a programming error (ignored, returns false).
// - first()/next()/eof() walk the rows that pass the filter (all rows when
//   filtering is off). recordCount() counts them.
// - Filter expressions: "field=value" with an integer or a quoted text
//   ('MAIN', inner quotes doubled), optionally joined by " and "/" or "
//   (case-insensitive). An unparsable expression matches nothing.
// - disableControls()/enableControls() nest; while disabled no change signal
//   is emitted, and enableControls() at depth 0 emits reset() when rows
//   changed meanwhile (and currentChanged() when the current row moved).
// - Views follow single-row changes without a reset: a post emits rowChanged
//   for an edited row, and visibleRowAboutToBeInserted/visibleRowInserted or
//   visibleRowAboutToBeRemoved/visibleRowRemoved (visible-row positions, as a
//   Qt model's begin/end pairs want them) when the post made a row appear in
//   or leave the filtered view.
// - saveToFile() writes atomically (saveFile); loadFromFile() returns false,
//   and leaves the table unchanged, for a missing, foreign or damaged file
//   (the format and its checks are in tablefile.h).
// - A binary field may hold a file instead of bytes (setValueFromFile): the
//   row keeps the path and every read gives the file's bytes as they are then
//   (empty when the file is gone). Recent reads are cached within a small
//   memory bound, so a view reading the same value again gets shared bytes.
//   saveToFile() writes the bytes; a loaded table holds them inline.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

enum class FieldType { Text, Integer, Boolean, Binary, DateTime };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int maxLength = 0; // text fields only; 0 means unlimited
};

class Table : public QObject
{
    Q_OBJECT
public:
    Table(const QString &name, const QVector<FieldDef> &fields, QObject *parent = nullptr);
    ~Table() override;

    QString name() const;
    const QVector<FieldDef> &fields() const;
    int fieldIndex(const QString &field) const; // -1 when unknown

    // A table is active once created (the program "creates" tables lazily).
    bool isActive() const;
    void setActive(bool active);
    void emptyTable(); // removes all rows; stays active

    // Current row and navigation (filtered view).
    [[nodiscard]] bool locate(const QString &field, const QString &value);
    void first();
    void next();
    bool eof() const;
    bool isEmpty() const; // no visible row
    int recordCount() const; // visible rows (as filtered)
    int totalRowCount() const; // all rows, whatever the filter
    int currentRow() const; // index into all rows, -1 when none
    bool setCurrentRow(int row); // by index into all rows

    // Editing the current row.
    void append();
    bool edit();
    bool post();
    void cancel();
    bool isEditing() const;
    bool setValue(const QString &field, const QVariant &value);
    // Binary fields only: the value is the content of the file at `path`, read
    // when asked rather than kept in memory. An empty path clears the value.
    bool setValueFromFile(const QString &field, const QString &path);

    // Reading the current row (the edit buffer while editing).
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;
    int integer(const QString &field) const;
    bool boolean(const QString &field) const;
    QByteArray bytes(const QString &field) const;
    QDateTime dateTime(const QString &field) const;

    // Direct read access for views: row is an index into all rows.
    QVariant valueAt(int row, int fieldIndex) const;
    // Visible rows for views, in table order.
    int visibleRowCount() const;
    int visibleRowToRow(int visibleRow) const;
    int rowToVisibleRow(int row) const; // -1 when filtered out

    // Filter.
    void setFilter(const QString &expression);
    QString filter() const;
    void setFiltered(bool on);
    bool isFiltered() const;

    // Change notifications to bound controls.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // While one lives, the current row may move for the owner's own work
    // (locate, append, post) without views following it: currentChanged is
    // not emitted, and when it ends the current row is back where it was. A
    // table emptied or loaded meanwhile keeps its new current row (those two
    // still tell the views). Nests.
    class KeepCurrent
    {
    public:
        explicit KeepCurrent(Table *table);
        ~KeepCurrent();
        KeepCurrent(const KeepCurrent &) = delete;
        KeepCurrent &operator=(const KeepCurrent &) = delete;

    private:
        Table *m_table;
        int m_row;
        bool m_eof;
        int m_generation;
    };
    bool keepsCurrent() const;

    // False, with `failure` filled, when the file could not be saved (the old one stays).
    [[nodiscard]] bool saveToFile(const QString &path, struct SaveFailure *failure = nullptr) const;
    [[nodiscard]] bool loadFromFile(const QString &path);

Q_SIGNALS:
    // A row's values changed (after post), row is an index into all rows.
    void rowChanged(int row);
    // Rows were added, removed, re-filtered or re-loaded: views rebuild.
    void reset();
    // The current row moved.
    void currentChanged(int row);
    // A new row was stored at the end of the table (visible or not).
    void rowAppended(int row);
    // A post made a row enter or leave the visible rows. The "about to" signal
    // comes while the visible rows are still the old ones.
    void visibleRowAboutToBeInserted(int visibleRow);
    void visibleRowInserted(int visibleRow);
    void visibleRowAboutToBeRemoved(int visibleRow);
    void visibleRowRemoved(int visibleRow);

private:
    void announceCurrent(int row); // currentChanged, unless a KeepCurrent holds the row

    struct Private;
    std::unique_ptr<Private> d;
};
