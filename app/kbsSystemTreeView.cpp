/*
 * Shows the file system as a tree with tick boxes, for choosing files and folders.
 * TSystemTreeModel owns a tree of TShellNode objects under a hidden root. SetRoots sets the top
 * folders, and a folder's children are read only when the view fetches or expands it, keeping
 * folders and the files that match the masks. A tick goes to the node's whole loaded branch, and
 * its ancestors become ticked, unticked or mixed. TSystemTreeForm shows the model in a QTreeView
 * with an exclude-list bar, maps paths to nodes either by reading the folders on the way
 * (FindNode) or only through what is already read (ReadPlace), and gathers the ticked items into a
 * sorted file list.
 */
#include "kbsSystemTreeView.h"

#include "FolderCollector.h"
#include "PathCase.h"
#include "WaitCursor.h"
#include "fParamListBox.h"
#include "util/FileUtils.h"
#include "util/FolderScan.h"
#include "util/TextUtils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Name of a dynamic property on the view that carries the header text, so that the translation
// layer listed in lngProperties can rewrite it; eventFilter hands each change to the model.
const char* const HeaderProperty = "columnFileFolderName";

// Whether the file system stores Path compressed (where it can tell).
bool IsCompressedPath(const QString& Path) {
#if defined(__linux__) && defined(STATX_ATTR_COMPRESSED)
    struct statx Info {};
    const QByteArray Name = QFile::encodeName(Path);
    // AT_SYMLINK_NOFOLLOW judges a link by itself, not by its target; any statx failure counts as
    // not compressed.
    if (statx(AT_FDCWD, Name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &Info) != 0) return false;
    // Both bits must be set: the mask says the file system reports the attribute at all, and the
    // attribute says that this file has it.
    return (Info.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (Info.stx_attributes & STATX_ATTR_COMPRESSED);
#else
    (void)Path;
    return false;
#endif
}

// Whether the folder holds any visible entry.
bool FolderHasEntries(const QString& Folder) {
    QDirIterator It(Folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // Stops at the first entry, so at most one entry is read; without QDir::Hidden, a folder that
    // holds only dot-entries counts as empty.
    return It.hasNext();
}

QString WithTrailingSeparator(const QString& Path) {
    // Examples: "/" stays "/", and "/home/u" becomes "/home/u/".
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

// Folders before files, then FullPath as bytes (upper-case letters before lower-case).
bool NodeLess(const std::unique_ptr<TShellNode>& A, const std::unique_ptr<TShellNode>& B) {
    // A folder sorts before any file, whatever the paths.
    if (A->IsFolder() != B->IsFolder()) return A->IsFolder();
    return A->Data.FullPath < B->Data.FullPath;
}

QIcon WithLinkOverlay(const QIcon& Base) {
    QIcon Result;
    for (const int Size : {16, 32}) {
        QPixmap Pixmap = Base.pixmap(Size, Size);
        if (Pixmap.isNull()) {
            // A size that the icon cannot give still gets the badge, on a transparent square.
            Pixmap = QPixmap(Size, Size);
            Pixmap.fill(Qt::transparent);
        }
        QPainter Painter(&Pixmap);
        Painter.setRenderHint(QPainter::Antialiasing);
        // Drawn in 16-pixel units: at 32 pixels Unit is 2, and the badge box is the 14 by 14
        // square at (0, 18) in the bottom-left corner.
        const qreal Unit = Size / 16.0;
        const QRectF Box(0, Size - 7 * Unit, 7 * Unit, 7 * Unit);
        Painter.setPen(QPen(QColor(0x80, 0x80, 0x80), Unit * 0.75));
        Painter.setBrush(Qt::white);
        Painter.drawRect(Box.adjusted(Unit * 0.4, Unit * 0.4, -Unit * 0.4, -Unit * 0.4));
        // A bent arrow pointing up and right, as shortcuts show it.
        QPainterPath Arrow;
        Arrow.moveTo(Box.left() + 1.8 * Unit, Box.bottom() - 1.5 * Unit);
        Arrow.quadTo(Box.left() + 2 * Unit, Box.top() + 2.6 * Unit, Box.right() - 2 * Unit, Box.top() + 2.2 * Unit);
        Painter.setPen(QPen(QColor(0x1b, 0x4f, 0x9c), Unit * 1.1, Qt::SolidLine, Qt::RoundCap));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawPath(Arrow);
        Painter.drawLine(QPointF(Box.right() - 2 * Unit, Box.top() + 2.2 * Unit),
                         QPointF(Box.right() - 3.6 * Unit, Box.top() + 1.2 * Unit));
        Painter.drawLine(QPointF(Box.right() - 2 * Unit, Box.top() + 2.2 * Unit),
                         QPointF(Box.right() - 3.2 * Unit, Box.top() + 3.6 * Unit));
        Painter.end();
        Result.addPixmap(Pixmap);
    }
    return Result;
}

// The name a child is looked up by: as the file system compares names, without a
// trailing separator.
QString ChildKey(const QString& Name) {
    QString Key = PathKey(Name);
    // Only a trailing slash is dropped, and a lone "/" stays as it is.
    if (Key.size() > 1 && Key.endsWith(QLatin1Char('/'))) Key.chop(1);
    return Key;
}

// Every node below Node has Node's own state, so children read again get the same ticks.
bool SubtreeHasState(const TShellNode* Node, Qt::CheckState State) {
    // A node with no loaded children counts as matching; the walk covers only what has been read.
    for (const auto& Child : Node->Children)
        if (Child->Check != State || !SubtreeHasState(Child.get(), State)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TSystemTreeModel

TSystemTreeModel::TSystemTreeModel(QObject* Parent)
    : QAbstractItemModel(Parent), FRoot(std::make_unique<TShellNode>()),
      FHeaderText(QStringLiteral("File / Folder Name")) {
    // The hidden root is never read from disk; its children come only from SetRoots.
    FRoot->ChildrenLoaded = true;
    FRoot->Data.Attributes = saFolder;
}

TSystemTreeModel::~TSystemTreeModel() = default;

void TSystemTreeModel::SetRoots(const QStringList& Roots) {
    beginResetModel();
    FRoot->Children.clear();
    FRoot->ChildIndex.clear();
    QFileIconProvider Icons;
    for (const QString& Root : Roots) {
        auto Node = std::make_unique<TShellNode>();
        Node->Parent = FRoot.get();
        // cleanPath drops a trailing separator except on "/", so "/home/u/" becomes "/home/u".
        Node->Data.FullPath = QDir::cleanPath(Root);
        Node->Data.Display = Node->Data.FullPath;
        const QFileInfo Info(Node->Data.FullPath);
        const QStorageInfo Volume(Node->Data.FullPath);
        // A volume that is not ready has no attributes and so no children.
        if (Info.isDir() && (!Volume.isValid() || Volume.isReady())) Node->Data.Attributes = saFolder;
        if (Info.isSymLink()) Node->Data.Attributes |= saLink;
        // Row is the node's place among the root's children, set before the node is appended.
        Node->Row = int(FRoot->Children.size());
        FRoot->Children.push_back(std::move(Node));
    }
    endResetModel();
}

void TSystemTreeModel::SetFileMasks(const QString& Text) {
    // Masks match case-insensitively for ASCII: "*.PNG;*.Jp?g" is kept as "*.png;*.jp?g".
    FMasksText = QString::fromStdString(LowerCaseAscii(Text.toStdString()));
    FMasks.clear();
    std::vector<std::string> Pieces;
    SplitAtChar(FMasksText.toStdString(), ';', Pieces);
    FMaskExtensions.clear();
    FWildMasks.clear();
    for (const std::string& Piece : Pieces) {
        // FMasks keeps every piece, empty ones included. Below, "*.png" goes to the set as ".png".
        // "*.jp?g" and "*.tar.gz" have a wildcard or a dot after the first two characters, so they
        // go to FWildMasks. Empty pieces, such as the one after a trailing ";", are dropped.
        FMasks << QString::fromStdString(Piece);
        // "*.png" is by far the usual mask: a set lookup instead of a wildcard match.
        if (Piece.size() > 2 && Piece.compare(0, 2, "*.") == 0 && Piece.find_first_of("*?.", 2) == std::string::npos)
            FMaskExtensions.insert(Piece.substr(1));
        else if (!Piece.empty())
            FWildMasks.push_back(Piece);
    }
}

bool TSystemTreeModel::MatchesFileMask(const QString& Name) const {
    const std::string Text = Name.toStdString();
    // A name whose lower-case extension is in the set matches at once; otherwise each wildcard
    // mask is tried in turn.
    if (FMaskExtensions.count(LowerFileExtension(Text))) return true;
    return std::any_of(FWildMasks.cbegin(), FWildMasks.cend(),
                       [&Text](const std::string& Mask) { return ::MatchesFileMask(Text, Mask); });
}

TShellNode* TSystemTreeModel::NodeOf(const QModelIndex& Index) const {
    // An invalid index stands for the hidden root, so the top-level rows are the root's children.
    return Index.isValid() ? static_cast<TShellNode*>(Index.internalPointer()) : FRoot.get();
}

QModelIndex TSystemTreeModel::IndexOf(const TShellNode* Node) const {
    if (!Node || Node == FRoot.get()) return {};
    // The internal pointer is the node itself, and Row must be current, which Renumber keeps after
    // every reorder.
    return createIndex(Node->Row, 0, const_cast<TShellNode*>(Node));
}

void TSystemTreeModel::LoadChildren(TShellNode* Node) {
    // The flag is set before reading, so a folder is read at most once until FreeChildren clears
    // it, even when it turns out empty.
    if (Node->ChildrenLoaded || !Node->IsFolder()) return;
    Node->ChildrenLoaded = true;
    TWaitCursor Wait;
    std::vector<std::unique_ptr<TShellNode>> Children;
    const QString Prefix = WithTrailingSeparator(Node->Data.FullPath);
    // Hidden entries (a leading dot) are left out, as a file manager does.
    QDirIterator It(Node->Data.FullPath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // A mixed folder gives its new children the unticked state.
    const Qt::CheckState ChildState = Node->Check == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    while (It.hasNext()) {
        It.next();
        const QFileInfo Info = It.fileInfo();
        const bool Folder = Info.isDir();
        // Folders are always kept, but a file must match a mask, so with no masks only folders
        // appear.
        if (!Folder && !MatchesFileMask(Info.fileName())) continue;
        auto Child = std::make_unique<TShellNode>();
        Child->Parent = Node;
        Child->Data.FullPath = Prefix + Info.fileName();
        Child->Data.Display = Info.fileName();
        Child->Data.Attributes = (Folder ? quint32(saFolder) : 0u) | (Info.isSymLink() ? quint32(saLink) : 0u);
        Child->Check = ChildState;
        Children.push_back(std::move(Child));
    }
    // An empty folder gets no rows inserted; since it is now loaded, hasChildren answers false for
    // it.
    if (Children.empty()) {
        Node->HasEntries = 0;
        // The view shows the expander no more.
        const QModelIndex Index = IndexOf(Node);
        emit dataChanged(Index, Index);
        return;
    }
    // New children always appear ascending, whatever the header's direction.
    std::sort(Children.begin(), Children.end(), NodeLess);
    // The rows are announced before the children move in: three children give rows 0 to 2.
    beginInsertRows(IndexOf(Node), 0, int(Children.size()) - 1);
    Node->Children = std::move(Children);
    // FindChild rebuilds the name index from the new children on its next look-up.
    Node->ChildIndex.clear();
    Renumber(Node);
    endInsertRows();
}

void TSystemTreeModel::FreeChildren(TShellNode* Node) {
    // The hidden root and folders that were never read have nothing to free.
    if (!Node->ChildrenLoaded || Node == FRoot.get()) return;
    if (!Node->Children.empty()) {
        beginRemoveRows(IndexOf(Node), 0, int(Node->Children.size()) - 1);
        Node->Children.clear();
        Node->ChildIndex.clear();
        endRemoveRows();
    }
    Node->ChildrenLoaded = false;
    // The state goes back to unknown, so the next hasChildren looks at the disk again.
    Node->HasEntries = -1;
}

TShellNode* TSystemTreeModel::FindChild(TShellNode* Node, const QString& Component) {
    // The index is built on the first look-up and again after a reorder has cleared it. It goes
    // from the last child to the first, so QHash::insert leaves the lowest row for twin keys.
    if (Node->ChildIndex.isEmpty() && !Node->Children.empty()) {
        // Where names fold case, the first child in sibling order wins between twins.
        for (int I = int(Node->Children.size()) - 1; I >= 0; --I)
            Node->ChildIndex.insert(ChildKey(Node->Children[std::size_t(I)]->Data.Display), I);
    }
    const auto Found = Node->ChildIndex.constFind(ChildKey(Component));
    // An unknown name, or the name of a file hidden by the masks, gives nullptr.
    return Found == Node->ChildIndex.cend() ? nullptr : Node->Children[std::size_t(*Found)].get();
}

void TSystemTreeModel::SetCheckState(TShellNode* Node, Qt::CheckState State) {
    if (Node->Check == State) return;
    Node->Check = State;
    const QModelIndex Index = IndexOf(Node);
    emit dataChanged(Index, Index, {Qt::CheckStateRole});
}

void TSystemTreeModel::SetSubtreeState(TShellNode* Node, Qt::CheckState State) {
    // Every loaded node below gets State. Each folder with children signals its rows from the
    // first child to the last; the caller signals Node's own row.
    Node->Check = State;
    if (Node->Children.empty()) return;
    for (auto& Child : Node->Children) SetSubtreeState(Child.get(), State);
    emit dataChanged(IndexOf(Node->Children.front().get()), IndexOf(Node->Children.back().get()), {Qt::CheckStateRole});
}

void TSystemTreeModel::UpdateAncestors(TShellNode* Node) {
    // Each folder shows whether all, some or none of its children are ticked.
    for (TShellNode* Parent = Node->Parent; Parent && Parent != FRoot.get(); Parent = Parent->Parent) {
        bool AnyTicked = false, AnyUnticked = false;
        for (const auto& Child : Parent->Children) {
            // A mixed child counts as both ticked and unticked, so it always makes its parent
            // mixed.
            AnyTicked |= Child->Check != Qt::Unchecked;
            AnyUnticked |= Child->Check != Qt::Checked;
        }
        // Children that are Checked and Unchecked give PartiallyChecked; children that are all
        // Checked give Checked.
        const Qt::CheckState State =
            AnyTicked && AnyUnticked ? Qt::PartiallyChecked : (AnyTicked ? Qt::Checked : Qt::Unchecked);
        // Once a folder already shows the computed state, nothing above it can change, so the walk
        // stops.
        if (Parent->Check == State) break;
        SetCheckState(Parent, State);
    }
}

void TSystemTreeModel::sort(int Column, Qt::SortOrder Order) {
    // Stored even for -1, which HeaderClicked reads so that the next sort starts ascending.
    FSortColumn = Column;
    FSortOrder = Order;
    if (Column < 0) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (selection, expansion, current row) become nodes before the reorder and
    // indexes again after it, so they follow their items to the new rows.
    const QModelIndexList Before = persistentIndexList();
    std::vector<TShellNode*> Nodes;
    Nodes.reserve(std::size_t(Before.size()));
    for (const QModelIndex& Index : Before) Nodes.push_back(NodeOf(Index));
    // Sorts the whole loaded tree, at every level.
    SortChildren(FRoot.get(), Order == Qt::AscendingOrder, true);
    QModelIndexList After;
    After.reserve(Before.size());
    for (TShellNode* Node : Nodes) After << IndexOf(Node);
    changePersistentIndexList(Before, After);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSystemTreeModel::SortChildren(TShellNode* Node, bool Ascending, bool Recurse) {
    // stable_sort keeps the order of equal keys. Descending swaps the arguments, so files come
    // before folders and paths run from high to low.
    if (Ascending)
        std::stable_sort(Node->Children.begin(), Node->Children.end(), NodeLess);
    else
        std::stable_sort(Node->Children.begin(), Node->Children.end(),
                         [](const auto& A, const auto& B) { return NodeLess(B, A); });
    // The rows have moved, so the name index is dropped.
    Node->ChildIndex.clear();
    Renumber(Node);
    if (Recurse)
        for (auto& Child : Node->Children) SortChildren(Child.get(), Ascending, true);
}

void TSystemTreeModel::Renumber(TShellNode* Node) {
    int Row = 0;
    for (auto& Child : Node->Children) Child->Row = Row++;
}

QModelIndex TSystemTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TShellNode* Node = NodeOf(Parent);
    // Only column 0 exists; any other row or column gives an invalid index.
    if (Column != 0 || Row < 0 || std::size_t(Row) >= Node->Children.size()) return {};
    return createIndex(Row, 0, Node->Children[std::size_t(Row)].get());
}

QModelIndex TSystemTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid()) return {};
    return IndexOf(NodeOf(Child)->Parent);
}

int TSystemTreeModel::rowCount(const QModelIndex& Parent) const {
    // Only items in column 0 have children.
    if (Parent.column() > 0) return 0;
    return int(NodeOf(Parent)->Children.size());
}

int TSystemTreeModel::columnCount(const QModelIndex& /*Parent*/) const { return 1; }

bool TSystemTreeModel::hasChildren(const QModelIndex& Parent) const {
    TShellNode* Node = NodeOf(Parent);
    if (!Node->Children.empty()) return true;
    // A file, or a folder already read, has children only when rows exist.
    if (!Node->IsFolder() || Node->ChildrenLoaded) return false;
    // Asked only for the rows the view shows, so a folder of thousands stays quick.
    if (Node->HasEntries < 0) Node->HasEntries = FolderHasEntries(Node->Data.FullPath) ? 1 : 0;
    return Node->HasEntries > 0;
}

bool TSystemTreeModel::canFetchMore(const QModelIndex& Parent) const {
    const TShellNode* Node = NodeOf(Parent);
    // Each unread folder can be fetched; the hidden root starts loaded, so it never is.
    return Node->IsFolder() && !Node->ChildrenLoaded;
}

void TSystemTreeModel::fetchMore(const QModelIndex& Parent) { LoadChildren(NodeOf(Parent)); }

QVariant TSystemTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid()) return {};
    TShellNode* Node = NodeOf(Index);
    switch (Role) {
    case Qt::DisplayRole: return Node->Data.Display;
    case Qt::ToolTipRole:
        return {};  // the tree shows no hints
    // Read as shown, as file dialogs do; the full path is the description.
    case Qt::AccessibleDescriptionRole: return QDir::toNativeSeparators(Node->Data.FullPath);
    case Qt::CheckStateRole: return int(Node->Check);
    case Qt::DecorationRole: return IconOf(Node);
    case Qt::ForegroundRole:
        // Compressed caches the probe for each node, with -1 meaning not asked yet.
        if (Node->Compressed < 0) Node->Compressed = IsCompressedPath(Node->Data.FullPath) ? 1 : 0;
        if (Node->Compressed) return QColor(Qt::blue);
        return {};
    default: return {};
    }
}

bool TSystemTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid() || Role != Qt::CheckStateRole) return false;
    TShellNode* Node = NodeOf(Index);
    // A click ticks or unticks the whole branch; the folders above follow.
    const Qt::CheckState State = Value.toInt() == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    SetSubtreeState(Node, State);
    // SetSubtreeState signals only the rows below, so Node's own row is signalled here.
    emit dataChanged(Index, Index, {Qt::CheckStateRole});
    UpdateAncestors(Node);
    return true;
}

