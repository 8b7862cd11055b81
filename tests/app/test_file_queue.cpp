// The file queue page: adding by dialog and by drop, duplicates, removing, clearing, the
// convert buttons and menu item, and the folder view's hand-over to the queue.
#include "FileQueuePage.h"
#include "LanguageManager.h"
#include "PathCase.h"
#include "QtTestMain.h"
#include "engine/srGraphics.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QUrl>

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Each test gets a fresh queue page, a temporary folder for the files it queues, and an
// open-picture dialog replaced by a hook that records each title and start folder and answers with
// DialogAnswer.
class FileQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // sizes as the tests write them
        ASSERT_TRUE(Dir.isValid());
        // Tests set DialogAnswer before the dialog opens; an empty list stands for a cancelled
        // dialog.
        Page.SetOpenPictureDialog([this](QWidget*, const QString& Title, const QString&, const QString& Start) {
            DialogTitles << Title;
            DialogStarts << Start;
            return DialogAnswer;
        });
    }
    // Writes Bytes copies of 'x' and returns the path with native separators; 1536 bytes, for
    // instance, is what the size column shows as 1.50 KB.
    QString MakeFile(const QString& Name, int Bytes = 10) {
        const QString Path = QDir::toNativeSeparators(Dir.filePath(Name));
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(QByteArray(Bytes, 'x'));
        return Path;
    }
    // Column 0 of every top-level row in order, compared with FileList to check that the view and
    // the queue agree.
    QStringList ListCaptions() const {
        QStringList Captions;
        for (int I = 0; I < List()->topLevelItemCount(); ++I) Captions << List()->topLevelItem(I)->text(0);
        return Captions;
    }
    QTreeWidget* List() const { return Page.findChild<QTreeWidget*>(QStringLiteral("ListView1")); }
    QAbstractButton* Button(const char* Name) const {
        return Page.findChild<QAbstractButton*>(QString::fromLatin1(Name));
    }
    QAction* MenuItem(const char* Name) const { return Page.findChild<QAction*>(QString::fromLatin1(Name)); }
    // isHidden rather than isVisible, because most tests never show the page and isVisible is
    // false for every child of a hidden window.
    bool ConvertShown() const { return !Page.ConvertButton()->isHidden(); }
    bool QuickConvertShown() const { return !Page.QuickConvertButton()->isHidden(); }
    // A drag-enter is sent before the drop, in the order a real drag delivers them, both to the
    // list's viewport.
    void Drop(const QStringList& Files) {
        QMimeData Data;
        QList<QUrl> Urls;
        for (const QString& File : Files) Urls << QUrl::fromLocalFile(File);
        Data.setUrls(Urls);
        QWidget* Target = List()->viewport();
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QDropEvent DropEvent(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &DropEvent);
    }

    QTemporaryDir Dir;
    QStringList DialogAnswer;
    QStringList DialogTitles;
    QStringList DialogStarts;
    // Declared last, so it is destroyed before the dialog lists that its hook writes into.
    TFileQueuePage Page;
};

TEST_F(FileQueueTest, StartsEmptyWithQuickConvertAndAWorkingMenuItem) {
    EXPECT_TRUE(Page.FileList().isEmpty());
    EXPECT_TRUE(QuickConvertShown());
    EXPECT_FALSE(ConvertShown());
    EXPECT_EQ(Page.ConvertMenuItem()->text(), "Quick &Convert");
    // With an empty queue the menu item stands for Quick Convert, so triggering it emits
    // QuickConvertClicked once.
    QSignalSpy Quick(&Page, &TFileQueuePage::QuickConvertClicked);
    Page.ConvertMenuItem()->trigger();
    EXPECT_EQ(Quick.count(), 1);
    EXPECT_EQ(List()->headerItem()->text(0), "File Name");
    EXPECT_EQ(List()->headerItem()->text(1), "Size");
    EXPECT_EQ(List()->columnWidth(1), 80);
    // Sorting off keeps rows in the order files were added, which the later tests rely on.
    EXPECT_FALSE(List()->isSortingEnabled());
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(FileQueueTest, DialogAddsNewFilesOnlyCaseTwinsAsTheFileSystemTellsThem) {
    const QString A = MakeFile("a.png", 1536), B = MakeFile("b.bmp");
    DialogAnswer = {A, B};
    Page.AddImagesByDialog();
    // Where names ignore case this opens a.png again, so the twin joins the queue only when
    // PathCase is case-sensitive.
    const QString Twin = MakeFile("A.png");  // another file where names keep their case
    DialogAnswer = {A, Twin, B, MakeFile("c.gif")};
    Button("AdvGlowButton13")->click();
    QStringList Expected{A, B};
    if (PathCase == Qt::CaseSensitive) Expected << Twin;
    Expected << Dir.filePath("c.gif");
    EXPECT_EQ(Page.FileList(), Expected);
    EXPECT_EQ(ListCaptions(), Page.FileList());
    // The header counts the entries, e.g. "File Name (4)" with the twin and "File Name (3)"
    // without it.
    EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("File Name (%1)").arg(Expected.size()));  // the count
    // 1536 / 1024 = 1.5, shown with two decimals.
    EXPECT_EQ(List()->topLevelItem(0)->text(1), "1.50 KB");
    // An already queued path is refused with false.
    EXPECT_FALSE(Page.AddFile(B));
    EXPECT_TRUE(ConvertShown());
    EXPECT_FALSE(QuickConvertShown());

    DialogAnswer.clear();  // cancelled
    Page.AddImagesByDialog();
    EXPECT_EQ(Page.FileList(), Expected);

    // Removing one twin takes its own entry, not the other's.
    List()->setCurrentItem(List()->topLevelItem(int(Expected.indexOf(A))));
    // The current row is the one holding exactly the path A, so on a case-sensitive system a.png
    // goes and A.png stays.
    Button("AdvGlowButton17")->click();
    Expected.removeOne(A);
    EXPECT_EQ(Page.FileList(), Expected);
    EXPECT_EQ(ListCaptions(), Page.FileList());
}

