/*
 * Drives the settings page through its widgets as a user would and checks what it shows and what
 * reaches the settings store. Each test gets a temporary app home and a shown page with the
 * message-box record cleared, calls LoadSetting before touching rows, then clicks buttons and
 * ticks boxes found by object name. FolderPicker::queueFolder supplies the folder the next Path
 * click receives, and an empty queue acts as a cancelled dialog. Results are read back through the
 * Read/WriteSetting helpers, and messages through MessageBox::shownTexts.
 */
#include "childwidget.h"
#include "tempapphome.h"

#include "foundation/settings.h"
#include "shell/look/folderpicker.h"
#include "shell/look/messagebox.h"
#include "shell/look/theme.h"
#include "shell/pages/settingspage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

class SettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // MessageBox keeps its record of shown texts at class level, so it is cleared here to keep
        // each test's message checks to its own clicks.
        MessageBox::clearShownTexts();
        // A hidden widget reports isVisible false, so showing the page is what lets the theme test
        // expect it to stay visible.
        page.show();
    }
    // Checks one source row: the tick state, that the folder box, Path button, category box and
    // label are enabled exactly when ticked, and the two texts. For example, expectRow(3, false,
    // QString(), "Category 3") expects chPath3 unticked, edtSourceFolder3 disabled and empty.
    void expectRow(int r, bool ticked, const QString &folder, const QString &category)
    {
        // Tags every failure below with the row number, since callers loop over several rows.
        SCOPED_TRACE(testing::Message() << "row " << r);
        // The row's widgets are named after it: chPath1, edtSourceFolder1 …
        const auto inRow
            = [r](const char *name) { return QLatin1String(name) + QString::number(r); };
        auto *folderBox = child<QLineEdit>(&page, inRow("edtSourceFolder"));
        auto *categoryBox = child<QLineEdit>(&page, inRow("edtCategory"));
        EXPECT_EQ(child<QCheckBox>(&page, inRow("chPath"))->isChecked(), ticked);
        // The object name in the failure message tells which of the four widgets disagrees with
        // the tick.
        for (QWidget *w : {static_cast<QWidget *>(folderBox),
                           static_cast<QWidget *>(child<QPushButton>(&page, inRow("btnPath"))),
                           static_cast<QWidget *>(categoryBox),
                           static_cast<QWidget *>(child<QLabel>(&page, inRow("lblCategory")))})
            EXPECT_EQ(w->isEnabled(), ticked) << w->objectName().toStdString();
        EXPECT_EQ(folderBox->text(), folder);
        EXPECT_EQ(categoryBox->text(), category);
    }

    TempAppHome home;
    TfrmSetting page;
};

} // namespace

TEST_F(SettingsPageTest, FirstRunShowsRowOneTickedAndLightTheme)
{
    // With no settings written, the defaults show: row 1 ticked, rows 2 to 5 unticked, and each
    // category named after its row.
    page.LoadSetting();
    expectRow(1, true, QString(), QStringLiteral("Category 1"));
    for (int r = 2; r <= 5; ++r)
        expectRow(r, false, QString(), QStringLiteral("Category %1").arg(r));
    EXPECT_EQ(child<QComboBox>(&page, "cmbTheme")->currentText(), QStringLiteral("Light"));
    // The folder box is read-only, so the tests fill folders through the Path button and
    // FolderPicker rather than by typing.
    EXPECT_TRUE(child<QLineEdit>(&page, "edtSourceFolder1")->isReadOnly());
    EXPECT_FALSE(QFile::exists(settingsFilePath())); // loading writes nothing
}

TEST_F(SettingsPageTest, UntickingEmptiesTheFolderAndTickingEnablesAnEmptyRow)
{
    page.LoadSetting();
    // The queued folder is what the next Path click receives in place of a real dialog.
    FolderPicker::queueFolder(QStringLiteral("/games/ps4"));
    child<QPushButton>(&page, "btnPath1")->click();
    child<QLineEdit>(&page, "edtCategory1")->setText(QStringLiteral("Action"));
    // The untick check below only means something if a non-empty folder was there to be cleared.
    ASSERT_EQ(child<QLineEdit>(&page, "edtSourceFolder1")->text(), QStringLiteral("/games/ps4"));

    child<QCheckBox>(&page, "chPath1")->click();
    // Unticking empties the folder but leaves the typed category.
    expectRow(1, false, QString(), QStringLiteral("Action"));
    child<QCheckBox>(&page, "chPath1")->click();
    // Ticking again re-enables the row without bringing the folder back.
    expectRow(1, true, QString(), QStringLiteral("Action"));
}

