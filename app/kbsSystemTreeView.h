#pragma once
// TSystemTreeForm, the folder tree behind the queue's folder view: the file-system roots, their folders and
// the files that pass the masks, each with a three-state check box. Children are read when
// a folder is expanded; a collapsed folder keeps them, and so their ticks, unless they all
// have its own state, in which case they are read afresh at its next expansion.
#include "FileQueuePage.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TLanguageManager;

// File-system facts of a tree item that the tree shows or sorts by.
enum TShellAttribute : quint32 {
    saFolder = 0x1,
    saHasSubFolder = 0x2,
    saCompressed = 0x4,
    saShare = 0x8,
    saLink = 0x10,
};

struct TShellObjectData {
    QString FullPath;      // a root ("/", the home folder) or the full path of a folder or file
    QString Display;       // the root's path for a root, else the last path component
    quint32 Attributes{};  // TShellAttribute bits; 0 for a volume that is not ready
};

// One tree item; owned by its parent.
struct TShellNode {
    TShellObjectData Data;
    TShellNode* Parent = nullptr;
    std::vector<std::unique_ptr<TShellNode>> Children;
    // Lower-cased Display of each child -> its first row, built on the first lookup.
    QHash<QString, int> ChildIndex;
    Qt::CheckState Check = Qt::Unchecked;
    int Row = 0;
    bool ChildrenLoaded = false;
    bool Expanded = false;
    signed char HasEntries = -1;  // -1 not yet asked
    signed char Compressed = -1;  // -1 not yet asked
    bool IsFolder() const { return (Data.Attributes & saFolder) != 0; }
};

// The tree's data: lazily read nodes, their check states and the sort order.
class TSystemTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TSystemTreeModel(QObject* Parent = nullptr);
    ~TSystemTreeModel() override;

    // Replaces the top-level nodes (roots are not checked for existence: a root that is
    // not ready simply has no children).
    void SetRoots(const QStringList& Roots);

    // Masks separated by ";" such as "*.png;*.jpg"; a file is listed only when it matches
    // one. With no masks no file is listed.
    void SetFileMasks(const QString& Text);
    const QString& MasksText() const { return FMasksText; }
    const QStringList& Masks() const { return FMasks; }
    bool MatchesFileMask(const QString& Name) const;

    TShellNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TShellNode* Node) const;
    const TShellNode& Root() const { return *FRoot; }

    // Reads the children of a folder node once; a folder that cannot be read gets none.
    void LoadChildren(TShellNode* Node);
    // Frees the children of Node (their ticks go with them).
    void FreeChildren(TShellNode* Node);
    // The child of Node whose Display equals Component as the file system compares names
    // (a trailing separator ignored), nullptr when there is none.
    TShellNode* FindChild(TShellNode* Node, const QString& Component);
    // Sets the state without touching children or ancestors.
    void SetCheckState(TShellNode* Node, Qt::CheckState State);
    // Gives each folder above Node the state its children make: all, some or none ticked.
    void UpdateAncestors(TShellNode* Node);

    // Sorting by the one column: folders first, then FullPath as bytes; descending
    // reverses both. Column -1 means unsorted.
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    void SetHeaderText(const QString& Text);

private:
    void SortChildren(TShellNode* Node, bool Ascending, bool Recurse);
    void Renumber(TShellNode* Node);
    void SetSubtreeState(TShellNode* Node, Qt::CheckState State);
    QIcon IconOf(const TShellNode* Node) const;

    std::unique_ptr<TShellNode> FRoot;
    QString FMasksText;
    QStringList FMasks;
    std::unordered_set<std::string> FMaskExtensions;  // ".png" for the mask "*.png"
    std::vector<std::string> FWildMasks;              // the other masks
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QString FHeaderText;
    mutable QHash<QString, QIcon> FIconCache;
};

class TSystemTreeForm : public QWidget, public TQueueFolderTree {
    Q_OBJECT
public:
    using TNodeClickEvent = std::function<void(const QString& FullPath)>;

    // Roots empty: "/" (the drives elsewhere), the home folder and the mounted removable
    // volumes.
    explicit TSystemTreeForm(QWidget* Parent = nullptr, const QStringList& Roots = {});
    ~TSystemTreeForm() override;

    static QStringList DefaultRoots();

    void SetFileMasks(const QString& Text);
    // Masks "*.<extension>" of every entry.
    void SetFileExtensions(const QStringList& Extensions);
    bool MatchesFileMask(const QString& Name) const { return FModel->MatchesFileMask(Name); }

    // Walks Path from the root that holds it, expanding folders on the way; false when a
    // component is not in the tree (for example a file the masks hide).
    bool FindNode(const QString& Path, TShellNode*& Node);
    bool IsTicked(const QString& Path) const override;
    // Ticking marks every ancestor mixed unless it is ticked; unticking gives the ancestors
    // the state their children make.
    bool SetTicked(const QString& Path, bool Ticked) override;
    bool IsUnticked(const QString& Path) const override;
    // Collapses every child of Node (nullptr: the top level), freeing what is below.
    void CollapseChildren(TShellNode* Node);
    void CollapseChildren() override { CollapseChildren(nullptr); }
    // Ticked files, and every file below ticked folders (also folders never expanded)
    // whose extension is in Extensions (lower case, no dot; empty: any). Sorted without
    // regard to case, without duplicates (PathCase); hidden entries are left out.
    QStringList CollectTickedFiles(const QStringList& Extensions);

    // TQueueFolderTree
    void SetExtensionFilter(const QStringList& Extensions) override;
    TTickedItems TickedItems() override;
    QWidget* Widget() override { return this; }

    void ShowBottomBar(bool Visible);
    bool BottomBarVisible() const { return FBottomBarVisible; }
    void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }
    // The language of the list editor the bottom bar opens.
    void SetLanguageManager(TLanguageManager* Languages) { FLanguages = Languages; }
    TNodeClickEvent FOnNodeClick;

    QTreeView* Tree() const { return VDT1; }
    TSystemTreeModel* Model() const { return FModel; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void HeaderClicked(int Section);
    void EditExcludeList();
    TShellNode* RootFor(const QString& Path) const;
    // Where Path leads in the tree as read so far, without reading more: its node, or the
    // first folder on its way whose children are not read yet (Unread); no node when the path
    // leaves the tree.
    struct TReadPlace {
        TShellNode* Node = nullptr;
        bool Unread = false;
    };
    TReadPlace ReadPlace(const QString& Path) const;
    // The state Path would get from the first unread folder on its way; false when every
    // folder on the way is read (or the path leaves the tree).
    bool ImpliedState(const QString& Path, Qt::CheckState& State) const;
    void ExpandNode(TShellNode* Node);

    QTreeView* VDT1 = nullptr;
    TSystemTreeModel* FModel = nullptr;
    QWidget* BottomBar = nullptr;
    QLabel* BottomLabel = nullptr;
    QLineEdit* JvDotNetEdit1 = nullptr;
    QPushButton* EditButton = nullptr;
    QMenu* FPopupMenu = nullptr;
    TLanguageManager* FLanguages = nullptr;
    QStringList FExtensions;
    bool FBottomBarVisible = false;
};
