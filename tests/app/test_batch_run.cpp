// A conversion run from the window's side: options read, the Processing page's states,
// the progress log, the bar, errors, and a whole run started from the main window.
#include "BatchRun.h"
#include "FileQueuePage.h"
#include "IconOptionsPage.h"
#include "LanguageManager.h"
#include "ManualFadeClock.h"
#include "ProcessingPage.h"
#include "QtTestMain.h"
#include "RunToEnd.h"
#include "SettingsSandbox.h"
#include "Skin.h"
#include "engine/kbsDirectIcon.h"
#include "fTessora.h"
#include "kbsAbout.h"
#include "kbsSystemTreeView.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace {

// The size boxes SetOptions walks; any box not named in a call is cleared.
const char* const SizeBoxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                 "CheckBox5", "CheckBox6", "CheckBox7"};
// The depth boxes, likewise each set or cleared on every call.
const char* const DepthBoxes[] = {"cxCheckBox1", "cxCheckBox2", "cxCheckBox7", "cxCheckBox8",
                                  "cxCheckBox3", "cxCheckBox5", "cxCheckBox6"};

// Finds a child by type and object name; a missing one is reported as a failure naming it, and
// null is returned so the test goes on.
template <class T = QWidget> T* Child(const QObject* Root, const char* Name) {
    T* Found = Root->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}

// Ticks exactly the given size and depth boxes and the output kinds; Destination empty
// means "Orginal File Folder".
void SetOptions(const QObject* Root, std::initializer_list<const char*> Sizes,
                std::initializer_list<const char*> Depths, bool OneFile, bool Separate, const QString& Destination) {
    // A box is ticked only when its name is in Sizes; the string_view makes std::find compare
    // text, not pointers.
    for (const char* Box : SizeBoxes)
        Child<QCheckBox>(Root, Box)->setChecked(std::find(Sizes.begin(), Sizes.end(), std::string_view(Box)) !=
                                                Sizes.end());
    for (const char* Box : DepthBoxes)
        Child<QCheckBox>(Root, Box)->setChecked(std::find(Depths.begin(), Depths.end(), std::string_view(Box)) !=
                                                Depths.end());
    // cxCheckBox4 takes OneFile and CheckBox8 takes Separate.
    Child<QCheckBox>(Root, "cxCheckBox4")->setChecked(OneFile);
    Child<QCheckBox>(Root, "CheckBox8")->setChecked(Separate);
    Child<QCheckBox>(Root, "CheckBox9")->setChecked(true);  // overwrite
    // A null Destination picks RadioButton1; any other string, even an empty one, picks
    // RadioButton2 and is written into the folder edit.
    Child<QRadioButton>(Root, Destination.isNull() ? "RadioButton1" : "RadioButton2")->setChecked(true);
    if (!Destination.isNull()) Child<QLineEdit>(Root, "JvDirectoryEdit1")->setText(Destination);
}

// Writes a solid-colour ARGB PNG of Size and returns its path with native separators, so tests can
// compare it with the paths the run reports.
QString MakePng(const QString& Folder, const QString& Name, QSize Size) {
    QImage Image(Size, QImage::Format_ARGB32);
    Image.fill(QColor(40, 120, 200));
    const QString Path = QDir(Folder).filePath(Name);
    EXPECT_TRUE(Image.save(Path, "PNG"));
    return QDir::toNativeSeparators(Path);
}

// Reads the log as Latin-1 text split at CRLF; the empty piece after the final CRLF is dropped, so
// six logged lines give six entries. A file that cannot be opened gives an empty list.
QStringList ReadLines(const QString& FileName) {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) return {};
    QStringList Lines = QString::fromLatin1(File.readAll()).split(QStringLiteral("\r\n"));
    if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
    return Lines;
}

// isHidden rather than isVisible: it reports the widget's own state even while Root is not shown.
bool Shown(const QObject* Root, const char* Name) { return !Child<QWidget>(Root, Name)->isHidden(); }

class BatchRunTest : public ::testing::Test {
protected:
    // The log goes into the temporary folder and warnings are collected in a list rather than
    // shown.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Run.SetLogFileName(Dir.filePath("progressLog.txt"));
        Run.SetWarningBox([this](QWidget*, const QString& Text) { Warnings << Text; });
    }

    QTemporaryDir Dir;
    QWidget Root;
    // Both pages are children of Root, which deletes them; Run reads its options from one and
    // reports to the other, and is declared after them so it is destroyed before Root.
    TIconOptionsPage* Options = new TIconOptionsPage(&Root);
    TProcessingPage* Display = new TProcessingPage(&Root);
    TBatchRun Run{*Options, *Display, &Root};
    QStringList Warnings;
};

