// The images-from-folder dialog: which files a scan queues (formats, sub-folders, files
// already queued), its counter, the format list, refusing a scan without a folder,
// closing, and the way the File Queue page reaches it.
#include "FileQueuePage.h"
#include "LanguageManager.h"
#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "engine/srGraphics.h"
#include "fImgFromFolder.h"
#include "fParamListBox.h"
#include "fTessora.h"
#include "util/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts with a temporary folder holding a.PNG, b.txt and sub/c.png, and a dialog whose
// add callback records paths in Queue. Its fades run on a manual clock, and the temporary folder
// is already selected.
class ImagesFromFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without sub-folders only a.PNG qualifies: b.txt matches no format and c.png lies one
        // level down.
        for (const char* Name : {"a.PNG", "b.txt", "sub/c.png"}) Temp.Write(Name);
        Form = std::make_unique<TImagesFromFolderForm>(
            nullptr,
            [this](const QString& Path) {
                // A path already queued is refused by comparing lower-cased paths, so a repeat
                // returns false. The dialog's counter counts only the paths this callback accepts.
                if (Queued.contains(Path.toLower())) return false;
                Queued.insert(Path.toLower());
                Queue << Path;
                return true;
            },
            Clock.Clock(50));
        // Selecting the root here lets every test start with a folder chosen and the Add button
        // usable.
        Form->SelectFolder(Root());
    }
    QString Root() const { return QString::fromStdString(Temp.Path().string()); }
    QString Path(const char* Relative) const { return Root() + QLatin1Char('/') + QLatin1String(Relative); }
    QListWidgetItem* FormatItemOf(const QString& Extension) const {
        // SupportedExts maps a lower-case extension with its leading dot, such as ".png", to a row
        // of the format list. at() throws if the extension is absent.
        return Form->cxCheckListBox1->item(Form->SupportedExts().at(Extension));
    }

    TTempFolder Temp;
    TManualFadeClock Clock;
    QStringList Queue;
    QSet<QString> Queued;
    std::unique_ptr<TImagesFromFolderForm> Form;
};

// The folder watches of this process, as the kernel lists them.
int InotifyWatches() {
    // Each open inotify descriptor lists one "inotify wd:" line per watch in its fdinfo entry, so
    // summing those lines over all descriptors counts every watch of the process.
    int Count = 0;
    const QDir Fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString& Fd : Fds.entryList(QDir::Files)) {
        QFile Info(Fds.filePath(Fd));
        if (Info.open(QIODevice::ReadOnly)) Count += int(QString::fromLatin1(Info.readAll()).count(u"inotify wd:"));
    }
    return Count;
}

// A closed dialog watches no folder: a watch left on the output folder slowed every later
// run that wrote icons into it.
TEST_F(ImagesFromFolderTest, NoFolderWatchOutlivesTheDialog) {
    // The count relies on Linux's /proc, so on other systems the test is skipped rather than
    // failed.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fdinfo"))) GTEST_SKIP() << "no /proc to count watches";
    const int Before = InotifyWatches();
    // Two showings check that watches are dropped on every close, not only the first.
    for (int Showing = 1; Showing <= 2; ++Showing) {
        SCOPED_TRACE(Showing);
        Form->show();
        EXPECT_EQ(Form->SelectedFolder(), Root());
        // Expanding the current folder makes the tree view start watching. The wait polls for up
        // to 5000 ms until the count rises.
        Form->cxShellTreeView1->expand(Form->cxShellTreeView1->currentIndex());
        ASSERT_TRUE(QTest::qWaitFor([&] { return InotifyWatches() > Before; }, 5000)) << "the shown dialog watches";
        Form->cxButton1->click();  // "&Cancel"
        ASSERT_FALSE(Form->isVisible());
        EXPECT_EQ(InotifyWatches(), Before);
        EXPECT_EQ(Form->SelectedFolder(), Root());  // kept for the next showing
    }
}

TEST_F(ImagesFromFolderTest, AddsTheFolderOrItsTreeAndCountsOnlyNewFiles) {
    ASSERT_EQ(Form->SelectedFolder(), Root());
    // The first run has sub-folders unticked, so only the top level is scanned.
    Form->cxButton2->click();
    EXPECT_EQ(Queue, QStringList{Path("a.PNG")});  // extension matched in any case
    EXPECT_EQ(Form->TntLabel3->text(), "1");

    Form->cxCheckBox1->setChecked(true);
    Form->cxButton2->click();
    EXPECT_EQ(Queue, (QStringList{Path("a.PNG"), Path("sub/c.png")}));
    // The second run meets a.PNG again; the callback refuses it, so the counter reads 1 while
    // Queue holds two paths.
    EXPECT_EQ(Form->AddedCount(), 1);  // a.PNG was queued already

    Form->cxButton2->click();  // everything queued: nothing more
    // When nothing new is found, the label shows "0" rather than staying blank or keeping the last
    // count.
    EXPECT_EQ(Form->TntLabel3->text(), "0");
}

