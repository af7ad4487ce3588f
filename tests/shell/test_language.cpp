#include "childwidget.h"
#include "gamerows.h"
#include "scopedlanguage.h"
#include "tempapphome.h"

#include "foundation/datamodule.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "scan/gamelibrary.h"
#include "scan/packagefile.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/language.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

struct LanguageCase
{
    const char *code;
    // The words of the filter items for states 0, 1, 4 and 2, in the list's order.
    const char *upToDate;
    const char *patchAvailable;
    const char *notInCatalogue;
    const char *couldNotCheck;
    const char *threeFiles;
    const char *oneFile;
    Qt::LayoutDirection direction;
    // Numbers and sizes in the digits of the window's language.
    const char *olderCopies; // 2 patches a newer one supersedes, 1.0 GiB
    const char *counter; // 15 of 15 titles, 1 not checked
    const char *firstCategory; // a category never named
    const char *fileSize; // Game Info's size of a 9.8 GiB package
};

const LanguageCase kLanguages[] = {
    {"en", "Up to date", "Patch available", "Not in the catalogue", "Could not check",
     "3 files not recognised", "1 file not recognised", Qt::LeftToRight, "2 older copies, 1.0 GiB",
     "Checked 15 of 15 titles, 1 could not be checked", "Category 1", "9.8 GiB"},
    {"fa", "به‌روز", "وصله جدید دارد", "در فهرست نیست", "بررسی نشد", "۳ فایل شناخته نشد",
     "۱ فایل شناخته نشد", Qt::RightToLeft, "۲ نسخهٔ قدیمی‌تر، ۱٫۰ GiB",
     "۱۵ از ۱۵ بازی بررسی شد، ۱ بازی بررسی نشد", "دسته ۱", "۹٫۸ GiB"},
};

class LanguageTest : public ::testing::TestWithParam<LanguageCase>
{
protected:
    TempAppHome home;
};

} // namespace

// The grid's tooltip, the filter item and the state's own label say the same
// words for every state the filter offers, in the words each language uses.
TEST_P(LanguageTest, GridFilterAndTooltipsAgree)
{
    const LanguageCase &c = GetParam();
    ScopedLanguage language(QLatin1String(c.code));
    ASSERT_TRUE(language.loaded());
    TMyDataModule dm;
    Table *table = dm.createPs4();
    const struct
    {
        GameState state;
        const char *words;
    } states[] = {
        {GameState::Update, c.upToDate},
        {GameState::NoUpdate, c.patchAvailable},
        {GameState::NotFound, c.notInCatalogue},
        {GameState::Warning, c.couldNotCheck},
    };
    for (const auto &s : states)
        appendGame(table,
                   GameRow(QStringLiteral("CUSA0000%1").arg(toInt(s.state)), toInt(s.state)));
    table->first();
    GamesPage page;
    page.attach(table);
    const QComboBox *filter = child<QComboBox>(&page, "cmbFilter");
    ASSERT_EQ(filter->count(), 6);
    for (int i = 0; i < 4; ++i) {
        const auto &s = states[i];
        const QString words = QString::fromUtf8(s.words);
        SCOPED_TRACE(words.toStdString());
        EXPECT_EQ(filter->itemText(i + 1), words);
        EXPECT_EQ(filter->itemData(i + 1).toInt(), toInt(s.state));
        EXPECT_EQ(gameStateLabel(s.state), words);
        // varnock-check's table speaks the English window's words.
        if (QLatin1String(c.code) == QLatin1String("en")) {
            EXPECT_EQ(gameStatePlainText(toInt(s.state)), words);
        }
        const QModelIndex cell = page.model()->index(i, GameTableModel::ColState);
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith(words))
            << cell.data(Qt::ToolTipRole).toString().toStdString();
    }
    // Files and the checker keep the stored words whatever the window shows.
    EXPECT_EQ(gameStateText(GameState::NoUpdate), QStringLiteral("No Update"));
}

