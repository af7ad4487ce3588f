#pragma once

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The toolbar above the game list: the state filter, the search field,
// "Export…" and the choice between table and cards. (A run's progress shows
// in the footer, where its counter has room.)
class GameFilterBar : public QFrame
{
    Q_OBJECT
public:
    explicit GameFilterBar(QWidget *parent = nullptr);

    QComboBox *filter() const { return m_cmbFilter; }
    // The state a filter entry shows; -1 for "All", kWithFindings for the
    // titles whose package files have findings.
    static constexpr int kWithFindings = -2;
    int filterValue(int index) const;
    QLineEdit *search() const { return m_edtSearch; }
    QPushButton *exportButton() const { return m_btnExport; }
    QCheckBox *tableChoice() const { return m_chGridView; } // checked: the table view

private:
    QComboBox *m_cmbFilter = nullptr;
    QLineEdit *m_edtSearch = nullptr;
    QPushButton *m_btnExport = nullptr;
    QCheckBox *m_chGridView = nullptr;
};
