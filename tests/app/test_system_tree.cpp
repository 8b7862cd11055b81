// The folder tree of the queue's folder view and the list editor behind its bottom bar:
// masks, sibling order, ticks and their propagation, collecting through folders that
// were never expanded, ticks kept on collapse, and the hand-over to the queue.
#include "FileQueuePage.h"
#include "ManualFadeClock.h"
#include "PathCase.h"
#include "QtTestMain.h"
#include "fParamListBox.h"
#include "kbsSystemTreeView.h"
#include "util/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class SystemTreeTest : public ::testing::Test {
protected:
    QString Root() const { return QString::fromStdString(Temp.Path().string()); }
    QString Path(const QString& Relative) const { return Root() + QLatin1Char('/') + Relative; }
    void Write(const char* Name) const { Temp.Write(Name); }
    TShellNode* TopNode() const { return Form.Model()->Root().Children.front().get(); }
    TShellNode* Node(const QString& Relative) {
        TShellNode* Found = nullptr;
        return Form.FindNode(Path(Relative), Found) ? Found : nullptr;
    }
    // Display texts of the children of a node, after expanding it.
    QStringList ChildNames(TShellNode* Parent) {
        Form.Tree()->expand(Form.Model()->IndexOf(Parent));
        QStringList Names;
        for (const auto& Child : Parent->Children) Names << Child->Data.Display;
        return Names;
    }
    // A user's click on the check box of a node.
    void Tick(TShellNode* Node, bool Ticked) {
        Form.Model()->setData(Form.Model()->IndexOf(Node), Ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    TTempFolder Temp;
    TSystemTreeForm Form{nullptr, {Root()}};
};

TEST_F(SystemTreeTest, MasksDecideWhichFilesAreListedFoldersComeFirst) {
    for (const char* Name : {"a.png", "b.txt", "B.PNG", "sub/x.png", ".hidden.png", ".cache/y.png"}) Write(Name);
    EXPECT_EQ(ChildNames(TopNode()), QStringList{QStringLiteral("sub")});  // no masks: folders only

    Form.CollapseChildren();
    Form.SetFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")});
    // Upper-case letters sort before lower-case ones; hidden entries are not shown.
    EXPECT_EQ(ChildNames(TopNode()),
              (QStringList{QStringLiteral("sub"), QStringLiteral("B.PNG"), QStringLiteral("a.png")}));
    EXPECT_EQ(Form.Model()->MasksText(), QStringLiteral("*.png;*.jpg;"));
}

// A screen reader says a row as it is shown, with the full path as its description.
TEST_F(SystemTreeTest, RowsAreReadAsShownWithThePathAsDescription) {
    Write("sub/x.png");
    ChildNames(TopNode());
    const QModelIndex Sub = Form.Model()->IndexOf(Node(QStringLiteral("sub")));
    const QModelIndex Row = Form.Tree()->model()->index(Sub.row(), 0, Sub.parent());
    EXPECT_FALSE(Form.Tree()->model()->data(Row, Qt::AccessibleTextRole).isValid());  // the shown text is said
    EXPECT_EQ(Form.Tree()->model()->data(Row, Qt::DisplayRole).toString(), "sub");
    EXPECT_EQ(Form.Tree()->model()->data(Row, Qt::AccessibleDescriptionRole).toString(),
              QDir::toNativeSeparators(Path(QStringLiteral("sub"))));
}

TEST_F(SystemTreeTest, MatchesFileMaskTable) {
    const struct {
        const char* Masks;
        const char* Name;
        bool Matches;
    } Cases[] = {
        {"", "a.png", false},
        {"*.png", "A.PNG", true},
        {"*.png", "a.png.txt", false},
        {"*.png;*.gif", "x.gif", true},
        {"icon*.bmp", "ICON12.BMP", true},
        {"icon*.bmp", "myicon.bmp", false},
        {"*.png", "png", false},
        {"*.*", "noext", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Masks) + " / " + Case.Name);
        Form.SetFileMasks(QString::fromLatin1(Case.Masks));
        EXPECT_EQ(Form.MatchesFileMask(QString::fromLatin1(Case.Name)), Case.Matches);
    }
}

