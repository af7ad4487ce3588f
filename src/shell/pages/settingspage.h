#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings page: five game folders, each with an enabled tick box, a
// read-only folder box filled by the folder picker and a category name; and the
// visual theme and the language. Folder rows are saved by Save; the theme is
// saved and applied at once by Change; the language is saved when chosen and
// used from the next start, as the page says. Loaded once, at the first showing of the main window;
// after that it keeps what the user entered, saved or not.
class TfrmSetting : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RowCount = 5;

    explicit TfrmSetting(QWidget *parent = nullptr);

    void LoadSetting();
    // Writes the five rows (not the theme) with one write of setting.ini; false
    // when it could not be written.
    [[nodiscard]] bool Save();
    // "Save": saves and reports saved(), or tells the user the rows were not
    // written and stays, so nothing typed is lost.
    void btnSaveClick();
    // "Cancel": back to the menu, nothing saved.
    void cancel();
    void ChangeTheme(); // Button2 "Change"
    void languageChosen(int index); // cmbLanguage
    // A row is ticked and has a folder: a scan would find something to walk.
    bool hasEnabledFolder() const;

    // Row N (1..5) tick-box handler: enables the row's controls, empties the
    // folder box of an unticked row.
    void chPathClick(int row);
    void btnPathClick(int row);

    // The message shown when the chosen style does not exist.
    static QString styleNotFoundMessage(const QString &styleName);
    // The message shown when Save could not write setting.ini.
    static QString saveFailedMessage();

Q_SIGNALS:
    void saved();
    void closeRequested();

private:
    struct Row
    {
        QCheckBox *ch = nullptr;
        QLineEdit *folder = nullptr;
        QPushButton *button = nullptr;
        QLabel *label = nullptr;
        QLineEdit *category = nullptr;
    };
    Row m_rows[RowCount];
    QComboBox *m_cmbTheme = nullptr;
    QPushButton *m_btnChange = nullptr;
    QComboBox *m_cmbLanguage = nullptr;
    QLabel *m_lblLanguageNote = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
