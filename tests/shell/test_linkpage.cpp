/*
 * Tests the link-generation page against a local pack server. The fixture shows a LinkPage under a
 * temporary app home; `generate` fills the main link and part count, clicks the convert button and
 * waits for the generator's `finished` signal. `rowTexts` and `rowFrames` then read the result
 * back from the row frames. The tests check the starting controls, the sizes, icons and tooltips
 * of the rows, copying, that the event loop keeps running while answers are held, refusal of
 * non-web links, and that leaving the page in the main window stops a running generation.
 */
#include "childwidget.h"
#include "fakehttp.h"
#include "packserver.h"
#include "scopedlanguage.h"
#include "tempapphome.h"

#include "links/packlinkgenerator.h"
#include "shell/look/icons.h"
#include "shell/look/messagebox.h"
#include "shell/pages/linkpage.h"
#include "shell/pages/linkrowframe.h"
#include "shell/pages/mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The row frames from the top down: each is added below the others, so the
// order they were made in is the order on the page.
QList<TfrmLinkDownload *> rowFrames(const LinkPage *page)
{
    // findChildren searches recursively, so frames placed inside the scroll area's viewport are
    // found too.
    return page->findChildren<TfrmLinkDownload *>();
}

class LinkPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Default locale is set to C so the size labels, such as "4.00 GB", do not change with the
        // machine's locale.
        QLocale::setDefault(QLocale::c());
        // Clears the recorded message-box texts so each test sees only the messages it caused, as
        // the non-web-link test expects.
        MessageBox::clearShownTexts();
        page.resize(900, 500);
        page.show();
    }
    // Clicks "تبدیل" and waits until the generation has ended.
    void generate(const QString &link, int countPack = 10)
    {
        child<QLineEdit>(&page, "edtMainLink")->setText(link);
        child<QSpinBox>(&page, "edtCountPack")->setValue(countPack);
        // The spy is made before the click, so a `finished` emitted during the click is still
        // counted.
        QSignalSpy finished(page.generator(), &PackLinkGenerator::finished);
        child<QPushButton>(&page, "Button5")->click();
        // The wait allows up to 20 seconds, because each part is a real request to the local
        // server.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 20000));
    }
    QStringList rowTexts() const
    {
        // Each row becomes "name|label|size|link", for example "frmLink_2|Link Pack (2)|3.00
        // MB|<base>/Game_2.pkg".
        QStringList texts;
        for (TfrmLinkDownload *f : rowFrames(&page))
            texts << QStringLiteral("%1|%2|%3|%4")
                         .arg(f->objectName(), child<QLabel>(f, "lblLink")->text(),
                              child<QLabel>(f, "lblSizeFile")->text(),
                              child<QLineEdit>(f, "edtLink")->text());
        return texts;
    }

    TempAppHome home;
    LinkPage page;
};

TEST_F(LinkPageTest, ControlsAsTheyStart)
{
    EXPECT_EQ(page.objectName(), QStringLiteral("tshGenerateLink"));
    const QSpinBox *countPack = child<QSpinBox>(&page, "edtCountPack");
    EXPECT_EQ(countPack->minimum(), 1);
    EXPECT_EQ(countPack->maximum(), 50);
    EXPECT_EQ(countPack->value(), 10);
    EXPECT_EQ(child<QPushButton>(&page, "Button5")->text(), QStringLiteral("تبدیل"));
    EXPECT_EQ(child<QPushButton>(&page, "Button4")->text(), QStringLiteral("Back"));
    EXPECT_FALSE(child<QPushButton>(&page, "btnLinkCopy")->isEnabled());
    EXPECT_EQ(child<QScrollArea>(&page, "sbLinkDownload")->horizontalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOff);
    // The paste, convert and copy-all buttons must each carry an icon.
    for (QPushButton *b :
         {child<QPushButton>(&page, "Button3"), child<QPushButton>(&page, "Button5"),
          child<QPushButton>(&page, "btnLinkCopy")})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
}