TEST_F(SystemTreeTest, SetTickedMarksTheWayMixedAndExpandsIt) {
    Write("one/two/deep.png");
    Write("one/two/other.png");
    Form.SetFileExtensions({QStringLiteral("png")});
    Form.SetTicked(Path("one/two/deep.png"), true);
    EXPECT_TRUE(Form.IsTicked(Path("one/two/deep.png")));
    // Components match as the file system compares names.
    EXPECT_EQ(Form.IsTicked(Path("ONE/Two/DEEP.png")), PathCase == Qt::CaseInsensitive);
    EXPECT_FALSE(Form.IsTicked(Path("one/two/other.png")));
    EXPECT_EQ(Node("one")->Check, Qt::PartiallyChecked);
    EXPECT_EQ(Node("one/two")->Check, Qt::PartiallyChecked);
    EXPECT_EQ(TopNode()->Check, Qt::PartiallyChecked);
    EXPECT_TRUE(Form.Tree()->isExpanded(Form.Model()->IndexOf(Node("one/two"))));

    Form.SetTicked(Path("one/two/deep.png"), false);
    EXPECT_FALSE(Form.IsTicked(Path("one/two/deep.png")));
    EXPECT_EQ(Node("one")->Check, Qt::Unchecked);  // no tick is left below it

    // Unticking a file of a ticked folder leaves the folder mixed, so that collecting does
    // not bring the file back.
    Tick(Node("one/two"), true);
    Form.SetTicked(Path("one/two/deep.png"), false);
    EXPECT_EQ(Node("one/two")->Check, Qt::PartiallyChecked);
    EXPECT_EQ(Form.CollectTickedFiles({QStringLiteral("png")}), QStringList{Path("one/two/other.png")});

    // Paths the tree does not show change nothing.
    Form.SetTicked(Path("one/two/missing.png"), true);
    Form.SetTicked(QStringLiteral("/elsewhere/a.png"), true);
    EXPECT_FALSE(Form.IsTicked(Path("one/two/missing.png")));
}

TEST_F(SystemTreeTest, ClicksTickWholeBranchesAndFoldersFollowTheirChildren) {
    Write("f/a.png");
    Write("f/b.png");
    Form.SetFileExtensions({QStringLiteral("png")});
    TShellNode* Folder = Node("f");
    ChildNames(Folder);
    Tick(Node("f/a.png"), true);
    EXPECT_EQ(Folder->Check, Qt::PartiallyChecked);
    Tick(Node("f/b.png"), true);
    EXPECT_EQ(Folder->Check, Qt::Checked);
    Tick(Folder, false);
    EXPECT_EQ(Node("f/a.png")->Check, Qt::Unchecked);
    EXPECT_EQ(TopNode()->Check, Qt::Unchecked);
}

TEST_F(SystemTreeTest, CollectsTickedFilesAndEverythingBelowTickedFoldersNeverExpanded) {
    for (const char* Name : {"pick.png", "skip.png", "all/x.PNG", "all/notes.txt", "all/sub/deeper/y.jpg",
                             "all/sub/.hidden.png", "all/.dot/z.png"})
        Write(Name);
    Form.SetFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")});
    ChildNames(TopNode());
    Tick(Node("all"), true);  // its children were never read
    Tick(Node("pick.png"), true);
    const QStringList Files = Form.CollectTickedFiles({QStringLiteral("jpg"), QStringLiteral("png")});
    EXPECT_EQ(Files, (QStringList{Path("all/sub/deeper/y.jpg"), Path("all/x.PNG"), Path("pick.png")}));
}

TEST_F(SystemTreeTest, CollapsingAFolderKeepsTheTicksBelowIt) {
    Write("f/sub/a.png");
    Write("f/b.png");
    Form.SetFileExtensions({QStringLiteral("png")});
    Form.SetTicked(Path("f/sub"), true);  // f mixed, sub ticked
    ASSERT_EQ(Node("f")->Check, Qt::PartiallyChecked);
    Form.Tree()->collapse(Form.Model()->IndexOf(Node("f")));
    EXPECT_EQ(Node("f")->Check, Qt::PartiallyChecked);
    EXPECT_TRUE(Form.IsTicked(Path("f/sub")));
    EXPECT_EQ(Form.CollectTickedFiles({QStringLiteral("png")}), QStringList{Path("f/sub/a.png")});

    // A folder whose whole branch has its state hands it to children read again.
    Tick(Node("f"), true);
    Form.Tree()->collapse(Form.Model()->IndexOf(Node("f")));
    EXPECT_FALSE(Node("f")->ChildrenLoaded);
    EXPECT_TRUE(Form.IsTicked(Path("f/sub/a.png")));

    // Clearing collapses the top level: every tick below it goes, the root keeps its own.
    ASSERT_EQ(TopNode()->Check, Qt::Checked);  // its only child is ticked
    Form.CollapseChildren();
    EXPECT_TRUE(TopNode()->Children.empty());
    EXPECT_EQ(TopNode()->Check, Qt::Checked);
}

