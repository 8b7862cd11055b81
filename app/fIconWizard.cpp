/*
 * Stands in for the main window during one guided conversion: each showing hides the main window
 * and lends its queue views, option controls, progress display, About block and hint line into
 * this window's pages and title band. BorrowControl keeps one TItemSettings record per lent
 * control in FBorrowed, and RestoreBorrowedControls replays them in the same order when the wizard
 * closes or is destroyed. Paging goes by each page's "Tag" property: NEXT, BACK and UpdateButtons
 * all step through Tags 0 to 5. FRunGoing, FCloseAfterRun and FClosing let a close wait for the
 * run that FINISH starts, and keep a close from running twice while the fade is in progress.
 */
#include "fIconWizard.h"

#include "BatchRun.h"
#include "FileQueuePage.h"
#include "FormFades.h"
#include "HelpWindow.h"
#include "IconOptionsPage.h"
#include "LanguageManager.h"
#include "ProcessingPage.h"
#include "Skin.h"
#include "kbsFormDrag.h"
#include "ui_fIconWizard.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

namespace {

// Where the wizard shows the controls it borrows that are not placed by a layout: the
// About picture and its label in the title band, the hint line in the button bar.
constexpr int AboutTop = 10;
// BorrowMainWindowControls uses these gaps to end the About block AboutRightGap pixels left of the
// minimize button, with AboutLabelGap pixels between the picture and its label. PlaceButtonBar
// uses HintLeft and HintMargin to fit the hint line beside the button bar.
constexpr int AboutRightGap = 14;
constexpr int AboutLabelGap = 6;
constexpr int HintLeft = 14;
constexpr int HintMargin = 4;

// The texts the wizard shows from code (see CreateCodeTexts).
const TCodeText CodeTexts[] = {
    {"NoFiles", "No Files selected."},
    {"CloseAfterRun", "The Wizard closes when the conversion has finished."},
    {"Filter0", "This filter is also relatively fast and produces smooth image."},
    {"Filter1", "This filter produces sharp transition lines and is relatively fast. It produces reasonably good "
                "results with a little smoothing for both reduction and magnification."},
    {"Filter2", "The Hermite method creates noticeable smoothing but maintains a good degree of sharpness. It is "
                "relatively fast."},
    {"Filter3", "This filter is also relatively fast and produces smooth image, bordering on soft."},
    {"Filter4", "This method does not produce sharp transitions and may cause excessive blurring. It has the "
                "advantage of dampening noise and JPEG artifacts. B-spline is one of the slower filters."},
    {"Filter5", "This is a slow method but it usually produces the sharpest images. Under certain conditions, it may "
                "introduce some ringing patterns and emphasize JPEG artifacts."},
    {"Filter6", "Resizing with this algorithm produces no sharp transitions and tends to be a good compromise between "
                "the \"ringing\" effect of Lanczos and \"blurring\" of other methods.The Mitchell algorithm produces "
                "good results when enlarging pictures. It is also one of the slower filters."},
    {"Filter7", "The image is simply stretched to the new size. This is the fastest method but produces the least "
                "smoothing."},
};
// FilterDescription maps an index from 0 to 6 to the entry two places further on in CodeTexts,
// "Filter0" to "Filter6". Any other index, including 7, negatives and larger values, gets
// CodeTexts[9], the "Filter7" entry.
constexpr int FilterCount = 7;  // "Box" .. "Mitchell"; every other index is "None"

// The layout below Root that holds Control directly, with Control's index in it.
QLayout* LayoutHolding(QLayout* Root, const QWidget* Control, int& Index) {
    if (!Root) return nullptr;
    for (int I = 0; I < Root->count(); ++I) {
        QLayoutItem* Item = Root->itemAt(I);
        if (Item->widget() == Control) {
            Index = I;
            return Root;
        }
        if (QLayout* Found = LayoutHolding(Item->layout(), Control, Index)) return Found;
    }
    return nullptr;
}

// Hidden by the program rather than only not shown yet with a hidden window.
bool ExplicitlyHidden(const QWidget* Control) {
    // A widget that was never shown also carries WA_WState_Hidden. Only WA_WState_ExplicitShowHide
    // shows that hide() or show() was actually called on it.
    return Control->testAttribute(Qt::WA_WState_Hidden) && Control->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Qt hides a widget whose parent changes; a lent control keeps the visibility it had.
void SetParentKeepingVisibility(QWidget* Control, QWidget* Parent) {
    // Visibility has to be read before setParent, because after the reparenting every control
    // would read as hidden.
    const bool Hidden = ExplicitlyHidden(Control);
    Control->setParent(Parent);
    // show() here only clears the explicit hide. The control appears once its new window is
    // visible.
    if (!Hidden) Control->show();
}

// The %1 to %5 placeholders are filled with Skin colours, and the last one with a fixed hover
// colour. ApplyStyle appends this sheet after the main window's, so these rules follow the
// inherited ones.
QString StyleSheet() {
    return QStringLiteral(
               "QLabel#lblTitle { color: white; font-size: 12pt; font-weight: bold; }"
               "QLabel#lblStep { color: #c3cde0; font-size: 9pt; }"
               "QLabel#lblWizard { color: %1; font-size: 26pt; font-weight: bold; }"
               "QLabel[header=\"true\"] { color: %2; font-size: 9pt; }"
               "QLabel#HTMLabel1 { color: %3; }"
               "QPushButton#HelpButton, QPushButton#CloseButton, QPushButton#BackButton { background: %4; }"
               "QPushButton#HelpButton:hover, QPushButton#CloseButton:hover, QPushButton#BackButton:hover"
               "  { background: %5; }"
               "QPushButton#BackButton:disabled, QPushButton#NextButton:disabled { background: #3a4761; color: "
               "#8b97ad; }"
               "QToolButton#JvBitmapButton1, QToolButton#JvBitmapButton3 { border: none; border-radius: 6px; }"
               "QToolButton#JvBitmapButton3:hover { background: rgba(255,255,255,30); }"
               "QToolButton#JvBitmapButton1:hover { background: #e5484d; }"
               "QPlainTextEdit#Memo1 { background: white; border: 1px solid #dfe5ee; border-radius: 4px; color: %2; }")
        .arg(Skin::Accent.name(), Skin::Text.name(), Skin::HintText.name(), Skin::SidebarLight.name(),
             QColor(0x3b, 0x50, 0x78).name());
}

}  // namespace

// Construction only builds and styles the wizard's own widgets. Nothing is borrowed until
// showEvent runs.
TIconWizard::TIconWizard(TWizardLoan Loan)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FLoan(std::move(Loan)),
      ui(std::make_unique<Ui::TIconWizard>()) {
    ui->setupUi(this);
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPointSize(8);
    setFont(Font);
    CreateTexts();
    ApplyStyle();

    FExitOnClose = false;
    // The drag helper is owned through Qt parenting. The Skin mask decides which parts of the
    // frameless window start a move.
    FDrag = new TkbsFormDrag(this);
    FDrag->SetMask(Skin::WizardDragMask());
    FDrag->SetActive(true);

    const QWidget* const Pages[] = {ui->tsStart, ui->tsFileList, ui->tsRes, ui->tsTransp, ui->tsDir, ui->tsProcess};
    // Each page's Tag is its position in Pages: start 0, file list 1, and so on up to processing
    // 5. ActiveTag, PageWithTag, MovePage and the switch in UpdateButtons all depend on this
    // numbering.
    for (int Tag = 0; Tag < int(std::size(Pages)); ++Tag) const_cast<QWidget*>(Pages[Tag])->setProperty("Tag", Tag);
    ui->cxPageControl1->setCurrentWidget(ui->tsStart);
    FLoan.Queue->ShowListView();
    setFixedSize(Skin::WizardSize);
    // Without a frame, the window's shape comes entirely from this outline mask.
    setMask(Skin::Outline(Skin::WizardSize));

    ConnectControls();
    // On the start page this disables BACK. NEXT's caption stays empty until RefreshCaptions reads
    // the caption labels.
    UpdateButtons();
}

TIconWizard::~TIconWizard() {
    // Whatever is still lent goes home before the wizard's widgets, its holders, are deleted.
    RestoreBorrowedControls();
}

void TIconWizard::CreateTexts() {
    // Each code text becomes a property of FTexts, and Text() reads it back by name.
    FTexts = CreateCodeTexts(this, "WizardTexts", CodeTexts);
    // Set by code: the step name in the title band and the captions of NEXT.
    ui->lblStep->setProperty("lngProperties", QStringList());
    ui->NextButton->setProperty("lngProperties", QStringList{QStringLiteral("accessibleName")});
}

// An unknown name gives an invalid QVariant, so the result is an empty string.
QString TIconWizard::Text(const char* Name) const { return FTexts->property(Name).toString(); }

void TIconWizard::ApplyStyle() {
    const QColor Light(0xdb, 0xe4, 0xf3);
    ui->LogoIcon->setPixmap(Skin::AppIcon().pixmap(28, 28));
    ui->JvBitmapButton3->setIcon(Skin::Glyph(Skin::TGlyph::gMinimize, Light, 20));
    ui->JvBitmapButton1->setIcon(Skin::Glyph(Skin::TGlyph::gClose, Light, 20));
    ui->ScrollUpButton->setArrowType(Qt::UpArrow);
    ui->ScrollDownButton->setArrowType(Qt::DownArrow);
    for (QWidget* Decoration : std::initializer_list<QWidget*>{ui->LogoIcon, ui->lblTitle, ui->lblStep})
        Decoration->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->ResolutionGrid->setHorizontalSpacing(12);
    ui->ResolutionGrid->setContentsMargins(10, 12, 10, 10);
    // A few lines: longer descriptions scroll with the two buttons beside it.
    ui->Memo1->setFixedHeight(5 * ui->Memo1->fontMetrics().lineSpacing() + 12);
    ui->NextButton->setDefault(false);
    ui->CloseButton->setDefault(true);
    // The borrowed controls bring no style with them: the wizard carries the main
    // window's rules, then its own.
    setStyleSheet(FLoan.MainWindow->styleSheet() + StyleSheet());
}

void TIconWizard::ConnectControls() {
    connect(ui->NextButton, &QPushButton::clicked, this, &TIconWizard::NextClick);
    connect(ui->RunAgainButton, &QPushButton::clicked, this, &TIconWizard::NextClick);
    connect(ui->BackButton, &QPushButton::clicked, this, &TIconWizard::BackClick);
    connect(ui->HelpButton, &QPushButton::clicked, this, &TIconWizard::HelpClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TIconWizard::CloseWizardClick);
    // Esc closes the wizard as its close button does, whichever control has the focus.
    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    Escape->setContext(Qt::WindowShortcut);
    connect(Escape, &QShortcut::activated, this, &TIconWizard::CloseWizardClick);
    connect(ui->JvBitmapButton1, &QToolButton::clicked, this, &TIconWizard::TitleCloseClick);
    // The title band's minimize button. The close button beside it goes through TitleCloseClick,
    // which also ends the program.
    connect(ui->JvBitmapButton3, &QToolButton::clicked, this, [this] { showMinimized(); });
    connect(ui->ScrollUpButton, &QToolButton::clicked, this, [this] { ScrollDescription(-1); });
    connect(ui->ScrollDownButton, &QToolButton::clicked, this, [this] { ScrollDescription(1); });
    // The title band shows the new page's "hint" text on every page change.
    connect(ui->cxPageControl1, &QStackedWidget::currentChanged, this, &TIconWizard::ShowStepName);
    connect(FLoan.Languages, &TLanguageManager::LanguageChanged, this, [this] {
        // This is the state RunEnded leaves: the processing page, no run going, NEXT enabled. NEXT
        // holds a copy of RUN AGAIN's text in the old language, so after RefreshCaptions it copies
        // the retranslated text again.
        const bool OffersRunAgain = ActiveTag() == 5 && !FRunGoing && ui->NextButton->isEnabled();
        RefreshCaptions();
        if (OffersRunAgain) ui->NextButton->setText(ui->RunAgainButton->text());
        ShowStepName();
        ShowFilterDescription(int(FLoan.Options->ResamplingFilter()));
    });
    // While hidden the memo is not updated; showEvent fills it from the current filter anyway.
    connect(FLoan.Options, &TIconOptionsPage::ResamplingFilterChanged, this, [this](int Index) {
        if (isVisible()) ShowFilterDescription(Index);
    });
    // Only the end of a run matters here. FRunGoing is set by NextClick, not by this signal.
    connect(FLoan.Run, &TBatchRun::RunningChanged, this, [this](bool Running) {
        if (!Running) RunEnded();
    });

    // The filter drives the hint line. Mouse tracking makes MouseMove arrive without a pressed
    // button, so a hint is rebuilt while the pointer rests on a button.
    for (QWidget* Watched : std::initializer_list<QWidget*>{ui->NextButton, ui->BackButton, ui->HelpButton,
                                                            ui->CloseButton, ui->ResolutionPanel, ui->FilterPanel}) {
        Watched->setMouseTracking(true);
        Watched->installEventFilter(this);
    }
    installEventFilter(this);
}

QStackedWidget* TIconWizard::PageControl() const { return ui->cxPageControl1; }
QWidget* TIconWizard::ActivePage() const { return ui->cxPageControl1->currentWidget(); }
QPushButton* TIconWizard::NextButton() const { return ui->NextButton; }
QPushButton* TIconWizard::BackButton() const { return ui->BackButton; }
QPlainTextEdit* TIconWizard::Memo1() const { return ui->Memo1; }

// A page without a "Tag" property reads as 0, the start page.
int TIconWizard::ActiveTag() const { return ActivePage()->property("Tag").toInt(); }

// Linear search over the stack. Returns null for a Tag no page has, such as -1 or 6.
QWidget* TIconWizard::PageWithTag(int Tag) const {
    for (int I = 0; I < ui->cxPageControl1->count(); ++I)
        if (QWidget* Page = ui->cxPageControl1->widget(I); Page->property("Tag").toInt() == Tag) return Page;
    return nullptr;
}

void TIconWizard::MovePage(int Direction) {
    // At either end nothing happens: BACK on Tag 0 asks for Tag -1, which PageWithTag does not
    // find.
    if (QWidget* Page = PageWithTag(ActiveTag() + Direction)) ui->cxPageControl1->setCurrentWidget(Page);
}

// Records the control's old parent, position, size and layout place before anything moves it. The
// record is appended to FBorrowed only after the move, so RestoreControl can undo each step.
void TIconWizard::BorrowControl(QWidget* Control, QWidget* NewParent, int TopShift, int LeftShift) {
    if (!Control || !NewParent) return;
    auto Item = std::make_unique<TItemSettings>();
    Item->Control = Control;
    Item->OldParent = Control->parentWidget();
    Item->OldLeft = Control->x();
    Item->OldTop = Control->y();
    Item->OldSize = Control->size();
    int Index = -1;
    // If the control sits in no layout of its old parent, OldLayout stays null and restoring gives
    // back only its parent and geometry.
    if (QLayout* Old = LayoutHolding(Item->OldParent ? Item->OldParent->layout() : nullptr, Control, Index)) {
        Item->OldLayout = Old;
        Item->Alignment = Old->itemAt(Index)->alignment();
        if (auto* Grid = qobject_cast<QGridLayout*>(Old)) {
            // Row and Column are filled only here. A Row of -1 marks a control that did not come
            // from a grid.
            Grid->getItemPosition(Index, &Item->Row, &Item->Column, &Item->RowSpan, &Item->ColumnSpan);
            Grid->removeWidget(Control);
        } else if (auto* Box = qobject_cast<QBoxLayout*>(Old)) {
            Item->Stretch = Box->stretch(Index);
            // takeAt removes only the layout item. Deleting that item leaves the control itself
            // alive.
            delete Box->takeAt(Index);
            // The zero-size fixed spacer keeps the slot's index. Controls lent from the same box
            // in any order then return to their own positions.
            Item->Placeholder = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            Box->insertItem(Index, Item->Placeholder);
        } else {
            Old->removeWidget(Control);
        }
    }
    // Its texts stay in its home form's section of the language files.
    if (!Control->property("lngSection").isValid()) {
        const QString Home = FLoan.Languages->HomeSection(Control);
        if (!Home.isEmpty()) Control->setProperty("lngSection", Home);
    }

    SetParentKeepingVisibility(Control, NewParent);
    // With no layout in NewParent, this position is final. For example, an old position of (100,
    // 40) with TopShift -50 becomes (100, -10).
    Control->move(Item->OldLeft + LeftShift, Item->OldTop + TopShift);
    if (QLayout* New = NewParent->layout()) {
        auto* Grid = qobject_cast<QGridLayout*>(New);
        auto* Box = qobject_cast<QBoxLayout*>(New);
        // A control from a box or free placement that goes to a grid takes the last branch, where
        // addWidget puts it in the grid's next free cell.
        if (Grid && Item->Row >= 0) {
            Grid->addWidget(Control, Item->Row, Item->Column, Item->RowSpan, Item->ColumnSpan, Item->Alignment);
        } else if (Box) {
            int At = Box->count();
            // For example, with three items and a spacer last, the control is inserted at index 2,
            // above the spacer.
            if (At > 0 && Box->itemAt(At - 1)->spacerItem()) --At;  // stay above a closing spacer
            Box->insertWidget(At, Control, Item->Stretch, Item->Alignment);
        } else {
            New->addWidget(Control);
        }
    }
    FBorrowed.push_back(std::move(Item));
}

// When the control or its old parent has been destroyed, the QPointers are null and nothing is
// restored.
void TIconWizard::RestoreControl(TItemSettings& Item) {
    QWidget* Control = Item.Control;
    if (!Control || !Item.OldParent) return;
    // Reparenting only when needed avoids a needless hide and show of a control that already came
    // back.
    if (Control->parentWidget() != Item.OldParent) SetParentKeepingVisibility(Control, Item.OldParent);
    Control->setGeometry(Item.OldLeft, Item.OldTop, Item.OldSize.width(), Item.OldSize.height());
    if (!Item.OldLayout) return;
    // A control already in the grid is not added a second time.
    if (auto* Grid = qobject_cast<QGridLayout*>(Item.OldLayout.data()); Grid && Item.Row >= 0) {
        if (Grid->indexOf(Control) < 0)
            Grid->addWidget(Control, Item.Row, Item.Column, Item.RowSpan, Item.ColumnSpan, Item.Alignment);
    } else if (auto* Box = qobject_cast<QBoxLayout*>(Item.OldLayout.data())) {
        // A found placeholder is deleted and replaced by the control in the same slot. Without
        // one, the control goes to the end of the box.
        const int Slot = Item.Placeholder ? Box->indexOf(Item.Placeholder) : -1;
        if (Slot >= 0) {
            delete Box->takeAt(Slot);
            Box->insertWidget(Slot, Control, Item.Stretch, Item.Alignment);
        } else if (Box->indexOf(Control) < 0) {
            Box->addWidget(Control, Item.Stretch, Item.Alignment);
        }
        // The pointer is cleared in both cases, so the record never refers to a spacer it no
        // longer owns.
        Item.Placeholder = nullptr;
    } else if (Item.OldLayout->indexOf(Control) < 0) {
        Item.OldLayout->addWidget(Control);
    }
}

void TIconWizard::RestoreBorrowedControls() {
    // A record describes one lending; once its control is back it has done its work, so
    // the next showing starts from an empty list instead of putting controls back twice.
    for (const auto& Item : FBorrowed) RestoreControl(*Item);
    FBorrowed.clear();
    // Reparenting pushed the returned controls to the end of the main window's focus chain.
    // Re-chaining restores the order recorded before the lending.
    ChainInHomeOrder(FLoan.MainWindow);
}

// Skips destroyed controls and those now in another window, then links the rest pairwise. For
// example, with home order A, B, C where only B is in the wizard, the main window chains A to C.
void TIconWizard::ChainInHomeOrder(QWidget* Window) {
    QWidget* Previous = nullptr;
    for (const QPointer<QWidget>& Control : FHomeTabOrder) {
        if (!Control || Control->window() != Window) continue;
        if (Previous) QWidget::setTabOrder(Previous, Control);
        Previous = Control;
    }
}

// The home Tab order must be captured before the first BorrowControl, because each reparenting
// changes the main window's focus chain.
void TIconWizard::BorrowMainWindowControls() {
    FHomeTabOrder.clear();
    QWidget* Home = FLoan.MainWindow;
    // The walk starts after the window itself and stops when the chain comes back to it. Only
    // controls reachable by Tab are recorded.
    for (QWidget* W = Home->nextInFocusChain(); W && W != Home; W = W->nextInFocusChain())
        if (W->focusPolicy() & Qt::TabFocus) FHomeTabOrder << W;

    // Direct children are lent in reverse order. Each one becomes the newest child of its new
    // parent, so the old parent's first child is lent last.
    const auto ChildrenLastFirst = [](QWidget* Parent) {
        QList<QWidget*> Children = Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        std::reverse(Children.begin(), Children.end());
        return Children;
    };

    // The About picture and label go into the title band beside each other.
    QWidget* Image8 = FLoan.AboutPicture;
    QWidget* JvLabel2 = FLoan.AboutLabel;
    // They end left of the window buttons, so the step name has the band up to them.
    const int AboutWidth = Image8->width() + AboutLabelGap + JvLabel2->sizeHint().width();
    const int AboutLeft = ui->JvBitmapButton3->x() - AboutRightGap - AboutWidth;
    // BorrowControl adds the shifts to the old position. Shifting by the target minus the current
    // position therefore places the picture's top at AboutTop and its left at AboutLeft.
    BorrowControl(Image8, this, AboutTop - Image8->y(), AboutLeft - Image8->x());
    BorrowControl(JvLabel2, this, AboutTop - JvLabel2->y(),
                  AboutLeft + Image8->width() + AboutLabelGap - JvLabel2->x());

    const TWizardQueueControls Queue = FLoan.Queue->WizardQueueControls();
    BorrowControl(Queue.ViewSwitch, ui->QueueButtonHost, 0, 0);
    BorrowControl(Queue.Views, ui->QueueViewHost, 0, 0);
    BorrowControl(Queue.Buttons, ui->QueueButtonHost, 0, 0);

    // The large size and its coding are choices of this program beyond the classic sizes: the
    // wizard offers them too, in their cells of the options grid.
    const TWizardResolutionControls Resolution = FLoan.Options->WizardResolutionControls();
    // The group's first control lands at top 25, and the others keep their offsets to it. first()
    // needs each list to hold at least one control.
    const int FixedSizesShift = 25 - Resolution.FixedSizes.first()->y();
    for (QWidget* Control : Resolution.FixedSizes) BorrowControl(Control, ui->ResolutionPanel, FixedSizesShift, 0);
    const int CustomSizeShift = 25 - Resolution.CustomSize.first()->y();
    // The 70-pixel left shift, like every shift here, only counts when ResolutionPanel has no
    // layout to place the controls.
    for (QWidget* Control : Resolution.CustomSize) BorrowControl(Control, ui->ResolutionPanel, CustomSizeShift, 70);
    const QList<QWidget*> Filter = FLoan.Options->WizardFilterControls();
    const int FilterShift = 30 - Filter.first()->y();
    for (QWidget* Control : Filter) BorrowControl(Control, ui->FilterPanel, FilterShift, 0);

    for (QWidget* Child : ChildrenLastFirst(FLoan.Processing->WizardProgressPanel()))
        BorrowControl(Child, ui->ProcessPanel, -50, 0);
    const TWizardOptionGroups Groups = FLoan.Options->WizardOptionGroups();
    for (QWidget* Child : ChildrenLastFirst(Groups.Transparency)) BorrowControl(Child, ui->TransparencyPanel, 0, 0);
    for (QWidget* Child : ChildrenLastFirst(Groups.ColorDepth)) BorrowControl(Child, ui->ColorDepthPanel, 0, 0);
    for (QWidget* Child : ChildrenLastFirst(Groups.Destination))
        BorrowControl(Child, ui->DestinationPanel, -Groups.Destination->y(), 0);

    // The hint line runs along the button bar.
    QWidget* HTMLabel1 = FLoan.HintLine;
    // The hint line's top goes to HintMargin below the footer's top, and its left to HintLeft.
    // PlaceButtonBar later gives it its width and height.
    BorrowControl(HTMLabel1, this, Skin::WizardFooterTop + HintMargin - HTMLabel1->y(), HintLeft - HTMLabel1->x());
    ChainInHomeOrder(this);
}

// ensurePolished makes the style sheet's fonts apply before sizeHint measures the title. The step
// label then spans from the title's end to the About picture when that is lent, or to the edge of
// the drag area otherwise.
void TIconWizard::ShowStepName() {
    const QString Name = ActivePage()->property("hint").toString();
    // The title's length depends on the language: the step name starts after it.
    ui->lblTitle->ensurePolished();
    ui->lblStep->ensurePolished();
    ui->lblTitle->resize(ui->lblTitle->sizeHint().width(), ui->lblTitle->height());
    // For example, a title ending at x 150 starts the step at 166. An About picture at x 500 ends
    // it at 488, giving a width of 322. A negative width is clamped to 0.
    const int StepLeft = ui->lblTitle->geometry().right() + 16;
    const int StepRight =
        FLoan.AboutPicture->parentWidget() == this ? FLoan.AboutPicture->x() - 12 : Skin::WizardNoDragLeft + 4;
    ui->lblStep->setGeometry(StepLeft, 0, std::max(0, StepRight - StepLeft), ui->lblStep->height());
    ui->lblStep->setText(ui->lblStep->fontMetrics().elidedText(Name, Qt::ElideRight, ui->lblStep->width()));
}

// NEXT's widest width is measured by setting each caption in turn, and the shown text is put back
// afterwards. The bar sits 12 pixels from the right edge, centred in the footer. For example, a
// 50-pixel footer and a 30-pixel bar place it 10 pixels below the footer's top.
void TIconWizard::PlaceButtonBar() {
    // NEXT keeps one width for all its captions, so the bar does not jump between pages.
    ui->ButtonBar->ensurePolished();
    const QString Shown = ui->NextButton->text();
    int Widest = 0;
    for (const QString& Caption : {FNextCaption, FFinishCaption, ui->RunAgainButton->text(), Shown}) {
        ui->NextButton->setText(Caption);
        Widest = std::max(Widest, ui->NextButton->sizeHint().width());
    }
    ui->NextButton->setText(Shown);
    ui->NextButton->setMinimumWidth(Widest);
    const QSize Bar = ui->ButtonBar->sizeHint();
    const int BarHeight = Skin::WizardSize.height() - Skin::WizardFooterTop;
    ui->ButtonBar->setGeometry(Skin::WizardSize.width() - 12 - Bar.width(),
                               Skin::WizardFooterTop + (BarHeight - Bar.height()) / 2, Bar.width(), Bar.height());
    if (FLoan.HintLine->parentWidget() == this)
        FLoan.HintLine->setGeometry(HintLeft, Skin::WizardFooterTop + HintMargin, ui->ButtonBar->x() - HintLeft - 8,
                                    BarHeight - 2 * HintMargin);
}

// Order matters: captions are read first, UpdateButtons sets NEXT from them, and only then does
// PlaceButtonBar measure the buttons.
void TIconWizard::RefreshCaptions() {
    FNextCaption = ui->lNEXT->text();
    FFinishCaption = ui->lFINISH->text();
    UpdateButtons();
    PlaceButtonBar();
}

void TIconWizard::UpdateButtons() {
    const int Tag = ActiveTag();
    // At either end no neighbour page exists, and the previous hint is kept.
    if (QWidget* Next = PageWithTag(Tag + 1)) FNextHint = Next->property("hint").toString();
    if (QWidget* Back = PageWithTag(Tag - 1)) FBackHint = Back->property("hint").toString();
    switch (Tag) {
    case 0:
        ui->BackButton->setEnabled(false);
        ui->NextButton->setEnabled(true);
        ui->NextButton->setText(FNextCaption);
        break;
    case 1:
    case 2:
    case 3:
        ui->BackButton->setEnabled(true);
        ui->NextButton->setEnabled(true);
        ui->NextButton->setText(FNextCaption);
        break;
    case 4:
        ui->BackButton->setEnabled(true);
        ui->NextButton->setEnabled(true);
        ui->NextButton->setText(FFinishCaption);
        break;
    case 5:
        // On the processing page NEXT's hint names the start page. Its caption is not touched
        // here, so the RUN AGAIN text set by RunEnded stays.
        FNextHint = ui->tsStart->property("hint").toString();
        ui->BackButton->setEnabled(false);
        // After the run NEXT offers "&RUN AGAIN" (set by the main window's end of the run);
        // a later activation must not take that away.
        if (FRunGoing) ui->NextButton->setEnabled(false);
        break;
    default: break;
    }
    // When the pointer rests on NEXT or BACK, the hint is rebuilt for the neighbour steps of the
    // new page.
    if (FPointedButton) ShowHint(FPointedButton);
}

// On the file list, NEXT first turns the folder view's ticks into the queue, then refuses an empty
// queue. From the processing page, NEXT (RUN AGAIN) goes back to the file list. FRunGoing becomes
// true only on arriving at the processing page, which is FINISH on Tag 4.
void TIconWizard::NextClick() {
    TFileQueuePage* Queue = FLoan.Queue;
    if (ActivePage() == ui->tsFileList) {
        // Ticks in the folder view become the queue when the view is left; NEXT leaves it.
        if (Queue->FolderViewShown() && !Queue->SyncQueueFromFolderView()) return;
        if (Queue->FileList().isEmpty()) {
            const QString Message = Text("NoFiles");
            // A box set through SetWarningBox replaces the standard message box.
            if (FWarningBox)
                FWarningBox(this, Message);
            else
                QMessageBox::warning(this, QStringLiteral("Tessora"), Message, QMessageBox::Ok);
            return;
        }
    }
    if (ActivePage() == ui->tsProcess)
        ui->cxPageControl1->setCurrentWidget(ui->tsFileList);
    else
        MovePage(1);
    FRunGoing = ActivePage() == ui->tsProcess;
    UpdateButtons();
    // The run starts last, so FRunGoing and the disabled NEXT are already in place if
    // RunningChanged(false) comes during RunQueue.
    if (FRunGoing) FLoan.RunQueue();
}

void TIconWizard::RunEnded() {
    FRunGoing = false;
    // NEXT is re-enabled only when the wizard is still visible and on the processing page.
    if (isVisible() && ActivePage() == ui->tsProcess) {
        ui->NextButton->setEnabled(true);
        ui->NextButton->setText(ui->RunAgainButton->text());
    }
    // std::exchange clears the request before close() runs. The close now passes closeEvent, since
    // FRunGoing is false.
    if (std::exchange(FCloseAfterRun, false)) close();
}

void TIconWizard::BackClick() {
    MovePage(-1);
    UpdateButtons();
}

void TIconWizard::HelpClick() { ShowManual(); }

void TIconWizard::CloseWizardClick() { close(); }

// FExitOnClose reaches ReturnToMainWindow as EndProgram. If the close waits for a run, the flag
// stays set until then.
void TIconWizard::TitleCloseClick() {
    FExitOnClose = true;
    close();
}

QString TIconWizard::FilterDescription(int Index) const {
    const int Entry = Index >= 0 && Index < FilterCount ? Index : FilterCount;
    return Text(CodeTexts[2 + Entry].Name);
}

void TIconWizard::ShowFilterDescription(int Index) {
    // The memo is scrolled back to the top for the new description.
    ui->Memo1->clear();
    ui->Memo1->setPlainText(FilterDescription(Index));
    ui->Memo1->verticalScrollBar()->setValue(0);
}

void TIconWizard::ScrollDescription(int Lines) {
    QScrollBar* Bar = ui->Memo1->verticalScrollBar();
    // The step is scaled by singleStep; setValue keeps the result within the bar's range.
    Bar->setValue(Bar->value() + Lines * Bar->singleStep());
}

// NEXT's hint gets an HTML line break and then the next step's name; BACK's hint gets a space and
// then the previous step's name.
void TIconWizard::ShowHint(QWidget* Control) {
    QString Hint = Control->property("hint").toString();
    if (Control == ui->NextButton)
        Hint += QStringLiteral("<br>") + FNextHint;
    else if (Control == ui->BackButton)
        Hint += QLatin1Char(' ') + FBackHint;
    FLoan.ShowHint(Hint);
}

// Entering the wizard or one of the two panels clears the hint. Entering a button falls through to
// the MouseMove handling, which shows its hint and remembers NEXT or BACK. Leaving a button clears
// the hint. Events are always passed on.
bool TIconWizard::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Control = qobject_cast<QWidget*>(Watched);
    const bool Panel = Watched == this || Watched == ui->ResolutionPanel || Watched == ui->FilterPanel;
    switch (Event->type()) {
    case QEvent::Enter:
        if (Panel) {
            FLoan.ShowHint(QString());
            break;
        }
        [[fallthrough]];
    case QEvent::MouseMove:
        if (!Panel && Control) ShowHint(Control);
        if (Control == ui->NextButton || Control == ui->BackButton) FPointedButton = Control;
        break;
    case QEvent::Leave:
        if (!Panel) FLoan.ShowHint(QString());
        if (Control == FPointedButton) FPointedButton = nullptr;
        break;
    default: break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// Captions are refreshed on every activation. The main window's open dialogs are raised so they
// stay above the wizard.
void TIconWizard::FormActivate() {
    RefreshCaptions();
    for (QWidget* Dialog : FLoan.ShownDialogs()) Dialog->raise();
}

void TIconWizard::changeEvent(QEvent* Event) {
    // Only a change that leaves this window active counts. Deactivation is passed on without
    // running FormActivate.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QWidget::changeEvent(Event);
}

void TIconWizard::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Shows caused by the window system, such as a restore from minimized, are skipped. Borrowing
    // then happens only on a programmatic show, and never onto controls that are already lent.
    if (Event->spontaneous()) return;
    FLoan.Queue->ConvertButton()->hide();
    FLoan.Queue->QuickConvertButton()->hide();
    if (!FLoan.Logo.isNull()) {
        const qreal Dpr = devicePixelRatioF();
        // The logo is scaled to 400 by 209 logical pixels times the device pixel ratio, then
        // tagged with that ratio, so it is drawn sharply at its logical size.
        QPixmap Picture = FLoan.Logo.scaled(QSize(400, 209) * Dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Picture.setDevicePixelRatio(Dpr);
        ui->imgStart->setPixmap(Picture);
    }
    ShowFilterDescription(int(FLoan.Options->ResamplingFilter()));
    ui->cxPageControl1->setCurrentWidget(ui->tsStart);
    UpdateButtons();
    // The wizard takes the main window's place before the main window is hidden and its controls
    // are lent. The step name and captions come after the lending because they measure the About
    // block and the hint line in their new places.
    move(FLoan.MainWindow->pos());
    FLoan.MainWindow->hide();
    BorrowMainWindowControls();
    ShowStepName();  // up to the About block, which is now in the title band
    RefreshCaptions();
}

// FClosing turns away a second close that arrives while the fade lets events through. A close
// during a run only records the request, and RunEnded closes once the run is over.
void TIconWizard::closeEvent(QCloseEvent* Event) {
    if (FClosing) {
        Event->ignore();
        return;
    }
    if (FRunGoing) {
        // The run keeps using the borrowed progress display: the wizard closes once it ends.
        FCloseAfterRun = true;
        FLoan.ShowHint(Text("CloseAfterRun"));
        Event->ignore();
        return;
    }
    FClosing = true;
    // The fade processes events, during which the wizard may be deleted. The guard lets the method
    // return without touching members.
    const QPointer<TIconWizard> Guard(this);
    RestoreBorrowedControls();
    // Showing the wizard hid both convert buttons; the queue page offers the one that fits.
    TFileQueuePage* Queue = FLoan.Queue;
    // The argument is true when the folder view is shown or the queue holds files.
    Queue->UpdateConvertButtons(Queue->FolderViewShown() || !Queue->FileList().isEmpty());
    // The fade lets events through (see FormFades.h).
    if (isVisible()) FadeOutForm(this, 750, *FLoan.FadeClock);
    if (!Guard) return;
    FClosing = false;
    Event->accept();
    // The position passed back is the wizard's current position, so the main window reappears
    // where the wizard was moved.
    FLoan.ReturnToMainWindow(pos(), FExitOnClose);
}

void TIconWizard::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    // The background is rebuilt only when none is cached or the device pixel ratio changed, for
    // example after a move to another screen.
    if (FBackground.isNull() || !qFuzzyCompare(FBackground.devicePixelRatio(), Dpr))
        FBackground = Skin::WizardBackground(Dpr);
    QPainter Painter(this);
    Painter.drawPixmap(0, 0, FBackground);
}
