/*
 * Checks the main window's helper classes against real Qt widgets and events: a hook that sees a
 * widget's events before the widget does, a drag helper that moves a frameless top-level form when
 * a press lands on pixels its mask allows, a handler that turns dropped local files into
 * callbacks, the help window and ShellOpen. Mouse and drag events are built by hand and delivered
 * synchronously with QCoreApplication::sendEvent, so each check runs right after the event that
 * causes it. TCountingForm counts the presses that still reach the widget, which shows whether a
 * hook let an event through.
 */
#include "app/HelpWindow.h"
#include "app/ShellOpen.h"
#include "app/kbsDropFilesHandler.h"
#include "app/kbsFormDrag.h"
#include "app/kbsWndSubClassing.h"

#include "util/FileUtils.h"

#include "QtTestMain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// A top-level window that counts the mouse presses it gets itself.
class TCountingForm : public QWidget {
public:
    // The form is frameless so the drag tests move a plain top-level window, and 200x100 is the
    // size the mask points below are measured against.
    TCountingForm() {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(200, 100);
    }
    // This counts only presses that reach the widget's own handler, so a hook that keeps a press
    // from the widget leaves it unchanged.
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        ++Presses;
        QWidget::mousePressEvent(Event);
    }
};

// Builds one mouse event at a global screen point, converts that point to Form's local coordinates
// and delivers the event straight to Form.
void SendMouse(QWidget* Form, QEvent::Type Type, const QPoint& Global, Qt::MouseButton Button = Qt::LeftButton) {
    // Presses and moves report the left button as held, so a move between a press and a release
    // looks like a left-button drag; a release reports no button held.
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // A move carries no button of its own; only presses and releases name Button.
    QMouseEvent Event(Type, QPointF(Form->mapFromGlobal(Global)), QPointF(Global),
                      Type == QEvent::MouseMove ? Qt::NoButton : Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(Form, &Event);
}

}  // namespace

