/*
 * Keeps a queue of image files in three places that must change together: the rows of ListView1
 * (path and size), FFileList in the same order as the rows, and FQueuedKeys, which holds each
 * path's PathKey for duplicate checks. Files arrive from the open dialog, from drops through the
 * drop handler, through AddFile, or from a folder tree whose ticks SyncQueueFromFolderView merges
 * into the queue when the page leaves or re-enters the folder view. FTickedInTree records which
 * queued files the tree last showed ticked, so that only files the user unticked there leave the
 * queue. After each change UpdateConvertButtons shows AdvGlowButton1 for a non-empty queue and
 * AdvGlowButton8 otherwise, and the popup's cvrt1 item copies the caption of whichever one is
 * visible and emits that button's signal. The name column's header shows the row count, rebuilt
 * whenever rows come or go or the caption properties change.
 */
#include "FileQueuePage.h"

#include "FileFilters.h"
#include "FolderCollector.h"
#include "FormStorage.h"
#include "HintRelay.h"
#include "LanguageManager.h"
#include "PathCase.h"
#include "engine/srGraphics.h"
#include "kbsDropFilesHandler.h"
#include "ui_FileQueuePage.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <QAction>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Only the starting width: the constructor then sets column 0 to Stretch, so it takes whatever
// room the size column leaves.
constexpr int FileNameColumnWidth = 210;
// More new files than this from the folder view are queued only when the user says so.
constexpr qsizetype ManyFiles = 5000;
// The size column keeps this width because stretching of the last section is turned off.
constexpr int SizeColumnWidth = 80;

// Dynamic properties of ListView1 that carry the column captions, so that the language
// files reach them like any other text.
const char* const FileNameColumnProperty = "columnFileName";
const char* const SizeColumnProperty = "columnSize";

// Used both to sort FExtensions and to binary-search it; the two must use the same ordering, or
// the search misses entries.
bool CaseInsensitiveLess(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; }

// Whether Path is an image file of a registered format (Extensions sorted).
bool HasListedExtension(const QString& Path, const QStringList& Extensions) {
    // Drops the first character of the helper's lower-case extension before the lookup, which
    // relies on the constructor having sorted FExtensions with CaseInsensitiveLess.
    const QString Extension = QString::fromStdString(LowerFileExtension(Path.toStdString())).mid(1);
    return std::binary_search(Extensions.cbegin(), Extensions.cend(), Extension, CaseInsensitiveLess);
}

// In the interface language's number format ("0,53 KB" in German).
QString SizeText(const QString& Path) {
    // Every '.' in the engine's formatted size becomes QLocale's decimal point; NewListItem calls
    // this once, when the row is made, so a later change on disk is not shown.
    return QString::fromStdString(FormatFileSize(GetFileSizeByName(Path.toStdString())))
        .replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A modal dialog that accepts existing files only, several at once; cancelling returns an empty
// list, which PickPictures and AddImagesByDialog treat as nothing chosen.
QStringList DefaultOpenPictureDialog(QWidget* Parent, const QString& Title, const QString& QtFilter,
                                     const QString& StartFolder) {
    QFileDialog Dialog(Parent, Title, StartFolder);
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilter(QtFilter);
    Dialog.setSizeGripEnabled(true);
    return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles() : QStringList();
}

}  // namespace