TEST_F(SystemTreeTest, HeaderClicksReverseTheOrderNewChildrenComeAscending) {
    for (const char* Name : {"b.png", "a.png", "dir/x.png", "dir/w.png"}) Write(Name);
    Form.SetFileExtensions({QStringLiteral("png")});
    EXPECT_EQ(ChildNames(TopNode()),
              (QStringList{QStringLiteral("dir"), QStringLiteral("a.png"), QStringLiteral("b.png")}));
    QHeaderView* Header = Form.Tree()->header();
    emit Header->sectionClicked(0);  // unsorted: ascending
    EXPECT_EQ(Form.Model()->SortOrder(), Qt::AscendingOrder);
    emit Header->sectionClicked(0);
    EXPECT_EQ(ChildNames(TopNode()),
              (QStringList{QStringLiteral("b.png"), QStringLiteral("a.png"), QStringLiteral("dir")}));
    EXPECT_EQ(ChildNames(Node("dir")), (QStringList{QStringLiteral("w.png"), QStringLiteral("x.png")}));
}

TEST_F(SystemTreeTest, AClickReportsTheNodesPath) {
    Write("a.png");
    Form.SetFileExtensions({QStringLiteral("png")});
    QString Clicked;
    Form.FOnNodeClick = [&Clicked](const QString& FullPath) { Clicked = FullPath; };
    const QModelIndex Index = Form.Model()->IndexOf(Node("a.png"));
    Form.Tree()->setCurrentIndex(Index);
    emit Form.Tree()->clicked(Index);
    EXPECT_EQ(Clicked, Path("a.png"));
}

TEST_F(SystemTreeTest, QueueTakesExactlyTheTickedImagesInAlphabeticalOrder) {
    for (const char* Name : {"Zeta.png", "alpha.png", "pics/b.png", "pics/sub/a.jpg", "pics/readme.txt"}) Write(Name);
    TFileQueuePage Page;
    Page.SetFolderTree(&Form);
    Form.setParent(nullptr);  // the fixture owns the form, not the page
    Page.ShowFolderView();
    ChildNames(TopNode());
    Tick(Node("pics"), true);
    Tick(Node("Zeta.png"), true);
    Page.ShowListView();
    EXPECT_EQ(Page.FileList(), (QStringList{Path("pics/b.png"), Path("pics/sub/a.jpg"), Path("Zeta.png")}));
    EXPECT_FALSE(Page.ConvertButton()->isHidden());  // "&Convert Images" for the queue the ticks made
    EXPECT_TRUE(Page.QuickConvertButton()->isHidden());

    // Back in the folder view the queue shows as ticks.
    Page.ShowFolderView();
    EXPECT_TRUE(Form.IsTicked(Path("Zeta.png")));
    EXPECT_FALSE(Form.IsTicked(Path("alpha.png")));
}

