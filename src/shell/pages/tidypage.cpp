/*
 * Previews and runs two file operations on the game library: a clean-up that sends older package
 * copies to the trash, and a rename driven by a name pattern. showCleanUp or showRename sets the
 * mode, and rebuildPlan asks TidyPlanner for a TidyPlan. fillPlan shows the plan as a checkable
 * tree: one top-level row per item, with further parts of a split set as children. Apply runs the
 * checked items on a worker thread through TidyRunner. showOutcome then lists the results and
 * offers Undo from the returned journal. offerInterrupted finishes or reverses a journal left by a
 * run that was cut short. m_running blocks plan rebuilds and new runs while work is going.
 */
#include "shell/pages/tidypage.h"

#include "foundation/backgroundcall.h"
#include "foundation/datamodule.h"
#include "foundation/filesize.h"
#include "foundation/gamefields.h"
#include "foundation/table.h"
#include "scan/gamelibrary.h"
#include "shell/look/messagebox.h"
#include "tidy/namepattern.h"
#include "tidy/tidyjournal.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Set on top-level plan rows only. Its presence is what tells a checkable item row apart from the
// "Left out" group, its rows and child parts.
constexpr int kItemRole = Qt::UserRole + 1;
// Every plan row, parent or child, holds its full source path here. Keep uses it, and so does
// keepInstead to carry unchecked marks across a rebuild.
constexpr int kPathRole = Qt::UserRole + 2; // the file the row shows

// File names read left to right in a right-to-left window too: a name that
// starts with "[GRP]-" is otherwise shown with its bracket moved to the end.
// The names are the first column, and the new names of a rename (the only
// plan with two columns).
class FileNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Column 1 counts as names only in the two-column rename tree; in the three-column
        // clean-up tree it holds sizes.
        const bool names
            = index.column() == 0 || (index.column() == 1 && index.model()->columnCount() == 2);
        if (names && option->direction == Qt::RightToLeft && !option->text.isEmpty()) {
            // A U+200E mark on each side makes the bidi algorithm lay the name out left to right,
            // so "[GRP]-x.pkg" keeps its bracket at the start.
            const QChar ltrMark(0x200E);
            option->text = ltrMark + option->text + ltrMark;
        }
    }
};

// A column as wide as its caption in the header's bold, at the least.
void fitCaption(QTreeWidget *tree, int column)
{
    QFont bold = tree->header()->font();
    bold.setBold(true);
    // 24 px of padding is added to the bold caption's width.
    const int caption = QFontMetrics(bold).horizontalAdvance(tree->headerItem()->text(column)) + 24;
    // Only widens the column; one already wider keeps its size.
    if (tree->header()->sectionSize(column) < caption)
        tree->header()->resizeSection(column, caption);
}

QString fileName(const QString &path)
{
    // Separators are normalised first, so a path with backslashes still yields its last part.
    return QFileInfo(QDir::fromNativeSeparators(path)).fileName();
}

} // namespace

