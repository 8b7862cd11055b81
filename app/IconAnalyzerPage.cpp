#include "IconAnalyzerPage.h"

#include "BitmapImage.h"
#include "EngineMessages.h"
#include "HintRelay.h"
#include "Skin.h"
#include "WarningBox.h"
#include "engine/IconCheck.h"
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"
#include "kbsDropFilesHandler.h"
#include "ui_IconAnalyzerPage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTextDocument>
#include <QTimer>

#include <exception>
#include <string>
#include <vector>

namespace {

// Dynamic properties of the page that carry the open dialog's texts, so that the language
// files reach them like any other text.
const char* const DialogTitleProperty = "openDialogTitle";
const char* const FilterNameProperty = "iconFileFilter";
// Texts of the problems list and the pick table, translated the same way.
const char* const NoProblemsProperty = "noProblemsText";
const char* const SizeHeaderProperty = "pickSizeHeader";
const char* const DepthHeaderProperty = "pickDepthHeader";
const char* const PickCellProperty = "pickCellText";
const char* const EnlargedProperty = "pickEnlargedText";

// The side of a directory entry; 0 stands for 256.
int EntrySide(std::uint8_t Side) { return Side == 0 ? 256 : Side; }

// Bits per pixel of image n, from its bitmap header or its PNG stream's IHDR.
unsigned ImageBitCount(const TDirectIcon& Icon, int n) {
    const TPngStreamInfo* Png = Icon.PngInfo(n);
    return Png ? PngBitsPerPixel(Png->ColourType, Png->BitDepth) : Icon.BitmapInfo(n).biBitCount;
}

// The image the desktop would pick for a box of Side pixels: the largest that fits (the
// deepest of equal ones), else the smallest.
int PickImageForBox(const TDirectIcon& Icon, int Side) {
    int Best = -1, Smallest = 0;
    for (int n = 0; n < Icon.ImageCount(); ++n) {
        const TIconDirEntry& E = Icon.DirEntry(n);
        const int W = EntrySide(E.bWidth), H = EntrySide(E.bHeight);
        const TIconDirEntry& S = Icon.DirEntry(Smallest);
        if (W * H < EntrySide(S.bWidth) * EntrySide(S.bHeight)) Smallest = n;
        if (W > Side || H > Side) continue;
        if (Best < 0) {
            Best = n;
            continue;
        }
        const TIconDirEntry& B = Icon.DirEntry(Best);
        const int BestArea = EntrySide(B.bWidth) * EntrySide(B.bHeight);
        if (W * H > BestArea || (W * H == BestArea && ImageBitCount(Icon, n) > ImageBitCount(Icon, Best))) Best = n;
    }
    return Best >= 0 ? Best : Smallest;
}

// The mask as the page shows it: opaque pixels black, transparent ones see-through, so the
// checkerboard marks them as it does in the colour image.
QImage MaskToImage(const TBitmap& Mask) {
    QImage Image(Mask.Width(), Mask.Height(), QImage::Format_ARGB32);
    if (Image.isNull()) return Image;
    for (int y = 0; y < Mask.Height(); ++y) {
        auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < Mask.Width(); ++x)
            Row[x] = Mask.GetPixel(x, y) == clBlack ? qRgb(0, 0, 0) : qRgba(0, 0, 0, 0);
    }
    return Image;
}

QString DefaultOpenIconDialog(QWidget* Parent, const QString& Title, const QString& FilterName) {
    QFileDialog Dialog(Parent, Title);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(FilterName + QStringLiteral(" (*.ico *.ICO *.cur *.CUR)"));
    return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty() ? Dialog.selectedFiles().first()
                                                                                   : QString();
}

}  // namespace

