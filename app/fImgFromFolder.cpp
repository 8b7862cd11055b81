/*
 * Lets the user pick a folder in a tree, tick image formats, and passes each matching file found
 * there to the callback given at construction. The constructor makes one checkable item per
 * compact filter entry and maps each lower-case extension to that item's index in FSupportedExts,
 * so FileFound finds a file's format by extension and its tick by index. The folder model exists
 * only while the dialog is shown; FKeptFolder holds the selection in between, and SelectedFolder
 * and SelectFolder use whichever is current. AddImages scans synchronously through FileFound,
 * which counts added files in the counter label's "Tag" property and repaints at most every
 * RefreshIntervalMs, while FScanning keeps "&Add" disabled.
 */
#include "fImgFromFolder.h"

#include "FileFilters.h"
#include "Skin.h"
#include "engine/srGraphics.h"
#include "kbsFormDrag.h"
#include "util/FileUtils.h"
#include "util/FolderScan.h"
#include "util/TextUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

// The window mask, the painted background and the drag mask are all built from this one size, so
// changing it reshapes all three together.
constexpr QSize DialogSize{680, 460};
// The counter, the current item and pending events are looked after this often during a
// scan, not after every file: letting events through for each of 20,000 files cost most of
// the scan's time.
constexpr int RefreshIntervalMs = 40;
// Height of the painted title band; the drag mask covers it and the layout's first row is sized
// from it.
constexpr int TitleHeight = 40;

// Index of the last '/' or native separator, whichever comes later, or -1 when there is neither;
// where the native separator is '/' both searches give the same index.
qsizetype LastSeparator(const QString& FileName) {
    return std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QDir::separator()));
}

// Keeps the name up to and including its last separator: "/pics/a.png" gives "/pics/", and a name
// with no separator gives an empty string because -1 + 1 is 0.
QString FolderPart(const QString& FileName) { return FileName.left(LastSeparator(FileName) + 1); }

}  // namespace