TEST_F(BatchRunTest, OneFileOneSizeOneDepthLogsSixLinesAndShowsTheResult) {
    const QString Output = QDir::toNativeSeparators(Dir.filePath("out")) + QDir::separator();
    SetOptions(&Root, {"CheckBox4"}, {"cxCheckBox6"}, true, false, Output);
    const QString Source = MakePng(Dir.path(), "picture.png", QSize(40, 30));

    ASSERT_TRUE(RunToEnd(Run, {Source}));
    // One run logs its steps in order: the maps end at 8000 and the saved icon at 10000, the last
    // field of each line.
    EXPECT_EQ(ReadLines(Run.LogFileName()),
              (QStringList{"00_00_00_00000____sSTART", "00_00_00_00000____sSTART_CREATEMAPS",
                           "00_00_00_08000____sEND_CREATEMAPS", "00_00_00_08000____sSTART_SAVESINGLE",
                           "00_00_00_10000____sEND_SAVESINGLE", "00_00_00_10000____sEND"}));
    // Output ends with a separator, so the icon is the source's base name with .ico inside that
    // folder.
    EXPECT_TRUE(QFile::exists(Output + "picture.ico"));
    EXPECT_TRUE(Warnings.isEmpty());

    // Label5 is the number of sources and Label15 the number converted, as the stop test's 3 and 1
    // show.
    EXPECT_EQ(Child<QLabel>(&Root, "Label5")->text(), "1");
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "1");
    // The next label follows the count with a 5-pixel gap; geometry().right() is the count's last
    // pixel, hence the + 1.
    EXPECT_EQ(Child<QLabel>(&Root, "Label16")->x(), Child<QLabel>(&Root, "Label15")->geometry().right() + 1 + 5);
    for (const char* Name : {"Label14", "Label15", "Label16", "Label18", "Label19", "JvXPButton1"})
        EXPECT_TRUE(Shown(&Root, Name)) << Name;
    for (const char* Name : {"Label17", "Label20", "Label21", "Label22", "Gauge1", "JvGIFAnimator1", "cxButton4"})
        EXPECT_FALSE(Shown(&Root, Name)) << Name;
    // Label18 sits on the line Label17 would have used, so no blank line is left where Label17 is
    // hidden.
    EXPECT_EQ(Child<QLabel>(&Root, "Label18")->y(), Child<QLabel>(&Root, "Label17")->y());
    EXPECT_EQ(Display->OutputFolder(), Output);
    EXPECT_FALSE(Run.Running());
    // No override cursor is left once the run has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The log grows over runs.
    ASSERT_TRUE(RunToEnd(Run, {Source}));
    // The second run appends its six lines to the same log: 6 + 6 = 12.
    EXPECT_EQ(ReadLines(Run.LogFileName()).size(), 12);
}

TEST_F(BatchRunTest, StopEndsTheRunAfterTheCurrentFileAndSaysSo) {
    SetOptions(&Root, {"CheckBox4"}, {"cxCheckBox6"}, true, false, QString());
    const QStringList Files = {MakePng(Dir.path(), "a.png", QSize(8, 8)), MakePng(Dir.path(), "b.png", QSize(8, 8)),
                               MakePng(Dir.path(), "c.png", QSize(8, 8))};
    auto* Stop = Child<QPushButton>(&Root, "btnStopRun");
    // The user clicks "Stop" while the first file is being converted: the worker waits at its
    // first report until the click has been handled.
    bool Clicked = false;
    // The gate is called on the worker at each report; BlockingQueuedConnection runs the click on
    // Stop's thread and holds the worker until it returns, so the stop is seen while the first
    // file is still in work.
    Run.SetReportGate([&] {
        // exchange returns the previous value: false only on the first call, which also sets
        // Clicked, so later reports pass straight through.
        if (std::exchange(Clicked, true)) return;
        QMetaObject::invokeMethod(
            Stop,
            [Stop] {
                ASSERT_TRUE(Stop->isVisible() && Stop->isEnabled());
                QTest::mouseClick(Stop, Qt::LeftButton);
            },
            Qt::BlockingQueuedConnection);
    });
    Root.show();
    // RunToEnd handles events while it waits, which lets the queued click run.
    ASSERT_TRUE(RunToEnd(Run, Files));

    EXPECT_TRUE(Run.LastRunStopped());
    EXPECT_TRUE(QFile::exists(Dir.filePath("a.ico")));
    EXPECT_FALSE(QFile::exists(Dir.filePath("b.ico")));
    EXPECT_FALSE(QFile::exists(Dir.filePath("c.ico")));
    // The last log line names the files done (1) and the total (3).
    EXPECT_EQ(ReadLines(Run.LogFileName()).last(), "Stopped by the user after 1 of 3 files.");
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "1");
    EXPECT_EQ(Child<QLabel>(&Root, "Label5")->text(), "3");
    EXPECT_TRUE(Shown(&Root, "lblRunStopped"));
    EXPECT_FALSE(Shown(&Root, "btnStopRun"));
    // Every line of the result stands on its own.
    const QList<QLabel*> Lines = Display->findChildren<QLabel*>();
    // Each pair is compared once (A < B by address); hidden labels and labels without text are not
    // checked.
    for (const QLabel* A : Lines) {
        for (const QLabel* B : Lines) {
            if (A < B && A->isVisible() && B->isVisible() && !A->text().isEmpty() && !B->text().isEmpty()) {
                EXPECT_FALSE(A->geometry().intersects(B->geometry()))
                    << A->objectName().toStdString() << " and " << B->objectName().toStdString();
            }
        }
    }

    // The next run goes to its end and no longer says it was stopped.
    Run.SetReportGate({});
    ASSERT_TRUE(RunToEnd(Run, Files));
    EXPECT_FALSE(Run.LastRunStopped());
    EXPECT_TRUE(QFile::exists(Dir.filePath("c.ico")));
    EXPECT_FALSE(Shown(&Root, "lblRunStopped"));
    Run.StopRun();  // outside a run: nothing happens
}

