// The Icon Wizard over a real main window: borrowing and returning the main window's
// controls, the page sequence with its captions and hints, the run, the ways of closing,
// the filter descriptions and the language.
#include "BatchRun.h"
#include "FileQueuePage.h"
#include "IconOptionsPage.h"
#include "LanguageManager.h"
#include "ManualFadeClock.h"
#include "ProcessingPage.h"
#include "QtTestMain.h"
#include "RunToEnd.h"
#include "SettingsSandbox.h"
#include "fIconWizard.h"
#include "fImgFromFolder.h"
#include "fTessora.h"
#include "kbsSystemTreeView.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Wraps text the way the hint line shows it, so expected hints can be compared as whole strings.
QString Centred(const QString& Text) { return QStringLiteral("<P align=\"center\">") + Text + QStringLiteral("</P>"); }

// Where a control is: parent, geometry, visibility, and its slot in the parent's layout.
struct TPlace {
    // A control counts as back home only when every field matches, since the defaulted == compares
    // them all. An Index of -1 means no layout slot.
    QWidget* Parent = nullptr;
    QRect Geometry;
    bool Hidden = false;
    QLayout* Layout = nullptr;
    int Index = -1;
    int Row = -1, Column = -1, RowSpan = 0, ColumnSpan = 0;
    bool operator==(const TPlace&) const = default;
};

// Searches the nested layouts depth first. It returns the layout that directly holds the control
// and sets Index to its slot there. On a null root or a miss it returns null and leaves Index
// untouched.
QLayout* LayoutOf(QLayout* Root, QWidget* Control, int& Index) {
    if (!Root) return nullptr;
    for (int I = 0; I < Root->count(); ++I) {
        if (Root->itemAt(I)->widget() == Control) {
            Index = I;
            return Root;
        }
        if (QLayout* Found = LayoutOf(Root->itemAt(I)->layout(), Control, Index)) return Found;
    }
    return nullptr;
}

// A layout decides the geometry of its controls, and a grid places by cell, not by order.
TPlace PlaceOf(QWidget* Control) {
    // The parent's layout recomputes the geometry of controls it holds, so geometry is compared
    // only for free controls.
    TPlace Place{Control->parentWidget(), Control->geometry(), Control->isHidden()};
    Place.Layout = LayoutOf(Place.Parent ? Place.Parent->layout() : nullptr, Control, Place.Index);
    if (Place.Layout) Place.Geometry = QRect();
    if (auto* Grid = qobject_cast<QGridLayout*>(Place.Layout)) {
        // In a grid the cell is what matters. The slot index is cleared, so a control put back
        // into the same cell at another index still compares equal.
        Grid->getItemPosition(Place.Index, &Place.Row, &Place.Column, &Place.RowSpan, &Place.ColumnSpan);
        Place.Index = -1;
    }
    return Place;
}

// GoogleTest uses this to print both places when an EXPECT_EQ on TPlace fails.
std::ostream& operator<<(std::ostream& Out, const TPlace& Place) {
    const QRect& G = Place.Geometry;
    return Out << (Place.Parent ? Place.Parent->objectName().toStdString() : "none") << " " << G.x() << "," << G.y()
               << " " << G.width() << "x" << G.height() << (Place.Hidden ? " hidden" : "") << " slot " << Place.Index
               << " cell " << Place.Row << "," << Place.Column;
}

// Returns the path with native separators, the form the queue keeps, so its file list can be
// compared with the returned path directly.
QString MakePng(const QString& Folder, const QString& Name) {
    QImage Image(QSize(40, 30), QImage::Format_ARGB32);
    Image.fill(QColor(200, 60, 40));
    const QString Path = QDir(Folder).filePath(Name);
    EXPECT_TRUE(Image.save(Path, "PNG"));
    return QDir::toNativeSeparators(Path);
}

class IconWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The clock and both warning boxes are set before any window is shown. Warnings from the
        // run and from the wizard then land in one list instead of dialogs.
        Form.SetFadeClock(Clock.Clock());
        // The run's log goes into the temporary folder, which is removed with the fixture.
        Form.BatchRun()->SetLogFileName(Dir.filePath("progressLog.txt"));
        Form.BatchRun()->SetWarningBox([this](QWidget*, const QString& Text) { Warnings << Text; });
        Wizard = Form.CreateIconWizard();
        Wizard->SetWarningBox([this](QWidget*, const QString& Text) { Warnings << Text; });
    }
    void TearDown() override { Form.Languages().SetLanguageIndex(0); }

    template <class T = QWidget> T* Child(const QObject* Root, const char* Name) const {
        T* Found = Root->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(Found, nullptr) << Name;
        return Found;
    }
    QWidget* Main(const char* Name) const { return Child(&Form, Name); }
    QString Page() const { return Wizard->ActivePage()->objectName(); }
    // The hint line, lent to the wizard while it is shown.
    QString HintPanel() const {
        // While the wizard is shown the hint label is its child; otherwise it is read on the main
        // window.
        auto* Line = Wizard->findChild<QLabel*>(QStringLiteral("HTMLabel1"));
        return (Line ? Line : Child<QLabel>(&Form, "HTMLabel1"))->text();
    }
    void OpenFromMainWindow() {
        Child<QAbstractButton>(&Form, "AdvGlowButton7")->click();
        Wizard->FormActivate();  // no window manager activates it offscreen
    }
    void Hover(QWidget* Control) const {
        // An enter event at a point inside the control sets off its hover hint without moving a
        // real pointer.
        QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(Control, &Enter);
    }
    // Sets the options on the controls as the wizard shows them.
    void ChooseOptions(const QString& Output) {
        // RadioButton3 is still checked on the main window afterwards, so it and RadioButton2 do
        // not exclude each other. The combo index and the output folder are read back there as
        // well.
        for (const char* Box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox5", "CheckBox6"})
            Child<QCheckBox>(Wizard, Box)->setChecked(false);
        Child<QCheckBox>(Wizard, "CheckBox4")->setChecked(true);
        Child<QComboBox>(Wizard, "cxComboBox1")->setCurrentIndex(2);
        Child<QCheckBox>(Wizard, "cxCheckBox6")->setChecked(false);
        Child<QCheckBox>(Wizard, "cxCheckBox3")->setChecked(true);
        Child<QRadioButton>(Wizard, "RadioButton3")->setChecked(true);
        Child<QRadioButton>(Wizard, "RadioButton2")->setChecked(true);
        Child<QLineEdit>(Wizard, "JvDirectoryEdit1")->setText(Output);
    }
    void GoTo(const char* PageName) {
        // At most six NEXT clicks, stopping on the named page. The ASSERT fails if a page refuses
        // to go on, such as the file list with an empty queue.
        for (int Step = 0; Step < 6 && Page() != PageName; ++Step) Wizard->NextButton()->click();
        ASSERT_EQ(Page(), PageName);
    }

    // Members are built in declaration order, so the settings folder, temporary folder and clock
    // exist before the main window is constructed.
    const QString SettingsFolder = SandboxSettingsFolder();
    QTemporaryDir Dir;
    TManualFadeClock Clock;
    TTessoraMainForm Form;
    TIconWizard* Wizard = nullptr;
    QStringList Warnings;
};

// Every control of the borrowing table, found on the main window before the first showing.
QList<QWidget*> BorrowedControls(TTessoraMainForm& Form) {
    // Gathers the lent controls from the main window's direct children, the queue and options
    // pages, every direct child of three group boxes and the processing page's panel. The count is
    // compared with the wizard's borrowed list.
    QList<QWidget*> Controls;
    for (const char* Name : {"Image8", "JvLabel2", "HTMLabel1"})
        Controls << Form.findChild<QWidget*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly);
    for (const char* Name : {"ToolBar1", "cxPageControl1", "Panel2"})
        Controls << Form.QueuePage()->findChild<QWidget*>(QString::fromLatin1(Name));
    for (const char* Name :
         {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox256", "CheckBoxPng256",
          "CheckBox7", "Label1", "Label2", "JvSpinEdit1", "JvSpinEdit2", "CheckBox10", "CheckBox11", "Label13",
          "cxComboBox1", "cxCheckBoxLinear", "cxCheckBoxSharpen"})
        Controls << Form.OptionsPage()->findChild<QWidget*>(QString::fromLatin1(Name));
    for (const char* Group : {"JvGroupBox3", "JvGroupBox4", "JvGroupBox1"})
        Controls << Form.OptionsPage()
                        ->findChild<QWidget*>(QString::fromLatin1(Group))
                        ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    Controls << Form.ProcessingPage()
                    ->findChild<QWidget*>(QStringLiteral("JvPanel6"))
                    ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return Controls;
}