Qt::ItemFlags TSystemTreeModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QVariant TSystemTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    // The single column's title; every other section and role has no header data.
    if (Section == 0 && Orientation == Qt::Horizontal && Role == Qt::DisplayRole) return FHeaderText;
    return {};
}

void TSystemTreeModel::SetHeaderText(const QString& Text) {
    FHeaderText = Text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

QIcon TSystemTreeModel::IconOf(const TShellNode* Node) const {
    // Icons by kind, not by file: a folder of thousands asks the provider a few times only.
    QString Key;
    // Example keys: "root:/home/u", "folder:open", or "file:" followed by the lower-case
    // extension; a link adds ":link", as in "folder:link".
    if (Node->Parent == FRoot.get())
        Key = QStringLiteral("root:") + Node->Data.FullPath;
    else if (Node->IsFolder())
        Key = Node->Expanded ? QStringLiteral("folder:open") : QStringLiteral("folder");
    else
        Key = QStringLiteral("file:") + QString::fromStdString(LowerFileExtension(Node->Data.Display.toStdString()));
    if (Node->Data.Attributes & saLink) Key += QStringLiteral(":link");
    const auto Cached = FIconCache.constFind(Key);
    if (Cached != FIconCache.cend()) return *Cached;

    QFileIconProvider Provider;
    Provider.setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
    QIcon Icon;
    if (Node->Parent == FRoot.get()) {
        // The root folder "/" shows a drive icon; other roots get the icon the provider gives for
        // their path.
        Icon = Node->Data.FullPath == QDir::rootPath() ? Provider.icon(QFileIconProvider::Drive)
                                                       : Provider.icon(QFileInfo(Node->Data.FullPath));
    } else if (Node->IsFolder()) {
        // An open folder prefers the theme's open-folder icon and falls back to the provider's
        // folder icon.
        if (Node->Expanded) Icon = QIcon::fromTheme(QStringLiteral("folder-open"));
        if (Icon.isNull()) Icon = Provider.icon(QFileIconProvider::Folder);
    } else {
        Icon = Provider.icon(QFileInfo(Node->Data.FullPath));
        if (Icon.isNull()) Icon = Provider.icon(QFileIconProvider::File);
    }
    // The overlaid icon is cached under the ":link" key, so each kind of link is drawn once.
    if (Node->Data.Attributes & saLink) Icon = WithLinkOverlay(Icon);
    FIconCache.insert(Key, Icon);
    return Icon;
}

// ---------------------------------------------------------------------------------------
// TSystemTreeForm

TSystemTreeForm::TSystemTreeForm(QWidget* Parent, const QStringList& Roots) : QWidget(Parent) {
    setObjectName(QStringLiteral("TSystemTreeForm"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(6);

    FModel = new TSystemTreeModel(this);
    VDT1 = new QTreeView(this);
    VDT1->setObjectName(QStringLiteral("VDT1"));
    VDT1->setAccessibleName(QStringLiteral("Folders and image files"));
    VDT1->setModel(FModel);
    VDT1->setUniformRowHeights(true);
    VDT1->setSelectionBehavior(QAbstractItemView::SelectRows);
    VDT1->setSelectionMode(QAbstractItemView::SingleSelection);
    VDT1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VDT1->setTextElideMode(Qt::ElideRight);
    VDT1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VDT1->setContextMenuPolicy(Qt::CustomContextMenu);
    VDT1->header()->setStretchLastSection(true);
    VDT1->header()->setSectionsClickable(true);
    VDT1->header()->setSortIndicatorShown(false);
    // Seeds the property with the model's header text.
    VDT1->setProperty(HeaderProperty, FModel->headerData(0, Qt::Horizontal));
    // Names the two view properties whose text is translated.
    VDT1->setProperty("lngProperties",
                      QStringList{QString::fromLatin1(HeaderProperty), QStringLiteral("accessibleName")});
    // The filter watches for property changes on the view; see eventFilter.
    VDT1->installEventFilter(this);
    Layout->addWidget(VDT1);

    BottomBar = new QWidget(this);
    BottomBar->setObjectName(QStringLiteral("BottomBar"));
    auto* BarLayout = new QHBoxLayout(BottomBar);
    BarLayout->setContentsMargins(0, 0, 0, 0);
    BottomLabel = new QLabel(QStringLiteral("Global Exclude List"), BottomBar);
    BottomLabel->setObjectName(QStringLiteral("Label1"));
    JvDotNetEdit1 = new QLineEdit(BottomBar);
    JvDotNetEdit1->setObjectName(QStringLiteral("JvDotNetEdit1"));
    JvDotNetEdit1->setAccessibleName(QStringLiteral("Global Exclude List"));
    BottomLabel->setBuddy(JvDotNetEdit1);
    EditButton = new QPushButton(QStringLiteral("Edit"), BottomBar);
    EditButton->setObjectName(QStringLiteral("btnEdit"));
    EditButton->setAccessibleName(QStringLiteral("Edit the exclude list"));
    BarLayout->addWidget(BottomLabel);
    BarLayout->addWidget(JvDotNetEdit1, 1);
    BarLayout->addWidget(EditButton);
    Layout->addWidget(BottomBar);
    ShowBottomBar(false);

    connect(EditButton, &QPushButton::clicked, this, &TSystemTreeForm::EditExcludeList);
    connect(VDT1, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        // Expanded is set before reading, so the folder gets its open-folder icon key.
        FModel->NodeOf(Index)->Expanded = true;
        FModel->LoadChildren(FModel->NodeOf(Index));
    });
    connect(VDT1, &QTreeView::collapsed, this, [this](const QModelIndex& Index) {
        // Node is only marked collapsed; its children stay loaded unless the test below lets them
        // go.
        TShellNode* Node = FModel->NodeOf(Index);
        Node->Expanded = false;
        // Children are read afresh at the next expansion only when that cannot lose a tick:
        // the ticks below a folder are the queue's files.
        if (Node->Check != Qt::PartiallyChecked && SubtreeHasState(Node, Node->Check)) FModel->FreeChildren(Node);
    });
    connect(VDT1->header(), &QHeaderView::sectionClicked, this, &TSystemTreeForm::HeaderClicked);
    // Reports the full path of the first selected row to FOnNodeClick.
    connect(VDT1, &QTreeView::clicked, this, [this] {
        const QModelIndexList Selected = VDT1->selectionModel()->selectedRows();
        if (!Selected.isEmpty() && FOnNodeClick) FOnNodeClick(FModel->NodeOf(Selected.first())->Data.FullPath);
    });
    connect(VDT1, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // No menu is shown until FPopupMenu is set.
        if (FPopupMenu) FPopupMenu->popup(VDT1->viewport()->mapToGlobal(Pos));
    });

    SetFileMasks(QString());  // no file is shown until masks are set
    // An empty Roots list falls back to DefaultRoots.
    FModel->SetRoots(Roots.isEmpty() ? DefaultRoots() : Roots);
}

TSystemTreeForm::~TSystemTreeForm() = default;

QStringList TSystemTreeForm::DefaultRoots() {
    QStringList Roots;
    // On Unix-like systems QDir::drives gives only "/".
    for (const QFileInfo& Drive : QDir::drives()) Roots << Drive.absoluteFilePath();
    const QString Home = QDir::homePath();
    if (!Roots.contains(Home)) Roots << Home;
    // Removable media, where the desktop mounts them.
    for (const QStorageInfo& Volume : QStorageInfo::mountedVolumes()) {
        const QString Path = Volume.rootPath();
        // Mount points below /media/ or /run/media/ join the list, each only once.
        if ((Path.startsWith(QLatin1String("/media/")) || Path.startsWith(QLatin1String("/run/media/"))) &&
            !Roots.contains(Path))
            Roots << Path;
    }
    return Roots;
}

void TSystemTreeForm::SetFileMasks(const QString& Text) { FModel->SetFileMasks(Text); }

void TSystemTreeForm::SetFileExtensions(const QStringList& Extensions) {
    QString Text;
    // Example: {"png", "ico"} gives "*.png;*.ico;", and SetFileMasks drops the empty piece after
    // the last ";".
    for (const QString& Extension : Extensions) Text += QStringLiteral("*.") + Extension + QLatin1Char(';');
    SetFileMasks(Text);
}

void TSystemTreeForm::SetExtensionFilter(const QStringList& Extensions) {
    FExtensions = Extensions;
    SetFileExtensions(Extensions);
}

TShellNode* TSystemTreeForm::RootFor(const QString& Path) const {
    // The root that holds the path most closely: the home folder before "/".
    TShellNode* Best = nullptr;
    for (const auto& Root : FModel->Root().Children) {
        const QString& RootPath = Root->Data.FullPath;
        // The separator keeps "/home/user2" from being held by the root "/home/user".
        const bool Holds = Path == RootPath || Path.startsWith(WithTrailingSeparator(RootPath));
        // With the roots "/" and "/home/u", the path "/home/u/a.png" is held by both, and the
        // longer root wins.
        if (Holds && (!Best || RootPath.size() > Best->Data.FullPath.size())) Best = Root.get();
    }
    return Best;
}

void TSystemTreeForm::ExpandNode(TShellNode* Node) {
    // Children are read before expanding, so the view finds rows at once.
    FModel->LoadChildren(Node);
    Node->Expanded = true;
    VDT1->expand(FModel->IndexOf(Node));
}

bool TSystemTreeForm::FindNode(const QString& Path, TShellNode*& Node) {
    Node = nullptr;
    // Example: "/home/u//pics/./a.png" becomes "/home/u/pics/a.png".
    const QString Clean = QDir::cleanPath(QDir::fromNativeSeparators(Path));
    TShellNode* Current = RootFor(Clean);
    if (!Current) return false;
    // Under the root "/home/u", the rest "/pics/a.png" splits into "", "pics" and "a.png"; empty
    // pieces are skipped.
    const QString Rest = Clean.mid(Current->Data.FullPath.size());
    std::vector<std::string> Components;
    SplitAtChar(Rest.toStdString(), '/', Components);
    for (const std::string& Component : Components) {
        if (Component.empty()) continue;
        // Each folder on the way is read and expanded in the view, so the node found is visible.
        if (!Current->ChildrenLoaded || !Current->Expanded) ExpandNode(Current);
        Current = FModel->FindChild(Current, QString::fromStdString(Component));
        // A missing name, or a file hidden by the masks, ends the look-up with Node null.
        if (!Current) return false;
    }
    Node = Current;
    return true;
}

bool TSystemTreeForm::IsTicked(const QString& Path) const {
    // Looking a path up reads and expands the folders on its way.
    TShellNode* Node = nullptr;
    return const_cast<TSystemTreeForm*>(this)->FindNode(Path, Node) && Node->Check == Qt::Checked;
}

// Walks only through folders already read. Example: with "/home/u" read and its "pics" not read,
// "/home/u/pics/a.png" gives pics with Unread true. A fully read path gives its own node with
// Unread false, and an unknown name gives an empty place.
TSystemTreeForm::TReadPlace TSystemTreeForm::ReadPlace(const QString& Path) const {
    const QString Clean = QDir::cleanPath(QDir::fromNativeSeparators(Path));
    TShellNode* Current = RootFor(Clean);
    if (!Current) return {};
    std::vector<std::string> Components;
    SplitAtChar(Clean.mid(Current->Data.FullPath.size()).toStdString(), '/', Components);
    for (const std::string& Component : Components) {
        if (Component.empty()) continue;
        if (!Current->ChildrenLoaded) return {Current, true};
        Current = FModel->FindChild(Current, QString::fromStdString(Component));
        if (!Current) return {};
    }
    return {Current, false};
}

bool TSystemTreeForm::ImpliedState(const QString& Path, Qt::CheckState& State) const {
    const TReadPlace Place = ReadPlace(Path);
    // A place already read reports nothing here; only an unread place implies a state.
    if (!Place.Unread) return false;
    // Children not read yet start ticked under a ticked folder, else unticked.
    State = Place.Node->Check == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    return true;
}

bool TSystemTreeForm::SetTicked(const QString& Path, bool Ticked) {
    // A file below an unread folder that would give it this state already has it: the
    // queue's thousands of entries do not read and expand the whole tree for nothing.
    Qt::CheckState Implied = Qt::Unchecked;
    if (ImpliedState(Path, Implied) && Implied == (Ticked ? Qt::Checked : Qt::Unchecked)) return true;
    TShellNode* Node = nullptr;
    if (!FindNode(Path, Node)) return false;
    if (!Ticked) {
        // A ticked folder above would hand the file back at the next collection: it
        // becomes mixed.
        FModel->SetCheckState(Node, Qt::Unchecked);
        // UpdateAncestors counts every sibling, so a parent whose other children are all unticked
        // becomes unticked, not mixed.
        FModel->UpdateAncestors(Node);
        return true;
    }
    // Only Node changes, and a folder ticked this way keeps the ticks of its loaded children.
    // Ancestors that are not ticked become mixed, even when every sibling is now ticked.
    FModel->SetCheckState(Node, Qt::Checked);
    for (TShellNode* Parent = Node->Parent; Parent && Parent != &FModel->Root(); Parent = Parent->Parent)
        if (Parent->Check != Qt::Checked) FModel->SetCheckState(Parent, Qt::PartiallyChecked);
    return true;
}

bool TSystemTreeForm::IsUnticked(const QString& Path) const {
    const TReadPlace Place = ReadPlace(Path);
    // A path that cannot be placed gives false.
    if (!Place.Node) return false;
    // An unread folder's children would start with its state (mixed: unticked).
    if (Place.Unread) return Place.Node->Check != Qt::Checked;
    return Place.Node->Check == Qt::Unchecked;
}

void TSystemTreeForm::CollapseChildren(TShellNode* Node) {
    // Null means the top-level roots.
    TShellNode* Parent = Node ? Node : const_cast<TShellNode*>(&FModel->Root());
    // Only the direct children are collapsed, and freeing one drops its whole loaded branch.
    for (auto& Child : Parent->Children) {
        VDT1->collapse(FModel->IndexOf(Child.get()));
        Child->Expanded = false;
        // Also when the view did not see it expanded (children read by a look-up).
        FModel->FreeChildren(Child.get());
    }
}

TTickedItems TSystemTreeForm::TickedItems() {
    TTickedItems Items;
    // Mixed folders are walked into; their children that were freed started unticked, so
    // unread children add nothing and are not read for it.
    std::vector<const TShellNode*> Pending{&FModel->Root()};
    while (!Pending.empty()) {
        const TShellNode* Node = Pending.back();
        Pending.pop_back();
        // Siblings are walked from last to first, so folders pushed here come off the stack in
        // sibling order; the list is not sorted at this point.
        for (auto Child = Node->Children.rbegin(); Child != Node->Children.rend(); ++Child) {
            const TShellNode* Item = Child->get();
            // A ticked folder is listed whole and not walked into; a ticked file is listed as it
            // is.
            if (Item->Check == Qt::Checked) {
                (Item->IsFolder() ? Items.Folders : Items.Files) << Item->Data.FullPath;
            } else if (Item->Check == Qt::PartiallyChecked && Item->IsFolder()) {
                Pending.push_back(Item);
            }
        }
    }
    return Items;
}

QStringList TSystemTreeForm::CollectTickedFiles(const QStringList& Extensions) {
    const TTickedItems Items = TickedItems();
    // CollectFolderFiles turns the ticked folders into their files, limited by Extensions, and
    // those files join the files ticked one by one.
    QStringList Files = Items.Files + CollectFolderFiles(Items.Folders, Extensions);
    std::sort(Files.begin(), Files.end(), PathLess);
    // std::unique removes only neighbouring duplicates, so the sort by PathLess has to come first.
    Files.erase(std::unique(Files.begin(), Files.end(), SamePath), Files.end());
    return Files;
}

void TSystemTreeForm::HeaderClicked(int Section) {
    if (Section != 0) {
        // Sorting by -1 leaves the rows where they are and makes the next click on column 0 start
        // ascending.
        FModel->sort(-1);
        VDT1->header()->setSortIndicatorShown(false);
        return;
    }
    // When no column is sorted, the click sorts ascending; otherwise it flips the current order.
    const Qt::SortOrder Order = FModel->SortColumn() < 0                    ? Qt::AscendingOrder
                                : FModel->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                            : Qt::AscendingOrder;
    FModel->sort(0, Order);
    VDT1->header()->setSortIndicatorShown(true);
    VDT1->header()->setSortIndicator(0, Order);
}

void TSystemTreeForm::ShowBottomBar(bool Visible) {
    FBottomBarVisible = Visible;
    BottomBar->setVisible(Visible);
}

void TSystemTreeForm::EditExcludeList() {
    QString NewText;
    // The edit works on a copy, and the line is replaced only when EditParamList returns true.
    if (EditParamList(JvDotNetEdit1->text(), NewText, window(), TFadeClock::System(), FLanguages))
        JvDotNetEdit1->setText(NewText);
}

bool TSystemTreeForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Any dynamic property change on the view re-reads the header property, not only a change of
    // that one property.
    if (Watched == VDT1 && Event->type() == QEvent::DynamicPropertyChange)
        FModel->SetHeaderText(VDT1->property(HeaderProperty).toString());
    return QWidget::eventFilter(Watched, Event);
}