TIconAnalyzerPage::TIconAnalyzerPage(QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TIconAnalyzerPage>()), FWarningBox(ShowWarningBox) {
    ui->setupUi(this);
    setProperty(DialogTitleProperty, QStringLiteral("Load Icon"));
    setProperty(FilterNameProperty, QStringLiteral("Icon File"));
    setProperty(NoProblemsProperty, QStringLiteral("No problems found."));
    setProperty(SizeHeaderProperty, QStringLiteral("Size"));
    setProperty(DepthHeaderProperty, QStringLiteral("%1-bit display"));
    setProperty(PickCellProperty, QStringLiteral("#%1: %2×%3, %4 bit"));
    setProperty(EnlargedProperty, QStringLiteral("%1 (enlarged)"));
    setProperty("lngProperties",
                QStringList{QStringLiteral("windowTitle"), QString::fromLatin1(DialogTitleProperty),
                            QString::fromLatin1(FilterNameProperty), QString::fromLatin1(NoProblemsProperty),
                            QString::fromLatin1(SizeHeaderProperty), QString::fromLatin1(DepthHeaderProperty),
                            QString::fromLatin1(PickCellProperty), QString::fromLatin1(EnlargedProperty)});
    FOpenIconDialog = [this](QWidget* Parent) {
        return DefaultOpenIconDialog(Parent, property(DialogTitleProperty).toString(),
                                     property(FilterNameProperty).toString());
    };

    // Fixed pitch, so the labels of the report line up.
    QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Fixed.setPointSize(9);
    ui->cxMemo1->setFont(Fixed);
    ui->cxImage3->SetCheckerboard(false);
    ui->FileNameLabel->setProperty("lngProperties", QStringList{QStringLiteral("accessibleName")});
    // A file name is never markup, whatever it looks like.
    ui->FileNameLabel->setTextFormat(Qt::PlainText);

    const struct {
        QToolButton* Button;
        Skin::TGlyph Glyph;
    } Steps[] = {{ui->JvBitmapButton4, Skin::TGlyph::gFirst},
                 {ui->JvBitmapButton5, Skin::TGlyph::gPrevious},
                 {ui->JvBitmapButton6, Skin::TGlyph::gNext},
                 {ui->JvBitmapButton7, Skin::TGlyph::gLast}};
    for (const auto& Step : Steps) {
        Step.Button->setIcon(Skin::Glyph(Step.Glyph, Skin::Text, 20));
        Step.Button->setIconSize(QSize(20, 20));
        Step.Button->setAutoRaise(true);
    }
    ui->AdvGlowButton19->setIcon(Skin::Glyph(Skin::TGlyph::gOpen, Qt::white, 16));

    connect(ui->AdvGlowButton19, &QAbstractButton::clicked, this, &TIconAnalyzerPage::LoadIconByDialog);
    connect(ui->JvBitmapButton4, &QAbstractButton::clicked, this, [this] { ShowAnalyzedImage(0); });
    connect(ui->JvBitmapButton5, &QAbstractButton::clicked, this, [this] {
        if (FPosition > 0) ShowAnalyzedImage(FPosition - 1);
    });
    connect(ui->JvBitmapButton6, &QAbstractButton::clicked, this, [this] { ShowAnalyzedImage(FPosition + 1); });
    connect(ui->JvBitmapButton7, &QAbstractButton::clicked, this, [this] {
        if (FDirectIcon) ShowAnalyzedImage(ImageCount() - 1);
    });
    ui->cxTextEdit1->installEventFilter(this);
    // A problem of one image shows that image.
    connect(ui->ProblemsList, &QListWidget::itemActivated, this, [this](QListWidgetItem* Item) {
        const int Entry = Item->data(Qt::UserRole).toInt();
        if (Entry >= 0) ShowAnalyzedImage(Entry);
    });
    ui->PickTable->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->PickTable->setHeaderHidden(true);  // until a file gives it columns

    // Dropped files are taken after the drop has ended, so a warning box never holds up the
    // program the files came from; the first icon file of a drop is analysed.
    FDropHandler = std::make_unique<TDropFileHandler>(this, [this](QWidget*, const QString& Path) {
        if (!IsIconFileName(Path.toStdString()) || property("droppedIcon").isValid()) return;
        setProperty("droppedIcon", Path);
        QTimer::singleShot(0, this, [this] {
            const QString File = property("droppedIcon").toString();
            setProperty("droppedIcon", QVariant());
            AnalyzeIcon(File);
        });
    });

    setProperty("hint", QString());
    auto* Hints = new THintRelay(this);
    Hints->WatchHints(this);
    connect(Hints, &THintRelay::StatusHint, this, &TIconAnalyzerPage::StatusHint);
}

