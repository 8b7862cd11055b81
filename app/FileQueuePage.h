#pragma once
// The "File Queue" page: the list of image files the next run converts, its two views
// (a list and a folder tree whose ticks become the queue), the buttons that fill and
// empty it, and the two convert buttons with the pop-up menu kept in step with it.
//
// Integration (main window):
// - Create the page as the only child of tsFileList and register it with
//   TLanguageManager::AddForm; connect StatusHint to ShowStatusHint.
// - ConvertImagesClicked / QuickConvertClicked carry the control that was used (a button
//   or the pop-up menu's convert item), for SelectNavButton.
// - Call UpdateConvertMenuCaption at the first activation and after a language switch.
// - The folder tree joins through SetFolderTree; without one the folder view holds
//   nothing and its button stays disabled, so the queue is never replaced by an empty
//   tick set.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TFileQueuePage;
}
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDropFileHandler;

// What the folder tree has ticked: files, and folders each of whose files counts.
struct TTickedItems {
    QStringList Files;
    QStringList Folders;
};

// What the queue needs of the folder tree of the folder view.
class TQueueFolderTree {
public:
    virtual ~TQueueFolderTree() = default;
    // Only files with one of these extensions (lower case, no dot) are collected.
    virtual void SetExtensionFilter(const QStringList& Extensions) = 0;
    // The ticked items, quickly and without reading the disk (the folders' files are
    // collected by the queue).
    virtual TTickedItems TickedItems() = 0;
    // Collapses the drive nodes; every tick below them is lost.
    virtual void CollapseChildren() = 0;
    // Ticks or unticks the item of Path; false for a path the tree does not show, which
    // changes nothing.
    virtual bool SetTicked(const QString& Path, bool Ticked) = 0;
    virtual bool IsTicked(const QString& Path) const = 0;
    // Whether the tree shows Path unticked, read without expanding anything; false when
    // it cannot tell.
    virtual bool IsUnticked(const QString& Path) const = 0;
    // The tree's own widget, placed on the folder page.
    virtual QWidget* Widget() = 0;
};

// What the Icon Wizard borrows of the queue page for its file-list step, in this order.
struct TWizardQueueControls {
    QWidget* ViewSwitch = nullptr;  // "List View", "Folder View"
    QWidget* Views = nullptr;       // the queue views' page control
    QWidget* Buttons = nullptr;     // "&Add Image(s)", "&Remove", "Clear &List"
};

class TFileQueuePage : public QWidget {
    Q_OBJECT
public:
    // Shows the open-picture dialog with Title in StartFolder and gives the chosen files; empty
    // when cancelled.
    using TOpenPictureDialog = std::function<QStringList(QWidget* Parent, const QString& Title, const QString& QtFilter,
                                                         const QString& StartFolder)>;
    // Asks Question with Yes and No buttons; true for Yes.
    using TQuestionBox = std::function<bool(QWidget* Parent, const QString& Question)>;

    explicit TFileQueuePage(QWidget* Parent = nullptr);
    ~TFileQueuePage() override;

    // The queue: full paths in the order added, no two the same file (PathCase).
    const QStringList& FileList() const { return FFileList; }
    // Paths the folder tree reported at its last collection, sorted without regard to case.
    const QStringList& FolderFiles() const { return FFolderFiles; }
    // Every registered extension, lower case without the dot, sorted.
    const QStringList& Extensions() const { return FExtensions; }

    QTreeWidget* ListView() const;
    QMenu* PopupMenu() const { return AdvPopupMenu1; }
    QAbstractButton* ConvertButton() const;       // "&Convert Images"
    QAbstractButton* QuickConvertButton() const;  // "Quick &Convert"
    QAction* ConvertMenuItem() const { return cvrt1; }
    TWizardQueueControls WizardQueueControls() const;
    // The preview pane below the queue views (Panel4, cxImage6, the "Preview" toggle),
    // driven by the main window's TPreviewPane.
    QWidget* PreviewPanel() const;
    QLabel* PreviewImage() const;
    QAbstractButton* PreviewButton() const;

