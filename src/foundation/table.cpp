/*
 * Keeps a named table in memory as rows of QVariant, with a cursor (current row and eof), one edit
 * buffer that append or edit fills and post commits, and signals that tell views of each change. A
 * filter that is on and non-empty yields a sorted list of visible row indices, which navigation
 * and counts follow. Per-field lookup indexes are built by the first locate and kept current by
 * post. emptyTable and loadFromFile drop them and bump a generation that KeepCurrent checks.
 * Binary values may be file references, read through a shared, bounded cache.
 */
#include "table.h"

#include "savefile.h"
#include "tablefile.h"
#include "tablefilter.h"

#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tabledetail {
// A binary value that lives in a file: the row keeps only the path.
struct FileBytes
{
    // The row stores this in place of the bytes. toStored keeps it only for Binary fields with a
    // non-empty path.
    QString path;
};
} // namespace tabledetail
// Needed so that a FileBytes can sit in a QVariant and be recognised by its meta type.
Q_DECLARE_METATYPE(tabledetail::FileBytes)

namespace {

using tabledetail::FileBytes;

using Row = QVector<QVariant>;

QString cutText(const QString &text, int maxLength)
{
    if (maxLength <= 0 || text.size() <= maxLength)
        return text;
    // A maxLength of zero or less means no limit. Example: a 10-unit text cut to 4 whose fourth
    // unit is a high surrogate keeps only 3 units.
    int n = maxLength;
    // Never leave half of a surrogate pair at the end.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

bool isFileBytes(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<FileBytes>();
}

// Recently read files, so that a view asking for the same value again gets
// the same shared bytes without a read. Bounded: a library of thousands of
// covers keeps its paths in the table, not its pictures in memory.
class FileBytesCache
{
public:
    static FileBytesCache &instance()
    {
        static FileBytesCache cache;
        return cache;
    }

    QByteArray read(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return QByteArray();
        // A cached entry holds while size and modification time match. A file that has changed is
        // read again.
        const qint64 size = info.size();
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const Entry *e = m_cache.object(path);
                e && e->size == size && e->modified == modified)
                return e->bytes;
        }
        // The read runs outside the lock, so two threads may read the same file. The later insert
        // replaces the earlier entry.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray bytes = file.readAll();
        // Example: a 3 MiB cover costs 3072 of the 32768 allowed, a file under 1 KiB costs 1, and
        // a file over 32 MiB is not cached.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cost in KiB; a file larger than the whole cache is simply not kept.
        m_cache.insert(path, new Entry {bytes, size, modified}, int(qMax<qint64>(1, size / 1024)));
        return bytes;
    }

private:
    struct Entry
    {
        QByteArray bytes;
        qint64 size = 0;
        qint64 modified = 0;
    };
    static constexpr int kMaxKiB = 32 * 1024;

    std::mutex m_mutex;
    QCache<QString, Entry> m_cache {kMaxKiB};
};