TIconAnalyzerPage::~TIconAnalyzerPage() = default;

int TIconAnalyzerPage::ImageCount() const { return FDirectIcon ? FDirectIcon->ImageCount() : 0; }

void TIconAnalyzerPage::Warn(const QString& Text) {
    if (FWarningBox) FWarningBox(window(), Text);
}

void TIconAnalyzerPage::LoadIconByDialog() {
    const QString File = FOpenIconDialog ? FOpenIconDialog(window()) : QString();
    if (!File.isEmpty()) AnalyzeIcon(File);
}

void TIconAnalyzerPage::ClearImageViews() {
    ui->cxImage4->Clear();
    ui->cxImage5->Clear();
    ShowSizeLine(QString());
}

void TIconAnalyzerPage::ShowSizeLine(const QString& Text) {
    // Its accessible name says what the line is; screen readers hear the value as its description.
    ui->cxLabel11->setText(Text);
    ui->cxLabel11->setAccessibleDescription(Text);
}

void TIconAnalyzerPage::AnalyzeIcon(const QString& FileName) {
    if (!IsIconFileName(FileName.toStdString())) return;
    // The previous analysis goes first: whatever fails below, nothing of it stays on screen.
    FDirectIcon = std::make_unique<TDirectIcon>();
    FPosition = 0;
    ui->cxImage3->Clear();
    ui->cxMemo1->clear();
    ui->ProblemsList->clear();
    ui->PickTable->clear();
    ui->cxTextEdit1->clear();
    ClearImageViews();
    ui->FileNameLabel->setText(QFileInfo(FileName).fileName());
    ui->FileNameLabel->setToolTip(Qt::convertFromPlainText(FileName));
    ui->FileNameLabel->setAccessibleDescription(QDir::toNativeSeparators(FileName));

    QString Error;
    try {
        FDirectIcon->LoadFromFile(FileName.toStdString());
    } catch (const std::exception& E) {
        Error = EngineText(E.what());
    }
    QStringList Report;
    for (const std::string& Line : BuildIconReport(*FDirectIcon)) Report << QString::fromStdString(Line);
    ui->cxMemo1->setPlainText(Report.join(QLatin1Char('\n')));
    ShowProblems(Error);
    ShowPickTable();
    ShowFilePicture();
    if (!Error.isEmpty()) Warn(Error);
    ShowAnalyzedImage(0);
}

void TIconAnalyzerPage::ShowProblems(const QString& LoadError) {
    ui->ProblemsList->clear();
    if (!FDirectIcon->Header()) return;  // the warning box tells why nothing was read
    // A failed load is a problem too: it heads the list, translated as in the warning box.
    if (!LoadError.isEmpty()) new QListWidgetItem(LoadError, ui->ProblemsList);
    std::vector<TIconProblem> Problems;
    try {
        Problems = CheckIcon(*FDirectIcon);
    } catch (const std::exception& E) {
        Problems.push_back({-1, TIconFault::Unreadable, E.what()});
    }
    for (const TIconProblem& P : Problems) {
        auto* Item = new QListWidgetItem(EngineText(P.Text), ui->ProblemsList);
        Item->setData(Qt::UserRole, P.Entry);
    }
    if (ui->ProblemsList->count() == 0) new QListWidgetItem(property(NoProblemsProperty).toString(), ui->ProblemsList);
}

