#include "packserver.h"
#include "tempapphome.h"

#include "links/packlinkgenerator.h"
#include "shell/icons.h"
#include "shell/linkpage.h"
#include "shell/linkrowframe.h"
#include "shell/mainwindow.h"
#include "shell/messagebox.h"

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

class LinkPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        MessageBox::clearShownTexts();
        page.resize(900, 500);
        page.show();
    }
    // Clicks "تبدیل" and waits until the generation has ended.
    void generate(const QString &link, int countPack = 10)
    {
        page.edtMainLink()->setText(link);
        page.edtCountPack()->setValue(countPack);
        QSignalSpy finished(page.generator(), &PackLinkGenerator::finished);
        page.Button5()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 20000));
    }
    QStringList rowTexts() const
    {
        QStringList texts;
        for (TfrmLinkDownload *f : page.rowFrames())
            texts << QStringLiteral("%1|%2|%3|%4")
                         .arg(f->objectName(), f->lblLink()->text(), f->lblSizeFile()->text(),
                              f->edtLink()->text());
        return texts;
    }

    TempAppHome home;
    LinkPage page;
};

TEST_F(LinkPageTest, ControlsAsTheyStart)
{
    EXPECT_EQ(page.objectName(), QStringLiteral("tshGenerateLink"));
    EXPECT_EQ(page.edtCountPack()->minimum(), 1);
    EXPECT_EQ(page.edtCountPack()->maximum(), 50);
    EXPECT_EQ(page.edtCountPack()->value(), 10);
    EXPECT_EQ(page.Button5()->text(), QStringLiteral("تبدیل"));
    EXPECT_EQ(page.Button4()->text(), QStringLiteral("Back"));
    EXPECT_FALSE(page.btnLinkCopy()->isEnabled());
    EXPECT_EQ(page.sbLinkDownload()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (QPushButton *b : {page.Button3(), page.Button5(), page.btnLinkCopy()})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
}

TEST_F(LinkPageTest, SplitPackageListedWithSizesAndCopied)
{
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), PackServer::Full);
    server.setLength(QStringLiteral("/Game_1.pkg"), PackServer::Full);
    server.setLength(QStringLiteral("/Game_2.pkg"), qint64(3) * 1024 * 1024);
    const QString base = server.url(QString());

    QApplication::clipboard()->setText(base + QStringLiteral("/Game_2.pkg?session=42"));
    page.Button3()->click();
    EXPECT_EQ(page.edtMainLink()->text(), base + QStringLiteral("/Game_2.pkg?session=42"));
    generate(page.edtMainLink()->text());

    EXPECT_EQ(rowTexts(),
              (QStringList {
                   QStringLiteral("frmLink_0|Link Pack (0)|4.00 GB|%1/Game_0.pkg"),
                   QStringLiteral("frmLink_1|Link Pack (1)|4.00 GB|%1/Game_1.pkg"),
                   QStringLiteral("frmLink_2|Link Pack (2)|3.00 MB|%1/Game_2.pkg"),
               })
                  .replaceInStrings(QStringLiteral("%1"), base));
    for (TfrmLinkDownload *f : page.rowFrames()) {
        EXPECT_TRUE(f->edtLink()->isReadOnly());
        EXPECT_TRUE(f->edtLink()->isEnabled());
        EXPECT_EQ(f->sbLink()->icon().cacheKey(), Icons::slot(0).cacheKey());
    }
    EXPECT_TRUE(page.btnLinkCopy()->isEnabled());

    page.btnLinkCopy()->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("%1/Game_0.pkg\r%1/Game_1.pkg\r%1/Game_2.pkg").arg(base));
    page.rowFrames().at(1)->btnLink()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), base + QStringLiteral("/Game_1.pkg"));

    // A second generation replaces the rows.
    generate(base + QStringLiteral("/other.zip?x"));
    EXPECT_EQ(rowTexts(),
              QStringList {QStringLiteral("frmLink_1|Link Pack (1)|?|%1/other.zip").arg(base)});
    EXPECT_EQ(page.rowFrames().at(0)->sbLink()->icon().cacheKey(), Icons::slot(2).cacheKey());
    page.btnLinkCopy()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), base + QStringLiteral("/other.zip"));
}

TEST_F(LinkPageTest, NoRowKeepsCopyAllDisabled)
{
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), PackServer::NoLength);
    generate(server.url(QStringLiteral("/Game_0.pkg")));
    EXPECT_TRUE(page.rowFrames().isEmpty());
    EXPECT_FALSE(page.btnLinkCopy()->isEnabled());
}

TEST_F(LinkPageTest, WindowStaysResponsiveWhileTheServerIsSlow)
{
    PackServer server;
    server.setLength(QStringLiteral("/Game_0.pkg"), 4096);
    server.holdAnswers();
    page.edtMainLink()->setText(server.url(QStringLiteral("/Game_0.pkg")));
    page.Button5()->click(); // returns while the server holds its answer
    bool timerRan = false;
    QTimer::singleShot(0, &page, [&timerRan]() { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 5000));
    EXPECT_TRUE(page.rowFrames().isEmpty());
    EXPECT_TRUE(page.generator()->isRunning());
    EXPECT_EQ(page.lblStatus()->text(), QStringLiteral("Asking the server for part 0 …"));

    server.releaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.generator()->isRunning(); }, 10000));
    EXPECT_EQ(page.rowFrames().size(), 1);
    EXPECT_EQ(page.lblStatus()->text(), QStringLiteral("1 link"));
}

TEST_F(LinkPageTest, NonWebLinkIsRefusedWithAMessage)
{
    page.edtMainLink()->setText(QStringLiteral("file:///etc/hostname_0.pkg"));
    page.Button5()->click();
    EXPECT_EQ(MessageBox::shownTexts(), QStringList {LinkPage::notWebLinkMessage()});
    EXPECT_FALSE(page.generator()->isRunning());
    EXPECT_TRUE(page.rowFrames().isEmpty());
}

TEST(LinkPageInWindow, LeavingThePageStopsTheGeneration)
{
    TempAppHome home;
    PackServer server;
    server.setDefaultLength(PackServer::Full);
    server.holdAnswers();
    TfmMain window;
    window.show();
    window.SpeedButton3Click();
    auto *page = qobject_cast<LinkPage *>(window.tshGenerateLink());
    ASSERT_NE(page, nullptr);
    page->edtMainLink()->setText(server.url(QStringLiteral("/Game_0.pkg")));
    page->Button5()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 10000));

    page->Button4()->click();
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_FALSE(page->generator()->isRunning());
    server.releaseAnswers();
    QTest::qWait(300);
    EXPECT_TRUE(page->rowFrames().isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