// "Elapsed Time" reads a clock: it goes on counting while one file gives no report.
TEST_F(BatchRunTest, ElapsedTimeKeepsCountingDuringALongFile) {
    SetOptions(&Root, {"CheckBox4"}, {"cxCheckBox6"}, true, false, QString());
    std::mutex Lock;
    std::condition_variable Released;
    bool Release = false;
    Run.SetReportGate([&] {  // the worker stands still after its first report, as in a long file
        std::unique_lock<std::mutex> Guard(Lock);
        // Waits at most 30 seconds so a failing test cannot hold the worker for good; the
        // predicate returns at once if Release was set before the wait began.
        Released.wait_for(Guard, std::chrono::seconds(30), [&] { return Release; });
    });
    Root.show();
    ASSERT_TRUE(Run.RunConversion({MakePng(Dir.path(), "a.png", QSize(8, 8))}));
    auto* Elapsed = Child<QLabel>(&Root, "Label12");
    // Label6 reads "1" once the first report has been shown; the worker is then held in the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QLabel>(&Root, "Label6")->text() == "1"; }, 10000));
    const QString AtReport = Elapsed->text();
    // The text changes while no report comes, so the elapsed time is updated apart from the
    // reports.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Elapsed->text() != AtReport; }, 10000)) << AtReport.toStdString();
    {
        // Release is set under the lock and notified after it, so the worker's predicate sees it
        // when woken.
        std::lock_guard<std::mutex> Guard(Lock);
        Release = true;
    }
    Released.notify_all();
    ASSERT_TRUE(WaitForRunEnd(Run));
    // The gate's lambda refers to this test's locals; it is removed before they go out of scope.
    Run.SetReportGate({});
}

TEST_F(BatchRunTest, EmptyDestinationWritesBesideTheSourceButShowsTheDestinationHints) {
    // An empty but non-null Destination picks the folder option with an empty path; the icon still
    // lands beside the source.
    SetOptions(&Root, {"CheckBox2"}, {"cxCheckBox5"}, true, false, QStringLiteral(""));
    const QString Source = MakePng(Dir.path(), "beside.png", QSize(16, 16));
    ASSERT_TRUE(RunToEnd(Run, {Source}));
    EXPECT_TRUE(QFile::exists(Dir.filePath("beside.ico")));
    EXPECT_TRUE(Shown(&Root, "Label18"));
    EXPECT_TRUE(Shown(&Root, "JvXPButton1"));
    EXPECT_FALSE(Shown(&Root, "Label17"));

    // A null Destination picks the source-folder option, whose hints differ from those of the
    // empty path.
    SetOptions(&Root, {"CheckBox2"}, {"cxCheckBox5"}, true, false, QString());
    ASSERT_TRUE(RunToEnd(Run, {Source}));
    EXPECT_TRUE(Shown(&Root, "Label17"));
    EXPECT_TRUE(Shown(&Root, "Label20"));
    EXPECT_FALSE(Shown(&Root, "JvXPButton1"));
}

// Only files whose icons were written count; the others are listed with the reason.
TEST_F(BatchRunTest, ResultCountsConvertedFilesAndListsTheSkippedOnes) {
    SetOptions(&Root, {"CheckBox2"}, {"cxCheckBox6"}, true, false, QString());
    const QString Good = MakePng(Dir.path(), "good.png", QSize(8, 8));
    const QString Kept = MakePng(Dir.path(), "kept.png", QSize(8, 8));
    const QString Truncated = MakePng(Dir.path(), "truncated.png", QSize(40, 40));
    // Cut to 60 bytes, the PNG is incomplete and cannot be read.
    QFile(Truncated).resize(60);
    const QString Garbage = Dir.filePath("garbage.jpg");
    QFile GarbageFile(Garbage);
    ASSERT_TRUE(GarbageFile.open(QIODevice::WriteOnly));
    GarbageFile.write("not a picture at all");
    GarbageFile.close();
    // Never created, so the run must report it as missing.
    const QString Deleted = Dir.filePath("deleted.png");

    // This first run writes kept.ico; with overwriting then off, the second run leaves it and
    // counts kept.png as converted: 2 converted (good, kept) and 3 skipped (truncated, garbage,
    // deleted).
    ASSERT_TRUE(RunToEnd(Run, {Kept}));
    Child<QCheckBox>(&Root, "CheckBox9")->setChecked(false);  // the kept icon exists: done, not skipped
    ASSERT_TRUE(RunToEnd(Run, {Good, Truncated, Kept, Garbage, Deleted}));
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "2");
    EXPECT_TRUE(Shown(&Root, "SkippedCount"));
    EXPECT_EQ(Child<QLabel>(&Root, "SkippedCount")->text(), "3");
    EXPECT_TRUE(Shown(&Root, "SkippedButton"));
    // The list keeps the sources' order, each entry the path, ": " and the reason.
    const QStringList List = Display->NotConverted();
    ASSERT_EQ(List.size(), 3);
    EXPECT_TRUE(List[0].startsWith(Truncated + ": ")) << List[0].toStdString();
    EXPECT_TRUE(List[1].startsWith(Garbage + ": ")) << List[1].toStdString();
    EXPECT_EQ(List[2], Deleted + ": No such file.");
    // Every reason has text after the ": ".
    for (const QString& Line : List)
        EXPECT_GT(Line.size(), Line.indexOf(QStringLiteral(": ")) + 2) << Line.toStdString();

    Child<QPushButton>(&Root, "SkippedButton")->click();
    auto* Dialog = Root.findChild<QDialog*>(QStringLiteral("SkippedFilesDialog"));
    ASSERT_NE(Dialog, nullptr);
    // The dialog shows the same entries, one per line.
    EXPECT_EQ(Dialog->findChild<QPlainTextEdit*>()->toPlainText(), List.join('\n'));
    Dialog->close();

    ASSERT_TRUE(RunToEnd(Run, {Good}));  // a clean run shows no skipped files
    EXPECT_FALSE(Shown(&Root, "SkippedCount"));
    EXPECT_FALSE(Shown(&Root, "SkippedButton"));
}