// No order of clicks in the folder view takes a file out of the queue unless the user
// unticks it there.
TEST_F(SystemTreeTest, TheFolderViewNeverDropsAQueuedFile) {
    for (const char* Name : {"pics/a.png", "pics/b.png", "pics/d.png", "other/c.png", "x.png"}) Write(Name);
    TFileQueuePage Page;
    Page.SetFolderTree(&Form);
    Form.setParent(nullptr);  // the fixture owns the form, not the page
    const auto Click = [&Page](const char* Name) {
        Page.findChild<QAbstractButton*>(QString::fromLatin1(Name))->click();
    };
    const QString A = Path("pics/a.png"), B = Path("pics/b.png"), C = Path("other/c.png"), D = Path("pics/d.png");
    Page.FileDropped(Page.ListView(), B);
    Page.FileDropped(Page.ListView(), A);

    // Collapsing the files' folder, and the root above it, keeps them.
    Click("AdvGlowButton11");
    Form.Tree()->collapse(Form.Model()->IndexOf(Node("pics")));
    Form.Tree()->collapse(Form.Model()->IndexOf(TopNode()));
    Click("AdvGlowButton10");
    EXPECT_EQ(Page.FileList(), (QStringList{B, A}));

    // A file added while the folder view shows (the images-from-folder dialog stays open)
    // stays too; the pop-up menu offers no adding there.
    Click("AdvGlowButton11");
    EXPECT_FALSE(Page.PopupMenu()->findChild<QAction*>(QStringLiteral("AddImagesfromFolder1"))->isEnabled());
    EXPECT_TRUE(Page.AddFile(C));
    Click("AdvGlowButton10");
    EXPECT_EQ(Page.FileList(), (QStringList{B, A, C}));
    EXPECT_TRUE(Page.PopupMenu()->findChild<QAction*>(QStringLiteral("AddImagesfromFolder1"))->isEnabled());

    // Unticking is how a file leaves from there; a new tick joins at the end.
    Click("AdvGlowButton11");
    Tick(Node("pics/a.png"), false);
    Tick(Node("pics/d.png"), true);
    Click("AdvGlowButton10");
    EXPECT_EQ(Page.FileList(), (QStringList{B, C, D}));
    EXPECT_EQ(Page.ListView()->topLevelItemCount(), 3);
}

// On a case-sensitive file system a.png and A.png are two files: a trip through the folder
// view keeps the one queued and the tree ticks it, not its twin.
TEST_F(SystemTreeTest, CaseTwinsStayApart) {
    if (PathCase != Qt::CaseSensitive) GTEST_SKIP() << "names fold case here";
    Write("A.png");
    Write("a.png");
    TFileQueuePage Page;
    Page.SetFolderTree(&Form);
    Form.setParent(nullptr);
    Page.FileDropped(Page.ListView(), Path("a.png"));
    Page.ShowFolderView();
    EXPECT_TRUE(Form.IsTicked(Path("a.png")));
    EXPECT_FALSE(Form.IsTicked(Path("A.png")));
    Page.ShowListView();
    EXPECT_EQ(Page.FileList(), QStringList{Path("a.png")});

    Page.ShowFolderView();
    Tick(Node("A.png"), true);
    Page.ShowListView();
    EXPECT_EQ(Page.FileList(), (QStringList{Path("a.png"), Path("A.png")}));
}

// Finds the collection's progress dialog once it shows.
QDialog* CollectDialog() {
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window->objectName() == QLatin1String("CollectDialog") && Window->isVisible())
            return qobject_cast<QDialog*>(Window);
    return nullptr;
}

// A ticked folder's files are collected while the window goes on handling events: a timer
// keeps firing, the cursor is busy, and after a moment "Collecting files: N found" shows.
// Esc there stops the collection and leaves the queue and the folder view as they were.
TEST_F(SystemTreeTest, CollectingKeepsTheWindowAliveAndEscStopsIt) {
    for (const char* Name : {"big/a.png", "big/sub/b.png", "big/c.txt", "x.png"}) Write(Name);
    TFileQueuePage Page;
    Page.SetFolderTree(&Form);
    Form.setParent(nullptr);
    QSemaphore Release;
    Page.SetCollectGate([&Release] { Release.tryAcquire(1, 10000); });
    Page.FileDropped(Page.ListView(), Path("x.png"));
    Page.ShowFolderView();
    ChildNames(TopNode());
    Tick(Node("big"), true);

    for (const bool Escape : {true, false}) {
        SCOPED_TRACE(Escape ? "Esc" : "to the end");
        int Ticks = 0;
        bool Busy = false;
        QString Line;
        QTimer Clock;
        Clock.setInterval(1);
        QObject::connect(&Clock, &QTimer::timeout, &Clock, [&] {
            ++Ticks;
            Busy =
                Busy || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
            QDialog* Dialog = CollectDialog();
            if (!Dialog || !Line.isEmpty()) return;
            Line = Dialog->findChild<QLabel*>(QStringLiteral("CollectLabel"))->text();
            if (Escape) QTest::keyClick(Dialog, Qt::Key_Escape);
            Release.release();
        });
        Clock.start();
        Page.findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton10"))->click();  // "List View"
        Clock.stop();
        EXPECT_GT(Ticks, 5);
        EXPECT_TRUE(Busy);
        EXPECT_EQ(Line, "Collecting files: 0 found");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (Escape) {
            EXPECT_TRUE(Page.FolderViewShown());
            EXPECT_EQ(Page.FileList(), QStringList{Path("x.png")});
            EXPECT_EQ(Node("big")->Check, Qt::Checked);
        } else {
            EXPECT_FALSE(Page.FolderViewShown());
            EXPECT_EQ(Page.FileList(), (QStringList{Path("x.png"), Path("big/a.png"), Path("big/sub/b.png")}));
        }
    }
}