// setupUi must run first, because every later step reaches widgets through ui; FExtensions is
// built once here and used for the folder tree's filter and for HasListedExtension.
TFileQueuePage::TFileQueuePage(QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TFileQueuePage>()), FOpenPictureDialog(DefaultOpenPictureDialog) {
    ui->setupUi(this);

    for (const std::string& Extension : ReadableExtensions())
        FExtensions << QString::fromStdString(LowerCaseAscii(Extension));
    FExtensions.removeDuplicates();
    // Sorting after removeDuplicates gives the ordered list that std::binary_search in
    // HasListedExtension needs.
    std::sort(FExtensions.begin(), FExtensions.end(), CaseInsensitiveLess);

    QTreeWidget* List = ui->ListView1;
    // Row inserts, row removals and model resets (which clear() causes) all refresh the count in
    // the name column's caption.
    for (const auto Changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(List->model(), Changed, this, &TFileQueuePage::UpdateColumnCaptions);
    connect(List->model(), &QAbstractItemModel::modelReset, this, &TFileQueuePage::UpdateColumnCaptions);
    List->header()->setSectionsClickable(false);
    List->header()->setStretchLastSection(false);
    List->setColumnWidth(0, FileNameColumnWidth);
    List->setColumnWidth(1, SizeColumnWidth);
    List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The designer captions become dynamic properties listed in "lngProperties"; a language change
    // then sets these properties, and the event filter sees DynamicPropertyChange and rebuilds the
    // header, keeping the count suffix.
    List->setProperty(FileNameColumnProperty, List->headerItem()->text(0));
    List->setProperty(SizeColumnProperty, List->headerItem()->text(1));
    List->setProperty("lngProperties", QStringList{QString::fromLatin1(FileNameColumnProperty),
                                                   QString::fromLatin1(SizeColumnProperty)});
    // The filter serves two purposes: caption property changes and the Delete key.
    List->installEventFilter(this);

    // Each pair is a text name and its English default; Text(Name) later reads the property of
    // that name from FTexts, and ManyFilesQuestion's %1 receives the number of files about to
    // join.
    static const TCodeText CodeTexts[] = {
        {"CollectingTitle", "Collecting files"},
        {"CollectingProgress", "Collecting files: %1 found"},
        {"CollectingCancel", "&Cancel"},
        {"ManyFilesQuestion", "%1 ticked files are not in the list yet. Add them all?"},
        {"OpenDialogTitle", "Open"},
    };
    FTexts = CreateCodeTexts(this, "QueueTexts", CodeTexts);
    // Only an explicit Yes counts as consent; No is the default button, and any other result
    // declines.
    FQuestionBox = [](QWidget* Parent, const QString& Question) {
        return QMessageBox::question(Parent, QStringLiteral("Tessora"), Question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    CreatePopupMenu();
    ConnectControls();

    // Every path dropped on the list goes through FileDropped, which applies the same duplicate
    // check as the other ways of adding.
    FDropHandler =
        std::make_unique<TDropFileHandler>(List, [this](QWidget* Wnd, const QString& Path) { FileDropped(Wnd, Path); });

    // Without a folder tree the folder view has nothing to offer.
    ui->AdvGlowButton11->setEnabled(false);
    // The page starts on the list; SetQueuePage is not called here, so the view buttons and menu
    // items keep their designer state until the first switch.
    ui->cxPageControl1->setCurrentWidget(ui->tsList);
    // The convert item works from the start, not only after the first change of the queue.
    UpdateConvertButtons(false);

    setProperty("hint", QString());
    // Parented to the page, so Qt deletes it along with the page; its StatusHint is passed on as
    // the page's own signal.
    auto* Hints = new THintRelay(this);
    Hints->WatchHints(this);
    connect(Hints, &THintRelay::StatusHint, this, &TFileQueuePage::StatusHint);
}

TFileQueuePage::~TFileQueuePage() {
    // The handler watches ListView1, which the ui tears down with this widget.
    FDropHandler.reset();
    // Tearing the list down empties its model: no count to show for a page that is going.
    disconnect(ui->ListView1->model(), nullptr, this, nullptr);
}

// AddImages1, AddImagesfromFolder1, DeleteImage1 and cvrt1 are kept as members because
// SetQueuePage and the convert logic change them later; FolderView1 is found again by its object
// name in SetFolderTree, so that name must not change.
void TFileQueuePage::CreatePopupMenu() {
    AdvPopupMenu1 = new QMenu(this);
    AdvPopupMenu1->setObjectName(QStringLiteral("AdvPopupMenu1"));
    const auto Item = [](QMenu* Menu, const char* Name, const QString& Caption) {
        QAction* Action = Menu->addAction(Caption);
        Action->setObjectName(QString::fromLatin1(Name));
        return Action;
    };
    AddImages1 = Item(AdvPopupMenu1, "AddImages1", QStringLiteral("&Add Image(s)"));
    AddImagesfromFolder1 = Item(AdvPopupMenu1, "AddImagesfromFolder1", QStringLiteral("Add Images from &Folder"));
    connect(AddImagesfromFolder1, &QAction::triggered, this, &TFileQueuePage::AddImagesFromFolderClicked);
    DeleteImage1 = Item(AdvPopupMenu1, "DeleteImage1", QStringLiteral("&Delete Image"));
    QAction* ClearList1 = Item(AdvPopupMenu1, "ClearList1", QStringLiteral("&Clear List"));
    AdvPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N4"));
    QMenu* ChangeView1 = AdvPopupMenu1->addMenu(QStringLiteral("View"));
    ChangeView1->setObjectName(QStringLiteral("ChangeView1"));
    ChangeView1->menuAction()->setObjectName(QStringLiteral("ChangeView1Item"));
    ChangeView1->menuAction()->setProperty("lngProperties", QStringList());
    QAction* ListView2 = Item(ChangeView1, "ListView2", QStringLiteral("List View"));
    QAction* FolderView1 = Item(ChangeView1, "FolderView1", QStringLiteral("Folder View"));
    AdvPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N5"));
    // The placeholder caption is replaced by UpdateConvertMenuCaption, which the constructor
    // reaches through UpdateConvertButtons(false).
    cvrt1 = Item(AdvPopupMenu1, "cvrt1", QStringLiteral("_cvrt"));
    // Its caption is always copied from the visible convert button.
    cvrt1->setProperty("lngProperties", QStringList());

    connect(AddImages1, &QAction::triggered, this, &TFileQueuePage::AddImagesByDialog);
    connect(DeleteImage1, &QAction::triggered, this, &TFileQueuePage::RemoveSelected);
    connect(ClearList1, &QAction::triggered, this, &TFileQueuePage::ClearQueue);
    connect(ListView2, &QAction::triggered, this, &TFileQueuePage::ShowListView);
    connect(FolderView1, &QAction::triggered, this, &TFileQueuePage::ShowFolderView);
    // Emits the signal of the button the item currently stands for, passing cvrt1 as the source;
    // when FConvertMenuTarget is neither button, nothing is emitted.
    connect(cvrt1, &QAction::triggered, this, [this] {
        if (FConvertMenuTarget == ui->AdvGlowButton1)
            emit ConvertImagesClicked(cvrt1);
        else if (FConvertMenuTarget == ui->AdvGlowButton8)
            emit QuickConvertClicked(cvrt1);
    });
    // Folder view items are only enabled once a tree exists.
    FolderView1->setEnabled(false);
}

// Toolbar buttons lead to the same slots as the popup items, so both routes apply the same queue
// rules.
void TFileQueuePage::ConnectControls() {
    connect(ui->AdvGlowButton10, &QPushButton::clicked, this, &TFileQueuePage::ShowListView);
    connect(ui->AdvGlowButton11, &QPushButton::clicked, this, &TFileQueuePage::ShowFolderView);
    connect(ui->AdvGlowButton13, &QPushButton::clicked, this, &TFileQueuePage::AddImagesByDialog);
    connect(ui->AddFromFolderButton, &QPushButton::clicked, this, &TFileQueuePage::AddImagesFromFolderClicked);
    connect(ui->AdvGlowButton17, &QPushButton::clicked, this, &TFileQueuePage::RemoveSelected);
    connect(ui->AdvGlowButton18, &QPushButton::clicked, this, &TFileQueuePage::ClearQueue);
    connect(ui->AdvGlowButton1, &QPushButton::clicked, this, [this] { emit ConvertImagesClicked(ui->AdvGlowButton1); });
    connect(ui->AdvGlowButton8, &QPushButton::clicked, this, [this] { emit QuickConvertClicked(ui->AdvGlowButton8); });
    // For a scroll area such as the tree, Qt reports Pos in viewport coordinates, hence the
    // mapping through viewport() rather than the list itself.
    connect(ui->ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { AdvPopupMenu1->popup(ui->ListView1->viewport()->mapToGlobal(Pos)); });
    // Sends the path in column 0 of the first selected item, or an empty string when nothing is
    // selected; with several rows selected, the rest are ignored.
    connect(ui->ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> Selected = ui->ListView1->selectedItems();
        emit SelectedFileChanged(Selected.isEmpty() ? QString() : Selected.first()->text(0));
    });
}

QTreeWidget* TFileQueuePage::ListView() const { return ui->ListView1; }
QAbstractButton* TFileQueuePage::ConvertButton() const { return ui->AdvGlowButton1; }
QAbstractButton* TFileQueuePage::QuickConvertButton() const { return ui->AdvGlowButton8; }
QWidget* TFileQueuePage::PreviewPanel() const { return ui->Panel4; }
QLabel* TFileQueuePage::PreviewImage() const { return ui->cxImage6; }
QAbstractButton* TFileQueuePage::PreviewButton() const { return ui->AdvGlowButton12; }

QString TFileQueuePage::OpenPictureFilter() { return QtNameFilter(OpenDialogFilterEntries()); }

namespace {

const char* const PictureFolderKey = "Paths/PictureFolder";

QSettings StoredPaths() {
    return QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
}

}  // namespace

// Fallback order: the stored folder if it is still a directory, then the system Pictures folder if
// it exists, otherwise the home folder.
QString TFileQueuePage::PictureFolder() {
    const QString Stored = StoredPaths().value(QLatin1String(PictureFolderKey)).toString();
    if (!Stored.isEmpty() && QFileInfo(Stored).isDir()) return Stored;
    const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!Pictures.isEmpty() && QFileInfo(Pictures).isDir()) return Pictures;
    return QDir::homePath();
}

// An unset dialog function yields no files. The folder of the first chosen file is stored for the
// next time, and every path is converted to native separators before it is queued.
QStringList TFileQueuePage::PickPictures() {
    QStringList Files = FOpenPictureDialog
                            ? FOpenPictureDialog(window(), FTexts->property("OpenDialogTitle").toString(),
                                                 OpenPictureFilter(), PictureFolder())
                            : QStringList();
    if (!Files.isEmpty())
        StoredPaths().setValue(QLatin1String(PictureFolderKey), QFileInfo(Files.first()).absolutePath());
    for (QString& File : Files) File = QDir::toNativeSeparators(File);
    return Files;
}

// Passing null disables the folder view button and menu item, and returns before the filter or
// layout is touched; a tree receives the same sorted extension list the page uses.
void TFileQueuePage::SetFolderTree(TQueueFolderTree* Tree) {
    FFolderTree = Tree;
    const bool HasTree = Tree != nullptr;
    ui->AdvGlowButton11->setEnabled(HasTree);
    if (auto* FolderView1 = AdvPopupMenu1->findChild<QAction*>(QStringLiteral("FolderView1")))
        FolderView1->setEnabled(HasTree);
    if (!Tree) return;
    Tree->SetExtensionFilter(FExtensions);
    if (QWidget* TreeWidget = Tree->Widget()) ui->FolderViewLayout->addWidget(TreeWidget);
}

// Compares by PathKey, the same key AddToQueue stores, so two spellings that PathKey maps to one
// key count as one file.
bool TFileQueuePage::IsQueued(const QString& Path) const { return FQueuedKeys.contains(PathKey(Path)); }

// Duplicates are skipped both against the queue and within the selection itself, since the first
// copy is already queued when the second is checked.
void TFileQueuePage::AddImagesByDialog() {
    const QStringList Files = PickPictures();
    if (Files.isEmpty()) return;
    for (const QString& File : Files)
        if (!IsQueued(File)) {
            AddListItem(File);
            AddToQueue(File);
        }
    UpdateConvertButtons(!FFileList.isEmpty());
}

// Returns false for an empty path or one already queued. The convert buttons are left alone, so a
// caller must call UpdateConvertButtons, as FileDropped does.
bool TFileQueuePage::AddFile(const QString& Path) {
    if (Path.isEmpty() || IsQueued(Path)) return false;
    AddListItem(Path);
    AddToQueue(Path);
    return true;
}

// The item is not yet in any list; the tooltip goes through convertFromPlainText so a path is
// never rendered as rich text.
QTreeWidgetItem* TFileQueuePage::NewListItem(const QString& Path) {
    auto* Item = new QTreeWidgetItem(QStringList{Path, SizeText(Path)});
    Item->setToolTip(0, Qt::convertFromPlainText(Path));  // a name may look like markup
    Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return Item;
}

void TFileQueuePage::AddListItem(const QString& Path) { ui->ListView1->addTopLevelItem(NewListItem(Path)); }

// Pairs with a list row added at the same position: SyncQueueFromFolderView uses an FFileList
// index directly as a row number.
void TFileQueuePage::AddToQueue(const QString& Path) {
    FFileList.append(Path);
    FQueuedKeys.insert(PathKey(Path));
}

void TFileQueuePage::FileDropped(QWidget* /*Wnd*/, const QString& Path) {
    AddFile(Path);
    UpdateConvertButtons(!FFileList.isEmpty());
}

// Each row's queue entry is found by comparing the row caption with SamePath; a row without a
// matching entry is still deleted, but leaves the queue and the key sets untouched.
void TFileQueuePage::RemoveSelected() {
    QTreeWidget* List = ui->ListView1;
    // Taking out the current row makes the view select its neighbour, so the rows to remove
    // are fixed before any of them goes.
    QList<int> Rows;
    for (QTreeWidgetItem* Item : List->selectedItems()) Rows << List->indexOfTopLevelItem(Item);
    // Highest row first, so removing one row does not shift the rows still to go: with rows 1 and
    // 3 selected, 3 goes before 1.
    std::sort(Rows.begin(), Rows.end(), std::greater<int>());
    for (const int Row : std::as_const(Rows)) {
        const QString Caption = List->topLevelItem(Row)->text(0);
        const auto Entry = std::find_if(FFileList.cbegin(), FFileList.cend(),
                                        [&Caption](const QString& File) { return SamePath(File, Caption); });
        // -1 marks a row whose caption matches no queue entry.
        const qsizetype Index = Entry == FFileList.cend() ? -1 : Entry - FFileList.cbegin();
        delete List->takeTopLevelItem(Row);
        if (Index >= 0) {
            FFileList.removeAt(Index);
            FQueuedKeys.remove(PathKey(Caption));
            FTickedInTree.remove(PathKey(Caption));
        }
    }
    UpdateConvertButtons(!FFileList.isEmpty());
}

void TFileQueuePage::ClearListAndQueue() {
    ui->ListView1->clear();
    FFileList.clear();
    FQueuedKeys.clear();
    FTickedInTree.clear();
}

// In the folder view the convert button stays visible even with an empty queue, as SetQueuePage
// also arranges.
void TFileQueuePage::ClearQueue() {
    ClearListAndQueue();
    if (FFolderTree) FFolderTree->CollapseChildren();
    UpdateConvertButtons(!FFileList.isEmpty() || FolderViewShown());
}

// isHidden reads only the button's own hide flag, so the target is chosen correctly even while the
// page itself is not visible.
void TFileQueuePage::UpdateConvertButtons(bool QueueNotEmpty) {
    ui->AdvGlowButton1->setVisible(QueueNotEmpty);
    ui->AdvGlowButton8->setVisible(!QueueNotEmpty);
    if (!ui->AdvGlowButton1->isHidden())
        FConvertMenuTarget = ui->AdvGlowButton1;
    else if (!ui->AdvGlowButton8->isHidden())
        FConvertMenuTarget = ui->AdvGlowButton8;
    UpdateConvertMenuCaption();
}

void TFileQueuePage::UpdateConvertMenuCaption() {
    // The Icon Wizard may hide both buttons; the item then keeps what it had.
    if (!ui->AdvGlowButton1->isHidden())
        cvrt1->setText(ui->AdvGlowButton1->text());
    else if (!ui->AdvGlowButton8->isHidden())
        cvrt1->setText(ui->AdvGlowButton8->text());
}

// Both buttons and the menu item are changed together, so the popup cannot convert while the
// buttons are disabled.
void TFileQueuePage::SetConvertEnabled(bool Enabled) {
    ui->AdvGlowButton1->setEnabled(Enabled);
    ui->AdvGlowButton8->setEnabled(Enabled);
    cvrt1->setEnabled(Enabled);
}

void TFileQueuePage::SetViewButtons(QAbstractButton* Button) {
    // Both buttons are set explicitly: the exclusive group would refuse to release one.
    ui->AdvGlowButton10->setAutoExclusive(false);
    ui->AdvGlowButton11->setAutoExclusive(false);
    ui->AdvGlowButton10->setChecked(Button == ui->AdvGlowButton10);
    ui->AdvGlowButton11->setChecked(Button == ui->AdvGlowButton11);
    ui->AdvGlowButton10->setAutoExclusive(true);
    ui->AdvGlowButton11->setAutoExclusive(true);
}

bool TFileQueuePage::FolderViewShown() const { return ui->cxPageControl1->currentWidget() == ui->tsFolderView; }

// Nothing changes if the sync declines. A null PageControl still runs the sync but switches
// nothing, and a page other than this page control's only gets the page set.
void TFileQueuePage::SetQueuePage(QStackedWidget* PageControl, QWidget* Page) {
    // Leaving the folder view (or choosing it again) takes over the tree's ticks first, so
    // that the convert button follows the queue they made; a collection the user stopped
    // or declined leaves the queue and the view as they were.
    if (FolderViewShown() && !SyncQueueFromFolderView()) return;
    if (PageControl == ui->cxPageControl1) {
        if (Page == ui->tsList) {
            UpdateConvertButtons(!FFileList.isEmpty());
            SetViewButtons(ui->AdvGlowButton10);
        } else if (Page == ui->tsFolderView) {
            UpdateConvertButtons(true);
            SetViewButtons(ui->AdvGlowButton11);
        } else {
            UpdateConvertButtons(!FFileList.isEmpty());
        }
        // The add and delete items work on list rows, so they are disabled while the folder view
        // is shown.
        AddImages1->setEnabled(Page != ui->tsFolderView);
        AddImagesfromFolder1->setEnabled(Page != ui->tsFolderView);
        DeleteImage1->setEnabled(Page != ui->tsFolderView);
    }
    if (PageControl) PageControl->setCurrentWidget(Page);
}

// Ignored while ShowFolderView is running, which clears FViewSwitchAllowed until it has reapplied
// the ticks to the tree.
void TFileQueuePage::ShowListView() {
    if (!FViewSwitchAllowed) return;
    SetQueuePage(ui->cxPageControl1, ui->tsList);
    if (FolderViewShown()) return;  // the collection was stopped
    ui->Panel3->show();
    ui->Panel2->show();  // the wizard may hold it outside Panel3
}

// First unticks files from the last collection that are no longer queued, then ticks every queued
// file, recording in FTickedInTree only those the tree accepted, since SetTicked returns false for
// the others.
void TFileQueuePage::ShowFolderView() {
    FViewSwitchAllowed = false;
    SetQueuePage(ui->cxPageControl1, ui->tsFolderView);
    ui->Panel3->hide();
    ui->Panel2->hide();
    if (FFolderTree) {
        for (const QString& File : std::as_const(FFolderFiles))
            if (!IsQueued(File)) FFolderTree->SetTicked(File, false);
        FTickedInTree.clear();
        for (qsizetype I = FFileList.size() - 1; I >= 0; --I)
            if (FFolderTree->SetTicked(FFileList[I], true)) FTickedInTree.insert(PathKey(FFileList[I]));
    }
    FViewSwitchAllowed = true;
}

QString TFileQueuePage::Text(const char* Name) const { return FTexts->property(Name).toString(); }

// Without a tree the result is empty and the call succeeds. Cancelling the folder collection
// returns false and leaves Files untouched.
bool TFileQueuePage::CollectTickedFiles(QStringList& Files) {
    if (!FFolderTree) {
        Files.clear();
        return true;
    }
    const TTickedItems Items = FFolderTree->TickedItems();
    QStringList FromFolders;
    if (!Items.Folders.isEmpty() &&
        !CollectFolderFilesWithProgress(window(), Items.Folders, FExtensions,
                                        {Text("CollectingTitle"), Text("CollectingProgress"), Text("CollectingCancel")},
                                        FromFolders, FCollectGate))
        return false;
    Files = Items.Files + FromFolders;
    std::sort(Files.begin(), Files.end(), PathLess);
    // std::unique removes only neighbours, so the sort by PathLess must place paths that SamePath
    // treats as equal next to each other.
    Files.erase(std::unique(Files.begin(), Files.end(), SamePath), Files.end());
    return true;
}

// Nothing is changed until the user has confirmed: the removals and additions are only computed
// before the question, so a declined or cancelled collection leaves the queue, FFolderFiles and
// FTickedInTree as they were.
bool TFileQueuePage::SyncQueueFromFolderView() {
    QStringList Collected;
    if (!CollectTickedFiles(Collected)) return false;
    QSet<QString> Ticked;
    for (const QString& File : std::as_const(Collected)) Ticked.insert(PathKey(File));
    // An entry leaves the queue only when the user unticked it: the folder view showed it
    // ticked and shows it unticked now. Entries the tree never showed (other folders,
    // files added meanwhile, formats it hides) stay, in their order.
    QList<qsizetype> Leaving;
    for (qsizetype I = 0; I < FFileList.size(); ++I) {
        const QString Key = PathKey(FFileList[I]);
        // All three conditions are needed: the tree had shown the file ticked, the new collection
        // lacks it, and the tree reports it unticked rather than hidden or missing.
        if (FTickedInTree.contains(Key) && !Ticked.contains(Key) && FFolderTree &&
            FFolderTree->IsUnticked(FFileList[I]))
            Leaving << I;
    }
    QStringList Joining;
    // Collected is already free of duplicates, so each new file is checked only against the queue
    // and the registered extensions.
    for (const QString& File : std::as_const(Collected))
        if (HasListedExtension(File, FExtensions) && !IsQueued(File)) Joining << File;
    // A ticked "/" can mean a hundred thousand files: the user says whether they are meant.
    if (Joining.size() > ManyFiles && FQuestionBox &&
        !FQuestionBox(window(), Text("ManyFilesQuestion").arg(Joining.size())))
        return false;

    // Remembered so that the next ShowFolderView can untick those of these files that are no
    // longer queued.
    FFolderFiles = Collected;
    // Runs from the highest index down, so earlier indices stay valid; each index is both the
    // FFileList position and the list row.
    for (auto Row = Leaving.crbegin(); Row != Leaving.crend(); ++Row) {
        const QString Key = PathKey(FFileList[*Row]);
        delete ui->ListView1->takeTopLevelItem(int(*Row));
        FFileList.removeAt(*Row);
        FQueuedKeys.remove(Key);
        FTickedInTree.remove(Key);
    }
    QList<QTreeWidgetItem*> Items;
    Items.reserve(Joining.size());
    for (const QString& File : std::as_const(Joining)) {
        Items << NewListItem(File);
        AddToQueue(File);
    }
    // All new rows are inserted in one call instead of one at a time.
    ui->ListView1->addTopLevelItems(Items);
    // Rebuilt from the current queue, so that every queued file the tree now shows ticked can
    // leave later if the user unticks it.
    for (const QString& File : std::as_const(FFileList))
        if (Ticked.contains(PathKey(File))) FTickedInTree.insert(PathKey(File));
    return true;
}

void TFileQueuePage::UpdateColumnCaptions() {
    QTreeWidgetItem* Header = ui->ListView1->headerItem();
    // The name column says how many files the queue holds: "File Name (12)".
    const int Count = ui->ListView1->topLevelItemCount();
    const QString Caption = ui->ListView1->property(FileNameColumnProperty).toString();
    // The count follows the locale's number format: 1234 rows in an English locale give "File Name
    // (1,234)"; an empty list shows the bare caption.
    Header->setText(0, Count > 0 ? QStringLiteral("%1 (%2)").arg(Caption, QLocale().toString(Count)) : Caption);
    Header->setText(1, ui->ListView1->property(SizeColumnProperty).toString());
}

// Always passes the event on to the base filter, so the list still handles Delete and property
// changes itself; removal happens on key release.
bool TFileQueuePage::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ui->ListView1) {
        if (Event->type() == QEvent::DynamicPropertyChange)
            UpdateColumnCaptions();
        else if (Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
            RemoveSelected();
    }
    return QWidget::eventFilter(Watched, Event);
}

TWizardQueueControls TFileQueuePage::WizardQueueControls() const {
    return {ui->ToolBar1, ui->cxPageControl1, ui->Panel2};
}