TEST(WndSubClass, OffersEveryEventFirstAndMayKeepItFromTheWidget) {
    TCountingForm Form;
    TWndSubClass Hook;
    int Seen = 0;
    bool Block = false;
    // The callback sees every event but counts only presses, and through its flag it decides
    // whether the widget's own handler still runs.
    Hook.SetOnMessage([&](QEvent* Msg, bool& PrevendDefaultHandler) {
        if (Msg->type() != QEvent::MouseButtonPress) return;
        ++Seen;
        PrevendDefaultHandler = Block;
    });
    Hook.SetHookedWnd(&Form);
    Hook.SetHookedWnd(&Form);  // the same widget again: still one filter
    SendMouse(&Form, QEvent::MouseButtonPress, Form.mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(Seen, 1);
    EXPECT_EQ(Form.Presses, 1);
    // With the flag false the press reached the form as well; from here on the hook still sees
    // each press, but Presses stays at 1.
    Block = true;
    SendMouse(&Form, QEvent::MouseButtonPress, Form.mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(Seen, 2);
    EXPECT_EQ(Form.Presses, 1);

    // Unhooking with nullptr removes the filter: the third press bypasses the callback (Seen stays
    // 2) and reaches the form (Presses becomes 2).
    Hook.SetHookedWnd(nullptr);
    EXPECT_EQ(Hook.HookedWnd(), nullptr);
    SendMouse(&Form, QEvent::MouseButtonPress, Form.mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(Seen, 2);
    EXPECT_EQ(Form.Presses, 2);
}

TEST(WndSubClass, HookingAnotherWidgetReleasesTheFirstAndDyingWidgetsAreForgotten) {
    TCountingForm First;
    auto Second = std::make_unique<TCountingForm>();
    TWndSubClass Hook;
    int Seen = 0;
    Hook.SetOnMessage([&](QEvent* Msg, bool&) { Seen += Msg->type() == QEvent::MouseButtonPress; });
    Hook.SetHookedWnd(&First);
    // Hooking Second takes the filter off First, so the press on First below is not seen.
    Hook.SetHookedWnd(Second.get());
    SendMouse(&First, QEvent::MouseButtonPress, QPoint(1, 1));
    EXPECT_EQ(Seen, 0);
    SendMouse(Second.get(), QEvent::MouseButtonPress, QPoint(1, 1));
    EXPECT_EQ(Seen, 1);
    // Destroying the hooked widget resets HookedWnd to nullptr.
    Second.reset();
    EXPECT_EQ(Hook.HookedWnd(), nullptr);
    // After that the same hook can take First again and sees its presses.
    Hook.SetHookedWnd(&First);
    SendMouse(&First, QEvent::MouseButtonPress, QPoint(1, 1));
    EXPECT_EQ(Seen, 2);
}

namespace {

// Stands in for a window system that takes over moves when Offered; otherwise asks the
// real one (the offscreen platform declines, so the form follows the cursor itself).
class TSystemMoveDrag : public TkbsFormDrag {
public:
    using TkbsFormDrag::TkbsFormDrag;
    // When true, the move counts as taken over by the window system.
    bool Offered = false;
    // Counts every press that asked for a system move, whether or not the move was taken.
    int Requests = 0;

protected:
    bool StartSystemMove() override {
        ++Requests;
        // When Offered is set the base is never asked and the form does not move itself; otherwise
        // the base result decides.
        return Offered || TkbsFormDrag::StartSystemMove();
    }
};

// A 200x100 form at (300, 200) whose drag mask is 100x50: black left of x = 50, almost
// black (red 1) to its right, and nothing below y = 50 or right of x = 100.
class FormDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form.move(300, 200);
        Form.show();
        QImage Mask(100, 50, QImage::Format_RGB32);
        // Every mask pixel starts as red 1 and the 50x50 top-left block is then made black; in the
        // tests below only the black pixels start a drag.
        Mask.fill(qRgb(1, 0, 0));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) Mask.setPixel(x, y, qRgb(0, 0, 0));
        Drag = new TSystemMoveDrag(&Form);
        Drag->SetMask(Mask);
        Drag->SetActive(true);
        // The start handler logs "start" only when Sender is this fixture's drag object, so a
        // wrong sender shows up as "?".
        Drag->SetOnStartMove([this](TkbsFormDrag* Sender, bool&) { Log.push_back(Sender == Drag ? "start" : "?"); });
        // Each move entry records the form's position after the move, so the log shows where the
        // form went.
        Drag->SetOnMove([this](TkbsFormDrag*) { Log.push_back("move " + Position()); });
        Drag->SetOnEndMove([this](TkbsFormDrag*) { Log.push_back("end"); });
    }

    std::string Position() const { return std::to_string(Form.x()) + "," + std::to_string(Form.y()); }

    // Presses at Local, moves the cursor by (dx, dy) twice, releases, then moves again.
    void DragFrom(const QPoint& Local, int dx, int dy) {
        // Start is a screen point and the later moves are offsets from it; the move after the
        // release must leave the form where it is.
        const QPoint Start = Form.mapToGlobal(Local);
        SendMouse(&Form, QEvent::MouseButtonPress, Start);
        SendMouse(&Form, QEvent::MouseMove, Start + QPoint(dx, dy));
        SendMouse(&Form, QEvent::MouseMove, Start + QPoint(2 * dx, 2 * dy));
        SendMouse(&Form, QEvent::MouseButtonRelease, Start + QPoint(2 * dx, 2 * dy));
        SendMouse(&Form, QEvent::MouseMove, Start + QPoint(3 * dx, 3 * dy));
    }

    TCountingForm Form;
    TSystemMoveDrag* Drag = nullptr;  // owned by Form
    std::vector<std::string> Log;
};

}  // namespace