TEST_F(IconWizardTest, OpeningAndClosingFiveTimesReturnsEveryControlToItsPlace) {
    Form.show();
    // The state a close leaves the processing page in, so that only the lending differs.
    Form.BeginRunDisplay();
    Form.EndRunDisplay();
    QCoreApplication::processEvents();
    const QList<QWidget*> Controls = BorrowedControls(Form);
    // More than 40 controls guards against the lookups quietly finding almost nothing.
    ASSERT_GT(Controls.size(), 40);
    QList<TPlace> Before;
    // Places are recorded after show and processEvents, so the layouts have settled before the
    // first lending.
    for (QWidget* Control : Controls) Before << PlaceOf(Control);
    QWidget* Label3 = Child(Form.ProcessingPage(), "Label3");
    const QPoint Label3Home = Label3->pos();
    QWidget* CheckBox10 = Child(Form.OptionsPage(), "CheckBox10");
    const TPlace CheckBox10Home = PlaceOf(CheckBox10);

    for (int Round = 1; Round <= 5; ++Round) {
        SCOPED_TRACE(Round);
        // The main window moves each round. The wizard must open at its position, and after
        // closing the main window takes the wizard's last position, (140, 90 + Round).
        Form.move(100 + 10 * Round, 80);
        OpenFromMainWindow();
        ASSERT_TRUE(Wizard->isVisible());
        EXPECT_FALSE(Form.isVisible());
        EXPECT_EQ(Wizard->pos(), Form.pos());
        EXPECT_EQ(Page(), "tsStart");
        EXPECT_EQ(Wizard->Borrowed().size(), std::size_t(Controls.size()));
        for (QWidget* Control : Controls)
            EXPECT_TRUE(Wizard->isAncestorOf(Control)) << Control->objectName().toStdString();
        EXPECT_TRUE(Form.QueuePage()->ConvertButton()->isHidden());
        EXPECT_TRUE(Form.QueuePage()->QuickConvertButton()->isHidden());
        // Free controls move by their shifts; controls of a grid keep their cell.
        EXPECT_EQ(Label3->pos(), Label3Home + QPoint(0, -50));
        const TPlace Lent = PlaceOf(CheckBox10);
        EXPECT_EQ(Lent.Parent->objectName(), "ResolutionPanel");
        EXPECT_EQ(std::tie(Lent.Row, Lent.Column, Lent.ColumnSpan),
                  std::tie(CheckBox10Home.Row, CheckBox10Home.Column, CheckBox10Home.ColumnSpan));

        Wizard->move(140, 90 + Round);
        Child<QAbstractButton>(Wizard, "CloseButton")->click();
        QCoreApplication::processEvents();
        ASSERT_FALSE(Wizard->isVisible());
        ASSERT_TRUE(Form.isVisible());
        EXPECT_EQ(Form.pos(), QPoint(140, 90 + Round));
        EXPECT_TRUE(Wizard->Borrowed().empty());
        // Each control is compared with its own recorded place, and operator<< prints both on a
        // mismatch.
        for (int I = 0; I < Controls.size(); ++I)
            EXPECT_EQ(PlaceOf(Controls[I]), Before[I]) << Controls[I]->objectName().toStdString();
    }
    // After five rounds the main window still shows the file list page and its matching button
    // stays checked.
    EXPECT_EQ(Child<QStackedWidget>(&Form, "cxPageControl4")->currentWidget()->objectName(), "tsFileList");
    EXPECT_TRUE(Child<QAbstractButton>(&Form, "AdvGlowButton2")->isChecked());
}

