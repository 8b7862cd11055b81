#pragma once
// TIconWizard, the Icon Wizard: a borderless, shaped window that leads through one conversion in six
// pages (start, file list, resolution and filter, transparency and colour depth,
// destination, processing). It has no option controls of its own: while it is shown it
// borrows the main window's queue views, option controls, progress display and hint line,
// and gives each back exactly as it was when it closes. The run it starts is the main
// window's run over the main window's queue.
//
// The main window hands it a TWizardLoan: the pages whose typed lists say what each step
// borrows, the main window's own lent controls, and what to call back. The wizard knows
// nothing else of the main window.
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLayout;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class TBatchRun;
class TFileQueuePage;
class TIconOptionsPage;
class TLanguageManager;
class TProcessingPage;
class TkbsFormDrag;
struct TFadeClock;

// What the main window lends the Icon Wizard for its life.
struct TWizardLoan {
    // The window the wizard stands in for: it takes its place and its style, and hides it.
    QWidget* MainWindow = nullptr;
    // The welcome page's picture, shown on the start page.
    QPixmap Logo;
    TLanguageManager* Languages = nullptr;
    const TFadeClock* FadeClock = nullptr;
    // The pages the borrowing table takes controls from, and the run the wizard starts.
    TFileQueuePage* Queue = nullptr;
    TIconOptionsPage* Options = nullptr;
    TProcessingPage* Processing = nullptr;
    TBatchRun* Run = nullptr;
    // The main window's own lent controls: the About picture and its label, the hint line.
    QWidget* AboutPicture = nullptr;
    QWidget* AboutLabel = nullptr;
    QWidget* HintLine = nullptr;

    // Starts the main window's run over its whole queue.
    std::function<void()> RunQueue;
    // Shows an HTML text in the hint line; an empty text clears it.
    std::function<void(const QString& Text)> ShowHint;
    // The wizard has closed at Position: the main window takes over there, or, with
    // EndProgram, closes and ends the program.
    std::function<void(QPoint Position, bool EndProgram)> ReturnToMainWindow;
    // The main window's secondary windows that are shown (About, images from folder).
    std::function<QList<QWidget*>()> ShownDialogs;
};

namespace Ui {
class TIconWizard;
}

// One control lent to the wizard, and everything needed to put it back.
struct TItemSettings {
    QPointer<QWidget> Control;
    QPointer<QWidget> OldParent;
    int OldLeft = 0;
    int OldTop = 0;
    QSize OldSize;
    // Its place in a layout of the old parent, when it lived in one: a grid cell, or a
    // slot of a box layout held by a placeholder so that siblings may leave and come
    // back in any order.
    QPointer<QLayout> OldLayout;
    QSpacerItem* Placeholder = nullptr;
    int Row = -1;
    int Column = -1;
    int RowSpan = 1;
    int ColumnSpan = 1;
    int Stretch = 0;
    Qt::Alignment Alignment;
};

class TIconWizard : public QWidget {
    Q_OBJECT
public:
    // Shows Text in a warning box with an OK button.
    using TWarningBox = std::function<void(QWidget* Parent, const QString& Text)>;

    explicit TIconWizard(TWizardLoan Loan);
    ~TIconWizard() override;

    // Moves Control into NewParent. Without a layout in NewParent the control keeps its
    // left and top, which then count in NewParent, moved by LeftShift and TopShift; a
    // layout of NewParent places it instead (a grid in the cell it had in its old grid).
    void BorrowControl(QWidget* Control, QWidget* NewParent, int TopShift, int LeftShift);
    // Puts Item's control back: parent, layout place, geometry; its visibility is kept.
    void RestoreControl(TItemSettings& Item);
    // Gives back every borrowed control, oldest first; the wizard's end does it too.
    void RestoreBorrowedControls();
    const std::vector<std::unique_ptr<TItemSettings>>& Borrowed() const { return FBorrowed; }

    void UpdateButtons();
    void NextClick();
    void BackClick();
    void HelpClick();
    // " &Close Wizard" returns to the main window; the title-bar close ends the program.
    void CloseWizardClick();
    void TitleCloseClick();
    // Raises the secondary windows and takes the NEXT and FINISH captions from the
    // hidden labels; runs at every activation.
    void FormActivate();

    // The description of filter Index of the main window's filter list.
    QString FilterDescription(int Index) const;
    void ShowFilterDescription(int Index);
    void ScrollDescription(int Lines);

    QStackedWidget* PageControl() const;
    QWidget* ActivePage() const;
    QPushButton* NextButton() const;
    QPushButton* BackButton() const;
    QPlainTextEdit* Memo1() const;
    const QString& NextHint() const { return FNextHint; }
    const QString& BackHint() const { return FBackHint; }
    bool ExitOnClose() const { return FExitOnClose; }
    // True from FINISH (or RUN AGAIN) until the run it started has ended.
    bool RunGoing() const { return FRunGoing; }

    void SetWarningBox(TWarningBox Box) { FWarningBox = std::move(Box); }

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyStyle();
    void ConnectControls();
    void CreateTexts();
    void BorrowMainWindowControls();
    // Chains the controls of FHomeTabOrder that are now in Window in that order.
    void ChainInHomeOrder(QWidget* Window);
    void RefreshCaptions();
    void PlaceButtonBar();
    void ShowStepName();
    void MovePage(int Direction);
    QWidget* PageWithTag(int Tag) const;
    int ActiveTag() const;
    QString Text(const char* Name) const;
    void ShowHint(QWidget* Control);
    // The run's end: NEXT offers "&RUN AGAIN", and a close asked for during the run happens.
    void RunEnded();

    TWizardLoan FLoan;
    std::unique_ptr<Ui::TIconWizard> ui;
    QString FNextHint;
    QString FBackHint;
    // NEXT or BACK while the pointer rests on it: its hint names a step that a click changes.
    QPointer<QWidget> FPointedButton;
    TkbsFormDrag* FDrag = nullptr;
    bool FExitOnClose = false;
    std::vector<std::unique_ptr<TItemSettings>> FBorrowed;
    // The main window's Tab order before the lending: a control given a new parent goes to
    // the end of its chain, so both windows are re-chained in this order.
    QList<QPointer<QWidget>> FHomeTabOrder;

    QString FNextCaption;
    QString FFinishCaption;
    QObject* FTexts = nullptr;  // texts shown from code, translated with the form
    QPixmap FBackground;
    TWarningBox FWarningBox;
    bool FRunGoing = false;
    bool FCloseAfterRun = false;
    bool FClosing = false;
};
