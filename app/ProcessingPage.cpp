/*
 * Shows a conversion run on the page: a busy spinner, the counters, the file being worked on, then
 * the result with the converted count and, when any files were skipped, a link that opens their
 * list. BeginRunDisplay hides the last result and shows the progress widgets, SetRunResult stores
 * the counts, and EndRunDisplay lays the result labels out side by side. BeginRunDisplay resets
 * the stored result, so SetRunResult has to come between it and EndRunDisplay. TBusySpinner paints
 * a ring of dots that fade behind the current step, and THintRelay forwards the page's hints as
 * its StatusHint signal.
 */
#include "ProcessingPage.h"

#include "HintRelay.h"
#include "ShellOpen.h"
#include "Skin.h"
#include "ui_ProcessingPage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// Twelve dots stepped every 80 ms, so one full turn of the spinner takes 960 ms.
constexpr int SpinnerDots = 12;
constexpr int SpinnerIntervalMs = 80;
constexpr int ResultTextGap = 5;  // pixels between the result count and its text

// Opens the output folder when the "Click here" hint is clicked.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject* Parent, std::function<void()> OnClick) : QObject(Parent), FOnClick(std::move(OnClick)) {}

protected:
    // Any left-button release on the watched label triggers the callback.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            FOnClick();
        // The release is not swallowed; the base call does not filter it, so the label still gets
        // it.
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FOnClick;
};

}  // namespace

TBusySpinner::TBusySpinner(QWidget* Parent) : QWidget(Parent), FTimer(new QTimer(this)) {
    FTimer->setInterval(SpinnerIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        // FStep cycles through 0 to 11 and picks the darkest dot.
        FStep = (FStep + 1) % SpinnerDots;
        update();
    });
}

void TBusySpinner::Start() { FTimer->start(); }
void TBusySpinner::Stop() { FTimer->stop(); }
bool TBusySpinner::IsRunning() const { return FTimer->isActive(); }

void TBusySpinner::paintEvent(QPaintEvent* /*Event*/) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    // The dot is an eighth of the shorter side and the ring radius leaves a dot's width of margin.
    // For example, a 32 px side gives a 4 px dot on a 12 px radius, reaching 14 px from the
    // centre.
    const qreal Side = std::min(width(), height());
    const qreal Dot = Side / 8;
    const qreal Radius = Side / 2 - Dot;
    Painter.translate(width() / 2.0, height() / 2.0);
    Painter.setPen(Qt::NoPen);
    for (int I = 0; I < SpinnerDots; ++I) {
        // The dot at the current step is darkest; the ones behind it fade out.
        const int Age = (FStep - I + SpinnerDots) % SpinnerDots;
        QColor Color = Skin::Accent;
        Color.setAlphaF(1.0 - 0.8 * Age / SpinnerDots);
        Painter.setBrush(Color);
        const qreal Angle = 2 * M_PI * I / SpinnerDots;
        // Angle 0 is straight up, and because y grows downward the dots run clockwise.
        Painter.drawEllipse(QPointF(Radius * std::sin(Angle), -Radius * std::cos(Angle)), Dot / 2, Dot / 2);
    }
}