// Esc closes the wizard as its close button does, wherever the focus is.
TEST_F(IconWizardTest, EscapeClosesTheWizardAndHandsBackTheMainWindow) {
    Form.show();
    OpenFromMainWindow();
    ASSERT_TRUE(Wizard->isVisible());
    Wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Wizard));
    // Focus goes to the NEXT button, so Escape is shown to work from a child control, not only
    // from the window.
    QWidget* Focus = Child(Wizard, "NextButton");
    Focus->setFocus();
    QTest::keyClick(Focus, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Wizard->isVisible());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Wizard->Borrowed().empty());
}

TEST_F(IconWizardTest, NextAndBackFollowThePagesWithTheirCaptionsAndHints) {
    Wizard->show();
    Wizard->FormActivate();
    QPushButton* Next = Wizard->NextButton();
    QPushButton* Back = Wizard->BackButton();
    EXPECT_EQ(Page(), "tsStart");
    EXPECT_FALSE(Back->isEnabled());
    EXPECT_EQ(Next->text(), "&NEXT");
    // NextHint names the page that NEXT leads to.
    EXPECT_EQ(Wizard->NextHint(), "File List");
    Back->click();
    EXPECT_EQ(Page(), "tsStart");

    // The start page leads on with an empty queue; the file list does not.
    Next->click();
    EXPECT_EQ(Page(), "tsFileList");
    Next->click();
    EXPECT_EQ(Page(), "tsFileList");
    // The warning arrives through the fixture's box, and the wizard stays on the file list.
    EXPECT_EQ(Warnings, QStringList{"No Files selected."});

    // One queued PNG lets the file list lead on.
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "a.png"));
    const struct {
        const char* Page;
        const char* NextCaption;
        const char* NextHint;
        const char* BackHint;
    } Steps[] = {{"tsRes", "&NEXT", "Transparency and Color Settings", "File List"},
                 {"tsTransp", "&NEXT", "Saving Options", "Resolution and Filter Options"},
                 {"tsDir", "&FINISH", "Start Icon Processing", "Transparency and Color Settings"}};
    for (const auto& Step : Steps) {
        Next->click();
        EXPECT_EQ(Page(), Step.Page);
        EXPECT_EQ(Next->text(), Step.NextCaption) << Step.Page;
        EXPECT_TRUE(Next->isEnabled() && Back->isEnabled()) << Step.Page;
        EXPECT_EQ(Wizard->NextHint(), Step.NextHint);
        EXPECT_EQ(Wizard->BackHint(), Step.BackHint);
    }
    Hover(Next);
    // The NEXT hint puts the step on a new line, and the BACK hint has two spaces after the colon.
    // Both are matched exactly.
    EXPECT_EQ(HintPanel(), Centred("<b>Next Step</b>: <br>Start Icon Processing"));
    Hover(Back);
    EXPECT_EQ(HintPanel(), Centred("<b>Back to Previous Step</b>:  Transparency and Color Settings"));
    Hover(Child(Wizard, "ResolutionPanel"));
    // A control with no hint of its own leaves an empty centred paragraph, not the previous hint.
    EXPECT_EQ(HintPanel(), Centred(""));
    // A click leaves the pointer on BACK: its hint names the step before the new page at once.
    Hover(Back);
    Back->click();
    EXPECT_EQ(HintPanel(), Centred("<b>Back to Previous Step</b>:  Resolution and Filter Options"));
    Back->click();
    EXPECT_EQ(HintPanel(), Centred("<b>Back to Previous Step</b>:  File List"));
    // Two BACK clicks from tsDir end on tsRes, whose NEXT caption goes back to &NEXT.
    EXPECT_EQ(Page(), "tsRes");
    EXPECT_EQ(Next->text(), "&NEXT");
    Wizard->close();
}