void TIconAnalyzerPage::ShowPickTable() {
    QTreeWidget* Table = ui->PickTable;
    Table->clear();
    Table->setHeaderHidden(true);
    const std::vector<TPickCandidate> Candidates = PickCandidates(*FDirectIcon);
    const std::vector<TIconPick> Picks = IconPickTable(*FDirectIcon);
    if (Candidates.empty() || Picks.empty()) return;  // no image, or a cursor, picked by another rule
    Table->setHeaderHidden(false);
    const int Depths = int(std::size(PickDepths));
    QStringList Headers{property(SizeHeaderProperty).toString()};
    for (int Depth : PickDepths) Headers << property(DepthHeaderProperty).toString().arg(Depth);
    Table->setColumnCount(1 + Depths);
    Table->setHeaderLabels(Headers);
    // The size column as wide as its texts, the depth columns share the rest.
    Table->header()->setStretchLastSection(false);
    Table->header()->setSectionResizeMode(QHeaderView::Stretch);
    Table->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    QTreeWidgetItem* Row = nullptr;
    for (int i = 0; i < int(Picks.size()); ++i) {
        const TIconPick& P = Picks[std::size_t(i)];
        if (i % Depths == 0) Row = new QTreeWidgetItem(Table, QStringList{QStringLiteral("%1 px").arg(P.Size)});
        if (P.Entry < 0) continue;
        const TPickCandidate& C = Candidates[std::size_t(P.Entry)];
        QString Text = property(PickCellProperty).toString().arg(P.Entry).arg(C.Width).arg(C.Height).arg(C.Bits);
        if (P.ScaledUp) Text = property(EnlargedProperty).toString().arg(Text);
        Row->setText(1 + i % Depths, Text);
        if (P.ScaledUp) Row->setForeground(1 + i % Depths, QColor(0xB0, 0x40, 0x20));
    }
}

void TIconAnalyzerPage::ShowFilePicture() {
    if (ImageCount() == 0) return;
    const int Side = qRound((ui->cxImage3->width() - 12) * ui->cxImage3->devicePixelRatioF());
    try {
        TBitmap Colour, Mask;
        FDirectIcon->ExtractImage(PickImageForBox(*FDirectIcon, Side), &Colour, nullptr, &Mask);
        ui->cxImage3->SetImage(IconToImage(Colour, Mask));
    } catch (const std::exception&) {
        // The image cannot be decoded; stepping to it tells why.
    }
}

void TIconAnalyzerPage::ShowAnalyzedImage(int Index) {
    if (!FDirectIcon || Index < 0 || Index >= ImageCount()) return;
    FPosition = Index;
    ui->cxTextEdit1->setText(QStringLiteral("%1 / %2").arg(Index + 1).arg(ImageCount()));
    // A PNG entry has no bitmap header; its stream's IHDR gives its size and depth.
    const TBitmapInfoHeader& Info = FDirectIcon->BitmapInfo(Index);
    const TPngStreamInfo* Png = FDirectIcon->PngInfo(Index);
    ShowSizeLine(
        Png ? QStringLiteral("(%1 x %2 x %3 bit, PNG)")
                  .arg(Png->Width)
                  .arg(Png->Height)
                  .arg(PngBitsPerPixel(Png->ColourType, Png->BitDepth))
            : QStringLiteral("(%1 x %2 x %3 bit)").arg(Info.biWidth).arg(Info.biHeight / 2).arg(Info.biBitCount));
    ui->cxImage4->Clear();
    ui->cxImage5->Clear();
    try {
        TBitmap Colour, Mask;
        FDirectIcon->ExtractImage(Index, &Colour, nullptr, &Mask);
        ui->cxImage4->SetImage(MaskToImage(Mask));
        ui->cxImage5->SetImage(BitmapToImage(Colour));
    } catch (const std::exception& E) {
        Warn(EngineText(E.what()));
    }
}

bool TIconAnalyzerPage::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ui->cxTextEdit1 && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            ShowAnalyzedImage(FPosition);
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