TProcessingPage::TProcessingPage(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TProcessingPage>()) {
    ui->setupUi(this);
    ui->Label14->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 10pt;").arg(Skin::Accent.name()));
    // Counters and the current path are data, not interface texts.
    for (QWidget* Value : {ui->Label5, ui->Label6, ui->Label15, ui->Label22})
        Value->setProperty("lngProperties", QStringList());
    ui->Label12->setProperty("lngProperties", QStringList{QStringLiteral("hint")});  // what the time means
    ui->Label22->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->Label22->setTextFormat(Qt::PlainText);  // a file name is never markup
    ui->Label19->setCursor(Qt::PointingHandCursor);
    // Both the label click and the button use this; before an output folder is known it does
    // nothing.
    const auto OpenOutputFolder = [this] {
        if (!FOutputFolder.isEmpty()) ShellOpenOrShow(window(), FOutputFolder);
    };
    // The filter is a child of the label, so it goes away with it.
    ui->Label19->installEventFilter(new TClickFilter(ui->Label19, OpenOutputFolder));
    connect(ui->JvXPButton1, &QPushButton::clicked, this, OpenOutputFolder);
    connect(ui->cxButton4, &QPushButton::clicked, this, &TProcessingPage::ProcessImagesClicked);
    connect(ui->btnStopRun, &QPushButton::clicked, this, &TProcessingPage::StopClicked);

    // Beside the result count: how many files were not converted, and a link to the list.
    SkippedCount = new QLabel(ui->Label15->parentWidget());
    SkippedCount->setObjectName(QStringLiteral("SkippedCount"));
    SkippedCount->setProperty("lngProperties", QStringList());
    SkippedCount->hide();
    SkippedButton = new QPushButton(QStringLiteral("File(s) skipped: show the list"), ui->Label15->parentWidget());
    SkippedButton->setObjectName(QStringLiteral("SkippedButton"));
    SkippedButton->setFlat(true);
    SkippedButton->setCursor(Qt::PointingHandCursor);
    // A link, not one of the window's filled buttons: their background would hide the text.
    SkippedButton->setStyleSheet(
        QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed { color: %1; background: transparent;"
                       " text-decoration: underline; border: none; text-align: left; padding: 0; }")
            .arg(Skin::Accent.name()));
    // The list's window title travels with the button's texts through the language files.
    SkippedButton->setProperty("listTitle", QStringLiteral("Skipped Files"));
    SkippedButton->setProperty("lngProperties", QStringList{QStringLiteral("text"), QStringLiteral("listTitle")});
    SkippedButton->hide();
    connect(SkippedButton, &QPushButton::clicked, this, &TProcessingPage::ShowNotConverted);

    setProperty("hint", QString());
    ui->JvPanel6->setProperty("hint", QString());
    // The relay watches the page's hints and re-emits them as the page's StatusHint.
    auto* Hints = new THintRelay(this);
    Hints->WatchHints(this);
    connect(Hints, &THintRelay::StatusHint, this, &TProcessingPage::StatusHint);
}

TProcessingPage::~TProcessingPage() = default;

QProgressBar* TProcessingPage::ProgressBar() const { return ui->Gauge1; }

void TProcessingPage::BeginRunDisplay() {
    ui->JvGIFAnimator1->Start();
    ui->JvGIFAnimator1->show();
    ui->cxButton4->setEnabled(false);
    for (QWidget* Result : std::initializer_list<QWidget*>{ui->Label14, ui->Label15, ui->Label16, ui->Label17,
                                                           ui->Label20, SkippedCount, SkippedButton})
        Result->hide();
    // -1 means no result was stored, and EndRunDisplay then shows the processed counter from
    // Label6 instead.
    FConvertedCount = -1;
    FNotConverted.clear();
    // Whichever hint pair the result shows stands in the same place.
    ui->Label18->move(ui->Label18->x(), ui->Label17->y());
    ui->Label19->move(ui->Label19->x(), ui->Label20->y());
    for (QWidget* Result : std::initializer_list<QWidget*>{ui->Label18, ui->Label19, ui->JvXPButton1}) Result->hide();
    ui->Label21->show();
    ui->Label22->show();
    ui->lblRunStopped->hide();
    ui->btnStopRun->setEnabled(true);
    ui->btnStopRun->show();
}

void TProcessingPage::SetStopPending() { ui->btnStopRun->setEnabled(false); }

void TProcessingPage::ShowRunStopped() { ui->lblRunStopped->show(); }