TEST_F(LinkPageTest, SplitPackageListedWithSizesAndCopied)
{
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), PackServer::Full);
    server.setLength(QStringLiteral("/Game_1.pkg"), PackServer::Full);
    // Game_2 announces 3 × 1024 × 1024 = 3145728 bytes, which the row shows as "3.00 MB"; the Full
    // length shows as "4.00 GB".
    server.setLength(QStringLiteral("/Game_2.pkg"), qint64(3) * 1024 * 1024);
    const QString base = server.url(QString());

    // Button3 pastes the clipboard into the main link. The link keeps its "?session=42" query, but
    // the rows expected below list links without it.
    QApplication::clipboard()->setText(base + QStringLiteral("/Game_2.pkg?session=42"));
    const QLineEdit *mainLink = child<QLineEdit>(&page, "edtMainLink");
    child<QPushButton>(&page, "Button3")->click();
    EXPECT_EQ(mainLink->text(), base + QStringLiteral("/Game_2.pkg?session=42"));
    generate(mainLink->text());

    EXPECT_EQ(rowTexts(),
              (QStringList {
                   QStringLiteral("frmLink_0|Link Pack (0)|4.00 GB|%1/Game_0.pkg"),
                   QStringLiteral("frmLink_1|Link Pack (1)|4.00 GB|%1/Game_1.pkg"),
                   QStringLiteral("frmLink_2|Link Pack (2)|3.00 MB|%1/Game_2.pkg"),
               })
                  .replaceInStrings(QStringLiteral("%1"), base));
    for (TfrmLinkDownload *f : rowFrames(&page)) {
        EXPECT_TRUE(child<QLineEdit>(f, "edtLink")->isReadOnly());
        EXPECT_TRUE(child<QLineEdit>(f, "edtLink")->isEnabled());
        // A part whose size was announced gets the slot(0) icon; the zip row further down, whose
        // size is "?", gets slot(2).
        EXPECT_EQ(child<QToolButton>(f, "sbLink")->icon().cacheKey(), Icons::slot(0).cacheKey());
    }
    EXPECT_TRUE(child<QPushButton>(&page, "btnLinkCopy")->isEnabled());

    child<QPushButton>(&page, "btnLinkCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("%1/Game_0.pkg\r%1/Game_1.pkg\r%1/Game_2.pkg").arg(base));
    // A row's own button copies only that row's link, here the middle row's.
    child<QPushButton>(rowFrames(&page).at(1), "btnLink")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), base + QStringLiteral("/Game_1.pkg"));

    // A second generation replaces the rows.
    generate(base + QStringLiteral("/other.zip?x"));
    EXPECT_EQ(rowTexts(),
              QStringList {QStringLiteral("frmLink_1|Link Pack (1)|?|%1/other.zip").arg(base)});
    EXPECT_EQ(child<QToolButton>(rowFrames(&page).at(0), "sbLink")->icon().cacheKey(),
              Icons::slot(2).cacheKey());
    child<QPushButton>(&page, "btnLinkCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), base + QStringLiteral("/other.zip"));
}

// A part the server says is not there was asked and answered: its row says
// so, and only a server that gave no answer is reported as such.
TEST_F(LinkPageTest, FailedPartsSayWhatTheServerAnswered)
{
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), PackServer::Full);
    // Game_1 is not configured, so the server answers 404 for it, and Game_2 answers 503. With a
    // count of 3, this gives one row per part.
    server.setStatus(QStringLiteral("/Game_2.pkg"), 503);
    generate(server.url(QStringLiteral("/Game_0.pkg")), 3);
    QStringList tips;
    for (TfrmLinkDownload *f : rowFrames(&page))
        tips << child<QToolButton>(f, "sbLink")->toolTip();
    EXPECT_EQ(tips,
              (QStringList {QStringLiteral("The server announced this part's size"),
                            QStringLiteral("The server answered 404: there is no such part"),
                            QStringLiteral("The server answered 503")}));

    // A port that nothing listens on gets no answer at all, which the row reports differently from
    // an HTTP error.
    generate(QStringLiteral("http://127.0.0.1:%1/Game_0.pkg").arg(closedLoopbackPort()), 1);
    ASSERT_EQ(rowFrames(&page).size(), 1);
    EXPECT_EQ(child<QToolButton>(rowFrames(&page).at(0), "sbLink")->toolTip(),
              QStringLiteral("The server did not answer"));
}

