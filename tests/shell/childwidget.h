#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>

// The one child of `parent` of type W named `name`: the tests reach a page's
// widgets by their object names, as the pages keep them to themselves. A
// missing or ambiguous child throws, which fails the test with that name
// instead of crashing it on a null pointer or checking the wrong widget.
template<class W> W *child(const QObject *parent, const QString &name)
{
    const QList<W *> found = parent ? parent->findChildren<W *>(name) : QList<W *>();
    if (found.size() != 1) {
        const QString where = parent ? parent->objectName() : QStringLiteral("(no parent)");
        throw std::runtime_error(
            QStringLiteral("%1 %2 named \"%3\" under \"%4\", not one")
                .arg(found.size())
                .arg(QLatin1String(W::staticMetaObject.className()), name, where)
                .toStdString());
    }
    return found.front();
}

template<class W> W *child(const QObject *parent, const char *name)
{
    return child<W>(parent, QLatin1String(name));
}