TEST_F(IconWizardTest, FinishRunsTheQueueOffersRunAgainAndTheMainWindowKeepsTheChoices) {
    // Output ends with a separator, so appending a file name gives a full path.
    const QString Output = QDir::toNativeSeparators(Dir.filePath("icons")) + QDir::separator();
    const QString Source = MakePng(Dir.path(), "logo.png");
    Wizard->show();
    Wizard->FormActivate();
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), Source);
    ChooseOptions(Output);
    GoTo("tsDir");

    struct {
        bool Seen = false, NextEnabled = true, BackEnabled = true;
        QString Page;
    } DuringRun;
    // With the wizard as context the connection ends when the wizard is destroyed. The lambda
    // records the buttons and page only when Running turns true, at the start of the run.
    QObject::connect(Form.BatchRun(), &TBatchRun::RunningChanged, Wizard, [&](bool Running) {
        if (!Running) return;
        DuringRun = {true, Wizard->NextButton()->isEnabled(), Wizard->BackButton()->isEnabled(), Page()};
    });
    // On tsDir this is FINISH, and it starts the run.
    Wizard->NextButton()->click();
    // The click has handed the run over: the wizard's window keeps working meanwhile.
    EXPECT_TRUE(Form.BatchRun()->Running());
    EXPECT_FALSE(Wizard->NextButton()->isEnabled());
    // Waits for the run started by FINISH to end.
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    EXPECT_TRUE(DuringRun.Seen);
    EXPECT_EQ(DuringRun.Page, "tsProcess");
    EXPECT_FALSE(DuringRun.NextEnabled);
    EXPECT_FALSE(DuringRun.BackEnabled);
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(Output + "logo.ico"));
    EXPECT_EQ(Page(), "tsProcess");
    EXPECT_EQ(Wizard->NextButton()->text(), "&RUN AGAIN");
    // After the run NEXT turns into RUN AGAIN and stays enabled, while BACK stays disabled.
    EXPECT_TRUE(Wizard->NextButton()->isEnabled());
    EXPECT_FALSE(Wizard->BackButton()->isEnabled());
    Wizard->FormActivate();  // coming back to the window keeps the offer
    EXPECT_TRUE(Wizard->NextButton()->isEnabled());

    // RUN AGAIN goes back to the file list with the NEXT caption restored.
    Wizard->NextButton()->click();
    EXPECT_EQ(Page(), "tsFileList");
    EXPECT_EQ(Wizard->NextButton()->text(), "&NEXT");

    Child<QAbstractButton>(Wizard, "CloseButton")->click();
    ASSERT_TRUE(Form.isVisible());
    // Showing the main window again does not bring back the stored options.
    EXPECT_TRUE(Child<QCheckBox>(&Form, "CheckBox4")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&Form, "CheckBox6")->isChecked());
    EXPECT_EQ(Child<QComboBox>(&Form, "cxComboBox1")->currentIndex(), 2);
    EXPECT_TRUE(Child<QCheckBox>(&Form, "cxCheckBox3")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&Form, "RadioButton3")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(&Form, "JvDirectoryEdit1")->text(), Output);
    // The queue keeps the processed file after the wizard closes, and the count label shows one
    // processed image.
    EXPECT_EQ(Form.QueuePage()->FileList(), QStringList{Source});
    EXPECT_EQ(Child<QLabel>(Form.ProcessingPage(), "Label15")->text(), "1");
    EXPECT_FALSE(Child(Form.ProcessingPage(), "Label14")->isHidden());
}

TEST_F(IconWizardTest, ClosingDuringARunWaitsForItsEnd) {
    const QString Output = QDir::toNativeSeparators(Dir.filePath("late")) + QDir::separator();
    Wizard->show();
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "one.png"));
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "two.png"));
    ChooseOptions(Output);
    GoTo("tsDir");
    bool StillLentWhenAsked = false;
    // Asks to close the moment the run starts. StillLentWhenAsked shows the close is held back,
    // and the checks after the run show it happens once the run ends.
    QObject::connect(Form.BatchRun(), &TBatchRun::RunningChanged, Wizard, [&](bool Running) {
        if (!Running) return;
        Child<QAbstractButton>(Wizard, "CloseButton")->click();
        StillLentWhenAsked = Wizard->isVisible() && !Wizard->Borrowed().empty();
    });
    Wizard->NextButton()->click();
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    EXPECT_TRUE(StillLentWhenAsked);
    // Both output files exist, so the held-back close did not cut the run short.
    EXPECT_TRUE(QFile::exists(Output + "one.ico"));
    EXPECT_TRUE(QFile::exists(Output + "two.ico"));
    EXPECT_FALSE(Wizard->isVisible());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Wizard->Borrowed().empty());
    // Home again: the processed count sits on the Processing page's panel.
    EXPECT_EQ(Child(Form.ProcessingPage(), "Label6")->parentWidget()->objectName(), "JvPanel6");
    EXPECT_EQ(Child<QLabel>(Form.ProcessingPage(), "Label15")->text(), "2");
}