// The open-picture dialog's title is a text of the page: a German run shows it in German.
TEST_F(FileQueueTest, TheOpenDialogsTitleFollowsTheInterfaceLanguage) {
    TLanguageManager Languages;
    Languages.ScanForLanguageFiles(QStringLiteral(TESSORA_SOURCE_DIR "/data/lang"));
    // Registering the page lets the manager retranslate its texts when the language changes.
    Languages.AddForm(&Page);
    // Each click opens the dialog once: English, then German after the switch to 1031, then
    // English again, giving the three recorded titles.
    Button("AdvGlowButton13")->click();
    Languages.SetLanguageID(1031);
    Button("AdvGlowButton13")->click();
    Languages.SetLanguageID(TLanguageManager::BuiltInLanguageID);
    Page.AddImagesByDialog();
    EXPECT_EQ(DialogTitles, (QStringList{"Open", QString::fromUtf8("Öffnen"), "Open"}));
}

TEST_F(FileQueueTest, DroppedFilesJoinInTheirOrder) {
    const QString Queued = MakeFile("queued.png");
    ASSERT_TRUE(Page.AddFile(Queued));
    const QString One = MakeFile("z.png"), Two = MakeFile("m.jpg"), Three = MakeFile("a.bmp");
    // Queued is already in the queue and is skipped; the others follow it in drop order, not
    // sorted by name.
    Drop({One, Queued, Two, Three});
    EXPECT_EQ(Page.FileList(), (QStringList{Queued, One, Two, Three}));
    EXPECT_EQ(ListCaptions(), Page.FileList());
    EXPECT_TRUE(ConvertShown());
    EXPECT_EQ(Page.ConvertMenuItem()->text(), "&Convert Images");
}

TEST_F(FileQueueTest, ANameThatLooksLikeMarkupIsItsOwnToolTip) {
    // Shown as rich text, "<img src=pic>" would make the tool tip load the file "pic".
    const QString Odd = MakeFile("<img src=pic>.png");
    ASSERT_TRUE(Page.AddFile(Odd));
    const QString Tip = List()->topLevelItem(0)->toolTip(0);
    // Reading the tip back as rich text must give the plain name, so markup in a file name is
    // shown, not interpreted.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(Tip).toPlainText(), Odd);
}

TEST_F(FileQueueTest, RemoveTakesTheSelectedEntryOnly) {
    const QString A = MakeFile("a.png"), B = MakeFile("b.png"), C = MakeFile("c.png");
    for (const QString& File : {A, B, C}) Page.AddFile(File);

    Button("AdvGlowButton17")->click();  // nothing selected
    EXPECT_EQ(Page.FileList().size(), 3);

    // setSelected marks the row without making it current; the remove still takes that row.
    List()->topLevelItem(1)->setSelected(true);
    Button("AdvGlowButton17")->click();
    EXPECT_EQ(Page.FileList(), (QStringList{A, C}));
    EXPECT_EQ(ListCaptions(), Page.FileList());

    List()->topLevelItem(0)->setSelected(true);
    // The removal answers a key release of Delete.
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(List(), &Release);
    EXPECT_EQ(Page.FileList(), QStringList{C});

    List()->topLevelItem(0)->setSelected(true);
    MenuItem("DeleteImage1")->trigger();
    EXPECT_TRUE(Page.FileList().isEmpty());
    EXPECT_TRUE(QuickConvertShown());
    EXPECT_EQ(Page.ConvertMenuItem()->text(), "Quick &Convert");
}