void TProcessingPage::EndRunDisplay(bool OriginalFolder) {
    ui->Label21->hide();
    ui->Label22->hide();
    ui->btnStopRun->hide();
    ui->Gauge1->hide();
    ui->JvGIFAnimator1->Stop();
    ui->JvGIFAnimator1->hide();
    ui->cxButton4->setEnabled(true);
    ui->cxButton4->hide();

    // Only files whose icons were written count as converted.
    ui->Label15->setText(FConvertedCount >= 0 ? QString::number(FConvertedCount) : ui->Label6->text());
    ui->Label15->resize(ui->Label15->sizeHint().width(), ui->Label15->height());
    // geometry().right() is the last pixel column, hence the +1. For example, Label15 at x 100
    // with width 20 ends at 119, so Label16 starts at 125.
    ui->Label16->move(ui->Label15->geometry().right() + 1 + ResultTextGap, ui->Label16->y());
    ui->Label16->resize(ui->Label16->sizeHint().width(), ui->Label16->height());
    ui->Label14->show();
    ui->Label15->show();
    ui->Label16->show();
    if (!FNotConverted.isEmpty()) {
        SkippedCount->setText(QString::number(FNotConverted.size()));
        SkippedCount->adjustSize();
        // The skipped count sits three gaps (15 px) past Label16 and 2 px lower.
        SkippedCount->move(ui->Label16->geometry().right() + 1 + 3 * ResultTextGap, ui->Label16->y() + 2);
        SkippedButton->adjustSize();
        // Centred on the count's line, so the link's text sits on the same baseline.
        SkippedButton->move(SkippedCount->geometry().right() + 1 + ResultTextGap,
                            SkippedCount->geometry().center().y() - SkippedButton->height() / 2);
        SkippedCount->show();
        SkippedButton->show();
    }
    // OriginalFolder shows Label17 and Label20; otherwise the output-folder hint, its click label
    // and the open button are shown.
    ui->Label17->setVisible(OriginalFolder);
    ui->Label20->setVisible(OriginalFolder);
    ui->Label18->setVisible(!OriginalFolder);
    ui->Label19->setVisible(!OriginalFolder);
    ui->JvXPButton1->setVisible(!OriginalFolder);
}

void TProcessingPage::SetRunResult(int ConvertedCount, const QStringList& NotConverted) {
    FConvertedCount = ConvertedCount;
    FNotConverted = NotConverted;
}

void TProcessingPage::ShowNotConverted() {
    // Deletes itself on close and is opened window-modal without blocking; the title comes from
    // the button's translatable "listTitle".
    auto* List = new QDialog(window());
    List->setObjectName(QStringLiteral("SkippedFilesDialog"));
    List->setAttribute(Qt::WA_DeleteOnClose);
    List->setWindowTitle(SkippedButton->property("listTitle").toString());
    List->setModal(true);
    auto* Layout = new QVBoxLayout(List);
    auto* Text = new QPlainTextEdit(FNotConverted.join(QLatin1Char('\n')), List);
    Text->setObjectName(QStringLiteral("SkippedFilesList"));
    Text->setReadOnly(true);
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setAccessibleName(List->windowTitle());
    Layout->addWidget(Text);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, List);
    // The Close button emits rejected, which closes and so deletes the dialog.
    connect(Buttons, &QDialogButtonBox::rejected, List, &QDialog::reject);
    Layout->addWidget(Buttons);
    List->resize(560, 260);
    List->open();
}

void TProcessingPage::SetSourceCount(int Count) { ui->Label5->setText(QString::number(Count)); }
void TProcessingPage::SetProcessedCount(int Count) { ui->Label6->setText(QString::number(Count)); }
void TProcessingPage::SetElapsedText(const QString& Text) { ui->Label12->setText(Text); }

void TProcessingPage::SetCurrentFile(const QString& FileName) {
    // An unchanged name skips re-eliding and redrawing the label.
    if (FileName == FCurrentFile) return;
    FCurrentFile = FileName;
    ShowCurrentFile();
}

void TProcessingPage::ShowCurrentFile() {
    // Elided in the middle to the label's current width so both ends of the path stay visible,
    // with the full path kept in the tooltip.
    ui->Label22->setText(ui->Label22->fontMetrics().elidedText(FCurrentFile, Qt::ElideMiddle, ui->Label22->width()));
    ui->Label22->setToolTip(FCurrentFile);
}

void TProcessingPage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The width changed, so the stored full path is elided again.
    ShowCurrentFile();
}

QWidget* TProcessingPage::WizardProgressPanel() const { return ui->JvPanel6; }
