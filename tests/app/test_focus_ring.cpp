/*
 * Checks that a keyboard focus ring appears around a control reached with Tab, goes away after a
 * mouse click, and follows its control when a parent moves. RingDrawnAround grabs the window and
 * tests one pixel just outside the middle of each side of the control against Skin::Accent,
 * allowing 40 per channel. The fixture installs the ring and shows an active main form, and TabTo
 * moves focus the way a user would.
 */
#include "FocusRing.h"
#include "QtTestMain.h"
#include "Skin.h"
#include "fTessora.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// True when the window's own picture shows the accent colour around Control on all four
// sides, where the ring is drawn.
bool RingDrawnAround(QWidget* Window, QWidget* Control) {
    const QImage Shot = Window->grab().toImage();
    // The grab may have more pixels than the window has logical ones; e.g. a 240-pixel-wide image
    // of a 120-wide window gives 2, and point (10, 5) is read at (20, 10).
    const qreal Scale = Shot.width() / qreal(Window->width());
    const QRect Box(Control->mapTo(Window, QPoint(0, 0)), Control->size());
    const QPoint Sides[] = {{Box.left() - 2, Box.center().y()},
                            {Box.right() + 2, Box.center().y()},
                            {Box.center().x(), Box.top() - 2},
                            {Box.center().x(), Box.bottom() + 2}};
    for (const QPoint Side : Sides) {
        // One side off by more than 40 in any channel is enough to report no ring.
        const QColor Seen = Shot.pixelColor((QPointF(Side) * Scale).toPoint());
        if (std::abs(Seen.red() - Skin::Accent.red()) > 40 || std::abs(Seen.green() - Skin::Accent.green()) > 40 ||
            std::abs(Seen.blue() - Skin::Accent.blue()) > 40)
            return false;
    }
    return true;
}

class FocusRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallFocusRing();
        Form = std::make_unique<TTessoraMainForm>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 1000));
    }
    // Tabs until Name has the keyboard focus, as a user would.
    bool TabTo(const char* Name) {
        // At most 80 Tab presses, so a name that focus never reaches gives false instead of an
        // endless loop.
        for (int Step = 0; Step < 80; ++Step) {
            // Keys go to the focused widget, or to the form before anything has focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form.get(), Qt::Key_Tab);
            if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(Name))
                return true;
        }
        return false;
    }
    std::unique_ptr<TTessoraMainForm> Form;
};

TEST_F(FocusRingTest, TabShowsTheRingOnSidebarAndBlueButtonsAndAClickHidesIt) {
    auto* Sidebar = Form->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton2"));
    ASSERT_TRUE(TabTo("AdvGlowButton2"));
    ASSERT_NE(ShownFocusRing(), nullptr);
    EXPECT_TRUE(RingDrawnAround(Form.get(), Sidebar));

    Sidebar->click();  // the file queue page and its blue buttons
    ASSERT_TRUE(TabTo("AdvGlowButton17"));
    auto* Blue = Form->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton17"));
    EXPECT_TRUE(RingDrawnAround(Form.get(), Blue));

    QTest::mouseClick(Blue, Qt::LeftButton);
    EXPECT_EQ(ShownFocusRing(), nullptr);
    EXPECT_FALSE(RingDrawnAround(Form.get(), Blue));
}

// The ring goes with its control when a box around it moves, as a scrolled page does.
TEST(FocusRing, FollowsTheControlWhenItsBoxMoves) {
    InstallFocusRing();
    QWidget Window;
    Window.resize(300, 200);
    auto* Box = new QWidget(&Window);
    Box->setGeometry(10, 10, 200, 100);
    auto* Button = new QPushButton(QStringLiteral("OK"), Box);
    Button->setGeometry(20, 20, 80, 30);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 1000));
    QTest::keyClick(&Window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Button);
    ASSERT_NE(ShownFocusRing(), nullptr);
    // The box moves after focus is set, so the ring must follow a move of an ancestor, not only of
    // the button itself.
    Box->move(60, 40);
    const QRect Control(Button->mapTo(&Window, QPoint(0, 0)), Button->size());
    EXPECT_EQ(ShownFocusRing()->geometry().center(), Control.center());
    EXPECT_TRUE(ShownFocusRing()->geometry().contains(Control));
}

}  // namespace
