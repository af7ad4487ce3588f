#pragma once

#include "foundation/table.h"

#include <QString>
#include <QVector>

#include <functional>

// A parsed filter expression of the forms the program uses:
//   state=4          adType='MAIN'          name='it''s'
// joined by "and" / "or" (any case; "and" binds tighter). Values compare with
// the stored value's text exactly (case-sensitive); an integer literal against
// an integer field compares as a number ("state=04" is "state=4"), and True/
// False select booleans. An expression that cannot be parsed, or names an
// unknown field, matches nothing.
class TableFilter
{
public:
    static TableFilter parse(const QString &expression, const QVector<FieldDef> &fields);

    bool isValid() const { return m_valid; }
    // `valueText(field)` gives the text of a row's value in field `field`.
    bool matches(const std::function<QString(int)> &valueText) const;

private:
    struct Clause
    {
        int field = -1;
        QString value;
    };
    QVector<QVector<Clause>> m_anyOf; // or of (and of clauses)
    bool m_valid = false;
};