// The wizard hides both convert buttons while it is shown; " &Close Wizard" brings back the
// one the queue calls for, before and after a run in the wizard.
TEST_F(IconWizardTest, ClosingBringsBackTheConvertButtonTheQueueCallsFor) {
    Form.show();
    QAbstractButton* Convert = Form.QueuePage()->ConvertButton();
    QAbstractButton* Quick = Form.QueuePage()->QuickConvertButton();
    OpenFromMainWindow();
    Child<QAbstractButton>(Wizard, "CloseButton")->click();
    ASSERT_TRUE(Form.isVisible());
    // With an empty queue closing brings back the quick convert button. After a run with a queued
    // file it brings back Convert and names its menu item to match.
    EXPECT_TRUE(Quick->isVisible());
    EXPECT_FALSE(Convert->isVisible());

    OpenFromMainWindow();
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "logo.png"));
    ChooseOptions(QDir::toNativeSeparators(Dir.filePath("icons")) + QDir::separator());
    GoTo("tsDir");
    Wizard->NextButton()->click();  // FINISH: the run
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));
    ASSERT_EQ(Wizard->NextButton()->text(), "&RUN AGAIN");
    Child<QAbstractButton>(Wizard, "CloseButton")->click();
    EXPECT_TRUE(Convert->isVisible());
    EXPECT_FALSE(Quick->isVisible());
    EXPECT_EQ(Form.QueuePage()->ConvertMenuItem()->text(), "&Convert Images");
}

// NEXT takes over the folder view's ticks without dropping the queued files whose ticks
// the user folded away.
TEST_F(IconWizardTest, NextFromTheFolderViewKeepsTheQueue) {
    const QString Source = MakePng(Dir.path(), "logo.png");
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), Source);
    Wizard->show();
    Wizard->FormActivate();
    GoTo("tsFileList");
    Child<QAbstractButton>(Wizard, "AdvGlowButton11")->click();  // "Folder View"
    ASSERT_TRUE(Form.QueuePage()->FolderViewShown());
    TSystemTreeForm* Tree = Form.FolderTree();
    // Collapses every root of the folder tree, hiding the ticked entries. NEXT must still keep the
    // queued file and raise no warning.
    for (const auto& Root : Tree->Model()->Root().Children) Tree->Tree()->collapse(Tree->Model()->IndexOf(Root.get()));
    Wizard->NextButton()->click();
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_EQ(Page(), "tsRes");
    EXPECT_EQ(Form.QueuePage()->FileList(), QStringList{Source});
    Wizard->close();
}

// Coming back to the wizard brings a shown images-from-folder dialog to the front.
TEST_F(IconWizardTest, ActivatingRaisesTheImagesFromFolderDialog) {
    // Counts ZOrderChange events, which a widget receives when it is raised. It returns false so
    // the events still reach the dialog.
    struct TRaiseCounter : QObject {
        int Raised = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            Raised += Event->type() == QEvent::ZOrderChange;
            return false;
        }
    } Counter;
    Form.show();
    Form.AddImagesFromFolder();
    ASSERT_NE(Form.ImagesFromFolderForm(), nullptr);
    ASSERT_TRUE(Form.ImagesFromFolderForm()->isVisible());
    OpenFromMainWindow();
    // The filter is installed after the wizard opens, so only the raise made by FormActivate is
    // counted.
    Form.ImagesFromFolderForm()->installEventFilter(&Counter);
    Wizard->FormActivate();
    EXPECT_GE(Counter.Raised, 1);
    Form.ImagesFromFolderForm()->removeEventFilter(&Counter);
    Form.ImagesFromFolderForm()->close();
    Wizard->close();
}