TEST_F(SettingsPageTest, SavedUntickedFolderShowsGreyedAndSurvivesSave)
{
    // Writing the row's keys before LoadSetting stands for an earlier save: row 2 unticked, with a
    // folder and a blank category.
    WriteSettingBool(QStringLiteral("isPath2"), false);
    WriteSettingString(QStringLiteral("Path2"), QStringLiteral("/old/games"));
    WriteSettingString(QStringLiteral("Category2"), QString()); // present but empty
    page.LoadSetting();
    // Loading an unticked row keeps its folder text and only greys it, unlike unticking by click.
    expectRow(2, false, QStringLiteral("/old/games"), QString());

    ASSERT_TRUE(page.Save());
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path2"), QString()), QStringLiteral("/old/games"));
    // The default of true proves that false was actually stored.
    EXPECT_FALSE(ReadSettingBool(QStringLiteral("isPath2"), true));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Category2"), QStringLiteral("x")), QString());
    // Save writes every flag, so the scan run and this page agree afterwards.
    EXPECT_TRUE(ReadSettingBool(QStringLiteral("isPath1"), false));
}

TEST_F(SettingsPageTest, SaveWritesRowsAsTypedAndLeavesTheTheme)
{
    page.LoadSetting();
    // Row 3 starts unticked, so it is ticked before its Path button is used.
    child<QCheckBox>(&page, "chPath3")->click();
    FolderPicker::queueFolder(QStringLiteral("/media/disk two/PS4 games"));
    child<QPushButton>(&page, "btnPath3")->click();
    // Clearing the category checks that Save stores an empty category rather than the default.
    child<QLineEdit>(&page, "edtCategory3")->clear();
    child<QComboBox>(&page, "cmbTheme")->setCurrentIndex(1); // chosen but not applied with Change
    ASSERT_TRUE(page.Save());
    EXPECT_TRUE(ReadSettingBool(QStringLiteral("isPath3"), false));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path3"), QString()),
              QStringLiteral("/media/disk two/PS4 games"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Category3"), QStringLiteral("x")), QString());
    // Getting the -5 default back means Save left themeIndex unwritten.
    EXPECT_EQ(ReadSettingLong(QStringLiteral("themeIndex"), -5), -5);
}

TEST_F(SettingsPageTest, CancelledPickerKeepsTheFolderAndStartsInIt)
{
    page.LoadSetting();
    FolderPicker::queueFolder(QStringLiteral("/first"));
    child<QPushButton>(&page, "btnPath1")->click();
    child<QPushButton>(&page, "btnPath1")->click(); // nothing queued: the user cancels
    EXPECT_EQ(child<QLineEdit>(&page, "edtSourceFolder1")->text(), QStringLiteral("/first"));
    // The second dialog opened at the folder already in the box.
    EXPECT_EQ(FolderPicker::lastStartFolder(), QStringLiteral("/first"));
}

TEST_F(SettingsPageTest, CancelKeepsUnsavedChangesOnThePage)
{
    page.LoadSetting();
    child<QLineEdit>(&page, "edtCategory1")->setText(QStringLiteral("Unsaved"));
    // Button1 neither reverts the typed category nor writes it; the row keeps Unsaved and
    // Category1 stays absent, as the none default shows.
    child<QPushButton>(&page, "Button1")->click();
    EXPECT_EQ(child<QLineEdit>(&page, "edtCategory1")->text(), QStringLiteral("Unsaved"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Category1"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(SettingsPageTest, ChangeAppliesAndSavesTheThemeAtOnce)
{
    page.LoadSetting();
    struct Case
    {
        int index;
        QString styleName;
    };
    // Each case picks a combo index, applies it with Button2, and expects the name and index
    // saved, the style active and the page still shown. Index 1 gives Glossy and index 0 gives
    // Aqua Light Slate.
    for (const Case &c :
         {Case {1, QStringLiteral("Glossy")}, Case {0, QStringLiteral("Aqua Light Slate")}}) {
        child<QComboBox>(&page, "cmbTheme")->setCurrentIndex(c.index);
        child<QPushButton>(&page, "Button2")->click();
        EXPECT_EQ(ReadSettingString(QStringLiteral("themeName"), QString()), c.styleName);
        EXPECT_EQ(ReadSettingLong(QStringLiteral("themeIndex"), -9), c.index);
        EXPECT_EQ(Theme::currentStyleName(), c.styleName);
        EXPECT_TRUE(page.isVisible());
    }
    EXPECT_TRUE(MessageBox::shownTexts().isEmpty());
    // The palette is captured while Aqua Light Slate is active, so a difference after applying
    // Glossy shows the style really changed the palette.
    const QColor window = QApplication::palette().color(QPalette::Window);
    Theme::applyStyle(QStringLiteral("glossy")); // names compare without regard to case
    EXPECT_EQ(Theme::currentStyleName(), QStringLiteral("Glossy"));
    EXPECT_NE(QApplication::palette().color(QPalette::Window), window);
}

TEST_F(SettingsPageTest, NoThemeSelectedSavesEmptyNameAndKeepsTheLook)
{
    page.LoadSetting();
    ASSERT_TRUE(Theme::applyStyle(QStringLiteral("Aqua Light Slate")));
    const QColor window = QApplication::palette().color(QPalette::Window);
    // Index -1 leaves the combo with nothing selected, so Button2 works with an empty style name.
    child<QComboBox>(&page, "cmbTheme")->setCurrentIndex(-1);
    child<QPushButton>(&page, "Button2")->click();
    EXPECT_EQ(ReadSettingString(QStringLiteral("themeName"), QStringLiteral("x")), QString());
    EXPECT_EQ(ReadSettingLong(QStringLiteral("themeIndex"), 0), -1);
    // Exactly one message, the not-found text for an empty name, while the earlier style and
    // palette remain.
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    EXPECT_EQ(MessageBox::shownTexts().at(0), TfrmSetting::styleNotFoundMessage(QString()));
    EXPECT_EQ(Theme::currentStyleName(), QStringLiteral("Aqua Light Slate"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), window);
}

TEST_F(SettingsPageTest, SavedThemeIndexSelectsTheListEntry)
{
    // The combo shows display names: entry 1 reads Dark, while the style stored for index 1 is
    // Glossy.
    WriteSettingLong(QStringLiteral("themeIndex"), 1);
    page.LoadSetting();
    EXPECT_EQ(child<QComboBox>(&page, "cmbTheme")->currentText(), QStringLiteral("Dark"));
}

// A Save that cannot write setting.ini says so and keeps the page (and what
// was typed) on screen; one that can goes back to the menu.
TEST_F(SettingsPageTest, SaveThatCannotWriteIsToldAndStays)
{
    page.LoadSetting();
    child<QCheckBox>(&page, "chPath2")->click();
    // A failed write must emit saved zero times, and the later good write exactly once.
    QSignalSpy saved(&page, &TfrmSetting::saved);
    auto *save = page.findChild<QPushButton *>(QStringLiteral("btnSave"));
    ASSERT_NE(save, nullptr);

    // A folder where the file should be: neither root nor anyone can write it.
    ASSERT_TRUE(QDir().mkpath(settingsFilePath()));
    save->click();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(MessageBox::shownTexts(), QStringList {TfrmSetting::saveFailedMessage()});
    // The ticked row 2 is still on screen, so nothing typed was lost.
    EXPECT_TRUE(child<QCheckBox>(&page, "chPath2")->isChecked());

    // Removing the blocking directory lets the same button succeed and write isPath2.
    ASSERT_TRUE(QDir().rmdir(settingsFilePath()));
    save->click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(ReadSettingBool(QStringLiteral("isPath2"), false));
}
