#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class RunProgress;

// The line under the game list: the number of games shown, under the table's
// "Code" column; the run's progress and counter; the older copies on disk
// ("7 older copies, 48.2 GB"); and "3 files not recognised", whose click lists
// those files. The notes move to a second line when the counter would be cut.
class GameListFooter : public QWidget
{
    Q_OBJECT
public:
    explicit GameListFooter(QTableView *table, QWidget *parent = nullptr);

    void setCount(int shown);
    RunProgress *progress() const { return m_progress; }
    void setCountVisible(bool visible); // the count belongs to the table view
    void setNotRecognised(const QStringList &files);
    void setOlderCopies(int files, qint64 bytes);

Q_SIGNALS:
    // "Clean up…" beside the older copies.
    void cleanUpRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void alignCount();
    void placeNotes();
    bool notesOnSecondLine() const;

    QTableView *m_table = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_lblNotRecognised = nullptr;
    QLabel *m_lblOlderCopies = nullptr;
    QPushButton *m_btnCleanUp = nullptr;
    RunProgress *m_progress = nullptr;
    QWidget *m_notes = nullptr;
    QHBoxLayout *m_firstLine = nullptr;
    QHBoxLayout *m_secondLine = nullptr;
};