TEST_F(FormDragTest, ADragOnTheActiveColourMovesTheFormWithTheCursor) {
    EXPECT_EQ(Drag->Form(), &Form);
    EXPECT_EQ(Drag->HookedWnd(), &Form);
    DragFrom(QPoint(10, 10), 25, 15);
    // Worked example: the form sits at 300,200 and the cursor moves by 25,15 twice, giving 325,215
    // and then 350,230; the move after the release adds no entry.
    EXPECT_EQ(Log, (std::vector<std::string>{"start", "move 325,215", "move 350,230", "end"}));
    EXPECT_EQ(Position(), "350,230");
    EXPECT_FALSE(Drag->Dragging());
    EXPECT_EQ(Form.Presses, 1);  // the form still gets its events
}

TEST_F(FormDragTest, NoDragStartsWhereTheMaskForbidsIt) {
    struct TCase {
        const char* Name;
        QPoint Local;
    };
    // (60,10) is on red 1 inside the mask, (10,80) lies below the mask's 50 rows and (150,10) lies
    // past its 100 columns, yet all three are inside the 200x100 form.
    const TCase Cases[] = {
        {"colour off by one", QPoint(60, 10)},
        {"below the mask", QPoint(10, 80)},
        {"right of the mask", QPoint(150, 10)},
    };
    for (const TCase& C : Cases) {
        DragFrom(C.Local, 25, 15);
        EXPECT_TRUE(Log.empty()) << C.Name;
        EXPECT_EQ(Position(), "300,200") << C.Name;
    }
}

TEST_F(FormDragTest, TheMaskDecidesWhetherAPressHandsTheMoveToTheWindowSystem) {
    Drag->Offered = true;
    struct TCase {
        const char* Name;
        QPoint Local;
        bool Moves;
    };
    // (49,49) is the last pixel of the 50x50 black block, so it still counts as the active colour.
    const TCase Cases[] = {
        {"active colour", QPoint(10, 10), true},       {"last active pixel", QPoint(49, 49), true},
        {"colour off by one", QPoint(60, 10), false},  {"below the mask", QPoint(10, 80), false},
        {"right of the mask", QPoint(150, 10), false},
    };
    for (const TCase& C : Cases) {
        // Log and Requests are reset for each case so that each case is judged on its own.
        Log.clear();
        Drag->Requests = 0;
        DragFrom(C.Local, 25, 15);
        EXPECT_EQ(Drag->Requests, C.Moves ? 1 : 0) << C.Name;
        // The window system moves the form now; it no longer follows the cursor itself.
        EXPECT_EQ(Log, C.Moves ? std::vector<std::string>{"start"} : std::vector<std::string>{}) << C.Name;
        // Nothing moves the form on the offscreen platform, so even an accepted press leaves it at
        // 300,200, and Dragging is off again afterwards.
        EXPECT_EQ(Position(), "300,200") << C.Name;
        EXPECT_FALSE(Drag->Dragging()) << C.Name;
    }
}

TEST_F(FormDragTest, AWindowSystemThatDeclinesLeavesTheMoveToTheForm) {
    DragFrom(QPoint(10, 10), 25, 15);
    // The offered move was declined, so there was one request and the form followed the cursor
    // itself to 350,230.
    EXPECT_EQ(Drag->Requests, 1);
    EXPECT_EQ(Position(), "350,230");
    // A press the start handler refuses never reaches the window system.
    Drag->SetOnStartMove([](TkbsFormDrag*, bool& AllowDrag) { AllowDrag = false; });
    Drag->Offered = true;
    DragFrom(QPoint(10, 10), 25, 15);
    // Requests is still 1 from the first drag, so the refused press asked for no system move.
    EXPECT_EQ(Drag->Requests, 1);
}

TEST_F(FormDragTest, WithoutMaskingAnyPointDrags) {
    Drag->SetUseMask(false);
    EXPECT_FALSE(Drag->UseMask());
    DragFrom(QPoint(150, 80), -10, -20);
    // With masking off, (150,80) still starts a drag: moving by -10,-20 twice takes 300,200 to
    // 280,160.
    EXPECT_EQ(Position(), "280,160");
}