// A click makes the row current as well as selected; removing the current row then moves
// the selection to a neighbour, which must survive.
TEST_F(FileQueueTest, RemovingAClickedRowKeepsTheOthers) {
    const QString A = MakeFile("a.png"), B = MakeFile("b.png"), C = MakeFile("c.png"), D = MakeFile("d.png");
    const QStringList All{A, B, C, D};
    Page.resize(600, 400);
    Page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Page));
    // The three ways to remove: the button, a Delete key press and release, and the menu item.
    const std::function<void()> Triggers[] = {
        [this] { Button("AdvGlowButton17")->click(); },
        [this] {
            QTest::keyPress(List(), Qt::Key_Delete);
            QTest::keyRelease(List(), Qt::Key_Delete);
        },
        [this] { MenuItem("DeleteImage1")->trigger(); },
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](int Trigger, int Row) {
        // Each case starts from the same four files, so the index removed matches Expected.
        Page.ClearQueue();
        for (const QString& File : All) Page.AddFile(File);
        const QRect Rect = List()->visualItemRect(List()->topLevelItem(Row));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, Rect.center());
        // The real click must have made the row current, or the case would not test what its title
        // says.
        ASSERT_EQ(List()->currentItem(), List()->topLevelItem(Row));
        Triggers[Trigger]();
        QStringList Expected = All;
        Expected.removeAt(Row);
        // Compared as joined std::strings so a failure prints both lists in full.
        EXPECT_EQ(Page.FileList().join(u'|').toStdString(), Expected.join(u'|').toStdString());
        EXPECT_EQ(ListCaptions(), Page.FileList());
    };
    // Every trigger is tried on the last, a middle and the first row.
    for (int Trigger = 0; Trigger < 3; ++Trigger)
        for (int Row : {3, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "trigger " << Trigger << ", row " << Row);
            CheckRow(Trigger, Row);
        }
}

TEST_F(FileQueueTest, ClearEmptiesBothAndTheMenuItemFollowsTheButtons) {
    // FileDropped is called directly with the list as source, without a drag.
    Page.FileDropped(Page.ListView(), MakeFile("a.png"));
    Page.FileDropped(Page.ListView(), MakeFile("b.png"));
    QSignalSpy Convert(&Page, &TFileQueuePage::ConvertImagesClicked);
    Page.ConvertMenuItem()->trigger();
    ASSERT_EQ(Convert.count(), 1);
    // The signal carries the object that triggered it, here the menu item.
    EXPECT_EQ(Convert.at(0).at(0).value<QObject*>(), Page.ConvertMenuItem());

    Button("AdvGlowButton18")->click();
    EXPECT_TRUE(Page.FileList().isEmpty());
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_TRUE(QuickConvertShown());
    EXPECT_EQ(Page.ConvertMenuItem()->text(), "Quick &Convert");

    // The wizard may hide both buttons: the item keeps its caption then.
    Page.QuickConvertButton()->hide();
    Page.UpdateConvertMenuCaption();
    EXPECT_EQ(Page.ConvertMenuItem()->text(), "Quick &Convert");

    // Disabling converting turns off the button and the menu item together.
    Page.SetConvertEnabled(false);
    EXPECT_FALSE(Page.ConvertButton()->isEnabled());
    EXPECT_FALSE(Page.ConvertMenuItem()->isEnabled());
}