TEST_F(BatchRunTest, ProgressBarNeverGoesBackAndCountersFollowTheReports) {
    QProgressBar* Bar = Display->ProgressBar();
    // From 0, a report moves the bar only when its share of the run is larger than the bar's
    // value.
    Bar->setValue(0);
    // With 2 in the fourth field, the end of file 0 is 50 % and the end of file 1 100 %.
    Run.ConversionProgress({0, 0, 0, 2, 0, 0, sEND, false, true, "/x/a.png"});  // 50 %
    EXPECT_EQ(Bar->value(), 50);
    EXPECT_EQ(Display->CurrentFile(), "/x/a.png");
    Run.ConversionProgress({1, 0, 0, 2, 0, 0, sSTART, false, true, "/x/b.png"});           // 50 % again
    Run.ConversionProgress({0, 0, 0, 2, 1, 1, sEND_CREATEMAPS, false, true, "/x/a.png"});  // 40 %: later but smaller
    EXPECT_EQ(Bar->value(), 50);
    EXPECT_EQ(Child<QLabel>(&Root, "Label6")->text(), "1");
    Run.ConversionProgress({1, 0, 0, 2, 0, 0, sEND, false, true, "/x/b.png"});
    EXPECT_EQ(Bar->value(), 100);
    EXPECT_EQ(Child<QLabel>(&Root, "Label6")->text(), "2");
    // Every report is logged, even the smaller one the bar ignored; the first field is the file
    // index and the last the share in hundredths of a percent (5000 is 50 %).
    EXPECT_EQ(ReadLines(Run.LogFileName()),
              (QStringList{"00_00_00_05000____sEND", "01_00_00_05000____sSTART", "00_00_00_04000____sEND_CREATEMAPS",
                           "01_00_00_10000____sEND"}));
}

TEST_F(BatchRunTest, ACustomSizeOf0IsLeftOutWithANoteInTheLogAndTheRestConverted) {
    // CheckBox7 takes its size from the two spin boxes; with both at 0 only CheckBox4's image, 32
    // wide, is left.
    SetOptions(&Root, {"CheckBox4", "CheckBox7"}, {"cxCheckBox6"}, true, false, QString());
    for (const char* Spin : {"JvSpinEdit1", "JvSpinEdit2"}) {
        auto* Box = Child<QSpinBox>(&Root, Spin);
        Box->selectAll();
        // Typed keys rather than setValue, so the value goes through the box's own editing as a
        // user's would.
        QTest::keyClicks(Box, QStringLiteral("0"));  // the spin boxes' range starts at 0
        ASSERT_EQ(Box->value(), 0) << Spin;
    }
    const QString Source = MakePng(Dir.path(), "picture.png", QSize(40, 30));

    ASSERT_TRUE(RunToEnd(Run, {Source}));
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join(QStringLiteral("; ")).toStdString();
    const QStringList Log = ReadLines(Run.LogFileName());
    // One note ahead of the six step lines gives 7.
    ASSERT_EQ(Log.size(), 7);
    EXPECT_EQ(Log.first(), "The icon size 0x0 was left out: each side must be at least 1 pixel.");
    EXPECT_EQ(Log.last(), "00_00_00_10000____sEND");
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "1");
    TDirectIcon Icon;
    Icon.LoadFromFile((QDir(Dir.path()).filePath(QStringLiteral("picture.ico"))).toStdString());
    ASSERT_EQ(Icon.ImageCount(), 1);
    // A single image of 32: the 0x0 size added nothing.
    EXPECT_EQ(Icon.DirEntry(0).bWidth, 32);
}

TEST_F(BatchRunTest, AnIconConvertedNextToItselfIsKeptAndListedWithTheReason) {
    SetOptions(&Root, {"CheckBox2"}, {"cxCheckBox6"}, true, false, QString());  // overwriting on
    ASSERT_TRUE(RunToEnd(Run, {MakePng(Dir.path(), "logo.png", QSize(20, 20))}));
    const QString Icon = QDir::toNativeSeparators(Dir.filePath(QStringLiteral("logo.ico")));
    QFile File(Icon);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Before = File.readAll();
    File.close();

    // logo.ico is now a source that would be written onto itself; its bytes must stay as they
    // were.
    ASSERT_TRUE(RunToEnd(Run, {Icon}));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), Before);
    // Nothing is counted as converted; the reason names the icon as a source of this run, and no
    // warning box comes.
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "0");
    EXPECT_EQ(Display->NotConverted(),
              QStringList{Icon + ": The icon file \"" + Icon + "\" was not written: it is a source of this run."});
    EXPECT_TRUE(Warnings.isEmpty());
}