TEST_F(FormDragTest, StartMoveHandlerMayRefuseAndOtherButtonsDoNothing) {
    Drag->SetOnStartMove([](TkbsFormDrag*, bool& AllowDrag) { AllowDrag = false; });
    DragFrom(QPoint(10, 10), 25, 15);
    // The refusal keeps the form at 300,200.
    EXPECT_EQ(Position(), "300,200");
    // Clearing the handler with nullptr allows presses again, so the right-button press below is
    // turned down because of its button alone.
    Drag->SetOnStartMove(nullptr);
    SendMouse(&Form, QEvent::MouseButtonPress, Form.mapToGlobal(QPoint(10, 10)), Qt::RightButton);
    EXPECT_FALSE(Drag->Dragging());
}

TEST_F(FormDragTest, SwitchingOffStopsNewDragsButLetsTheCurrentOneFinish) {
    const QPoint Start = Form.mapToGlobal(QPoint(10, 10));
    SendMouse(&Form, QEvent::MouseButtonPress, Start);
    // Switching off between the press and the move still lets this drag move the form by 5,5 and
    // end normally.
    Drag->SetActive(false);
    SendMouse(&Form, QEvent::MouseMove, Start + QPoint(5, 5));
    SendMouse(&Form, QEvent::MouseButtonRelease, Start + QPoint(5, 5));
    EXPECT_EQ(Log, (std::vector<std::string>{"start", "move 305,205", "end"}));
    Log.clear();
    // After that a new press starts nothing, and the form stays where the finished drag left it.
    DragFrom(QPoint(10, 10), 25, 15);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Position(), "305,205");
}

TEST(FormDrag, AChildWidgetOwnerIsNotAForm) {
    QWidget Window;
    auto* Child = new QWidget(&Window);
    // The owner is a child of Window, not a top-level form, so no form is taken and nothing is
    // hooked.
    TkbsFormDrag Drag(Child);
    EXPECT_EQ(Drag.Form(), nullptr);
    EXPECT_EQ(Drag.HookedWnd(), nullptr);
}

namespace {

// One callback report: the widget that was given and the dropped path.
struct TDrop {
    QWidget* Wnd;
    QString FileName;
};

// Returns a new QMimeData that the caller owns; the tests wrap it in unique_ptr.
QMimeData* MimeWithUrls(const QList<QUrl>& Urls) {
    auto* Data = new QMimeData;
    Data->setUrls(Urls);
    return Data;
}

// Sends a drag entering Target and a drop on it; returns whether each was accepted.
std::pair<bool, bool> DragAndDrop(QWidget* Target, const QMimeData* Data) {
    // The drag offers both copy and move, so the check on the drop below can see which action the
    // handler picked.
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Enter);
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Drop);
    EXPECT_TRUE(!Drop.isAccepted() || Drop.dropAction() == Qt::CopyAction);  // never a move
    return {Enter.isAccepted(), Drop.isAccepted()};
}

}  // namespace