TEST_F(FileQueueTest, OpenDialogFilterIsQtSyntaxOverEveryRegisteredFormat) {
    const QStringList Entries = TFileQueuePage::OpenPictureFilter().split(QStringLiteral(";;"));
    // One entry per registered extension plus the leading "All images" entry.
    ASSERT_EQ(Entries.size(), Page.Extensions().size() + 1);
    ASSERT_TRUE(Entries.first().startsWith(QStringLiteral("All images (")));
    // Each entry: a description without parentheses, a space, and a parenthesised list of
    // lower-case "*.ext" patterns separated by single spaces.
    const QRegularExpression Entry(QStringLiteral(R"(^[^()]+ \((\*\.[a-z0-9]+)( \*\.[a-z0-9]+)*\)$)"));
    for (const QString& Text : Entries) EXPECT_TRUE(Entry.match(Text).hasMatch()) << Text.toStdString();
    for (const char* Extension : {"png", "bmp", "jpg", "gif", "ico"}) {
        EXPECT_TRUE(Page.Extensions().contains(QString::fromLatin1(Extension))) << Extension;
        // The pattern must be followed by a space or ')', so "*.png" cannot pass by being the
        // start of a longer extension.
        EXPECT_TRUE(
            Entries.first().contains(QStringLiteral("*.") + QString::fromLatin1(Extension) + QLatin1Char(' ')) ||
            Entries.first().contains(QStringLiteral("*.") + QString::fromLatin1(Extension) + QLatin1Char(')')));
    }
}

// One entry per registered format with its extension, after the "all images" entry with
// every extension; the descriptions follow the interface language.
TEST_F(FileQueueTest, OpenDialogFilterFollowsTheFormatListAndTheInterfaceLanguage) {
    TLanguage German;
    ASSERT_TRUE(TLanguageManager::ReadLanguageFile(QStringLiteral(TESSORA_SOURCE_DIR "/data/lang/German.lng"), German));
    const std::vector<TFileFilterEntry> Formats = OpenDialogFilterEntries();
    ASSERT_EQ(Formats.size(), std::size_t(Page.Extensions().size()) + 1);
    for (const bool InGerman : {false, true}) {
        SCOPED_TRACE(InGerman ? "German" : "English");
        // With nullptr the entries must come out in English, which the loop checks first.
        SetEngineMessages(InGerman ? German.EngineMessages : nullptr);
        const QStringList Entries = TFileQueuePage::OpenPictureFilter().split(QStringLiteral(";;"));
        ASSERT_EQ(std::size_t(Entries.size()), Formats.size());
        // E.g. extensions png and bmp give "All images (*.png *.bmp)".
        EXPECT_EQ(Entries[0], (InGerman ? QStringLiteral("Alle Bilder (*.") : QStringLiteral("All images (*.")) +
                                  Page.Extensions().join(QStringLiteral(" *.")) + QLatin1Char(')'));
        for (std::size_t I = 1; I < Formats.size(); ++I) {
            ASSERT_EQ(Formats[I].Extensions.size(), 1u);
            const QString English = QString::fromStdString(Formats[I].Description);
            const QString Description = InGerman ? German.EngineMessages->Translate(English) : English;
            if (InGerman) {
                // An untranslated description would equal the English one, so this finds texts
                // that German.lng lacks.
                EXPECT_NE(Description, English) << "German.lng misses " << English.toStdString();
            }
            EXPECT_EQ(Entries[int(I)],
                      Description + QStringLiteral(" (*.") + QString::fromStdString(Formats[I].Extensions[0]) + ")");
        }
    }
    // Later tests expect English descriptions again.
    SetEngineMessages(nullptr);
}

// A folder tree that knows a fixed set of paths and keeps their ticks.
class TFakeFolderTree : public TQueueFolderTree {
public:
    explicit TFakeFolderTree(QStringList Shown) : FShown(std::move(Shown)) {}
    void SetExtensionFilter(const QStringList& Extensions) override { FFilter = Extensions; }
    // Ticked files come out in std::set order, sorted by QString comparison, not in the order they
    // were ticked.
    TTickedItems TickedItems() override {
        TTickedItems Items;
        for (const QString& Path : FTicked) Items.Files << Path;
        return Items;
    }
    void CollapseChildren() override { FTicked.clear(); }
    // Paths the tree does not show are refused with false and never ticked.
    bool SetTicked(const QString& Path, bool Ticked) override {
        if (!FShown.contains(Path)) return false;
        if (Ticked)
            FTicked.insert(Path);
        else
            FTicked.erase(Path);
        return true;
    }
    bool IsTicked(const QString& Path) const override { return FTicked.count(Path) > 0; }
    bool IsUnticked(const QString& Path) const override { return FShown.contains(Path) && !FTicked.count(Path); }
    // No widget: the page is driven here without a real tree view.
    QWidget* Widget() override { return nullptr; }

    QStringList FShown;
    QStringList FFilter;
    std::set<QString> FTicked;
};

TEST_F(FileQueueTest, FolderViewWithoutATreeIsOffered) {
    // The folder-view button stays disabled while no tree is set, and setting none leaves the
    // queue alone.
    EXPECT_FALSE(Button("AdvGlowButton11")->isEnabled());
    Page.AddFile(MakeFile("a.png"));
    Page.SetFolderTree(nullptr);
    EXPECT_FALSE(Button("AdvGlowButton11")->isEnabled());
    EXPECT_EQ(Page.FileList().size(), 1);
}