// The list items are made before RefreshFormatTexts writes into them; the starting folder is only
// stored here, since the tree model is not made until the first show.
TImagesFromFolderForm::TImagesFromFolderForm(QWidget* MainForm, TAddFileEvent AddFile, TFadeClock Clock)
    : QWidget(MainForm, Qt::Window | Qt::FramelessWindowHint), FAddFile(std::move(AddFile)), FClock(std::move(Clock)) {
    setObjectName(QStringLiteral("TImagesFromFolderForm"));
    setWindowTitle(QStringLiteral("Add Images From Folder"));
    setFixedSize(DialogSize);
    // Frameless, so the window's outline comes from the skin's mask.
    setMask(Skin::Outline(DialogSize));
    // Without MainForm the dialog keeps its own window colour.
    if (MainForm) {
        QPalette Pal = palette();
        Pal.setColor(QPalette::Window, MainForm->palette().color(QPalette::Window));
        setPalette(Pal);
    }

    auto* Title = new QLabel(QStringLiteral("Add Images From Folder"), this);
    Title->setObjectName(QStringLiteral("TitleLabel"));
    Title->setStyleSheet(QStringLiteral("color: white; font-size: 11pt; font-weight: bold;"));
    // Presses on the title go to the dialog itself instead of the label, so the title band given
    // to the drag helper below still moves the window.
    Title->setAttribute(Qt::WA_TransparentForMouseEvents);

    // No model yet: CreateFolderTree attaches one when the dialog is shown and DropFolderTree
    // removes it on hide.
    cxShellTreeView1 = new QTreeView(this);
    cxShellTreeView1->setObjectName(QStringLiteral("cxShellTreeView1"));
    cxShellTreeView1->setAccessibleName(QStringLiteral("Folder"));
    cxShellTreeView1->setHeaderHidden(true);
    cxShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxShellTreeView1->setTextElideMode(Qt::ElideRight);

    cxCheckBox1 = new QCheckBox(QStringLiteral("Include Subfolders"), this);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxLabel1 = new QLabel(QStringLiteral("Image Filter"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    // Item i of this list stands for format i, and FSupportedExts stores these indexes, so
    // reordering or removing items would break the lookup in FileFound.
    cxCheckListBox1 = new QListWidget(this);
    cxCheckListBox1->setObjectName(QStringLiteral("cxCheckListBox1"));
    cxCheckListBox1->setAccessibleName(QStringLiteral("Image Filter"));
    cxCheckListBox1->setTextElideMode(Qt::ElideRight);
    cxCheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxLabel1->setBuddy(cxCheckListBox1);

    cxButton1 = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton2 = new QPushButton(QStringLiteral("&Add"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));

    auto* Layout = new QGridLayout(this);
    Layout->setContentsMargins(16, 10, 16, 16);
    Layout->setHorizontalSpacing(14);
    Layout->setVerticalSpacing(8);
    Layout->addWidget(Title, 0, 0, 1, 2);
    // With the top margin of 10, a first row of at least TitleHeight - 10 keeps the captions below
    // the 40-pixel title band.
    Layout->setRowMinimumHeight(0, TitleHeight - 10);
    auto* FolderCaption = new QLabel(QStringLiteral("Folder"), this);
    FolderCaption->setObjectName(QStringLiteral("FolderLabel"));
    FolderCaption->setBuddy(cxShellTreeView1);
    Layout->addWidget(FolderCaption, 1, 0);
    Layout->addWidget(cxLabel1, 1, 1);
    Layout->addWidget(cxShellTreeView1, 2, 0);
    Layout->addWidget(cxCheckListBox1, 2, 1);
    Layout->addWidget(cxCheckBox1, 3, 0);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(cxButton2);
    Buttons->addWidget(cxButton1);
    Layout->addLayout(Buttons, 3, 1);
    // Equal stretch splits the width evenly between the folder tree and the format list.
    Layout->setColumnStretch(0, 1);
    Layout->setColumnStretch(1, 1);

    // The progress panel floats over the middle of the dialog while a scan runs.
    cxGroupBox1 = new QGroupBox(QStringLiteral("Adding Files"), this);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    // The panel is in no layout, so it keeps this size and CentreProgressPanel places it by hand.
    cxGroupBox1->resize(380, 150);
    auto* Panel = new QGridLayout(cxGroupBox1);
    WorkBar = new QProgressBar(cxGroupBox1);
    WorkBar->setObjectName(QStringLiteral("WorkBar"));
    WorkBar->setAccessibleName(QStringLiteral("Adding Files"));
    WorkBar->setRange(0, 0);  // moves while the scan runs
    WorkBar->setTextVisible(false);
    WorkBar->setMaximumHeight(10);
    auto* AddedCaption = new QLabel(QStringLiteral("Added Files:"), cxGroupBox1);
    AddedCaption->setObjectName(QStringLiteral("TntLabel1"));
    TntLabel3 = new QLabel(QStringLiteral("0"), cxGroupBox1);
    TntLabel3->setObjectName(QStringLiteral("TntLabel3"));
    // An empty "lngProperties" list marks the counter's text as set by code, as the main window
    // does for its own code-set labels.
    TntLabel3->setProperty("lngProperties", QStringList());
    auto* CurrentCaption = new QLabel(QStringLiteral("Current Item:"), cxGroupBox1);
    CurrentCaption->setObjectName(QStringLiteral("TntLabel2"));
    Label1 = new QLabel(cxGroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setProperty("lngProperties", QStringList());
    Label1->setMinimumWidth(10);
    Label1->setTextFormat(Qt::PlainText);  // it shows file names
    // An ignored width keeps a long file name from widening the panel; ShowCurrentItem elides the
    // text to whatever width the label gets.
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Panel->addWidget(WorkBar, 0, 0, 1, 2);
    Panel->addWidget(AddedCaption, 1, 0);
    Panel->addWidget(TntLabel3, 1, 1);
    Panel->addWidget(CurrentCaption, 2, 0);
    Panel->addWidget(Label1, 2, 1);
    Panel->setColumnStretch(1, 1);
    cxGroupBox1->hide();
    // Sets both the "Tag" count and the shown "0".
    SetAddedCount(0);

    // %1 is the accent colour, %2 its dark variant for hover, %3 the text colour; the first
    // selector limits the label colour to labels inside this dialog.
    setStyleSheet(QStringLiteral("QWidget#TImagesFromFolderForm QLabel { color: %3; }"
                                 "QLabel#TitleLabel { color: white; }"
                                 "QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                                 " padding: 6px 14px; min-width: 70px; }"
                                 "QPushButton:hover { background: %2; }"
                                 "QPushButton:disabled { background: #b8c4d6; }"
                                 "QTreeView, QListWidget { background: white; border: 1px solid #d5dce6;"
                                 " border-radius: 4px; color: %3; }"
                                 "QGroupBox { background: white; border: 1px solid %1; border-radius: 8px;"
                                 " margin-top: 14px; padding: 10px; font-weight: bold; color: %3; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; }")
                      .arg(Skin::Accent.name(), Skin::AccentDark.name(), Skin::Text.name()));

    // One item per format; item i and index i in FSupportedExts name the same format.
    const std::vector<TFileFilterEntry> Formats = CompactFilterEntries();
    // Items start ticked and without text; their texts come from RefreshFormatTexts.
    for (std::size_t I = 0; I < Formats.size(); ++I) {
        AddExt2Supported(FilterPatterns(Formats[I], QStringLiteral(";")), int(I));
        auto* Item = new QListWidgetItem(cxCheckListBox1);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Checked);
    }
    // The same method runs again after a language switch, so texts are set there rather than when
    // the items are made.
    RefreshFormatTexts();

    // Cancel only closes; closeEvent accepts, so the dialog is hidden, not freed.
    connect(cxButton1, &QPushButton::clicked, this, &QWidget::close);
    connect(cxButton2, &QPushButton::clicked, this, &TImagesFromFolderForm::AddImages);
    // A plain widget has no built-in Escape handling as a dialog has, so a window-wide shortcut
    // closes it.
    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    Escape->setContext(Qt::WindowShortcut);
    connect(Escape, &QShortcut::activated, this, &QWidget::close);

    auto* Drag = new TkbsFormDrag(this);
    Drag->SetMask(Skin::DialogDragMask(DialogSize, TitleHeight));
    Drag->SetActive(true);

    // Before the model exists this only stores the home folder in FKeptFolder; the first showEvent
    // builds the tree and selects it.
    SelectFolder(QDir::homePath());
    CentreProgressPanel();
    // Centres the dialog over the main window; without one it keeps its default position.
    if (MainForm) move(MainForm->geometry().center() - rect().center());
}

// Each text is the format's description followed by its patterns joined with "; " in brackets; the
// loop stops at the shorter of the entry list and the item list, so surplus entries get no text.
void TImagesFromFolderForm::RefreshFormatTexts() {
    const std::vector<TFileFilterEntry> Formats = CompactFilterEntries();
    for (std::size_t I = 0; I < Formats.size() && int(I) < cxCheckListBox1->count(); ++I) {
        QListWidgetItem* Item = cxCheckListBox1->item(int(I));
        Item->setText(FilterDescription(Formats[I]) + QStringLiteral(" (") +
                      FilterPatterns(Formats[I], QStringLiteral("; ")) + QLatin1Char(')'));
        // The tooltip repeats the full text, which the list may elide.
        Item->setToolTip(Item->text());
    }
}

// Splits Masks at ";", trims each piece, drops one leading "*" and lower-cases the rest: " *.PNG"
// becomes ".png" and claims Index.
void TImagesFromFolderForm::AddExt2Supported(const QString& Masks, int Index) {
    std::vector<std::string> Pieces;
    SplitAtChar(Masks.toStdString(), ';', Pieces);
    for (const std::string& Piece : Pieces) {
        QString Extension = QString::fromStdString(Piece).trimmed();
        if (Extension.startsWith(QLatin1Char('*'))) Extension.remove(0, 1);
        // The first format to claim an extension keeps it.
        FSupportedExts.emplace(QString::fromStdString(LowerCaseAscii(Extension.toStdString())), Index);
    }
}

// Shows folders and drives only; files are never listed, since the scan finds them.
void TImagesFromFolderForm::CreateFolderTree() {
    FFolders = new QFileSystemModel(this);
    FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FFolders->setRootPath(QDir::rootPath());
    cxShellTreeView1->setModel(FFolders);
    for (int Column = 1; Column < FFolders->columnCount(); ++Column) cxShellTreeView1->hideColumn(Column);
    // setModel gives the view a new selection model each time, so this connection is remade for
    // every new tree.
    connect(cxShellTreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TImagesFromFolderForm::UpdateAddButton);
    // Restores the folder kept while the dialog was hidden, or the home folder stored by the
    // constructor.
    SelectFolder(FKeptFolder);
}

// FKeptFolder is read before the model goes, because SelectedFolder needs the model; the view does
// not delete its old selection model on setModel, so it is deleted here. std::exchange leaves
// FFolders null, which turns SelectedFolder and SelectFolder back to FKeptFolder.
void TImagesFromFolderForm::DropFolderTree() {
    if (!FFolders) return;
    FKeptFolder = SelectedFolder();
    QItemSelectionModel* Selection = cxShellTreeView1->selectionModel();
    cxShellTreeView1->setModel(nullptr);
    delete Selection;
    delete std::exchange(FFolders, nullptr);
}

// Gives the first selected row's full path, which under single selection is the only one, or an
// empty string when nothing is selected.
QString TImagesFromFolderForm::SelectedFolder() const {
    if (!FFolders) return FKeptFolder;
    const QModelIndexList Selected = cxShellTreeView1->selectionModel()->selectedRows();
    return Selected.isEmpty() ? QString() : FFolders->filePath(Selected.first());
}

// Without a model it only stores Path; with one it selects and scrolls to Path at once, and again,
// centred, once the model reports Path's parent folder as read.
void TImagesFromFolderForm::SelectFolder(const QString& Path) {
    if (!FFolders) {
        FKeptFolder = Path;
        UpdateAddButton();
        return;
    }
    const QModelIndex Index = FFolders->index(Path);
    cxShellTreeView1->setCurrentIndex(Index);
    cxShellTreeView1->scrollTo(Index);
    UpdateAddButton();
    // The model reads folders in the background: scroll again once the way is read.
    const QString Parent = QFileInfo(Path).absolutePath();
    // The connection lives on the heap so the lambda can reach it, disconnect itself after the
    // first matching load and free it; loads of other folders leave it in place. Example: Path
    // "/home/u/pics" waits for "/home/u".
    auto* Once = new QMetaObject::Connection;
    *Once = connect(FFolders, &QFileSystemModel::directoryLoaded, this, [this, Parent, Once](const QString& Loaded) {
        if (Loaded != Parent) return;
        cxShellTreeView1->scrollTo(cxShellTreeView1->currentIndex(), QAbstractItemView::PositionAtCenter);
        disconnect(*Once);
        delete Once;
    });
}

// Checked again after every selection change and at the start and end of a scan.
void TImagesFromFolderForm::UpdateAddButton() { cxButton2->setEnabled(!FScanning && !SelectedFolder().isEmpty()); }

// The count lives in the "Tag" property, so FileFound can change it on every file while the shown
// text changes only on refresh ticks.
int TImagesFromFolderForm::AddedCount() const { return TntLabel3->property("Tag").toInt(); }

void TImagesFromFolderForm::SetAddedCount(int Count) {
    TntLabel3->setProperty("Tag", Count);
    TntLabel3->setText(QString::number(Count));
}

// The tooltip keeps the whole text, converted to rich text so its characters show as typed; the
// label gets it elided in the middle to its width, with 40 pixels as the least so a label not laid
// out yet still shows something.
void TImagesFromFolderForm::ShowCurrentItem(const QString& Text) {
    Label1->setToolTip(Qt::convertFromPlainText(Text));
    Label1->setText(Label1->fontMetrics().elidedText(Text, Qt::ElideMiddle, std::max(Label1->width(), 40)));
}

// FScanning is set before anything else because FileFound lets events through, and a second click
// on "&Add" during the scan must find it set and return.
void TImagesFromFolderForm::AddImages() {
    const QString Selected = SelectedFolder();
    if (Selected.isEmpty() || FScanning) return;
    FScanning = true;
    UpdateAddButton();
    // raise puts the floating panel above the laid-out controls.
    cxGroupBox1->show();
    cxGroupBox1->raise();
    SetAddedCount(0);
    // The folder, with a trailing separator added, stands as the current item until the first
    // refresh.
    const QString Folder = QString::fromStdString(AddTrailingBackslash(Selected.toStdString()));
    ShowCurrentItem(Folder);
    // Started now, so the first file redraws the display only once RefreshIntervalMs have passed.
    FRefreshClock.start();
    // Events are let through after each file, so closing the dialog meanwhile hides it
    // while the scan goes on to its end.
    ScanFolder(
        nullptr, Folder.toStdString(), "*.*", cxCheckBox1->isChecked(),
        [this](const std::string& FileName, std::int64_t, double) { FileFound(QString::fromStdString(FileName)); });
    // FileFound writes the text only on refresh ticks, so the count may be ahead of it; this shows
    // the final value before "&Add" comes back and the dialog closes.
    SetAddedCount(AddedCount());
    FScanning = false;
    UpdateAddButton();
    close();
}

// Refresh is decided on entry from the time since the last one. A file counts only if its
// lower-case extension is claimed by a ticked format and the callback returns true; other files
// show just their folder. Example: 20,000 files in 2 seconds give about 50 redraws, not 20,000.
void TImagesFromFolderForm::FileFound(const QString& FileName) {
    const bool Refresh = !FRefreshClock.isValid() || FRefreshClock.elapsed() >= RefreshIntervalMs;
    QString Shown = FolderPart(FileName);
    int Added = AddedCount();
    const QString Extension = QString::fromStdString(LowerFileExtension(FileName.toStdString()));
    if (!Extension.isEmpty()) {
        const auto Format = FSupportedExts.find(Extension);
        QListWidgetItem* Item = Format == FSupportedExts.end() ? nullptr : cxCheckListBox1->item(Format->second);
        if (Item && Item->checkState() == Qt::Checked) {
            Shown = FileName;
            if (FAddFile && FAddFile(FileName)) ++Added;
        }
    }
    // The count is stored for every file, even when nothing is redrawn.
    TntLabel3->setProperty("Tag", Added);
    if (!Refresh) return;
    SetAddedCount(Added);
    ShowCurrentItem(Shown);
    // Lets painting and input, such as a close request, through; the clock restarts afterwards, so
    // time spent on events does not count toward the next interval.
    QCoreApplication::processEvents();
    FRefreshClock.start();
}

// Example: a 680×460 dialog and a 380×150 panel give (340 - 190, 230 - 75) = (150, 155).
void TImagesFromFolderForm::CentreProgressPanel() {
    cxGroupBox1->move(width() / 2 - cxGroupBox1->width() / 2, height() / 2 - cxGroupBox1->height() / 2);
}

void TImagesFromFolderForm::resizeEvent(QResizeEvent* Event) {
    CentreProgressPanel();
    QWidget::resizeEvent(Event);
}

// A finished scan leaves the panel visible; it is hidden at the next showing unless a scan is
// still running.
void TImagesFromFolderForm::showEvent(QShowEvent* Event) {
    if (!FScanning) cxGroupBox1->hide();
    if (!FFolders) CreateFolderTree();
    QWidget::showEvent(Event);
}

void TImagesFromFolderForm::hideEvent(QHideEvent* Event) {
    // The folder model watches every folder it has read; a hidden dialog needs none of
    // that, and a watch left on the output folder slowed every later run writing there.
    // The selected folder is kept for the next showing.
    DropFolderTree();
    QWidget::hideEvent(Event);
}

void TImagesFromFolderForm::closeEvent(QCloseEvent* Event) {
    // Hidden, not freed: the ticks and the folder are there next time.
    if (isVisible()) FadeOutForm(this, 1500, FClock);
    // Accepting lets Qt hide the window; only a dialog that was visible was faded first.
    Event->accept();
}

// The background pixmap is cached and rebuilt when missing or when the device pixel ratio has
// changed, for example after a move from a 1.0 screen to a 2.0 screen.
void TImagesFromFolderForm::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    if (FBackground.isNull() || !qFuzzyCompare(FBackground.devicePixelRatio(), Dpr))
        FBackground = Skin::DialogBackground(DialogSize, TitleHeight, Dpr);
    QPainter(this).drawPixmap(0, 0, FBackground);
}

// AddFile is used only when the form is first created; later calls keep that first callback but do
// replace the fade clock.
void ShowImagesFromFolder(TImagesFromFolderForm*& Form, QWidget* MainForm,
                          const TImagesFromFolderForm::TAddFileEvent& AddFile, const TFadeClock& Clock) {
    if (!Form) Form = new TImagesFromFolderForm(MainForm, AddFile, Clock);
    Form->SetFadeClock(Clock);
    FadeInForm(Form, 1500, Clock);
    Form->raise();
    Form->activateWindow();
}