TEST(DropFileHandler, ReportsEveryDroppedLocalPathOnceInOrder) {
    QWidget Target;
    std::vector<TDrop> Drops;
    {
        TDropFileHandler Handler(&Target, [&](QWidget* Wnd, const QString& FileName) {
            Drops.push_back({Wnd, FileName});
        });
        // Constructing the handler turns on the target's acceptDrops.
        EXPECT_TRUE(Target.acceptDrops());
        // There are five URLs: a file, a folder, a web address, the same file again and another
        // file. Only three reach the callback, in dropped order and with native separators,
        // because the web address and the repeat are left out.
        std::unique_ptr<QMimeData> Data(
            MimeWithUrls({QUrl::fromLocalFile("/pictures/b.png"), QUrl::fromLocalFile("/pictures/a folder"),
                          QUrl("http://www.example.org/c.png"), QUrl::fromLocalFile("/pictures/b.png"),
                          QUrl::fromLocalFile("/pictures/a.jpg")}));
        // Enter and drop are both accepted because at least one local path is present.
        EXPECT_EQ(DragAndDrop(&Target, Data.get()), std::make_pair(true, true));
        ASSERT_EQ(Drops.size(), 3u);
        EXPECT_EQ(Drops[0].FileName, QDir::toNativeSeparators("/pictures/b.png"));
        EXPECT_EQ(Drops[1].FileName, QDir::toNativeSeparators("/pictures/a folder"));
        EXPECT_EQ(Drops[2].FileName, QDir::toNativeSeparators("/pictures/a.jpg"));
        for (const TDrop& Drop : Drops) EXPECT_EQ(Drop.Wnd, &Target);

        // Nothing local in the drag: refused, nothing reported.
        Drops.clear();
        std::unique_ptr<QMimeData> Web(MimeWithUrls({QUrl("http://www.example.org/c.png")}));
        // A drag that holds only a web address, or only text that looks like a path, is refused at
        // both enter and drop.
        EXPECT_EQ(DragAndDrop(&Target, Web.get()), std::make_pair(false, false));
        QMimeData Text;
        Text.setText("/pictures/a.jpg");
        EXPECT_EQ(DragAndDrop(&Target, &Text), std::make_pair(false, false));
        EXPECT_TRUE(Drops.empty());
    }
    // Gone with its handler.
    EXPECT_FALSE(Target.acceptDrops());
    std::unique_ptr<QMimeData> Data(MimeWithUrls({QUrl::fromLocalFile("/pictures/b.png")}));
    // Once the handler is destroyed, a drop on the target reaches no callback.
    DragAndDrop(&Target, Data.get());
    EXPECT_TRUE(Drops.empty());
}

TEST(DropFileHandler, DropsOnAListViewportReachTheHandler) {
    QListWidget List;
    QStringList Files;
    TDropFileHandler Handler(&List, [&](QWidget* Wnd, const QString& FileName) {
        EXPECT_EQ(Wnd, &List);
        Files << FileName;
    });
    std::unique_ptr<QMimeData> Data(MimeWithUrls({QUrl::fromLocalFile("/x/1.png"), QUrl::fromLocalFile("/x/2.png")}));
    // The drop goes to the list's viewport, yet the callback reports the list itself as the
    // widget.
    DragAndDrop(List.viewport(), Data.get());
    EXPECT_EQ(Files, QStringList({QDir::toNativeSeparators("/x/1.png"), QDir::toNativeSeparators("/x/2.png")}));
}

namespace {

// Counts the top-level widgets whose title equals Title and returns the last one found, or nullptr
// when there is none.
QWidget* TopLevelTitled(const QString& Title, int* Count) {
    QWidget* Found = nullptr;
    *Count = 0;
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window->windowTitle() == Title) {
            Found = Window;
            ++*Count;
        }
    return Found;
}

}  // namespace

TEST(HelpWindow, OpensTheManualOnceAndReusesTheOpenWindow) {
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    QFile Page(Temp.filePath("index.html"));
    ASSERT_TRUE(Page.open(QIODevice::WriteOnly));
    Page.write("<html><body><h1>Getting started</h1></body></html>");
    Page.close();
    // ShowHelpWindow is given a path relative to GetAppFolder(), so the temporary page's absolute
    // path is turned into one.
    const QString Relative = QString::fromStdString(
        std::filesystem::relative(Temp.filePath("index.html").toStdString(), GetAppFolder()).string());

    const QString Title = QStringLiteral("Tessora Help Test");
    ShowHelpWindow(Title, Relative);
    int Count = 0;
    // qobject_cast also checks that the window found is a THelpWindow.
    auto* Window = qobject_cast<THelpWindow*>(TopLevelTitled(Title, &Count));
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Count, 1);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->toPlainText().contains("Getting started"));

    // A second call with the same title reuses the open window instead of making another one, and
    // leaves it maximized.
    ShowHelpWindow(Title, Relative);
    EXPECT_EQ(TopLevelTitled(Title, &Count), Window);
    EXPECT_EQ(Count, 1);
    EXPECT_TRUE(Window->windowState() & Qt::WindowMaximized);
    // The window is a top-level widget found by its title, so the test deletes it itself to leave
    // no window behind for later tests.
    delete Window;
}