TEST_F(FileQueueTest, LeavingTheFolderViewQueuesTheTickedSupportedFiles) {
    const QString Queued = MakeFile("queued.png");
    const QString B = MakeFile("b.png"), A = MakeFile("A.png"), C = MakeFile("c.png"), Text = MakeFile("notes.txt");
    TFakeFolderTree Tree({Queued, A, B, C, Text});
    Page.SetFolderTree(&Tree);
    // Setting the tree hands it the page's extensions as its filter.
    EXPECT_EQ(Tree.FFilter, Page.Extensions());
    Page.AddFile(Queued);

    Button("AdvGlowButton11")->click();
    EXPECT_TRUE(Page.FolderViewShown());
    EXPECT_TRUE(Tree.IsTicked(Queued));  // the queue shows as ticks
    EXPECT_TRUE(Button("AdvGlowButton11")->isChecked());
    EXPECT_FALSE(Button("AdvGlowButton10")->isChecked());
    // While the folder view is shown, adding and deleting through the menu are off and Panel3 is
    // hidden.
    EXPECT_FALSE(MenuItem("AddImages1")->isEnabled());
    EXPECT_FALSE(MenuItem("DeleteImage1")->isEnabled());
    EXPECT_TRUE(Page.findChild<QWidget*>(QStringLiteral("Panel3"))->isHidden());

    Tree.SetTicked(Queued, false);
    for (const QString& File : {B, Text, C, A}) Tree.SetTicked(File, true);
    // Queued was unticked, so it leaves the queue; notes.txt is ticked but not a listed format.
    // The rest arrive sorted: the full paths differ only in the name, and 'A' (65) sorts before
    // 'b' (98).
    Page.ShowFolderView();  // chosen again: the queue takes the ticks, the view stays
    EXPECT_TRUE(Page.FolderViewShown());
    EXPECT_EQ(Page.FileList(), (QStringList{A, B, C}));

    Button("AdvGlowButton18")->click();  // clear while the folder view is shown
    EXPECT_TRUE(Page.FileList().isEmpty());
    // Clearing also empties the tree's ticks.
    EXPECT_TRUE(Tree.FTicked.empty());
    // In the folder view the Convert button stays shown even with an empty queue.
    EXPECT_TRUE(ConvertShown());

    Tree.SetTicked(C, true);
    Button("AdvGlowButton10")->click();
    EXPECT_FALSE(Page.FolderViewShown());
    EXPECT_EQ(Page.FileList(), QStringList{C});
    EXPECT_EQ(ListCaptions(), Page.FileList());
    EXPECT_TRUE(MenuItem("AddImages1")->isEnabled());
    EXPECT_FALSE(Page.findChild<QWidget*>(QStringLiteral("Panel3"))->isHidden());

    // Tree is destroyed at the end of this test body, before the fixture's Page, so the page must
    // let go of it first.
    Page.SetFolderTree(nullptr);
}

// The dialog opens where pictures were last picked from, also after a restart; never in
// the program's own output folder.
TEST_F(FileQueueTest, TheOpenDialogStartsInTheFolderLastUsedForPictures) {
    // Removing the Paths group makes this the first run as far as the dialog's start folder goes.
    QSettings(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora")).remove(QStringLiteral("Paths"));
    Page.AddImagesByDialog();
    const QString First = DialogStarts.last();  // the first time: Pictures, or home without one
    EXPECT_TRUE(First == QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) ||
                First == QDir::homePath())
        << First.toStdString();
    QDir(Dir.path()).mkdir(QStringLiteral("holiday"));
    DialogAnswer = {MakeFile(QStringLiteral("holiday/a.png"))};
    Page.AddImagesByDialog();
    // A second page reads the folder stored by the first, which is the folder of the picked file.
    TFileQueuePage Later;  // as after a restart
    EXPECT_EQ(Later.PictureFolder(), Dir.filePath(QStringLiteral("holiday")));
}

TEST_F(FileQueueTest, SizesUseTheInterfaceLanguagesDecimalMark) {
    QLocale::setDefault(QLocale(QLocale::German));  // what a German interface sets
    Page.AddFile(MakeFile("a.png", 1536));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The size text is formed when the file is added, so the German comma stays after the locale
    // switches back.
    EXPECT_EQ(List()->topLevelItem(0)->text(1), "1,50 KB");
}

}  // namespace
