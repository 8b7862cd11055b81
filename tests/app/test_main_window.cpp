/*
 * These tests drive the main form with real Qt events and clicks. Each test gets a fresh
 * TTessoraMainForm with a manual fade clock, so fades advance only when the test moves them.
 * Helpers find controls by object name, read the current page of the stacked widget, the checked
 * navigation buttons and the hint panel text, and send enter, move and leave events synchronously.
 * The cases cover the window shape, navigation between pages, the hint panel, the About menu and
 * window, opening links, closing with a fade, dragging by the header band and the first
 * activation.
 */
#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "ShellOpen.h"
#include "UrlCatcher.h"
#include "fTessora.h"
#include "kbsAbout.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// PressedNavButtons reports only these eight buttons. Secondary buttons such as 20, 21 and 16
// never count as pressed.
const char* const NavButtonNames[] = {"AdvGlowButton1", "AdvGlowButton2", "AdvGlowButton3", "AdvGlowButton4",
                                      "AdvGlowButton5", "AdvGlowButton6", "AdvGlowButton7", "AdvGlowButton8"};

// The hint panel wraps every text, including an empty one, in a centred paragraph, so expected
// values go through this wrapper.
QString Centred(const QString& Text) { return QStringLiteral("<P align=\"center\">") + Text + QStringLiteral("</P>"); }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TTessoraMainForm>();
        // The clock is replaced right after construction, so fades advance only through the test.
        // The About test relies on Clock.Now() staying unchanged.
        Form->SetFadeClock(Clock.Clock());
    }

    template <typename T = QWidget> T* Find(const char* Name) const {
        T* Child = Form->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(Child, nullptr) << Name;
        return Child;
    }
    QString CurrentPage() const { return Find<QStackedWidget>("cxPageControl4")->currentWidget()->objectName(); }
    QStringList PressedNavButtons() const {
        QStringList Pressed;
        for (const char* Name : NavButtonNames)
            if (Find<QAbstractButton>(Name)->isChecked()) Pressed << QString::fromLatin1(Name);
        return Pressed;
    }
    QString HintPanel() const { return Find<QLabel>("HTMLabel1")->text(); }
    // sendEvent delivers synchronously, so the hint panel already shows the result when the helper
    // returns.
    void Hover(QWidget* Control) const {
        QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(Control, &Enter);
    }
    void MoveOver(QWidget* Control) const {
        QMouseEvent Move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Control, &Move);
    }
    void Leave(QWidget* Control) const {
        QEvent Event(QEvent::Leave);
        QApplication::sendEvent(Control, &Event);
    }

    TManualFadeClock Clock;
    std::unique_ptr<TTessoraMainForm> Form;
};

// The mask cuts away the corner at (0,0) but contains (442,248), half of 884 by 497 rounded down.
TEST_F(MainWindowTest, FrameAndPagesAsBuilt) {
    EXPECT_EQ(Form->size(), QSize(884, 497));
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Form->mask().isEmpty());
    EXPECT_FALSE(Form->mask().contains(QPoint(0, 0)));  // rounded corner cut away
    EXPECT_TRUE(Form->mask().contains(QPoint(442, 248)));
    EXPECT_TRUE(Form->windowTitle().startsWith(QStringLiteral("Tessora v")));
    const QStringList Pages = {"tsStartPage",  "tsFileList",     "tsIconOptions", "tsSettings",
                               "tsProcessing", "tsIconAnalyzer", "tsLifeUpdate",  "tsContactUs"};
    auto* PageControl = Find<QStackedWidget>("cxPageControl4");
    ASSERT_EQ(PageControl->count(), Pages.size());
    for (int I = 0; I < Pages.size(); ++I) EXPECT_EQ(PageControl->widget(I)->objectName(), Pages[I]);
    EXPECT_EQ(CurrentPage(), "tsStartPage");
    EXPECT_TRUE(PressedNavButtons().isEmpty());
    EXPECT_FALSE(Form->Logo().isNull());
}

