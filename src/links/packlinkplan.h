#pragma once

#include <QString>

// How the links of a split package follow from the link of one of its parts.
// Parts are named "<base>_<n>.pkg" with n counted from 0; a link that does not
// end that way stands alone and is listed as part 1.
class PackLinkPlan
{
public:
    // The query part ("?" and what follows) is dropped; surrounding blanks of a
    // pasted text are ignored.
    static PackLinkPlan fromMainLink(const QString &mainLink);

    // Numbered mode: an underscore followed by at most two digits right before
    // the first ".pkg". Three digits (part 100 and up) are taken as part of the
    // name, as is an underscore elsewhere.
    bool isNumbered() const { return !m_base.isEmpty(); }
    // The link without its query part.
    QString link() const { return m_link; }
    // Up to and including the underscore; empty in single mode.
    QString base() const { return m_base; }
    // The first value of the part counter: 0 in numbered mode, -1 in single mode.
    int firstCountLink() const { return isNumbered() ? 0 : -1; }
    // The link probed for the counter's value: the link itself in single mode.
    QString linkFor(int countLink) const;
    // Only web links are probed: a file, FTP or script address is not sent anywhere.
    bool isWebLink() const;

private:
    QString m_link;
    QString m_base;
};