TidyPage::TidyPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tshTidy"));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("lblTidyHeading"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_heading->setFont(bold);

    m_patternRow = new QWidget(this);
    m_pattern = new QLineEdit(NamePattern::defaultPattern(), m_patternRow);
    m_pattern->setObjectName(QStringLiteral("edtNamePattern"));
    m_organise = new QCheckBox(tr("Into a folder per title:"), m_patternRow);
    m_organise->setObjectName(QStringLiteral("chkOrganise"));
    m_folderPattern = new QLineEdit(NamePattern::defaultFolderPattern(), m_patternRow);
    m_folderPattern->setObjectName(QStringLiteral("edtFolderPattern"));
    // Starts disabled, matching the unticked organise box; the toggled handler keeps the two in
    // step.
    m_folderPattern->setEnabled(false);
    // Patterns and file names read left to right in either language.
    m_pattern->setLayoutDirection(Qt::LeftToRight);
    m_folderPattern->setLayoutDirection(Qt::LeftToRight);
    // With fields A and B, the tooltip reads "Fields: {A} {B}".
    const QString fields = QStringLiteral("{")
        + NamePattern::fieldNames().join(QStringLiteral("} {")) + QStringLiteral("}");
    m_pattern->setToolTip(tr("Fields: %1").arg(fields));
    m_folderPattern->setToolTip(m_pattern->toolTip());
    auto *form = new QFormLayout(m_patternRow);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Name:"), m_pattern);
    form->addRow(m_organise, m_folderPattern);

    m_setAside = new QCheckBox(
        tr("Put them into a .varnock-trash folder on their own disk (for disks without a trash)"),
        this);
    m_setAside->setObjectName(QStringLiteral("chkSetAside"));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("twTidyPlan"));
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setItemDelegate(new FileNameDelegate(m_tree));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblTidySummary"));
    m_summary->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbTidy"));
    m_progress->hide();

    m_btnKeep = new QPushButton(tr("Keep this copy instead"), this);
    m_btnKeep->setObjectName(QStringLiteral("btnTidyKeep"));
    m_btnKeep->setToolTip(
        tr("The chosen copy stays where it is and the copy that would have stayed goes to "
           "the trash"));
    m_btnApply = new QPushButton(tr("Apply"), this);
    m_btnApply->setObjectName(QStringLiteral("btnTidyApply"));
    m_btnStop = new QPushButton(tr("Stop"), this);
    m_btnStop->setObjectName(QStringLiteral("btnTidyStop"));
    m_btnUndo = new QPushButton(tr("Undo"), this);
    m_btnUndo->setObjectName(QStringLiteral("btnTidyUndo"));
    m_btnBack = new QPushButton(tr("Back"), this);
    m_btnBack->setObjectName(QStringLiteral("btnTidyBack"));
    for (QPushButton *b : {m_btnApply, m_btnStop, m_btnUndo, m_btnBack})
        b->setMinimumWidth(112);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnStop);
    buttons->addWidget(m_btnUndo);
    buttons->addWidget(m_btnKeep);
    buttons->addStretch(1);
    buttons->addWidget(m_btnBack);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->addWidget(m_heading);
    layout->addWidget(m_patternRow);
    layout->addWidget(m_setAside);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_summary);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    m_rebuild = new QTimer(this);
    m_rebuild->setSingleShot(true);
    m_rebuild->setInterval(300);
    connect(m_rebuild, &QTimer::timeout, this, &TidyPage::rebuildPlan);
    // Each edit restarts a 300 ms single-shot timer, so the plan is rebuilt once typing pauses
    // rather than at every key.
    connect(m_pattern, &QLineEdit::textEdited, m_rebuild, qOverload<>(&QTimer::start));
    connect(m_folderPattern, &QLineEdit::textEdited, m_rebuild, qOverload<>(&QTimer::start));
    // Unlike text edits, ticking the box rebuilds at once.
    connect(m_organise, &QCheckBox::toggled, this, [this](bool on) {
        m_folderPattern->setEnabled(on);
        rebuildPlan();
    });
    // Ticking a row emits itemChanged, which refreshes the counts. fillPlan blocks this signal
    // while it builds the tree.
    connect(m_tree, &QTreeWidget::itemChanged, this, &TidyPage::updateSummary);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TidyPage::updateKeep);
    // Works on whichever row is current, a child part included, using that row's own file path.
    connect(m_btnKeep, &QPushButton::clicked, this, [this]() {
        if (const QTreeWidgetItem *row = m_tree->currentItem())
            keepInstead(row->data(0, kPathRole).toString());
    });
    connect(m_btnApply, &QPushButton::clicked, this, &TidyPage::apply);
    connect(m_btnStop, &QPushButton::clicked, this, &TidyPage::stop);
    connect(m_btnUndo, &QPushButton::clicked, this, &TidyPage::undo);
    connect(m_btnBack, &QPushButton::clicked, this, &TidyPage::backRequested);
    // The page starts idle, with the progress bar and Stop hidden.
    setRunning(false);
}

TidyPage::~TidyPage()
{
    // Between files the run ends; nothing is left half-moved.
    m_stop = true;
    // Blocks until the worker returns, since its callbacks refer to this page's members.
    m_pool.waitForDone();
}

void TidyPage::setLibrary(GameLibrary *library)
{
    m_library = library;
}

void TidyPage::showCleanUp(const QString &code)
{
    m_mode = Mode::CleanUp;
    m_code = code;
    // Keep choices belong to one showing; a new clean-up starts from the planner's own choices.
    m_keep.clear();
    // An empty code means every title. Otherwise rebuildPlan keeps only the actions for that
    // title.
    m_heading->setText(code.isEmpty() ? tr("Clean up: older copies to the trash")
                                      : tr("Clean up %1: older copies to the trash").arg(code));
    m_patternRow->hide();
    m_setAside->show();
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("File"), tr("Size"), tr("Why")});
    rebuildPlan();
}