// A second click leaves the button checked; navigation buttons do not toggle off.
TEST_F(MainWindowTest, EachNavigationButtonShowsItsPageAndPressesOnlyItself) {
    const struct {
        const char* Button;
        const char* Caption;
        const char* Page;
    } Cases[] = {{"AdvGlowButton2", "&Select Images", "tsFileList"},
                 {"AdvGlowButton3", "Set&tings", "tsIconOptions"},
                 {"AdvGlowButton4", "Icon &Browser", "tsIconAnalyzer"},
                 {"AdvGlowButton5", "Smart &Update", "tsLifeUpdate"},
                 {"AdvGlowButton6", "View &Results", "tsProcessing"}};
    for (const auto& Case : Cases) {
        auto* Button = Find<QAbstractButton>(Case.Button);
        EXPECT_EQ(Button->text(), Case.Caption);
        Button->click();
        EXPECT_EQ(CurrentPage(), Case.Page) << Case.Button;
        EXPECT_EQ(PressedNavButtons(), QStringList{Case.Button});
        Button->click();  // pressing it again keeps it pressed
        EXPECT_EQ(PressedNavButtons(), QStringList{Case.Button});
    }
    // The results button is hidden, yet click() still works on it programmatically, so its row
    // above can be tested.
    EXPECT_FALSE(Find<QWidget>("AdvGlowButton6")->isVisibleTo(Form.get()));  // until a run has started
}

// Button 20 opens tsSettings and keeps 3 pressed. Button 21 returns to the icon options with
// nothing pressed. Button 16 opens the update page and presses 5. A left-button release on the
// logo panel returns to the start page and releases all.
TEST_F(MainWindowTest, SecondaryNavigationKeepsOrReleasesButtons) {
    Find<QAbstractButton>("AdvGlowButton3")->click();
    Find<QAbstractButton>("AdvGlowButton20")->click();
    EXPECT_EQ(CurrentPage(), "tsSettings");
    EXPECT_EQ(PressedNavButtons(), QStringList{"AdvGlowButton3"});

    Find<QAbstractButton>("AdvGlowButton21")->click();
    EXPECT_EQ(CurrentPage(), "tsIconOptions");
    EXPECT_TRUE(PressedNavButtons().isEmpty());

    Find<QAbstractButton>("AdvGlowButton16")->click();  // newsletter lives on the update page
    EXPECT_EQ(CurrentPage(), "tsLifeUpdate");
    EXPECT_EQ(PressedNavButtons(), QStringList{"AdvGlowButton5"});

    QWidget* Logo = Find<QWidget>("JvPanel7");
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(10, 10), Logo->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Logo, &Release);
    EXPECT_EQ(CurrentPage(), "tsStartPage");
    EXPECT_TRUE(PressedNavButtons().isEmpty());
}

// Passing a control that is not one of the navigation buttons unchecks every navigation button.
TEST_F(MainWindowTest, SelectNavButtonReleasesAllForOtherControls) {
    Form->SelectNavButton(Find<QObject>("AdvGlowButton8"));
    EXPECT_EQ(PressedNavButtons(), QStringList{"AdvGlowButton8"});
    Form->SelectNavButton(Find<QObject>("AdvGlowButton20"));
    EXPECT_TRUE(PressedNavButtons().isEmpty());
}

// Leaving a control clears the panel. Moving onto the panel itself clears it, and so does entering
// a page after a button.
TEST_F(MainWindowTest, HintPanelFollowsThePointer) {
    Hover(Find<QWidget>("AdvGlowButton2"));
    EXPECT_EQ(HintPanel(), Centred("<b>Select</b> one or more <b>images</b> for conversion."));
    Leave(Find<QWidget>("AdvGlowButton2"));
    EXPECT_EQ(HintPanel(), Centred(QString()));

    // The Welcome wizard picture speaks for the wizard button.
    Hover(Find<QWidget>("AdvGlowButton14"));
    EXPECT_EQ(HintPanel(), Centred("Launch the <b>Icon Wizard</b>."));
    // The About picture shows its label's (empty) hint, never its own.
    Hover(Find<QWidget>("Image8"));
    EXPECT_EQ(HintPanel(), Centred(QString()));

    Hover(Find<QWidget>("AdvGlowButton15"));
    MoveOver(Find<QWidget>("HTMLabel1"));
    EXPECT_EQ(HintPanel(), Centred(QString()));
    Hover(Find<QWidget>("AdvGlowButton15"));
    Hover(Find<QWidget>("tsStartPage"));
    EXPECT_EQ(HintPanel(), Centred(QString()));
}