TEST_F(BatchRunTest, AnErrorEndsTheRunWithOneWarningAndTheCountReached) {
    QFile Blocker(Dir.filePath("blocker"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    // blocker is a file, so the folder blocker/sub cannot be made: an error that ends the whole
    // run.
    SetOptions(&Root, {"CheckBox2"}, {"cxCheckBox6"}, true, false, Dir.filePath("blocker/sub/"));
    const QString First = MakePng(Dir.path(), "one.png", QSize(8, 8));
    const QString Second = MakePng(Dir.path(), "two.png", QSize(8, 8));

    QList<bool> States;
    bool InnerStarted = true;
    // The signal comes at the start and at the end of a run; a second RunConversion while one runs
    // must return false and start nothing.
    QObject::connect(&Run, &TBatchRun::RunningChanged, &Run, [&](bool Running) {
        States << Running;
        if (Running) InnerStarted = Run.RunConversion({Second});  // a click arriving during the run
    });
    ASSERT_TRUE(RunToEnd(Run, {First, Second}));
    EXPECT_FALSE(InnerStarted);
    // Exactly one start and one end, so the refused call emitted nothing.
    EXPECT_EQ(States, (QList<bool>{true, false}));
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings.first().contains(QStringLiteral("blocker"))) << Warnings.first().toStdString();
    EXPECT_EQ(Child<QLabel>(&Root, "Label15")->text(), "0");  // nothing was written
    EXPECT_TRUE(Shown(&Root, "Label14"));
    // The file not tried is listed with the same reason: the counts add up to the sources.
    ASSERT_EQ(Display->NotConverted().size(), 2);
    EXPECT_TRUE(Display->NotConverted().first().startsWith(First + ": "))
        << Display->NotConverted().first().toStdString();
    // The second entry is its own path followed by the first entry's text after its path: the same
    // reason.
    EXPECT_EQ(Display->NotConverted().last(), Second + Display->NotConverted().first().mid(First.size()));
    // No log line with file index 01: the second file was never begun.
    EXPECT_FALSE(ReadLines(Run.LogFileName()).last().startsWith(QStringLiteral("01_")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class MainWindowRunTest : public ::testing::Test {
protected:
    // Replaces the log file, the warning box and the picture dialog of the main window's run and
    // queue page, so nothing opens on screen; the dialog stub counts its calls and returns no
    // files.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Form.BatchRun()->SetLogFileName(Dir.filePath("progressLog.txt"));
        Form.BatchRun()->SetWarningBox([this](QWidget*, const QString& Text) { Warnings << Text; });
        Form.QueuePage()->SetOpenPictureDialog([this](QWidget*, const QString&, const QString&, const QString&) {
            ++DialogShown;
            return QStringList();
        });
    }
    QString CurrentPage() const {
        return Child<QStackedWidget>(&Form, "cxPageControl4")->currentWidget()->objectName();
    }

    // Before the window opens its settings.
    const QString SettingsFolder = SandboxSettingsFolder();
    QTemporaryDir Dir;
    TTessoraMainForm Form;
    QStringList Warnings;
    int DialogShown = 0;
};

TEST_F(MainWindowRunTest, ConvertImagesConvertsTheQueueIntoOneIcon) {
    const QString Output = QDir::toNativeSeparators(Dir.filePath("icons")) + QDir::separator();
    // Neither output kind is ticked here; the run turns on cxCheckBox4 itself, as checked below.
    SetOptions(&Form, {"CheckBox6", "CheckBox4", "CheckBox2"}, {"cxCheckBox3", "cxCheckBox6"}, false, false, Output);
    const QString Source = MakePng(Dir.path(), "logo.png", QSize(80, 60));
    // Hands the source to the queue's list as a drop would.
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), Source);
    // The results button AdvGlowButton6 is hidden until a run has begun.
    EXPECT_FALSE(Child<QWidget>(&Form, "AdvGlowButton6")->isVisibleTo(&Form));

    Child<QAbstractButton>(&Form, "AdvGlowButton1")->click();
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    EXPECT_TRUE(Child<QCheckBox>(&Form, "cxCheckBox4")->isChecked());  // neither output was ticked
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_EQ(CurrentPage(), "tsProcessing");
    EXPECT_TRUE(Child<QWidget>(&Form, "AdvGlowButton6")->isVisibleTo(&Form));
    EXPECT_TRUE(Child<QAbstractButton>(&Form, "AdvGlowButton6")->isChecked());
    EXPECT_FALSE(Child<QAbstractButton>(&Form, "AdvGlowButton1")->isChecked());
    EXPECT_TRUE(Child<QAbstractButton>(&Form, "AdvGlowButton1")->isEnabled());
    EXPECT_EQ(Form.QueuePage()->FileList(), QStringList{Source});  // the run does not change the queue

    TDirectIcon Icon;
    ASSERT_NO_THROW(Icon.LoadFromFile((Output + "logo.ico").toStdString()));
    ASSERT_EQ(Icon.ImageCount(), 6);
    // Three sizes times two depths give six images, largest first and 32 bits before 8 within each
    // size.
    const int Sides[] = {64, 64, 32, 32, 16, 16};
    const int Bits[] = {32, 8, 32, 8, 32, 8};
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        EXPECT_EQ(Icon.DirEntry(I).bWidth, Sides[I]) << I;
        // An icon's bitmap header holds twice the side as height: colour rows and mask rows.
        EXPECT_EQ(Icon.BitmapInfo(I).biHeight, 2 * Sides[I]) << I;
        EXPECT_EQ(Icon.BitmapInfo(I).biBitCount, Bits[I]) << I;
        TBitmap Colour, Mask;
        EXPECT_NO_THROW(Icon.ExtractImage(I, &Colour, nullptr, &Mask)) << I;
        EXPECT_EQ(Colour.Width(), Sides[I]);
    }
}