void TidyPage::showRename()
{
    m_mode = Mode::Rename;
    m_code.clear();
    m_heading->setText(tr("Rename: names from the package headers"));
    m_patternRow->show();
    m_setAside->hide();
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("File"), tr("New name")});
    rebuildPlan();
}

TitleFactsOf TidyPage::titleFacts() const
{
    // The rows' titles and regions from the catalogue, read once for the plan.
    QHash<QString, TitleFacts> facts;
    const TMyDataModule *dm = TMyDataModule::instance();
    // With no data module or table, the hash stays empty and each lookup gives a default
    // TitleFacts.
    const Table *t = dm ? dm->cdsPs4() : nullptr;
    if (t) {
        const int code = t->fieldIndex(GameField::code);
        const int title = t->fieldIndex(GameField::title);
        const int region = t->fieldIndex(GameField::region);
        const int path = t->fieldIndex(GameField::path);
        const QStringList roots = m_library ? m_library->libraryRoots() : QStringList();
        for (int row = 0; row < t->totalRowCount(); ++row) {
            // The category of the library folder that holds the title's row.
            QString category;
            const QString folder = QDir::fromNativeSeparators(t->valueAt(row, path).toString());
            // The last root in list order that prefixes the folder gives the category; if no root
            // matches, the category stays empty.
            for (const QString &root : roots) {
                if (m_library && folder.startsWith(QDir::fromNativeSeparators(root)))
                    category = m_library->categoryOfRoot(root);
            }
            // Keyed by code, so a code that appears on several rows keeps the facts of the last
            // one.
            facts.insert(
                t->valueAt(row, code).toString(),
                {t->valueAt(row, title).toString(), t->valueAt(row, region).toString(), category});
        }
    }
    // The hash is captured by value, so the returned function does not depend on the table after
    // this returns.
    return [facts](const QString &titleId) { return facts.value(titleId); };
}

void TidyPage::rebuildPlan()
{
    // While a run is going, the shown plan stays as it is, even if the rebuild timer fires.
    if (m_running)
        return;
    QVector<PackageFile> files = m_library ? m_library->packageFiles() : QVector<PackageFile>();
    const QStringList roots = m_library ? m_library->libraryRoots() : QStringList();
    if (m_mode == Mode::CleanUp) {
        // m_keep passes the copies the user picked with Keep (see keepInstead).
        m_plan = TidyPlanner::cleanUp(files, roots, m_keep);
        if (!m_code.isEmpty())
            m_plan = m_plan.only([this](int item) {
                for (const TidyAction &a : std::as_const(m_plan.actions)) {
                    if (a.item == item)
                        return a.titleId == m_code;
                }
                return false;
            });
    } else {
        TidyPlanner::RenameOptions options;
        const QString problem = NamePattern::check(m_pattern->text());
        const QString folderProblem
            = m_organise->isChecked() ? NamePattern::check(m_folderPattern->text()) : QString();
        // An invalid pattern gives an empty rename plan with Apply disabled. The checker's message
        // replaces the count that fillPlan's summary would show, and the name pattern's problem is
        // shown before the folder pattern's.
        if (!problem.isEmpty() || !folderProblem.isEmpty()) {
            m_plan = TidyPlan();
            m_plan.kind = TidyPlan::Rename;
            fillPlan();
            m_summary->setText(problem.isEmpty() ? folderProblem : problem);
            m_btnApply->setEnabled(false);
            return;
        }
        options.pattern = m_pattern->text();
        // Empty when the organise box is unticked.
        options.folderPattern = m_organise->isChecked() ? m_folderPattern->text() : QString();
        options.roots = roots;
        options.facts = titleFacts();
        m_plan = TidyPlanner::rename(files, options);
    }
    fillPlan();
}