TEST_F(ImagesFromFolderTest, UntickedFormatsArePassedOver) {
    // Unticking .png removes both a.PNG and sub/c.png even with sub-folders on, so nothing is
    // queued and the count is 0.
    FormatItemOf(QStringLiteral(".png"))->setCheckState(Qt::Unchecked);
    Form->cxCheckBox1->setChecked(true);
    Form->AddImages();
    EXPECT_TRUE(Queue.isEmpty());
    EXPECT_EQ(Form->AddedCount(), 0);
}

TEST_F(ImagesFromFolderTest, FormatListMatchesTheRegistryAndTheFirstClaimWins) {
    const int Items = Form->cxCheckListBox1->count();
    ASSERT_GT(Items, 5);
    // Every extension must name an existing row whose text contains "*" plus the extension, for
    // example ".bmp" in "Windows bitmaps (*.bmp; ...)".
    for (const auto& [Extension, Index] : Form->SupportedExts()) {
        if (Index >= Items) {
            ADD_FAILURE() << Extension.toStdString() << " names item " << Index << " of " << Items;
            continue;
        }
        EXPECT_TRUE(Form->cxCheckListBox1->item(Index)->text().contains(QLatin1Char('*') + Extension))
            << Extension.toStdString();
    }
    // A fresh dialog starts with every format ticked.
    for (int I = 0; I < Items; ++I) EXPECT_EQ(Form->cxCheckListBox1->item(I)->checkState(), Qt::Checked);

    // The pattern " *.New1; *.png ;*.new2" is expected to yield ".new1" and ".new2" at row 77,
    // while ".png", which is already registered, keeps its row. The next call does not move
    // ".new2" to 78.
    Form->AddExt2Supported(QStringLiteral(" *.New1; *.png ;*.new2"), 77);
    Form->AddExt2Supported(QStringLiteral("*.new2"), 78);
    EXPECT_EQ(Form->SupportedExts().at(QStringLiteral(".new1")), 77);
    EXPECT_EQ(Form->SupportedExts().at(QStringLiteral(".new2")), 77);
    EXPECT_NE(Form->SupportedExts().at(QStringLiteral(".png")), 77);
}

// Clearing the tree selection leaves no folder. The button is disabled, and a direct AddImages
// call still queues nothing and leaves the group box hidden.
TEST_F(ImagesFromFolderTest, WithoutAFolderAddIsRefused) {
    Form->show();
    EXPECT_TRUE(Form->cxButton2->isEnabled());
    Form->cxShellTreeView1->clearSelection();
    EXPECT_FALSE(Form->cxButton2->isEnabled());
    Form->AddImages();
    EXPECT_TRUE(Queue.isEmpty());
    EXPECT_TRUE(Form->cxGroupBox1->isHidden());
}

TEST_F(ImagesFromFolderTest, EscapeAndCancelFadeOutOverTheSameTimeAndKeepTheTicks) {
    // ShowImagesFromFolder gets this pointer each round; the check below asserts it still equals
    // Form's, so the dialog is reused rather than rebuilt.
    TImagesFromFolderForm* Shown = Form.get();
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckClose = [&](const bool ByEscape) {
        ShowImagesFromFolder(Shown, nullptr, nullptr, Clock.Clock(50));
        ASSERT_EQ(Shown, Form.get());  // reused, not created again
        ASSERT_TRUE(Form->isVisible());
        EXPECT_TRUE(Form->cxGroupBox1->isHidden());
        Form->cxCheckBox1->setChecked(true);
        // The manual clock moves only during the fade, so the difference measures the close alone.
        const std::uint32_t Before = Clock.Now();
        if (ByEscape) {
            auto* Escape = Form->findChild<QShortcut*>();
            ASSERT_NE(Escape, nullptr);
            EXPECT_EQ(Escape->key(), QKeySequence(Qt::Key_Escape));
            emit Escape->activated();
        } else {
            Form->cxButton1->click();
        }
        EXPECT_FALSE(Form->isVisible());
        // Both ways of closing advance the manual clock by about 1500, within 50.
        EXPECT_NEAR(double(Clock.Now() - Before), 1500, 50);
        // The sub-folder tick set before closing is still there, so closing hides the dialog
        // without resetting it.
        EXPECT_TRUE(Form->cxCheckBox1->isChecked());
    };
    for (const bool ByEscape : {true, false}) {
        SCOPED_TRACE(ByEscape ? "by Escape" : "by Cancel");
        CheckClose(ByEscape);
    }
}

