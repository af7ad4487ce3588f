/*
 * Builds a context menu for the selected game rows. prepare must run before the menu is shown: it
 * stores the table and rows and enables the actions. Each action reads the rows' field values
 * through values or distinctValues when it fires. Copy actions join one value per row with
 * newlines. Open and check actions act once per distinct non-empty value, and the open actions are
 * disabled above maxOpenedAtOnce.
 */
#include "shell/games/gamecontextmenu.h"

#include "foundation/endpoints.h"
#include "foundation/gamefields.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "scan/gamecsv.h"
#include "shell/look/icons.h"

#include <QClipboard>
#include <QGuiApplication>

GameContextMenu::GameContextMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("gameContextMenu"));
    auto clip = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    m_copyTitleId = addAction(tr("Copy title ID"), this, [this, clip]() {
        // One line per selected row, with duplicates and empty values kept.
        clip(values(GameField::code).join(QLatin1Char('\n')));
    });
    m_copyTitle = addAction(tr("Copy title"), this, [this, clip]() {
        clip(values(GameField::title).join(QLatin1Char('\n')));
    });
    addSeparator();
    m_openFolder = addAction(Icons::slot(16), tr("Open folder"), this, [this]() {
        for (const QString &path : distinctValues(GameField::path))
            DesktopOpen::openFolder(path);
    });
    m_openCatalogue = addAction(Icons::slot(22), tr("Open catalogue page"), this, [this]() {
        for (const QString &code : distinctValues(GameField::code))
            DesktopOpen::openUrl(cataloguePage(code));
    });
    m_checkNow = addAction(tr("Check this title now"), this, [this]() {
        for (const QString &code : distinctValues(GameField::code))
            Q_EMIT recheckRequested(code);
    });
    addSeparator();
    m_copyRows = addAction(tr("Copy selected rows as text"), this, [this, clip]() {
        if (m_table)
            clip(GameCsv::toText(*m_table, m_rows));
    });
    m_copyTitleId->setShortcut(QKeySequence::Copy); // shown as a hint; the views handle the key
}

void GameContextMenu::prepare(Table *table, const QVector<int> &rows, bool canCheck)
{
    m_table = table;
    // With no table the rows are dropped, so every action ends up disabled.
    m_rows = table ? rows : QVector<int>();
    const bool any = !m_rows.isEmpty();
    m_copyTitleId->setEnabled(any);
    m_copyTitle->setEnabled(any);
    m_copyRows->setEnabled(any);
    const int folders = distinctValues(GameField::path).size();
    // Needs at least one non-empty folder and no more than maxOpenedAtOnce distinct ones.
    m_openFolder->setEnabled(folders > 0 && folders <= maxOpenedAtOnce);
    m_openCatalogue->setEnabled(any && distinctValues(GameField::code).size() <= maxOpenedAtOnce);
    m_checkNow->setEnabled(canCheck && any);
    m_checkNow->setText(m_rows.size() > 1 ? tr("Check these titles now")
                                          : tr("Check this title now"));
}

QUrl GameContextMenu::cataloguePage(const QString &code)
{
    // PPSA titles are PS5 games: the PS4 catalogue does not list them.
    const QString catalogue = code.startsWith(QLatin1String("PPSA"), Qt::CaseInsensitive)
        ? Endpoints::ps5Catalogue()
        : Endpoints::ps4Catalogue();
    // The code is percent-encoded and added as the last path segment, e.g. catalogue +
    // "/PPSA01234".
    return QUrl(catalogue + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(code)));
}

QStringList GameContextMenu::values(const QString &field) const
{
    QStringList out;
    if (!m_table)
        return out;
    // The field's index is looked up once per call, then read for every stored row.
    const int f = m_table->fieldIndex(field);
    for (int row : m_rows)
        out << m_table->valueAt(row, f).toString();
    return out;
}

QStringList GameContextMenu::distinctValues(const QString &field) const
{
    QStringList out = values(field);
    // Drops empty values (QString() equals an empty string); removeDuplicates keeps the first
    // occurrence of each.
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}