void TidyPage::fillPlan()
{
    // itemChanged is blocked while rows are built, so updateSummary runs once at the end instead
    // of once per row.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    const bool cleanUp = m_plan.kind == TidyPlan::CleanUp;
    QHash<int, QTreeWidgetItem *> items;
    qint64 itemBytes = 0;
    for (const TidyAction &a : std::as_const(m_plan.actions)) {
        // An item's first action makes its checked top-level row; later actions with the same item
        // number become its children.
        QTreeWidgetItem *parent = items.value(a.item);
        QTreeWidgetItem *row = nullptr;
        if (!parent) {
            row = new QTreeWidgetItem(m_tree);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(0, Qt::Checked);
            row->setData(0, kItemRole, a.item);
            items.insert(a.item, row);
            itemBytes = 0;
        } else {
            row = new QTreeWidgetItem(parent); // a further part of the set
        }
        row->setText(0, fileName(a.from));
        row->setToolTip(0, a.from);
        row->setData(0, kPathRole, a.from);
        if (cleanUp) {
            itemBytes += a.bytes;
            row->setText(1, DataSizeText(a.bytes, locale()));
            (parent ? parent : row)
                ->setText(1, DataSizeText(parent ? itemBytes : a.bytes, locale()));
            row->setText(2, a.reason);
            row->setToolTip(2, a.reason);
        } else {
            const bool moves = a.kind == TidyAction::Move;
            // A move shows the target relative to its root: root /g and target /g/T/x.pkg show
            // T/x.pkg, in native separators. A plain rename shows only the new file name.
            row->setText(1,
                         moves ? QDir::toNativeSeparators(
                             QDir(a.root).relativeFilePath(QDir::fromNativeSeparators(a.to)))
                               : fileName(a.to));
            row->setToolTip(1, a.to);
        }
    }
    if (!m_plan.leftOut.isEmpty()) {
        // Left-out files go under one group row. These rows are enabled only, not checkable or
        // selectable, and carry no kItemRole, so no count or run ever includes them.
        auto *group = new QTreeWidgetItem(m_tree);
        group->setText(0, tr("Left out: %Ln file(s)", nullptr, int(m_plan.leftOut.size())));
        group->setFlags(Qt::ItemIsEnabled);
        for (const TidyAction &a : std::as_const(m_plan.leftOut)) {
            auto *row = new QTreeWidgetItem(group);
            row->setFlags(Qt::ItemIsEnabled);
            row->setText(0, fileName(a.from));
            row->setToolTip(0, a.from);
            row->setText(cleanUp ? 2 : 1, a.reason);
            row->setToolTip(cleanUp ? 2 : 1, a.reason);
        }
    }
    m_tree->resizeColumnToContents(0);
    if (cleanUp) {
        m_tree->resizeColumnToContents(1);
        fitCaption(m_tree, 1);
    }
    // A fresh plan hides Undo and shows Apply again.
    m_btnUndo->hide();
    m_btnApply->show();
    m_btnKeep->setVisible(cleanUp);
    updateSummary();
    updateKeep();
}

void TidyPage::updateKeep()
{
    const QTreeWidgetItem *row = m_tree->currentItem();
    const QString path = row ? row->data(0, kPathRole).toString() : QString();
    bool duplicate = false;
    for (const TidyAction &a : std::as_const(m_plan.actions)) {
        if (a.from == path) {
            // keptPath is set only when another copy of the same title would stay in place. Only
            // then can the user keep this one instead.
            duplicate = !a.keptPath.isEmpty();
            break;
        }
    }
    m_btnKeep->setEnabled(!m_running && duplicate);
}

void TidyPage::keepInstead(const QString &path)
{
    if (m_running || m_plan.kind != TidyPlan::CleanUp)
        return;
    const auto chosen
        = std::find_if(m_plan.actions.cbegin(), m_plan.actions.cend(), [&](const TidyAction &a) {
              return a.from == path && !a.keptPath.isEmpty();
          });
    if (chosen == m_plan.actions.cend())
        return;
    // The item's first file names it (a split set's first part).
    const auto first = std::find_if(m_plan.actions.cbegin(), m_plan.actions.cend(),
                                    [&](const TidyAction &a) { return a.item == chosen->item; });
    // Swaps the choice: the copy that would have stayed leaves m_keep and the chosen item joins
    // it, so the rebuilt plan keeps the chosen copy instead.
    m_keep.removeAll(chosen->keptPath);
    m_keep.append(first->from);
    // What the user unchecked stays unchecked in the new plan.
    QSet<QString> unchecked;
    // Marks are matched by each top-level row's file path rather than by item number.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (row->data(0, kItemRole).isValid() && row->checkState(0) == Qt::Unchecked)
            unchecked.insert(row->data(0, kPathRole).toString());
    }
    rebuildPlan();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (row->data(0, kItemRole).isValid()
            && unchecked.contains(row->data(0, kPathRole).toString()))
            row->setCheckState(0, Qt::Unchecked);
    }
}