// A stored value as it reads: a file reference becomes the file's bytes, or
// null when the file is gone or empty.
QVariant resolved(const QVariant &v)
{
    if (!isFileBytes(v))
        return v;
    const QByteArray bytes = FileBytesCache::instance().read(v.value<FileBytes>().path);
    // An empty file reads as null, which readable turns into empty bytes.
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

// Converts a value to the stored form of a field; an empty text, an invalid
// variant or a value that cannot be converted is stored as null.
QVariant toStored(const FieldDef &f, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (isFileBytes(v)) {
        if (f.type != FieldType::Binary || v.value<FileBytes>().path.isEmpty())
            return QVariant();
        return v;
    }
    switch (f.type) {
    case FieldType::Text: {
        const QString s = cutText(v.toString(), f.maxLength);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Integer: {
        bool ok = false;
        // Text that is no number, such as "12abc", is stored as null and reads as 0.
        const int i = v.toInt(&ok);
        return ok ? QVariant(i) : QVariant();
    }
    case FieldType::Boolean:
        return QVariant(v.toBool());
    case FieldType::Binary: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case FieldType::DateTime: {
        const QDateTime d = v.toDateTime();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}

// What a null reads as: "", 0, false, empty bytes, an invalid date-time.
QVariant readable(const FieldDef &f, const QVariant &stored)
{
    QVariant v = resolved(stored);
    if (v.isValid())
        return v;
    switch (f.type) {
    case FieldType::Text:
        return QVariant(QString());
    case FieldType::Integer:
        return QVariant(0);
    case FieldType::Boolean:
        return QVariant(false);
    case FieldType::Binary:
        return QVariant(QByteArray());
    case FieldType::DateTime:
        return QVariant(QDateTime());
    }
    return QVariant();
}

// The text a stored value is located and filtered by.
QString keyText(const FieldDef &f, const QVariant &v)
{
    // Nulls are keyed by their readable value, so an Integer null keys as "0" and a Boolean null
    // as "False". A locate or filter therefore matches them alongside real zeros and falses.
    const QVariant r = readable(f, v);
    switch (f.type) {
    case FieldType::Boolean:
        return r.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Integer:
        return QString::number(r.toInt());
    case FieldType::DateTime:
        return r.toDateTime().toString(Qt::ISODateWithMs);
    case FieldType::Binary:
        return QString::fromLatin1(r.toByteArray().toHex());
    case FieldType::Text:
        return r.toString();
    }
    return QString();
}

} // namespace

struct Table::Private
{
    enum class EditMode { None, Insert, Edit };

    QString name;
    QVector<FieldDef> fields;
    QHash<QString, int> fieldIndex;
    bool active = true;

    // All rows in insertion order. current is an index into this vector, never a visible position.
    std::vector<Row> rows;
    int current = -1;
    bool eof = true;

    EditMode mode = EditMode::None;
    Row buffer;

    QString filterText;
    TableFilter filter;
    bool filtered = false;
    std::vector<int> visible; // sorted row indices; used only while filterActive()

    int disableDepth = 0;
    bool changedWhileDisabled = false;
    int currentAtDisable = -1;

    // KeepCurrent: nesting depth, and a count of emptyings and loads, after
    // which a kept row index names another row.
    int keepDepth = 0;
    int generation = 0;

    // Per-field index, built on the first locate of that field: key text to
    // the ascending row indices holding it.
    std::vector<std::unique_ptr<QHash<QString, std::vector<int>>>> indexes;

    bool filterActive() const { return filtered && !filterText.isEmpty(); }
    // False while controls are disabled, remembering that views are stale.
    bool notify()
    {
        if (disableDepth == 0)
            return true;
        changedWhileDisabled = true;
        return false;
    }

    bool matches(const Row &row) const
    {
        // The filter gets field values as key text through this callback, so it sees a Boolean as
        // "True" or "False" and Binary as hex.
        return filter.matches([&](int field) { return keyText(fields.at(field), row.at(field)); });
    }

    void rebuildVisible()
    {
        visible.clear();
        if (!filterActive())
            return;
        for (int r = 0; r < int(rows.size()); ++r) {
            if (matches(rows[r]))
                visible.push_back(r);
        }
    }

    int visibleCount() const { return filterActive() ? int(visible.size()) : int(rows.size()); }
    int visibleAt(int i) const { return filterActive() ? visible[size_t(i)] : i; }

    // Position of the first visible row at or after `row`.
    int visiblePosFrom(int row) const
    {
        if (!filterActive())
            return std::max(row, 0);
        // Example: with visible {2, 5, 9}, row 6 gives position 2 (row 9), and row 10 gives 3, the
        // count, meaning none.
        return int(std::lower_bound(visible.begin(), visible.end(), row) - visible.begin());
    }

    int visiblePosOf(int row) const
    {
        if (row < 0 || row >= int(rows.size()))
            return -1;
        if (!filterActive())
            return row;
        const auto it = std::lower_bound(visible.begin(), visible.end(), row);
        // With visible {2, 5, 9}, row 5 gives 1 and row 6, which is hidden, gives -1.
        return (it != visible.end() && *it == row) ? int(it - visible.begin()) : -1;
    }

    QHash<QString, std::vector<int>> &indexFor(int field)
    {
        auto &slot = indexes[size_t(field)];
        if (!slot) {
            slot = std::make_unique<QHash<QString, std::vector<int>>>();
            const FieldDef &f = fields.at(field);
            // Rows are scanned in order, so each vector starts sorted, as indexRemove's binary
            // search and locate's front() need.
            for (int r = 0; r < int(rows.size()); ++r)
                (*slot)[keyText(f, rows[r].at(field))].push_back(r);
        }
        return *slot;
    }

    void indexRemove(int field, const QString &key, int row)
    {
        auto &idx = *indexes[size_t(field)];
        auto it = idx.find(key);
        if (it == idx.end())
            return;
        auto &v = it.value();
        const auto pos = std::lower_bound(v.begin(), v.end(), row);
        if (pos != v.end() && *pos == row)
            v.erase(pos);
        // An emptied key is erased, so the hash holds only keys that have rows.
        if (v.empty())
            idx.erase(it);
    }

    void indexInsert(int field, const QString &key, int row)
    {
        auto &v = (*indexes[size_t(field)])[key];
        v.insert(std::lower_bound(v.begin(), v.end(), row), row);
    }

    void dropIndexes()
    {
        for (auto &i : indexes)
            i.reset();
    }
};

Table::Table(const QString &name, const QVector<FieldDef> &fields, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->name = name;
    d->fields = fields;
    for (int i = 0; i < fields.size(); ++i)
        d->fieldIndex.insert(fields.at(i).name, i);
    d->indexes.resize(size_t(fields.size()));
    setObjectName(name);
}

Table::~Table() = default;

QString Table::name() const
{
    return d->name;
}

const QVector<FieldDef> &Table::fields() const
{
    return d->fields;
}

int Table::fieldIndex(const QString &field) const
{
    return d->fieldIndex.value(field, -1);
}

bool Table::isActive() const
{
    return d->active;
}

void Table::setActive(bool active)
{
    d->active = active;
}

void Table::emptyTable()
{
    // The filter text and flag stay, and only the data, cursor, edit and indexes go. The
    // generation bump makes an open KeepCurrent leave the cursor alone.
    d->rows.clear();
    d->visible.clear();
    d->dropIndexes();
    d->mode = Private::EditMode::None;
    d->buffer.clear();
    d->current = -1;
    d->eof = true;
    ++d->generation;
    if (d->notify()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(-1);
    }
}

bool Table::locate(const QString &field, const QString &value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    // The index covers all rows, so the row found may be one the filter hides. setCurrentRow
    // accepts it.
    const auto &idx = d->indexFor(f);
    const auto it = idx.constFind(value);
    if (it == idx.constEnd() || it->empty())
        return false;
    setCurrentRow(it->front());
    return true;
}

void Table::first()
{
    // With nothing visible the cursor keeps its row, and only eof is set.
    if (d->visibleCount() == 0) {
        d->eof = true;
        return;
    }
    d->eof = false;
    const int row = d->visibleAt(0);
    if (row != d->current) {
        d->current = row;
        if (d->disableDepth == 0)
            announceCurrent(row);
    }
}

void Table::next()
{
    // Searching from current + 1 also works when current is -1 or a hidden row: the next visible
    // row after it is taken.
    const int pos = d->visiblePosFrom(d->current + 1);
    if (pos >= d->visibleCount()) {
        d->eof = true;
        return;
    }
    d->current = d->visibleAt(pos);
    d->eof = false;
    if (d->disableDepth == 0)
        announceCurrent(d->current);
}

bool Table::eof() const
{
    return d->eof;
}

bool Table::isEmpty() const
{
    return d->visibleCount() == 0;
}

int Table::recordCount() const
{
    return d->visibleCount();
}

int Table::totalRowCount() const
{
    return int(d->rows.size());
}

int Table::currentRow() const
{
    return d->current;
}

bool Table::setCurrentRow(int row)
{
    // An out-of-range row leaves both the cursor and eof unchanged.
    if (row < 0 || row >= int(d->rows.size()))
        return false;
    d->eof = false;
    if (row != d->current) {
        d->current = row;
        if (d->disableDepth == 0)
            announceCurrent(row);
    }
    return true;
}

void Table::append()
{
    // An open edit or insert is discarded. The new buffer has one invalid, and so null, value per
    // field.
    if (d->mode != Private::EditMode::None)
        cancel();
    d->buffer = Row(d->fields.size());
    d->mode = Private::EditMode::Insert;
}

bool Table::edit()
{
    // edit fails during an insert. A second edit keeps the buffer with its changes.
    if (d->mode == Private::EditMode::Insert)
        return false;
    if (d->mode == Private::EditMode::Edit)
        return true;
    if (d->current < 0 || d->current >= int(d->rows.size()))
        return false;
    d->buffer = d->rows[size_t(d->current)];
    d->mode = Private::EditMode::Edit;
    return true;
}

bool Table::post()
{
    if (d->mode == Private::EditMode::None)
        return false;
    const bool inserting = d->mode == Private::EditMode::Insert;
    // An insert goes at the end, so its index is the current row count.
    const int row = inserting ? int(d->rows.size()) : d->current;
    Row newRow = std::move(d->buffer);
    d->buffer.clear();
    d->mode = Private::EditMode::None;

    const int fieldCount = d->fields.size();
    // Indexes are updated before the rows change, while the old row can still be read. Only
    // indexes already built are kept up to date.
    if (inserting) {
        for (int f = 0; f < fieldCount; ++f) {
            if (d->indexes[size_t(f)])
                d->indexInsert(f, keyText(d->fields.at(f), newRow.at(f)), row);
        }
    } else {
        const Row &old = d->rows[size_t(row)];
        for (int f = 0; f < fieldCount; ++f) {
            if (!d->indexes[size_t(f)])
                continue;
            const QString before = keyText(d->fields.at(f), old.at(f));
            const QString after = keyText(d->fields.at(f), newRow.at(f));
            if (before != after) {
                d->indexRemove(f, before, row);
                d->indexInsert(f, after, row);
            }
        }
    }

    const int oldPos = inserting ? -1 : d->visiblePosOf(row);
    const bool nowVisible = !d->filterActive() || d->matches(newRow);
    // True for every insert that is visible, and for an edited row that the filter newly admits.
    const bool entering = nowVisible && oldPos < 0;
    const bool notify = d->notify();
    // Views are told before the row count they see changes.
    const int pos = entering ? d->visiblePosFrom(row) : -1;
    // pos was taken before the visible list changes. With no filter it equals the row index.
    if (entering && notify)
        Q_EMIT visibleRowAboutToBeInserted(pos);
    if (inserting)
        d->rows.push_back(std::move(newRow));
    else
        d->rows[size_t(row)] = std::move(newRow);

    if (entering) {
        if (d->filterActive())
            d->visible.insert(d->visible.begin() + pos, row);
        if (notify)
            Q_EMIT visibleRowInserted(pos);
    } else if (!nowVisible && oldPos >= 0) {
        // Only a filtered table can get here, since nowVisible is always true without a filter.
        if (notify)
            Q_EMIT visibleRowAboutToBeRemoved(oldPos);
        d->visible.erase(d->visible.begin() + oldPos);
        if (notify)
            Q_EMIT visibleRowRemoved(oldPos);
    }

    // An edited row that stays visible gets only rowChanged.
    if (notify) {
        if (inserting)
            Q_EMIT rowAppended(row);
        else
            Q_EMIT rowChanged(row);
    }
    d->eof = false;
    // The posted row becomes current, so after an insert the cursor is on the new row.
    if (row != d->current) {
        d->current = row;
        if (notify)
            announceCurrent(row);
    }
    return true;
}

void Table::cancel()
{
    d->mode = Private::EditMode::None;
    d->buffer.clear();
}

bool Table::isEditing() const
{
    return d->mode != Private::EditMode::None;
}

bool Table::setValue(const QString &field, const QVariant &value)
{
    const int f = fieldIndex(field);
    if (f < 0 || d->mode == Private::EditMode::None)
        return false;
    // Only the buffer changes. Rows, indexes and views wait for post.
    d->buffer[f] = toStored(d->fields.at(f), value);
    return true;
}

bool Table::setValueFromFile(const QString &field, const QString &path)
{
    const int f = fieldIndex(field);
    if (f < 0 || d->fields.at(f).type != FieldType::Binary)
        return false;
    // An empty path clears the field. Outside an edit, setValue refuses, as it does for any value.
    return setValue(field, path.isEmpty() ? QVariant() : QVariant::fromValue(FileBytes {path}));
}

QVariant Table::value(const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return QVariant();
    // During an edit, reads see the buffer, including changes not yet posted.
    if (d->mode != Private::EditMode::None)
        return readable(d->fields.at(f), d->buffer.at(f));
    if (d->current < 0 || d->current >= int(d->rows.size()))
        return readable(d->fields.at(f), QVariant());
    return readable(d->fields.at(f), d->rows[size_t(d->current)].at(f));
}

QString Table::text(const QString &field) const
{
    return value(field).toString();
}

int Table::integer(const QString &field) const
{
    return value(field).toInt();
}

bool Table::boolean(const QString &field) const
{
    return value(field).toBool();
}

QByteArray Table::bytes(const QString &field) const
{
    return value(field).toByteArray();
}

QDateTime Table::dateTime(const QString &field) const
{
    return value(field).toDateTime();
}

QVariant Table::valueAt(int row, int fieldIndex) const
{
    // Unlike value(), bad indices give an invalid QVariant rather than the field type's empty
    // value.
    if (row < 0 || row >= int(d->rows.size()) || fieldIndex < 0 || fieldIndex >= d->fields.size())
        return QVariant();
    return readable(d->fields.at(fieldIndex), d->rows[size_t(row)].at(fieldIndex));
}

int Table::visibleRowCount() const
{
    return d->visibleCount();
}

int Table::visibleRowToRow(int visibleRow) const
{
    if (visibleRow < 0 || visibleRow >= d->visibleCount())
        return -1;
    return d->visibleAt(visibleRow);
}

int Table::rowToVisibleRow(int row) const
{
    return d->visiblePosOf(row);
}

void Table::setFilter(const QString &expression)
{
    if (expression == d->filterText)
        return;
    d->filterText = expression;
    d->filter = TableFilter::parse(expression, d->fields);
    d->rebuildVisible();
    // A new text rebuilds the list, but views are reset only while filtering is on.
    if (d->filtered && d->notify())
        Q_EMIT reset();
}

QString Table::filter() const
{
    return d->filterText;
}

void Table::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    d->filtered = on;
    d->rebuildVisible();
    // With no text, the visible rows are all the rows either way, so no reset is needed.
    if (!d->filterText.isEmpty() && d->notify())
        Q_EMIT reset();
}

bool Table::isFiltered() const
{
    return d->filtered;
}

void Table::disableControls()
{
    // Only the outermost call records the starting cursor and clears the changed flag.
    if (d->disableDepth++ == 0) {
        d->changedWhileDisabled = false;
        d->currentAtDisable = d->current;
    }
}

void Table::enableControls()
{
    // An enable without a matching disable is ignored.
    if (d->disableDepth == 0)
        return;
    if (--d->disableDepth == 0) {
        if (d->changedWhileDisabled)
            Q_EMIT reset();
        // Announced after the reset, so views read the cursor against fresh data.
        if (d->changedWhileDisabled || d->current != d->currentAtDisable)
            announceCurrent(d->current);
    }
}

void Table::announceCurrent(int row)
{
    // Silent inside a KeepCurrent, whose end restores the cursor without any signal.
    if (d->keepDepth == 0)
        Q_EMIT currentChanged(row);
}

bool Table::keepsCurrent() const
{
    return d->keepDepth > 0;
}

// A null table is allowed and makes the guard do nothing.
Table::KeepCurrent::KeepCurrent(Table *table)
    : m_table(table)
    , m_row(table ? table->d->current : -1)
    , m_eof(table && table->d->eof)
    , m_generation(table ? table->d->generation : 0)
{
    if (m_table)
        ++m_table->d->keepDepth;
}

Table::KeepCurrent::~KeepCurrent()
{
    if (!m_table)
        return;
    Private *d = m_table->d.get();
    --d->keepDepth;
    // Emptied or loaded meanwhile: the kept index names another row, if any.
    // An edit left open keeps its row.
    if (d->generation != m_generation || d->mode != Private::EditMode::None)
        return;
    // Rows only shrink by emptying or loading, which the generation check catches. The bound check
    // still guards the index.
    d->current = m_row < int(d->rows.size()) ? m_row : -1;
    d->eof = m_eof;
}

bool Table::controlsDisabled() const
{
    return d->disableDepth > 0;
}

bool Table::saveToFile(const QString &path, SaveFailure *failure) const
{
    const QByteArray file
        = TableFile::encode(d->name, d->fields, int(d->rows.size()), [this](int row, int field) {
              // File references are read here, so the saved file holds the bytes themselves.
              return resolved(d->rows[size_t(row)].at(field));
          });
    // An empty encoding fails without touching the file and leaves `failure` unfilled.
    if (file.isEmpty())
        return false;
    return saveFile(path, file, failure);
}

bool Table::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Values pass through toStored, so loaded rows obey the same rules as values that are set. A
    // failed decode leaves the table untouched.
    auto rows = TableFile::decode(file.readAll(), d->fields, toStored);
    if (!rows)
        return false;

    cancel();
    d->rows = std::move(*rows);
    ++d->generation;
    d->dropIndexes();
    d->rebuildVisible();
    // The cursor lands on the first visible row, or on -1 with eof set when no row is visible.
    d->current = d->visibleCount() > 0 ? d->visibleAt(0) : -1;
    d->eof = d->current < 0;
    d->active = true;
    if (d->notify()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(d->current);
    }
    return true;
}