TEST_F(IconWizardTest, TitleBarCloseEndsTheProgramWithEveryControlAtHome) {
    QSignalSpy Closed(&Form, &TTessoraMainForm::Closed);
    Wizard->show();
    // Closing from the wizard's own title bar ends the program. Closed fires once and the controls
    // go home, for example CheckBox1 back under the options page.
    Child<QAbstractButton>(Wizard, "JvBitmapButton1")->click();
    EXPECT_TRUE(Wizard->ExitOnClose());
    EXPECT_FALSE(Wizard->isVisible());
    EXPECT_EQ(Closed.count(), 1);
    EXPECT_TRUE(Wizard->Borrowed().empty());
    EXPECT_TRUE(Form.OptionsPage()->isAncestorOf(Child(&Form, "CheckBox1")));
}

TEST_F(IconWizardTest, TheMemoDescribesTheSelectedFilter) {
    Wizard->show();
    auto* Filters = Child<QComboBox>(Wizard, "cxComboBox1");
    QPlainTextEdit* Memo = Wizard->Memo1();
    // The memo starts with the description of filter 6, the selected one.
    EXPECT_EQ(Memo->toPlainText(), Wizard->FilterDescription(6));  // shown with the selected filter
    EXPECT_EQ(Memo->toPlainText(),
              "Resizing with this algorithm produces no sharp transitions and tends to be a good compromise between "
              "the \"ringing\" effect of Lanczos and \"blurring\" of other methods.The Mitchell algorithm produces "
              "good results when enlarging pictures. It is also one of the slower filters.");
    Filters->setCurrentIndex(0);
    EXPECT_EQ(Memo->toPlainText(), "This filter is also relatively fast and produces smooth image.");
    Filters->setCurrentIndex(7);
    EXPECT_EQ(Memo->toPlainText(), "The image is simply stretched to the new size. This is the fastest method but "
                                   "produces the least smoothing.");
    // FilterDescription(-1) gives the text for the current selection, here filter 7.
    EXPECT_EQ(Wizard->FilterDescription(-1), Memo->toPlainText());

    Filters->setCurrentIndex(6);  // long enough to scroll in the small memo
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "a.png"));
    GoTo("tsRes");
    QCoreApplication::processEvents();
    QScrollBar* Bar = Memo->verticalScrollBar();
    ASSERT_GT(Bar->maximum(), 0);
    EXPECT_EQ(Bar->value(), 0);
    // Each scroll button moves the memo by one step.
    Child<QAbstractButton>(Wizard, "ScrollDownButton")->click();
    EXPECT_EQ(Bar->value(), 1);
    Child<QAbstractButton>(Wizard, "ScrollUpButton")->click();
    EXPECT_EQ(Bar->value(), 0);
    Wizard->close();
}

TEST_F(IconWizardTest, GermanReachesTheWizardAndItsLentControlsWhileOpen) {
    // Language files are read from the source tree's data/lang folder before switching.
    Form.Languages().ScanForLanguageFiles(QStringLiteral(TESSORA_SOURCE_DIR "/data/lang"));
    Wizard->show();
    Wizard->FormActivate();
    // Switching while the wizard is open changes its own captions, a lent control and the memo.
    // After SetLanguageID(1031) the expected texts are German.
    Form.Languages().SetLanguageID(1031);
    EXPECT_EQ(Wizard->NextButton()->text(), "&WEITER");
    EXPECT_EQ(Child<QCheckBox>(Wizard, "CheckBox7")->text(), QString::fromUtf8("Eigene Größe"));  // a lent control
    EXPECT_TRUE(Wizard->Memo1()->toPlainText().startsWith("Dieses Verfahren"));
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "a.png"));
    GoTo("tsDir");
    EXPECT_EQ(Wizard->NextButton()->text(), "&FERTIG");
    // Switching back gives the English texts again, including FINISH on the last page and the lent
    // control's caption.
    Form.Languages().SetLanguageID(1033);
    EXPECT_EQ(Wizard->NextButton()->text(), "&FINISH");
    EXPECT_EQ(Child<QCheckBox>(Wizard, "CheckBox7")->text(), "Custom");
    Wizard->close();
}

}  // namespace