void TidyPage::updateSummary()
{
    QSet<int> wanted;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (row->data(0, kItemRole).isValid() && row->checkState(0) == Qt::Checked)
            wanted.insert(row->data(0, kItemRole).toInt());
    }
    // Counts and bytes cover only the checked items. The "nothing to do" texts depend on the whole
    // plan being empty.
    const TidyPlan chosen = m_plan.only([&](int item) { return wanted.contains(item); });
    if (m_plan.kind == TidyPlan::CleanUp)
        m_summary->setText(
            m_plan.isEmpty()
                ? tr("No older copies to move: every package on disk is the newest of its title "
                     "or the only sound copy.")
                : tr("%Ln file(s) to the trash, %1 to free.", nullptr, int(chosen.actions.size()))
                      .arg(DataSizeText(chosen.bytes(), locale())));
    else
        m_summary->setText(m_plan.isEmpty()
                               ? tr("Every package already has this name.")
                               : tr("%Ln file(s) to rename.", nullptr, int(chosen.actions.size())));
    // Apply needs at least one checked item and no run in progress.
    m_btnApply->setEnabled(!m_running && !chosen.isEmpty());
}

void TidyPage::setRunning(bool running)
{
    m_running = running;
    m_tree->setEnabled(!running);
    m_patternRow->setEnabled(!running);
    m_setAside->setEnabled(!running);
    m_progress->setVisible(running);
    m_btnStop->setVisible(running);
    m_btnStop->setEnabled(running);
    // When idle, Apply keeps its current visibility: one hidden after a run stays hidden, and one
    // that was shown stays shown.
    m_btnApply->setVisible(!running && m_btnApply->isVisible());
    m_btnBack->setEnabled(!running);
    // Undo and Keep are hidden for the run; showOutcome decides afterwards whether Undo returns.
    if (running) {
        m_btnUndo->hide();
        m_btnKeep->hide();
    }
}

void TidyPage::apply()
{
    if (m_running)
        return;
    // No run starts while the library is scanning. The user is told, and nothing else changes.
    if (m_library && m_library->isScanRunning()) {
        MessageBox::information(window(), tr("Wait until the scan has ended."));
        return;
    }
    QSet<int> wanted;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (row->data(0, kItemRole).isValid() && row->checkState(0) == Qt::Checked)
            wanted.insert(row->data(0, kItemRole).toInt());
    }
    const TidyPlan chosen = m_plan.only([&](int item) { return wanted.contains(item); });
    if (chosen.isEmpty())
        return;
    // When ticked, files go to the per-disk .varnock-trash folder instead of the system trash.
    const Trash::Place place
        = m_setAside->isChecked() ? Trash::Place::SetAside : Trash::Place::System;
    run(
        chosen.kind == TidyPlan::CleanUp ? tr("Moving older copies to the trash…")
                                         : tr("Renaming…"),
        [chosen, place](TidyRunner &runner) { return runner.apply(chosen, place); }, false);
}

void TidyPage::undo()
{
    if (m_running || m_journal.isEmpty())
        return;
    // The path is copied into the lambda, since showOutcome reassigns m_journal.
    const QString journal = m_journal;
    run(
        tr("Putting the files back…"),
        [journal](TidyRunner &runner) { return runner.undo(journal); }, true);
}

void TidyPage::stop()
{
    m_stop = true;
    m_btnStop->setEnabled(false);
}

void TidyPage::run(const QString &heading, std::function<TidyOutcome(TidyRunner &)> work,
                   bool undoing)
{
    // Cleared before each run; Stop sets it, and the runner reads it through the pointer it is
    // given.
    m_stop = false;
    m_btnApply->hide();
    setRunning(true);
    m_summary->setText(heading);
    // A 0..0 range shows a busy bar until the first report sets a real range.
    m_progress->setRange(0, 0);
    auto progress = std::make_shared<BackgroundDelivery>(this);
    runInBackground(
        &m_pool, this,
        [this, work = std::move(work), progress]() {
            TidyRunner runner(&m_stop, [progress, this](int done, int total, const TidyAction &) {
                // Only every 64th file and the last are reported: with 200 files, at 64, 128, 192
                // and 200.
                if (done % 64 != 0 && done != total)
                    return; // the bar moves without an event per file
                // Widgets are touched only inside the posted callback, never directly on the
                // worker.
                progress->post([this, done, total]() {
                    m_progress->setRange(0, total);
                    m_progress->setValue(done);
                });
            });
            TidyOutcome out = work(runner);
            (void)followMoves(out.moves);
            return out;
        },
        [this, undoing](const TidyOutcome &out) { showOutcome(out, undoing); });
}

