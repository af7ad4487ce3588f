#pragma once

#include "foundation/workerpool.h"
#include "tidy/tidyapply.h"
#include "tidy/tidyplan.h"

#include <QWidget>

#include <atomic>
#include <functional>

class GameLibrary;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

// "Clean up…" and "Rename…": the plan of what would move, with a check box
// per item (a split set is one), the space to free or the old and new names,
// and what is left out and why; then Apply with its progress and Stop, and
// the result with Undo. Also where a journal cut short is finished or undone.
// The files move on a worker; the library's rows and findings follow.
class TidyPage : public QWidget
{
    Q_OBJECT
public:
    explicit TidyPage(QWidget *parent = nullptr);
    ~TidyPage() override;

    void setLibrary(GameLibrary *library);
    // The plans, from the library's last scan; a clean-up of one title when `code` is given.
    void showCleanUp(const QString &code = QString());
    void showRename();
    // At start: a journal cut short is offered to be finished or undone.
    void offerInterrupted();

    // Commands, as a click runs them.
    void apply();
    void undo();
    void stop();
    // Of a duplicate's copies the one at `path` stays (a file of the copy
    // the plan would move); the plan is made again.
    void keepInstead(const QString &path);
    bool isRunning() const { return m_running; }
    QTreeWidget *tree() const { return m_tree; }
    const TidyPlan &plan() const { return m_plan; }

Q_SIGNALS:
    void backRequested();
    // A run (apply, undo, finish) ended and its result is shown.
    void runFinished();

private:
    enum class Mode { CleanUp, Rename };
    void rebuildPlan();
    void fillPlan();
    void updateSummary();
    void updateKeep();
    void setRunning(bool running);
    void run(const QString &heading, std::function<TidyOutcome(TidyRunner &)> work, bool undoing);
    void showOutcome(const TidyOutcome &out, bool undoing);
    TitleFactsOf titleFacts() const;

    GameLibrary *m_library = nullptr;
    Mode m_mode = Mode::CleanUp;
    QString m_code;
    QStringList m_keep; // the copies the user chose to keep
    TidyPlan m_plan;
    QString m_journal; // of the last run: what Undo undoes
    bool m_running = false;
    std::atomic<bool> m_stop {false};
    WorkerPool m_pool {1};

    QLabel *m_heading = nullptr;
    QWidget *m_patternRow = nullptr;
    QLineEdit *m_pattern = nullptr;
    QCheckBox *m_organise = nullptr;
    QLineEdit *m_folderPattern = nullptr;
    QCheckBox *m_setAside = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_btnKeep = nullptr;
    QPushButton *m_btnApply = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPushButton *m_btnUndo = nullptr;
    QPushButton *m_btnBack = nullptr;
    QTimer *m_rebuild = nullptr;
};