TEST_F(LinkPageTest, NoRowKeepsCopyAllDisabled)
{
    PackServer server;
    // With no length announced for the first part, no row is made and copy-all stays disabled.
    server.setLength(QStringLiteral("/Game_0.pkg"), PackServer::NoLength);
    generate(server.url(QStringLiteral("/Game_0.pkg")));
    EXPECT_TRUE(rowFrames(&page).isEmpty());
    EXPECT_FALSE(child<QPushButton>(&page, "btnLinkCopy")->isEnabled());
}

TEST_F(LinkPageTest, WindowStaysResponsiveWhileTheServerIsSlow)
{
    ScopedLanguage english(QStringLiteral("en")); // "%Ln link(s)" reads "1 link"
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), 4096);
    // The server accepts requests but sends no answers until releaseAnswers, so the generation
    // stays in flight.
    server.holdAnswers();
    child<QLineEdit>(&page, "edtMainLink")->setText(server.url(QStringLiteral("/Game_0.pkg")));
    child<QPushButton>(&page, "Button5")->click(); // returns while the server holds its answer
    bool timerRan = false;
    // A zero-delay timer that fires while the answer is held shows that the click did not block
    // the event loop.
    QTimer::singleShot(0, &page, [&timerRan]() { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 5000));
    EXPECT_TRUE(rowFrames(&page).isEmpty());
    EXPECT_TRUE(page.generator()->isRunning());
    // While waiting, the status label names the part being asked.
    EXPECT_EQ(child<QLabel>(&page, "lblLinkStatus")->text(),
              QStringLiteral("Asking the server for part 0 …"));

    server.releaseAnswers();
    // Once the answers are released, the generation has to end within 10 seconds, and the status
    // then shows the link count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.generator()->isRunning(); }, 10000));
    EXPECT_EQ(rowFrames(&page).size(), 1);
    EXPECT_EQ(child<QLabel>(&page, "lblLinkStatus")->text(), QStringLiteral("1 link"));
}

TEST_F(LinkPageTest, NonWebLinkIsRefusedWithAMessage)
{
    child<QLineEdit>(&page, "edtMainLink")->setText(QStringLiteral("file:///etc/hostname_0.pkg"));
    child<QPushButton>(&page, "Button5")->click();
    EXPECT_EQ(MessageBox::shownTexts(), QStringList {LinkPage::notWebLinkMessage()});
    EXPECT_FALSE(page.generator()->isRunning());
    EXPECT_TRUE(rowFrames(&page).isEmpty());
}

TEST(LinkPageInWindow, LeavingThePageStopsTheGeneration)
{
    TempAppHome home;
    PackServer server;
    server.setDefaultLength(PackServer::Full);
    server.holdAnswers();
    TfmMain window;
    window.show();
    // SpeedButton3Click opens the link page inside the main window.
    window.SpeedButton3Click();
    auto *page = qobject_cast<LinkPage *>(window.tshGenerateLink());
    ASSERT_NE(page, nullptr);
    child<QLineEdit>(page, "edtMainLink")->setText(server.url(QStringLiteral("/Game_0.pkg")));
    child<QPushButton>(page, "Button5")->click();
    // Waiting for the first request makes sure the generation is really under way before the page
    // is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 10000));

    // Button4 is the page's Back button. Clicking it while the request is held must stop the
    // generator.
    child<QPushButton>(page, "Button4")->click();
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_FALSE(page->generator()->isRunning());
    server.releaseAnswers();
    // The 300 ms wait gives the released answer time to arrive. No rows and a single request show
    // that the stopped generation did nothing further.
    QTest::qWait(300);
    EXPECT_TRUE(rowFrames(page).isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