// Buttons 20 and 21 share the hint "Application Options". The marker survives both moves, which
// shows that the panel is rewritten only when the hint text changes. A different text from
// ShowStatusHint replaces it.
TEST_F(MainWindowTest, SameHintOnTheNextControlDoesNotRewriteThePanel) {
    MoveOver(Find<QWidget>("AdvGlowButton20"));
    ASSERT_EQ(HintPanel(), Centred("Application Options"));
    auto* Panel = Find<QLabel>("HTMLabel1");
    Panel->setText(QStringLiteral("marker"));
    MoveOver(Find<QWidget>("AdvGlowButton20"));
    MoveOver(Find<QWidget>("AdvGlowButton21"));  // same hint text
    EXPECT_EQ(Panel->text(), "marker");
    Form->ShowStatusHint(QStringLiteral("other"));
    EXPECT_EQ(Panel->text(), Centred("other"));
}

// While the About window is visible and fully opaque (alpha 255), a second trigger neither starts
// a fade, since the clock stays put, nor creates a second window. After close, the same object is
// shown again.
TEST_F(MainWindowTest, AboutMenuHasItsItemsAndAboutKeepsOneWindow) {
    QStringList Items;
    QAction* About = nullptr;
    for (QAction* Action : Form->AboutMenu()->actions()) {
        Items << Action->text();
        if (Action->text() == "About") About = Action;
    }
    EXPECT_EQ(Items, (QStringList{"Quick Start Guide", "Support", "Kestrelbay Web Site", "Contact Us", "About"}));
    ASSERT_NE(About, nullptr);

    About->trigger();
    TkbsAboutForm* First = Form->AboutForm();
    ASSERT_NE(First, nullptr);
    EXPECT_TRUE(First->isVisible());
    EXPECT_EQ(FormAlpha(First), 255);
    const std::uint32_t Before = Clock.Now();
    About->trigger();  // visible and opaque: nothing to do
    EXPECT_EQ(Form->AboutForm(), First);
    EXPECT_EQ(Clock.Now(), Before);
    EXPECT_EQ(Form->findChildren<TkbsAboutForm*>().size(), 1);

    First->close();
    EXPECT_FALSE(First->isVisible());
    About->trigger();
    EXPECT_EQ(Form->AboutForm(), First);
    EXPECT_TRUE(First->isVisible());
}

// The item is found by object name. Showing the contact page also releases button 5, which was
// pressed just before, and sets the page caption.
TEST_F(MainWindowTest, ContactUsInTheAboutMenuShowsTheContactPage) {
    Find<QAbstractButton>("AdvGlowButton5")->click();
    for (QAction* Action : Form->AboutMenu()->actions())
        if (Action->objectName() == "ContactUs1") Action->trigger();
    EXPECT_EQ(Find<QStackedWidget>("cxPageControl4")->currentWidget(), Find<QWidget>("tsContactUs"));
    EXPECT_EQ(Find<QLabel>("PageCaption")->text(), "Contact Us");
    EXPECT_FALSE(Find<QAbstractButton>("AdvGlowButton5")->isChecked());
}

// TUrlCatcher records the URLs instead of opening them. Clearing before each click checks that
// exactly one URL is opened per button. The Support item opens the same mailto URL as the mail
// button.
TEST_F(MainWindowTest, WebAndMailLinksOpenTheVendorsAddresses) {
    TUrlCatcher Catcher;
    const QUrl Mail(QStringLiteral("mailto:" TESSORA_SUPPORT_MAIL "?subject=Tessora"));
    const struct {
        const char* Button;
        QUrl Expected;
    } Cases[] = {{"AdvGlowButton15", QUrl(QStringLiteral(TESSORA_PRODUCT_PAGE))},
                 {"ContactWebButton", QUrl(QStringLiteral(TESSORA_WEB_SITE))},
                 {"ContactMailButton", Mail}};
    for (const auto& Case : Cases) {
        Catcher.Urls.clear();
        Find<QAbstractButton>(Case.Button)->click();
        EXPECT_EQ(Catcher.Urls, QList<QUrl>{Case.Expected}) << Case.Button;
    }
    const auto Item = [this](const QString& Text) {
        for (QAction* Action : Form->AboutMenu()->actions())
            if (Action->text() == Text) return Action;
        return static_cast<QAction*>(nullptr);
    };
    Catcher.Urls.clear();
    Item(QStringLiteral("Support"))->trigger();
    Item(QStringLiteral("Kestrelbay Web Site"))->trigger();
    EXPECT_EQ(Catcher.Urls, (QList<QUrl>{Mail, QUrl(QStringLiteral(TESSORA_WEB_SITE))}));
}