TEST_P(LanguageTest, PluralsAndDirectionFollowTheLanguage)
{
    const LanguageCase &c = GetParam();
    ScopedLanguage language(QLatin1String(c.code));
    ASSERT_TRUE(language.loaded());
    GamesPage page;
    page.resize(900, 600);
    page.show();
    const QLabel *notRecognised = child<QLabel>(&page, "lblNotRecognised");
    page.setNotRecognised(
        {QStringLiteral("/g/a.pkg"), QStringLiteral("/g/b.pkg"), QStringLiteral("/g/c.pkg")});
    EXPECT_EQ(notRecognised->text(), QString::fromUtf8(c.threeFiles));
    page.setNotRecognised({QStringLiteral("/g/a.pkg")});
    EXPECT_EQ(notRecognised->text(), QString::fromUtf8(c.oneFile));

    // Persian reads from the right: "Back" sits on the left end of the bar.
    EXPECT_EQ(page.layoutDirection(), c.direction);
    const QPushButton *findGame = child<QPushButton>(&page, "btnLoad");
    const QPushButton *back = child<QPushButton>(&page, "btnBack");
    EXPECT_EQ(back->x() < findGame->x(), c.direction == Qt::RightToLeft);
}

INSTANTIATE_TEST_SUITE_P(EnglishAndPersian, LanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const auto &info) { return std::string(info.param.code); });

TEST(LanguageChoice, SystemLocalePicksPersianOnlyForFarsi)
{
    using Language::Choice;
    EXPECT_EQ(Language::codeFor(Choice::System, QLocale(QLocale::Persian, QLocale::Iran)),
              QStringLiteral("fa"));
    EXPECT_EQ(Language::codeFor(Choice::System, QLocale(QLocale::German)), QStringLiteral("en"));
    EXPECT_EQ(Language::codeFor(Choice::English, QLocale(QLocale::Persian)), QStringLiteral("en"));
    EXPECT_EQ(Language::codeFor(Choice::Persian, QLocale(QLocale::English)), QStringLiteral("fa"));

    TempAppHome home;
    EXPECT_EQ(Language::saved(), Choice::System); // first start
    ASSERT_TRUE(Language::save(Choice::Persian));
    EXPECT_EQ(Language::saved(), Choice::Persian);
    ASSERT_TRUE(Language::save(Choice::System));
    EXPECT_EQ(Language::saved(), Choice::System);
}

// Whatever the system's locale, numbers and sizes follow the window's
// language: the counter, the footer, Game Info's file sizes and the names of
// categories never named; sizes in powers of 1024 say so (GiB).
TEST_P(LanguageTest, DigitsAndSizesFollowTheLanguage)
{
    const LanguageCase &c = GetParam();
    // A system of the other language.
    QLocale::setDefault(QLatin1String(c.code) == QLatin1String("fa") ? QLocale(QLocale::English)
                                                                     : QLocale(QLocale::Persian));
    ScopedLanguage language(QLatin1String(c.code));
    ASSERT_TRUE(language.loaded());

    EXPECT_EQ(GameLibrary::checkedCountText(15, 15, 1), QString::fromUtf8(c.counter));
    EXPECT_EQ(settingString(SettingKeys::category(1)), QString::fromUtf8(c.firstCategory));

    TMyDataModule dm;
    Table *table = dm.createPs4();
    appendGame(table, GameRow(QStringLiteral("CUSA01234")));
    table->first();
    GamesPage page;
    page.resize(900, 600);
    page.show();
    page.attach(table);
    PackageFile big;
    big.titleId = QStringLiteral("CUSA01234");
    big.path = QStringLiteral("/g/a.pkg");
    big.version = QStringLiteral("01.00");
    big.bytes = 10522669875LL; // 9.8 GiB, 10.5 GB
    QVector<PackageFile> files {big};
    for (const char *version : {"01.01", "01.02", "01.03"}) {
        PackageFile old = big;
        old.path = QStringLiteral("/g/%1.pkg").arg(QLatin1String(version));
        old.kind = PackageKind::Patch;
        old.version = QLatin1String(version);
        old.findings = PackageFinding::Superseded;
        old.bytes = qint64(1) << 29;
        files << old;
    }
    page.setPackageFiles(files);
    EXPECT_EQ(child<QLabel>(&page, "lblOlderCopies")->text(), QString::fromUtf8(c.olderCopies));

    page.btnGameInfoClick();
    const auto *list = child<QTreeWidget>(&page, "twPackageFiles");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(3), QString::fromUtf8(c.fileSize));
}
