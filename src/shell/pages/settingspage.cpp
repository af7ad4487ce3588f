/*
 * Shows and edits the settings: one row per game folder (a tick box, a read-only folder field, a
 * picker button and a category field), then a theme and a language choice, with Save and Cancel
 * below. LoadSetting fills every control from the settings file, and Save writes back only the
 * folder rows. The theme is written when Change is clicked, and the language as soon as it is
 * chosen. Rows are numbered from 1 to RowCount and kept at m_rows[r - 1]. The page only emits
 * saved or closeRequested, and its owner decides where to go next.
 */
#include "shell/pages/settingspage.h"

#include "foundation/settingsfile.h"
#include "shell/look/folderpicker.h"
#include "shell/look/icons.h"
#include "shell/look/language.h"
#include "shell/look/messagebox.h"
#include "shell/look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Builds an object name from a stem and a row number; for example, key("edtCategory", 2) gives
// "edtCategory2".
QString key(const char *name, int row)
{
    return QLatin1String(name) + QString::number(row);
}
} // namespace

TfrmSetting::TfrmSetting(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSetting1"));

    auto *title = new QLabel(tr("Settings"), this);
    title->setObjectName(QStringLiteral("pageTitle"));

    auto *paths = new QGroupBox(tr("Path Game"), this);
    auto *grid = new QGridLayout(paths);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    // Rows count from 1 to match the captions and object names. Each lambda captures r by value,
    // so every handler knows its own row.
    for (int r = 1; r <= RowCount; ++r) {
        Row &row = m_rows[r - 1];
        // The row number is written with the widget locale's digits, so a Persian interface shows
        // Persian numerals.
        row.ch = new QCheckBox(tr(" Path Folder %1 :").arg(locale().toString(r)), paths);
        row.ch->setObjectName(key("chPath", r));
        row.folder = new QLineEdit(paths);
        row.folder->setObjectName(key("edtSourceFolder", r));
        // A folder can only be set through the picker button, never typed.
        row.folder->setReadOnly(true);
        row.folder->setPlaceholderText(tr("Choose a folder with the … button"));
        row.button = new QPushButton(QStringLiteral("..."), paths);
        row.button->setObjectName(key("btnPath", r));
        row.button->setFixedWidth(40);
        row.button->setToolTip(tr("Choose the folder"));
        row.label = new QLabel(tr("     Category : "), paths);
        row.label->setObjectName(key("lblCategory", r));
        row.category = new QLineEdit(paths);
        row.category->setObjectName(key("edtCategory", r));
        row.category->setMaximumWidth(170);
        grid->addWidget(row.ch, r - 1, 0);
        grid->addWidget(row.folder, r - 1, 1);
        grid->addWidget(row.button, r - 1, 2);
        grid->addWidget(row.label, r - 1, 3);
        grid->addWidget(row.category, r - 1, 4);
        // clicked fires only on a user action and not on setChecked, which is why LoadSetting
        // calls chPathClick itself.
        connect(row.ch, &QCheckBox::clicked, this, [this, r]() { chPathClick(r); });
        connect(row.button, &QPushButton::clicked, this, [this, r]() { btnPathClick(r); });
    }
    grid->setColumnStretch(1, 1);

    auto *appearance = new QGroupBox(tr("Appearance"), this);
    auto *appearanceGrid = new QGridLayout(appearance);
    auto *label1 = new QLabel(tr("Theme:  "), appearance);
    label1->setObjectName(QStringLiteral("Label1"));
    m_cmbTheme = new QComboBox(appearance);
    m_cmbTheme->setObjectName(QStringLiteral("cmbTheme"));
    // The entry's own name picks the style, whatever the language shows.
    m_cmbTheme->addItem(tr("Light"), QStringLiteral("Light"));
    m_cmbTheme->addItem(tr("Dark"), QStringLiteral("Dark"));
    m_cmbTheme->setEditable(false);
    m_cmbTheme->setMinimumWidth(160);
    m_btnChange = new QPushButton(tr("Change"), appearance);
    m_btnChange->setObjectName(QStringLiteral("Button2"));
    connect(m_btnChange, &QPushButton::clicked, this, &TfrmSetting::ChangeTheme);

    auto *languageLabel = new QLabel(tr("Language:  "), appearance);
    m_cmbLanguage = new QComboBox(appearance);
    m_cmbLanguage->setObjectName(QStringLiteral("cmbLanguage"));
    // Each language in its own words, so whoever reads it finds theirs.
    m_cmbLanguage->addItem(tr("System"), int(Language::Choice::System));
    m_cmbLanguage->addItem(QStringLiteral("English"), int(Language::Choice::English));
    m_cmbLanguage->addItem(QStringLiteral("فارسی"), int(Language::Choice::Persian));
    m_cmbLanguage->setMinimumWidth(160);
    m_lblLanguageNote = new QLabel(appearance);
    m_lblLanguageNote->setObjectName(QStringLiteral("lblLanguageNote"));
    m_lblLanguageNote->setWordWrap(true);
    // activated fires only when the user picks an entry and not on setCurrentIndex, so loading the
    // page never saves the language again.
    connect(m_cmbLanguage, qOverload<int>(&QComboBox::activated), this,
            &TfrmSetting::languageChosen);

    appearanceGrid->addWidget(label1, 0, 0);
    appearanceGrid->addWidget(m_cmbTheme, 0, 1);
    appearanceGrid->addWidget(m_btnChange, 0, 2);
    appearanceGrid->addWidget(languageLabel, 1, 0);
    appearanceGrid->addWidget(m_cmbLanguage, 1, 1);
    appearanceGrid->addWidget(m_lblLanguageNote, 1, 2, 1, 2);
    appearanceGrid->setColumnStretch(3, 1);

    m_btnSave = new QPushButton(tr("Save"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnSave->setMinimumWidth(110);
    m_btnCancel = new QPushButton(tr("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("Button1"));
    m_btnCancel->setMinimumWidth(110);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnSave);
    bottom->addStretch(1);
    bottom->addWidget(m_btnCancel);
    connect(m_btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmSetting::cancel);

    // On a short screen (a large text size, a laptop at 150 %) only the
    // settings scroll: Save and Cancel stay in sight.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(4);
    contentLayout->addWidget(title);
    contentLayout->addWidget(paths);
    contentLayout->addWidget(appearance);
    contentLayout->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 6, 18, 8);
    layout->setSpacing(8);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
}

void TfrmSetting::LoadSetting()
{
    const SettingsFile settings;
    const auto reader = SettingReader::SettingsPage;
    for (int r = 1; r <= RowCount; ++r)
        m_rows[r - 1].ch->setChecked(settings.boolean(SettingKeys::isPath(r), reader));
    for (int r = 1; r <= RowCount; ++r)
        chPathClick(r);
    // After the tick-box handlers, so an unticked row shows its saved folder, greyed out.
    for (int r = 1; r <= RowCount; ++r)
        m_rows[r - 1].folder->setText(settings.string(SettingKeys::path(r), reader));
    for (int r = 1; r <= RowCount; ++r)
        m_rows[r - 1].category->setText(settings.string(SettingKeys::category(r), reader));
    const int index = settings.integer(SettingKeys::themeIndex(), reader);
    // A saved index outside the entries leaves no theme selected instead of keeping an old one;
    // with two entries, a stored 5 or -1 gives -1.
    m_cmbTheme->setCurrentIndex(index >= 0 && index < m_cmbTheme->count() ? index : -1);
    // findData returns -1 when the saved choice matches no entry, which leaves the box empty.
    m_cmbLanguage->setCurrentIndex(m_cmbLanguage->findData(int(Language::saved())));
}

void TfrmSetting::languageChosen(int index)
{
    // The item data is the integer value of the Language::Choice given to addItem.
    const auto choice = static_cast<Language::Choice>(m_cmbLanguage->itemData(index).toInt());
    // When the save fails, the note keeps its old text and only the error box shows.
    if (!Language::save(choice)) {
        MessageBox::error(window(), saveFailedMessage());
        return;
    }
    // The note appears only while the chosen language differs from the one installed in this run.
    // Picking the installed language again clears it.
    const bool changes = Language::codeFor(choice) != Language::installed();
    m_lblLanguageNote->setText(changes ? tr("Varnock uses the new language from its next start.")
                                       : QString());
}

void TfrmSetting::chPathClick(int row)
{
    // row must lie between 1 and RowCount, because it indexes m_rows at row - 1.
    Row &r = m_rows[row - 1];
    const bool on = r.ch->isChecked();
    r.folder->setEnabled(on);
    r.button->setEnabled(on);
    r.category->setEnabled(on);
    r.label->setEnabled(on);
    // Unticking a row clears its folder, so Save then writes an empty path for that row.
    if (!on)
        r.folder->clear();
}

void TfrmSetting::btnPathClick(int row)
{
    Row &r = m_rows[row - 1];
    // The picker starts at the current folder, and an empty answer keeps the old folder.
    const QString folder = FolderPicker::pick(this, r.folder->text());
    if (!folder.isEmpty())
        r.folder->setText(folder);
}

// Writes every row's tick, folder and category, then returns whether the file could be written.
bool TfrmSetting::Save()
{
    SettingsFile settings;
    for (int r = 1; r <= RowCount; ++r)
        settings.setBoolean(SettingKeys::isPath(r), m_rows[r - 1].ch->isChecked());
    for (int r = 1; r <= RowCount; ++r)
        settings.setString(SettingKeys::path(r), m_rows[r - 1].folder->text());
    for (int r = 1; r <= RowCount; ++r)
        settings.setString(SettingKeys::category(r), m_rows[r - 1].category->text());
    return settings.save();
}

void TfrmSetting::btnSaveClick()
{
    // On failure saved is not emitted, so the page stays open with the edits intact.
    if (Save())
        Q_EMIT saved();
    else
        MessageBox::error(window(), saveFailedMessage());
}

void TfrmSetting::cancel()
{
    // Nothing is reverted here: the fields keep their unsaved edits until LoadSetting runs again.
    Q_EMIT closeRequested();
}

bool TfrmSetting::hasEnabledFolder() const
{
    // Returns true as soon as a ticked row has a non-empty folder. TfmMain reads this after saved
    // to decide whether the games page scans on its next opening.
    for (const Row &row : m_rows) {
        if (row.ch->isChecked() && !row.folder->text().isEmpty())
            return true;
    }
    return false;
}

QString TfrmSetting::styleNotFoundMessage(const QString &styleName)
{
    return tr("Style '%1' not found.").arg(styleName);
}

QString TfrmSetting::saveFailedMessage()
{
    return tr("The folders could not be saved: setting.ini cannot be written.");
}

void TfrmSetting::ChangeTheme()
{
    hide();
    // The style is looked up from the entry's data, not its translated text.
    const QString styleName = Theme::styleForThemeEntry(m_cmbTheme->currentData().toString());
    SettingsFile settings;
    settings.setString(SettingKeys::themeName(), styleName);
    // The index is stored so that LoadSetting can select the same entry on the next load.
    settings.setInteger(SettingKeys::themeIndex(), m_cmbTheme->currentIndex());
    // A failed write is silent: the theme still applies for this run.
    (void)settings.save();
    // If the style cannot be applied, an error names it, and the page is still shown again
    // afterwards.
    if (!Theme::applyStyle(styleName))
        MessageBox::error(window(), styleNotFoundMessage(styleName));
    show();
}