TEST_F(MainWindowRunTest, InGermanTheSkippedListAndTheWarningGiveTheEngineReasonsInGerman) {
    // The output folder cannot be made: a file has its name.
    const QString Blocker = Dir.filePath("blocker");
    QFile BlockerFile(Blocker);
    ASSERT_TRUE(BlockerFile.open(QIODevice::WriteOnly));
    BlockerFile.close();
    // The destination is the file named blocker itself; the warning shows it with a separator
    // added.
    SetOptions(&Form, {"CheckBox2"}, {"cxCheckBox6"}, true, false, QDir::toNativeSeparators(Blocker));
    const QString Truncated = MakePng(Dir.path(), "truncated.png", QSize(40, 40));
    QFile(Truncated).resize(60);
    const QString Good = MakePng(Dir.path(), "good.png", QSize(8, 8));
    for (const QString& File : {Truncated, Good}) Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), File);
    // Switched to German before the run, so both the warning and the skipped list come translated.
    Form.Languages().SetLanguageID(1031);

    Child<QAbstractButton>(&Form, "AdvGlowButton1")->click();
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    ASSERT_EQ(Warnings.size(), 1);
    // The cause the system gives is translated too.
    EXPECT_EQ(Warnings.first(),
              QString::fromUtf8("Der Zielordner \"%1\" kann nicht angelegt werden: Eine Datei dieses Namens ist "
                                "bereits vorhanden")
                  .arg(QDir::toNativeSeparators(Blocker + "/")))
        << Warnings.first().toStdString();
    // The link reads as text on the page, not as a filled bar of its own colour.
    auto* Link = Child<QPushButton>(&Form, "SkippedButton");
    // Counts pixels of exactly the accent colour inside the link; under a third of its area means
    // it is not drawn as a filled bar.
    const QImage Drawn = Form.grab(QRect(Link->mapTo(&Form, QPoint()), Link->size())).toImage();
    int LinkColoured = 0;
    for (int Y = 0; Y < Drawn.height(); ++Y)
        for (int X = 0; X < Drawn.width(); ++X) LinkColoured += Drawn.pixelColor(X, Y) == Skin::Accent;
    EXPECT_LT(LinkColoured, Drawn.width() * Drawn.height() / 3);
    // ... on the line of the count before it.
    EXPECT_NEAR(Link->geometry().center().y(), Child<QLabel>(&Form, "SkippedCount")->geometry().center().y(), 1);
    Link->click();
    auto* List = Form.findChild<QDialog*>(QStringLiteral("SkippedFilesDialog"));
    ASSERT_NE(List, nullptr);
    const QStringList Lines = List->findChild<QPlainTextEdit*>()->toPlainText().split(u'\n');
    List->close();
    ASSERT_EQ(Lines.size(), 2);
    // The truncated PNG carries the engine's own reason, in German.
    EXPECT_EQ(Lines[0], Truncated + QString::fromUtf8(": PNG: Die Datei ist unvollständig."));
    // The good file was never tried, so its reason is the warning's text.
    EXPECT_EQ(Lines[1], Good + ": " + Warnings.first());
    // Restores the built-in language so later tests of this process read English.
    Form.Languages().SetLanguageID(TLanguageManager::BuiltInLanguageID);
}

// The click hands the run to a worker and returns; the log lines, the warning of the error
// that ends the run and the result then come in the converter's order.
TEST_F(MainWindowRunTest, ConvertReturnsAtOnceAndTheRunKeepsTheConvertersOrder) {
    QFile Blocker(Dir.filePath("blocker"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    // The 0x0 custom size gives the note line; the blocked folder gives the error after the first
    // file's fourth step.
    SetOptions(&Form, {"CheckBox2", "CheckBox7"}, {"cxCheckBox6"}, true, false, Dir.filePath("blocker/sub/"));
    for (const char* Spin : {"JvSpinEdit1", "JvSpinEdit2"}) Child<QSpinBox>(&Form, Spin)->setValue(0);
    Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), "one.png", QSize(8, 8)));
    QStringList Events;
    // Counts the log's lines at the moment each event is recorded.
    const auto LogLines = [this] { return QString::number(ReadLines(Form.BatchRun()->LogFileName()).size()); };
    Form.BatchRun()->SetWarningBox([&](QWidget*, const QString&) {
        Events << "warning after " + LogLines() +
                      " lines, finished shown: " + (Child<QWidget>(&Form, "Label14")->isHidden() ? "no" : "yes");
    });
    QObject::connect(Form.BatchRun(), &TBatchRun::RunningChanged, &Form, [&](bool Running) {
        if (!Running) Events << "ended after " + LogLines() + " lines";
    });

    Child<QAbstractButton>(&Form, "AdvGlowButton1")->click();
    // Right after the click the run is marked running and nothing has been reported yet: the work
    // is on a worker.
    EXPECT_TRUE(Form.BatchRun()->Running());
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_FALSE(Child<QAbstractButton>(&Form, "AdvGlowButton1")->isEnabled());  // no second run meanwhile
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    const QStringList Log = ReadLines(Form.BatchRun()->LogFileName());
    ASSERT_EQ(Log.size(), 5);
    EXPECT_EQ(Log.first(), "The icon size 0x0 was left out: each side must be at least 1 pixel.");
    EXPECT_EQ(Log.mid(1), (QStringList{"00_00_00_00000____sSTART", "00_00_00_00000____sSTART_CREATEMAPS",
                                       "00_00_00_08000____sEND_CREATEMAPS", "00_00_00_08000____sSTART_SAVESINGLE"}));
    // The warning comes after all five log lines and before the finished label is shown, and the
    // end comes after it.
    EXPECT_EQ(Events, (QStringList{"warning after 5 lines, finished shown: no", "ended after 5 lines"}));
    EXPECT_TRUE(Child<QAbstractButton>(&Form, "AdvGlowButton1")->isEnabled());
}

TEST_F(MainWindowRunTest, CancelledQuickConvertStartsNoRunButShowsViewResults) {
    // Opens the picture dialog, whose stub returns no files.
    Child<QAbstractButton>(&Form, "AdvGlowButton8")->click();
    EXPECT_EQ(DialogShown, 1);
    EXPECT_FALSE(QFile::exists(Form.BatchRun()->LogFileName()));
    EXPECT_TRUE(Child<QWidget>(&Form, "AdvGlowButton6")->isVisibleTo(&Form));
    EXPECT_TRUE(Child<QAbstractButton>(&Form, "AdvGlowButton6")->isChecked());
    EXPECT_NE(CurrentPage(), "tsProcessing");
}

