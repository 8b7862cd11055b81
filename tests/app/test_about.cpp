/*
 * Tests the About window: its title, version and icon, that a second show reuses the visible
 * instance, how a wide title is kept inside the window, what its two link labels open, and how the
 * close button and Escape hide it. The fixture renames the application, shows the window with a
 * manual fade clock and catches every opened address. Afterwards it deletes the window and
 * restores the previous name.
 */
#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "UrlCatcher.h"
#include "kbsAbout.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreviousName = QApplication::applicationName();
        QApplication::setApplicationName(QStringLiteral("Tessora"));
        // Form is passed by reference and filled in by the call, as the assertion after it checks.
        ShowAboutWindow(Form, nullptr, Clock.Clock());
        ASSERT_NE(Form, nullptr);
    }
    void TearDown() override {
        delete Form;
        QApplication::setApplicationName(PreviousName);
    }
    // Sends only a release at (2, 2) in the control's own coordinates; the link labels open their
    // address on it without a press first.
    void Click(QWidget* Control) {
        QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(2, 2), Control->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Control, &Release);
    }

    QString PreviousName;
    TUrlCatcher Catcher;
    TManualFadeClock Clock;
    TkbsAboutForm* Form = nullptr;
};

TEST_F(AboutTest, ShowsTitleVersionAndIconAndStaysOneInstance) {
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(FormAlpha(Form), 255);
    EXPECT_EQ(Form->windowTitle(), "Tessora");
    EXPECT_EQ(Form->Label2->text(), "Tessora");
    EXPECT_TRUE(Form->Label1->text().startsWith(QStringLiteral(" v")));
    EXPECT_FALSE(Form->Image1->pixmap().isNull());

    TkbsAboutForm* Same = Form;
    const std::uint32_t Before = Clock.Now();
    ShowAboutWindow(Form, nullptr, Clock.Clock());
    EXPECT_EQ(Form, Same);
    // The clock did not move, so the second call ran no fade step.
    EXPECT_EQ(Clock.Now(), Before);  // visible and opaque: returned at once
}

TEST_F(AboutTest, WideTitleKeepsItsRightEdgeFivePixelsInside) {
    Form->Label2->setText(QStringLiteral("Tessora Professional Icon Edition"));
    Form->Label2->adjustSize();
    // Puts the title's left edge 40 pixels from the window's right side so it overflows;
    // FormActivate pulls it back until its right edge is 5 pixels short of the window's.
    Form->Label2->move(Form->width() - 40, Form->Label2->y());
    Form->FormActivate();
    EXPECT_EQ(Form->Label2->x() + Form->Label2->width(), Form->width() - 5);

    Form->Label2->setText(QStringLiteral("T"));
    Form->Label2->adjustSize();
    // A short title that already fits is left at its place.
    Form->Label2->move(20, Form->Label2->y());
    Form->FormActivate();
    EXPECT_EQ(Form->Label2->x(), 20);
}

TEST_F(AboutTest, LinksOpenWebSiteAndSupportMailWithEncodedSubject) {
    // The mail subject is taken from this text, each space encoded as %20.
    Form->Label2->setText(QStringLiteral("Tessora Icon Maker"));
    // Label7 gives the mail address and Label5 the web site, in that order in Catcher.Urls.
    Click(Form->Label7);
    Click(Form->Label5);
    ASSERT_EQ(Catcher.Urls.size(), 2);
    const QUrl Mail = Catcher.Urls[0];
    EXPECT_EQ(Mail.scheme(), "mailto");
    EXPECT_EQ(Mail.path(), QStringLiteral(TESSORA_SUPPORT_MAIL));
    EXPECT_EQ(Mail.query(QUrl::FullyEncoded), "subject=Tessora%20Icon%20Maker");
    EXPECT_EQ(Catcher.Urls[1], QUrl(QStringLiteral(TESSORA_WEB_SITE)));
    // Each space is encoded on its own: two spaces become %20%20.
    EXPECT_EQ(SupportMailUrl(QStringLiteral("a b  c")),
              QStringLiteral("mailto:" TESSORA_SUPPORT_MAIL "?subject=a%20b%20%20c"));
}

TEST_F(AboutTest, CloseButtonAndEscapeHideTheSameInstance) {
    Form->AdvGlowButton1->click();
    EXPECT_FALSE(Form->isVisible());
    // The hide has run its fade down to full transparency before click returns.
    EXPECT_EQ(FormAlpha(Form), 0);

    ShowAboutWindow(Form, nullptr, Clock.Clock());
    ASSERT_TRUE(Form->isVisible());
    Form->activateWindow();
    // The key goes to a child label, yet Escape still reaches the window; the window must be
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 1000));
    QTest::keyClick(Form->Label3, Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
}

}  // namespace