    // The open-picture dialog's filter in Qt's syntax, built from the format registry, its
    // descriptions in the interface language.
    static QString OpenPictureFilter();
    void SetOpenPictureDialog(TOpenPictureDialog Dialog) { FOpenPictureDialog = std::move(Dialog); }
    // Where the open dialog starts: the folder pictures were last picked from (stored), else
    // the user's Pictures folder, else home.
    static QString PictureFolder();
    // Runs the open-picture dialog (also used by Quick Convert).
    QStringList PickPictures();

    void SetFolderTree(TQueueFolderTree* Tree);
    TQueueFolderTree* FolderTree() const { return FFolderTree; }

    void AddImagesByDialog();
    // Adds one file unless it is already queued; true when it was added.
    bool AddFile(const QString& Path);
    void AddListItem(const QString& Path);
    void AddToQueue(const QString& Path);
    void RemoveSelected();
    void ClearQueue();
    void FileDropped(QWidget* Wnd, const QString& Path);

    void UpdateConvertButtons(bool QueueNotEmpty);
    void UpdateConvertMenuCaption();
    void SetViewButtons(QAbstractButton* Button);
    void SetQueuePage(QStackedWidget* PageControl, QWidget* Page);
    void ShowListView();
    void ShowFolderView();
    // The folder view's ticks into the queue: newly ticked files of registered formats join
    // (alphabetically), entries the user unticked there leave, every other entry stays.
    // The files below ticked folders are collected off the UI thread (see FolderCollector);
    // more than 5,000 new files are queued only when the user agrees. False, with the
    // queue as it was, when the user stopped the collection or declined.
    bool SyncQueueFromFolderView();
    void SetQuestionBox(TQuestionBox Box) { FQuestionBox = std::move(Box); }
    // Runs on the collecting thread before it reads the disk (tests hold it there).
    void SetCollectGate(std::function<void()> Gate) { FCollectGate = std::move(Gate); }
    bool FolderViewShown() const;

    // While a run is going, neither convert button nor the convert item starts another.
    void SetConvertEnabled(bool Enabled);

signals:
    void StatusHint(const QString& Text);
    void ConvertImagesClicked(QObject* Sender);
    void QuickConvertClicked(QObject* Sender);
    // The selected entry of the list changed (empty when nothing is selected).
    void SelectedFileChanged(const QString& Path);
    // "Add Images from &Folder" (menu item or button): the main window shows the dialog.
    void AddImagesFromFolderClicked();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreatePopupMenu();
    void ConnectControls();
    void UpdateColumnCaptions();
    bool IsQueued(const QString& Path) const;
    QTreeWidgetItem* NewListItem(const QString& Path);
    bool CollectTickedFiles(QStringList& Files);
    QString Text(const char* Name) const;
    void ClearListAndQueue();

    std::unique_ptr<Ui::TFileQueuePage> ui;
    QStringList FFileList;
    QSet<QString> FQueuedKeys;  // PathKey of each entry, so the duplicate check stays quick
    // PathKey of the entries the folder view shows ticked: only these leave the queue when
    // they are unticked there.
    QSet<QString> FTickedInTree;
    QStringList FFolderFiles;
    QStringList FExtensions;
    bool FViewSwitchAllowed = true;
    QMenu* AdvPopupMenu1 = nullptr;
    QAction* AddImages1 = nullptr;
    QAction* AddImagesfromFolder1 = nullptr;
    QAction* DeleteImage1 = nullptr;
    QAction* cvrt1 = nullptr;
    QAbstractButton* FConvertMenuTarget = nullptr;  // the button whose click cvrt1 repeats
    TQueueFolderTree* FFolderTree = nullptr;
    std::unique_ptr<TDropFileHandler> FDropHandler;
    TOpenPictureDialog FOpenPictureDialog;
    TQuestionBox FQuestionBox;
    std::function<void()> FCollectGate;
    QObject* FTexts = nullptr;
};