TEST(HelpWindow, AMissingManualIsSaidSo) {
    // The manual path does not exist, so the window shows a notice in place of content.
    THelpWindow Window(QStringLiteral("Help"), QStringLiteral("/no/such/manual.html"));
    EXPECT_TRUE(Window.toPlainText().contains("could not be found"));
}

namespace {

// Catches the addresses ShellOpen hands to the desktop, so no real program starts.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object for five schemes, so QDesktopServices::openUrl calls Open instead of
    // starting a desktop program.
    TUrlCatcher() {
        for (const char* Scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(Scheme, this, "Open");
    }
    // Removes the handlers again so that later tests open URLs normally.
    ~TUrlCatcher() override {
        for (const char* Scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(Scheme);
    }
    QList<QUrl> Urls;

public slots:
    // This must stay a slot because setUrlHandler calls it by name.
    void Open(const QUrl& Url) { Urls << Url; }
};

}  // namespace

TEST(ShellOpen, AddressesDocumentsAndFoldersGoToTheDesktop) {
    TUrlCatcher Catcher;
    QTemporaryDir Temp;
    QFile Document(Temp.filePath("manual.html"));
    ASSERT_TRUE(Document.open(QIODevice::WriteOnly));
    Document.close();
    ShellOpen("http://www.example.org/tessora");
    ShellOpen("mailto:support@example.org");
    ShellOpen(Temp.path());
    ShellOpen(QDir::toNativeSeparators(Document.fileName()));
    ShellOpen("javascript:alert(1)");  // not an address the desktop should run
    ShellOpen("");
    // Only four URLs arrive, in call order: the web and mail addresses as given, and the folder
    // and the document as file URLs of their paths. The javascript address and the empty string
    // are never passed on.
    EXPECT_EQ(Catcher.Urls, QList<QUrl>({QUrl("http://www.example.org/tessora"), QUrl("mailto:support@example.org"),
                                         QUrl::fromLocalFile(Temp.path()), QUrl::fromLocalFile(Document.fileName())}));
}

#ifndef _WIN32
TEST(ShellOpen, ProgramsStartDetachedWithArgumentsNeverThroughAShell) {
    TUrlCatcher Catcher;
    QTemporaryDir Temp;
    const QString Script = Temp.filePath("record.sh");
    const QString Output = Temp.filePath("args.txt");
    QFile File(Script);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The script writes its working folder and then each argument in brackets to a temporary file,
    // and renames that file to Output only at the end, so Output appears complete.
    File.write("#!/bin/sh\npwd > \"$0.tmp\"\nfor a in \"$@\"; do echo \"[$a]\" >> \"$0.tmp\"; done\n"
               "mv \"$0.tmp\" \"" +
               Output.toUtf8() + "\"\n");
    File.close();
    // Execute permission for the owner lets the script be started directly.
    File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The argument string mixes quoting with shell syntax; if a shell read it, touch would run and
    // create the files checked below.
    ShellOpen(Script, QStringLiteral("one \"two words\" $(touch pwned) ;touch pwned2"));
    // The program runs detached, so the test polls for Output for up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Output); }, 10000));
    QFile Result(Output);
    ASSERT_TRUE(Result.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Result.readAll());
    // The expected text shows that the working folder is the script's own folder, that words split
    // at spaces while double quotes keep "two words" together, and that $( ) and ; are passed on
    // unchanged.
    EXPECT_EQ(Text,
              QDir(Temp.path()).canonicalPath() + "\n[one]\n[two words]\n[$(touch]\n[pwned)]\n[;touch]\n[pwned2]\n");
    EXPECT_FALSE(QFile::exists(Temp.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(Temp.filePath("pwned2")));
    // Starting a program never goes through the desktop URL handlers.
    EXPECT_TRUE(Catcher.Urls.isEmpty());
}
#endif

#include "test_window_helpers.moc"