TEST_F(MainWindowRunTest, PageHintsReachTheHintPanel) {
    QWidget* Add = Child<QWidget>(&Form, "AdvGlowButton13");
    // Entering the Add button shows its hint in the panel; leaving it empties the panel back to
    // the bare paragraph.
    QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(Add, &Enter);
    EXPECT_EQ(Child<QLabel>(&Form, "HTMLabel1")->text(),
              QStringLiteral("<P align=\"center\"><b>Add Image(s)</b> to File List.</P>"));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Add, &Leave);
    EXPECT_EQ(Child<QLabel>(&Form, "HTMLabel1")->text(), QStringLiteral("<P align=\"center\"></P>"));
}

// An icon file that cannot be written (a folder has its name) skips its source with the
// reason; the run goes on to the next file, and the result adds up.
TEST_F(MainWindowRunTest, AnIconThatCannotBeWrittenSkipsItsSourceAndTheRunGoesOn) {
    const QString Output = QDir::toNativeSeparators(Dir.filePath("icons")) + QDir::separator();
    // A folder named one.ico stands where the first icon would be written.
    ASSERT_TRUE(QDir().mkpath(Output + "one.ico"));
    SetOptions(&Form, {"CheckBox2"}, {"cxCheckBox6"}, true, false, Output);
    const QString One = MakePng(Dir.path(), "one.png", QSize(8, 8)), Two = MakePng(Dir.path(), "two.png", QSize(8, 8));
    for (const QString& File : {One, Two}) Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), File);

    Child<QAbstractButton>(&Form, "AdvGlowButton1")->click();
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(Output + "two.ico"));
    EXPECT_EQ(Child<QLabel>(&Form, "Label15")->text(), "1");
    ASSERT_EQ(Form.ProcessingPage()->NotConverted().size(), 1);
    // The reason begins with the replace message for that path; the cause the system gives follows
    // after the last ": ".
    EXPECT_TRUE(Form.ProcessingPage()->NotConverted().first().startsWith(One + ": Cannot replace file \"" + Output +
                                                                         "one.ico\": "))
        << Form.ProcessingPage()->NotConverted().first().toStdString();
}

// The user leaves the Processing page during the first run: "View Results" leads back to
// "Stop", and closing the window asks first. "No" keeps the run going; "Yes" stops it after
// its current file and closes the window once it has ended.
TEST_F(MainWindowRunTest, DuringTheFirstRunViewResultsLeadsBackToStopAndClosingAsksFirst) {
    // A manual clock, so the closing fade ends without real waiting.
    TManualFadeClock Clock;
    Form.SetFadeClock(Clock.Clock());
    const QString Output = QDir::toNativeSeparators(Dir.filePath("icons")) + QDir::separator();
    SetOptions(&Form, {"CheckBox4"}, {"cxCheckBox6"}, true, false, Output);
    for (const char* Name : {"a.png", "b.png", "c.png"})
        Form.QueuePage()->FileDropped(Form.QueuePage()->ListView(), MakePng(Dir.path(), Name, QSize(8, 8)));
    QStringList Questions;
    bool Answer = false;
    // Each question is recorded and answered with Answer: first false (No), then true (Yes).
    Form.SetQuestionBox([&](QWidget*, const QString& Text) {
        Questions << Text;
        return Answer;
    });
    QSignalSpy Closed(&Form, &TTessoraMainForm::Closed);
    Form.show();
    struct {
        bool Acted = false, ResultsOffered = false, StopShown = false, OpenAfterNo = false;
        QString Page;
    } During;
    // The user acts while the first file is being converted: the worker waits at its first
    // report until the window has handled it all.
    Form.BatchRun()->SetReportGate([&] {
        // Only the first report acts; BlockingQueuedConnection runs the whole sequence on the
        // window's thread while the worker waits, so all of it happens during the first file.
        if (std::exchange(During.Acted, true)) return;
        QMetaObject::invokeMethod(
            &Form,
            [&] {
                Child<QAbstractButton>(&Form, "AdvGlowButton3")->click();  // off to the options
                During.ResultsOffered = Child<QWidget>(&Form, "AdvGlowButton6")->isVisible();
                Child<QAbstractButton>(&Form, "AdvGlowButton6")->click();
                During.Page = CurrentPage();
                During.StopShown = Child<QWidget>(&Form, "btnStopRun")->isVisible();
                // Answer is false: the close is refused and the window stays open.
                Form.close();
                During.OpenAfterNo = Form.isVisible() && Closed.isEmpty();
                Answer = true;
                // Answer is now true: the run is asked to stop after its current file, and the
                // window closes once the run has ended.
                Form.close();
            },
            Qt::BlockingQueuedConnection);
    });
    Child<QAbstractButton>(&Form, "AdvGlowButton1")->click();
    ASSERT_TRUE(WaitForRunEnd(*Form.BatchRun()));

    EXPECT_TRUE(During.ResultsOffered);
    EXPECT_EQ(During.Page, "tsProcessing");
    EXPECT_TRUE(During.StopShown);
    EXPECT_TRUE(During.OpenAfterNo);
    ASSERT_EQ(Questions.size(), 2);
    EXPECT_EQ(Questions[0], "A conversion is running. Stop it after the current file and close Tessora?");
    EXPECT_TRUE(Form.BatchRun()->LastRunStopped());
    EXPECT_TRUE(QFile::exists(Output + "a.ico"));
    // The stop came during a.png, so c.ico is never written.
    EXPECT_FALSE(QFile::exists(Output + "c.ico"));
    // Closed comes once, after the run has ended rather than at the second close call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Closed.count() == 1; }, 5000));
    EXPECT_FALSE(Form.isVisible());
}