// Without a browser or mail program nothing opens: a box says so and shows the address,
// and the contact page shows both addresses to copy.
TEST_F(MainWindowTest, WhereNothingOpensALinkTheAddressIsShownToCopy) {
    // The hook captures the failure text instead of showing a box. It is reset with an empty
    // function so that later tests are not captured.
    QStringList Boxes;
    SetOpenFailureBox([&](QWidget*, const QString& Text) { Boxes << Text; });
    for (const char* Button : {"ContactWebButton", "ContactMailButton"}) Find<QAbstractButton>(Button)->click();
    SetOpenFailureBox({});
    ASSERT_EQ(Boxes.size(), 2);  // the test platform has no desktop to open anything
    EXPECT_TRUE(Boxes[0].startsWith("No program on this computer could open it.")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("\n" TESSORA_WEB_SITE))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[1].endsWith(QStringLiteral("\n" TESSORA_SUPPORT_MAIL))) << Boxes[1].toStdString();
    EXPECT_EQ(Find<QLabel>("ContactMailAddress")->text(), TESSORA_SUPPORT_MAIL);
    EXPECT_EQ(Find<QLabel>("ContactWebAddress")->text(), TESSORA_WEB_SITE);
}

TEST_F(MainWindowTest, CloseFadesOutClosesAboutAndSignals) {
    // Closing during a fade-in still returns true, emits Closed exactly once, ends at alpha 0 and
    // hides the About window too.
    FadeInForm(Form.get(), 1500, Clock.Clock());
    Form->ShowAboutWindow();
    QSignalSpy Closed(Form.get(), &TTessoraMainForm::Closed);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(Closed.count(), 1);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(FormAlpha(Form.get()), 0);
    EXPECT_FALSE(Form->AboutForm()->isVisible());
}

TEST_F(MainWindowTest, HeaderBandDragsTheWindowButPagesAndTitleButtonsDoNot) {
    Form->move(100, 100);
    // Each drag presses, moves by (40,30) and releases in form coordinates. Only the header band
    // moves the form, from (100,100) to (140,130).
    const auto Drag = [this](QPoint Local) {
        const QPointF Start = Form->mapToGlobal(QPointF(Local));
        QMouseEvent Press(QEvent::MouseButtonPress, QPointF(Local), Start, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Press);
        QMouseEvent Move(QEvent::MouseMove, QPointF(Local) + QPointF(40, 30), Start + QPointF(40, 30), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Move);
        QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(Local) + QPointF(40, 30), Start + QPointF(40, 30),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Release);
    };
    Drag(QPoint(500, 20));  // header band
    EXPECT_EQ(Form->pos(), QPoint(140, 130));
    Drag(QPoint(850, 20));   // over the title buttons
    Drag(QPoint(500, 300));  // page area
    Drag(QPoint(100, 40));   // logo area: a button of its own
    EXPECT_EQ(Form->pos(), QPoint(140, 130));
}

// The first FormActivate gives button 8 the geometry of button 1. The second call leaves the moved
// button at (0,0), showing that the step runs once.
TEST_F(MainWindowTest, FirstActivationPutsQuickConvertOnConvertImages) {
    Find<QWidget>("AdvGlowButton8")->move(0, 0);
    Form->FormActivate();
    EXPECT_EQ(Find<QWidget>("AdvGlowButton8")->geometry(), Find<QWidget>("AdvGlowButton1")->geometry());
    Find<QWidget>("AdvGlowButton8")->move(0, 0);
    Form->FormActivate();  // one-time step
    EXPECT_EQ(Find<QWidget>("AdvGlowButton8")->pos(), QPoint(0, 0));
}

}  // namespace