void TidyPage::showOutcome(const TidyOutcome &out, bool undoing)
{
    setRunning(false);
    // The library is told of every move, including moves from a run that stopped early or an undo.
    if (m_library)
        m_library->filesMoved(out.moves);
    // The new journal replaces the old one, so Undo reverses only the latest run.
    m_journal = out.journal;
    {
        const QSignalBlocker block(m_tree);
        m_tree->clear();
        const bool cleanUp = m_plan.kind == TidyPlan::CleanUp;
        // The result list is flat: one unchecked row per action, with the state in the last
        // column.
        for (const TidyAction &a : out.actions) {
            auto *row = new QTreeWidgetItem(m_tree);
            row->setText(0, fileName(a.from));
            row->setToolTip(0, a.from);
            const QString state = a.done ? (undoing ? tr("Back in place") : tr("Done"))
                                         : (a.reason.isEmpty() ? tr("Not moved") : a.reason);
            row->setText(cleanUp ? 2 : 1, state);
            row->setToolTip(cleanUp ? 2 : 1, a.done ? a.to : a.reason);
            if (cleanUp)
                row->setText(1, DataSizeText(a.bytes, locale()));
        }
    }
    const int done = out.doneCount();
    const int notDone = int(out.actions.size()) - done;
    QString text;
    if (undoing)
        text = tr("%Ln file(s) put back where they were.", nullptr, done);
    else if (out.kind == TidyPlan::CleanUp)
        text = tr("%Ln file(s) moved to the trash, %1 freed.", nullptr, done)
                   .arg(DataSizeText(out.doneBytes(), locale()));
    else
        text = tr("%Ln file(s) renamed.", nullptr, done);
    if (notDone > 0)
        text += QLatin1Char(' ')
            + tr("%Ln file(s) not moved: see why in the list.", nullptr, notDone);
    if (out.stopped)
        text += QLatin1Char(' ') + tr("Stopped: the files not moved stay where they are.");
    if (!out.error.isEmpty())
        text += QLatin1Char(' ') + out.error;
    m_summary->setText(text);
    m_setAside->hide();
    m_patternRow->hide();
    m_btnApply->hide();
    m_btnKeep->hide();
    m_btnUndo->setText(tr("Undo"));
    // Undo is offered only after a forward run that moved at least one file; an undo cannot itself
    // be undone from here.
    m_btnUndo->setVisible(!undoing && done > 0);
    Q_EMIT runFinished();
}

void TidyPage::offerInterrupted()
{
    const QStringList journals = TidyJournal::interrupted();
    // Nothing is asked while a run is going. Only the first interrupted journal is offered per
    // call, and an unreadable one returns without asking.
    if (journals.isEmpty() || m_running)
        return;
    const QString &journal = journals.first();
    TidyJournal::Contents c;
    if (!TidyJournal::read(journal, &c))
        return;
    const QString what = c.kind == TidyPlan::Rename ? tr("A rename") : tr("A clean-up");
    const QMessageBox::StandardButton answer = MessageBox::show(
        window(), QMessageBox::Question,
        tr("%1 was cut short before it ended. Finish it now?\n\nYes moves the files that were "
           "left, No puts every file back where it was, Cancel asks again at the next start.")
            .arg(what),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel leaves the journal as it is, so the question comes again the next time this is
    // called.
    if (answer == QMessageBox::Cancel)
        return;
    // An empty plan of the journal's kind sets the tree's columns, and showOutcome uses its kind
    // for the clean-up layout.
    m_plan = TidyPlan();
    m_plan.kind = c.kind;
    m_tree->clear();
    m_patternRow->hide();
    m_setAside->hide();
    m_tree->setColumnCount(c.kind == TidyPlan::CleanUp ? 3 : 2);
    m_tree->setHeaderLabels(c.kind == TidyPlan::CleanUp
                                ? QStringList {tr("File"), tr("Size"), tr("Why")}
                                : QStringList {tr("File"), tr("New name")});
    const bool finish = answer == QMessageBox::Yes;
    m_heading->setText(finish ? tr("Finishing what was cut short")
                              : tr("Undoing what was cut short"));
    run(
        finish ? tr("Moving the files that were left…") : tr("Putting the files back…"),
        [journal, finish](TidyRunner &runner) {
            return finish ? runner.finish(journal) : runner.undo(journal);
        },
        !finish);
}