// Above 5,000 new files the user is asked before they are queued; No keeps the queue and
// the folder view.
TEST_F(SystemTreeTest, MoreThan5000NewFilesAreQueuedOnlyWhenTheUserAgrees) {
    const std::filesystem::path Many = Temp.Path() / "many";
    std::filesystem::create_directories(Many);
    for (int I = 0; I < 5001; ++I) std::ofstream(Many / ("p" + std::to_string(I) + ".png")) << 'x';
    TFileQueuePage Page;
    Page.SetFolderTree(&Form);
    Form.setParent(nullptr);
    QStringList Questions;
    bool Answer = false;
    Page.SetQuestionBox([&](QWidget*, const QString& Question) {
        Questions << Question;
        return Answer;
    });
    Page.ShowFolderView();
    ChildNames(TopNode());
    Tick(Node("many"), true);
    Page.ShowListView();
    EXPECT_EQ(Questions, QStringList{"5001 ticked files are not in the list yet. Add them all?"});
    EXPECT_TRUE(Page.FolderViewShown());
    EXPECT_TRUE(Page.FileList().isEmpty());
    Answer = true;
    Page.ShowListView();
    EXPECT_FALSE(Page.FolderViewShown());
    EXPECT_EQ(Page.FileList().size(), 5001);
    EXPECT_EQ(Page.ListView()->topLevelItemCount(), 5001);
}

TEST(ParamListBox, EditParamListGivesTheListAndWhetherItChanged) {
    TManualFadeClock Clock;
    const auto Run = [&Clock](const QString& Text, const std::function<void(TParamListBox*)>& Act, QString& NewText) {
        QTimer::singleShot(0, [&Act] {
            auto* Dialog = qobject_cast<TParamListBox*>(QApplication::activeModalWidget());
            ASSERT_NE(Dialog, nullptr);
            Act(Dialog);
        });
        return EditParamList(Text, NewText, nullptr, Clock.Clock(50));
    };
    QString NewText;
    EXPECT_TRUE(Run(
        QStringLiteral("a;b"),
        [](TParamListBox* Dialog) {
            Dialog->Edit1->setText(QStringLiteral("c"));
            Dialog->OkButton->click();
        },
        NewText));
    EXPECT_EQ(NewText, QStringLiteral("a;b;c;"));

    EXPECT_FALSE(Run(
        QStringLiteral("a;b"),
        [](TParamListBox* Dialog) {
            Dialog->Edit1->setText(QStringLiteral("c"));
            Dialog->AddButton->click();
            Dialog->CancelButton->click();
        },
        NewText));

    // Adding an entry that is listed in other letter case, replacing and deleting.
    EXPECT_TRUE(Run(
        QStringLiteral("a;b"),
        [](TParamListBox* Dialog) {
            Dialog->Edit1->setText(QStringLiteral("A"));
            Dialog->AddButton->click();
            EXPECT_EQ(Dialog->ListBox1->count(), 2);
            Dialog->ListBox1->setCurrentRow(0);
            Dialog->Edit1->setText(QStringLiteral("x"));
            Dialog->ReplaceButton->click();
            Dialog->ListBox1->setCurrentRow(1);
            Dialog->DeleteButton->click();
            Dialog->Edit1->clear();
            Dialog->OkButton->click();
        },
        NewText));
    EXPECT_EQ(NewText, QStringLiteral("x;"));
}

}  // namespace