// The menu action and the button each emit AddImagesFromFolderClicked once, giving two requests.
TEST(ImagesFromFolderReach, QueuePageOffersTheDialogByMenuAndButton) {
    TFileQueuePage Page;
    int Requests = 0;
    QObject::connect(&Page, &TFileQueuePage::AddImagesFromFolderClicked, [&Requests] { ++Requests; });
    auto* Item = Page.findChild<QAction*>(QStringLiteral("AddImagesfromFolder1"));
    ASSERT_NE(Item, nullptr);
    EXPECT_TRUE(Item->isVisible());
    Item->trigger();
    auto* Button = Page.findChild<QPushButton*>(QStringLiteral("AddFromFolderButton"));
    ASSERT_NE(Button, nullptr);
    // The button must carry a non-empty "hint" property.
    EXPECT_FALSE(Button->property("hint").toString().isEmpty());
    Button->click();
    EXPECT_EQ(Requests, 2);
}

// The main window links the dialog's adds to its queue page, so one found image puts one file in
// the list.
TEST(ImagesFromFolderReach, MainWindowQueuesWhatTheDialogFinds) {
    TTempFolder Temp;
    Temp.Write("pic.png");
    TManualFadeClock Clock;
    TTessoraMainForm Main;
    Main.SetFadeClock(Clock.Clock(50));
    Main.AddImagesFromFolder();
    TImagesFromFolderForm* Dialog = Main.ImagesFromFolderForm();
    ASSERT_NE(Dialog, nullptr);
    EXPECT_TRUE(Dialog->isVisible());
    Dialog->SelectFolder(QString::fromStdString(Temp.Path().string()));
    Dialog->AddImages();
    EXPECT_EQ(Main.QueuePage()->FileList().size(), 1);
    EXPECT_FALSE(Main.QueuePage()->ConvertButton()->isHidden());  // "&Convert Images" follows the queue
    // A second request brings back the same dialog object.
    Main.AddImagesFromFolder();
    EXPECT_EQ(Main.ImagesFromFolderForm(), Dialog);
}

// The format list is built from the registry's classes and follows a language switch while
// the dialog exists; every class has a German description.
TEST(ImagesFromFolderReach, FormatListFollowsTheInterfaceLanguage) {
    TManualFadeClock Clock;
    TTessoraMainForm Main;
    Main.SetFadeClock(Clock.Clock(50));
    Main.AddImagesFromFolder();
    TImagesFromFolderForm* Dialog = Main.ImagesFromFolderForm();
    ASSERT_NE(Dialog, nullptr);
    // Each registry class from CompactFilterEntries gives one row, in the same order.
    const std::vector<TFileFilterEntry> Classes = CompactFilterEntries();
    ASSERT_EQ(std::size_t(Dialog->cxCheckListBox1->count()), Classes.size());
    EXPECT_EQ(Dialog->cxCheckListBox1->item(0)->text(), "Windows bitmaps (*.bmp; *.dib; *.msk; *.rle)");

    // Switching to the German language ID relabels the existing rows in place, without reopening
    // the dialog.
    Main.Languages().SetLanguageID(1031);
    EXPECT_EQ(Dialog->cxCheckListBox1->item(0)->text(), "Windows-Bitmaps (*.bmp; *.dib; *.msk; *.rle)");
    // A row that still begins with the English description plus " (" was left untranslated.
    for (std::size_t I = 0; I < Classes.size(); ++I)
        EXPECT_FALSE(Dialog->cxCheckListBox1->item(int(I))->text().startsWith(
            QString::fromStdString(Classes[I].Description + " (")))
            << "German.lng misses " << Classes[I].Description;

    // Going back to the built-in language restores the English text.
    Main.Languages().SetLanguageID(TLanguageManager::BuiltInLanguageID);
    EXPECT_EQ(Dialog->cxCheckListBox1->item(0)->text(), "Windows bitmaps (*.bmp; *.dib; *.msk; *.rle)");
}

}  // namespace