TEST(MainWindowStorage, OptionsAreReadAtTheFirstShowOnlyAndWrittenAtClose) {
    // Removes any earlier settings file in the sandbox so only the value written below is read.
    const QString File = FreshSettingsFile(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
    {
        QSettings Stored(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
        // Booleans are stored as the texts TRUE and FALSE.
        Stored.setValue(QStringLiteral("Form2/CheckBox8_Checked"), QStringLiteral("TRUE"));
    }
    TTessoraMainForm Form;
    TManualFadeClock Clock;  // the closing fade runs at once
    Form.SetFadeClock(Clock.Clock());
    auto* Separate = Child<QCheckBox>(&Form, "CheckBox8");
    EXPECT_FALSE(Separate->isChecked());  // not before the window is shown
    Form.show();
    EXPECT_TRUE(Separate->isChecked());

    Separate->setChecked(false);
    Form.hide();
    Form.show();  // as when the Icon Wizard hands back: the choice made meanwhile stays
    EXPECT_FALSE(Separate->isChecked());

    // Closing writes the options back, replacing the stored TRUE.
    Separate->setChecked(false);
    Form.close();
    QSettings Stored(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
    EXPECT_EQ(Stored.value(QStringLiteral("Form2/CheckBox8_Checked")).toString(), "FALSE");
    // Removes the file so later tests of this process start without it.
    QFile::remove(File);
}

// The largest picture a run reads is a stored setting: the settings page's value (read back at
// the first show) reaches the converter, which refuses a larger source unread with the reason.
TEST(MainWindowStorage, TheStoredPictureLimitIsTheRunsLimit) {
    const QString File = FreshSettingsFile(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
    {
        QSettings Stored(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
        // A limit of 1 megapixel, the spin box's stored value.
        Stored.setValue(QStringLiteral("Form2/MaxPixelsSpin_Value"), 1);
    }
    QTemporaryDir Dir;
    TTessoraMainForm Form;
    QStringList Warnings;
    Form.BatchRun()->SetLogFileName(Dir.filePath("progressLog.txt"));
    Form.BatchRun()->SetWarningBox([&](QWidget*, const QString& Text) { Warnings << Text; });
    Form.show();
    auto* Limit = Child<QSpinBox>(&Form, "MaxPixelsSpin");
    EXPECT_EQ(Limit->value(), 1);
    const QString Large = MakePng(Dir.path(), "large.png", QSize(1500, 1000));  // 1.5 megapixels
    // 900x1000 is 0.9 megapixels, under the limit.
    const QString Small = MakePng(Dir.path(), "small.png", QSize(900, 1000));
    SetOptions(&Form, {"CheckBox2"}, {"cxCheckBox6"}, true, false, QDir::toNativeSeparators(Dir.path()));
    ASSERT_TRUE(RunToEnd(*Form.BatchRun(), {Large, Small}));
    const QStringList Skipped = Form.ProcessingPage()->NotConverted();
    ASSERT_EQ(Skipped.size(), 1);
    EXPECT_TRUE(Skipped[0].endsWith("The image is 1.5 megapixels; the limit is 1 (see --max-pixels)"))
        << Skipped[0].toStdString();
    EXPECT_TRUE(QFile::exists(Dir.filePath("small.ico")));

    // The spin box is read at each run, not only at the first show.
    Limit->setValue(2);  // raised: the same picture converts
    ASSERT_TRUE(RunToEnd(*Form.BatchRun(), {Large}));
    EXPECT_TRUE(Form.ProcessingPage()->NotConverted().isEmpty());
    EXPECT_TRUE(QFile::exists(Dir.filePath("large.ico")));
    QFile::remove(File);
}

// What a screen reader reads: every control a user can reach has a name, in both languages.
TEST_F(MainWindowRunTest, EveryControlHasAnAccessibleNameInEachLanguage) {
    const auto Unnamed = [this] {
        QStringList Names;
        for (QWidget* Control : Form.findChildren<QWidget*>()) {
            // Buttons, spin boxes, combo boxes and line edits are the controls counted as
            // reachable.
            const bool Reachable = qobject_cast<QAbstractButton*>(Control) ||
                                   qobject_cast<QAbstractSpinBox*>(Control) || qobject_cast<QComboBox*>(Control) ||
                                   qobject_cast<QLineEdit*>(Control);
            // Qt's internal widgets (names starting with qt_) and the editors inside spin boxes,
            // combo boxes and line edits are left out; the outer control carries the name.
            if (!Reachable || Control->objectName().startsWith(QLatin1String("qt_")) ||
                qobject_cast<QLineEdit*>(Control->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(Control->parentWidget()) ||
                qobject_cast<QComboBox*>(Control->parentWidget()))
                continue;
            QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(Control);
            if (!Access || Access->text(QAccessible::Name).trimmed().isEmpty())
                Names << Control->objectName() + "/" + Control->metaObject()->className();
        }
        // Empty when every control is named; otherwise name/class pairs for the failure message.
        return Names.join(u' ').toStdString();
    };
    EXPECT_EQ(Unnamed(), "");
    const auto NameOf = [this](const char* Control) {
        // Reads one control's accessible name; the control must exist.
        return QAccessible::queryAccessibleInterface(Form.findChild<QWidget*>(QString::fromLatin1(Control)))
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(NameOf("JvSpinEdit1"), "Width");
    EXPECT_EQ(NameOf("JvSpinEdit2"), "Height");
    Form.Languages().SetLanguageID(1031);
    EXPECT_EQ(Unnamed(), "");
    EXPECT_EQ(NameOf("JvSpinEdit2"), QString::fromUtf8("Höhe"));
    EXPECT_EQ(NameOf("AdvGlowButton14"), QString::fromUtf8("Symbol-Assistent öffnen"));
    // Restores the built-in language for the tests that follow.
    Form.Languages().SetLanguageID(TLanguageManager::BuiltInLanguageID);
}

}  // namespace
