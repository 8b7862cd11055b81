/*
 * Tests how previews are built and shown. BuildOnce runs one TPreviewBuilder to its end on its own
 * thread and reads what it passed to a TPreviewHandOver. The pane tests build a main form, may
 * swap in TGatedLoader so that each load blocks until the test releases it, and then call Settle
 * to pump events and run the Timer2 hand-over tick by hand. UseGate must come before any request.
 * TearDown releases the gate first and then waits for abandoned builders, because those builders
 * still call the gate's loader after the form is gone.
 */
#include "FileQueuePage.h"
#include "PreviewPane.h"
#include "QtTestMain.h"
#include "clPreviewBuilder.h"
#include "engine/ImageWriters.h"
#include "engine/formats/SvgLimits.h"
#include "fTessora.h"
#include "support/LongestTimerGap.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Writes a PNG of the given size, a gradient so the box filter has something to average.
QString WritePng(const QTemporaryDir& Dir, const QString& Name, int Width, int Height) {
    // Colours come from x and y cast to uint8_t, so they wrap every 256 pixels: x = 300 gives red
    // 44.
    TBitmap Bitmap(Width, Height, pf24bit);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) Bitmap.SetPixel(x, y, RGBToColor(std::uint8_t(x), std::uint8_t(y), 128));
    const QString Path = Dir.filePath(Name);
    SavePng(Bitmap, Path.toStdString());
    return Path;
}

// Runs a builder to its end on its own thread and gives what it handed over.
struct TBuildResult {
    // Width and Height stay 0 when the handed-over bitmap is empty, which is what a failed load
    // gives.
    bool HandedOver = false;
    int Width = 0, Height = 0;
    std::string Reason;
};
// The same request number, 1, goes to BeginRequest and to Setup. Both callbacks hold the shared
// hand-over, so it stays alive while the thread runs. wait() blocks until run ends, so TakeResult
// reads a finished result.
TBuildResult BuildOnce(const QString& File, int BoxWidth, int BoxHeight) {
    auto HandOver = std::make_shared<TPreviewHandOver>();
    HandOver->BeginRequest(1);
    TPreviewBuilder Builder;
    Builder.Setup(
        HandOver, File, 1, BoxWidth, BoxHeight, [HandOver](TPreviewBuilder& B) { HandOver->PreviewDone(B); },
        [HandOver](TPreviewBuilder& B) { HandOver->PreviewFailed(B); });
    Builder.start();
    Builder.wait();
    TBuildResult Result;
    TBitmap Bitmap;
    Result.HandedOver = HandOver->TakeResult(Bitmap, Result.Reason);
    Result.Width = Bitmap.Width();
    Result.Height = Bitmap.Height();
    return Result;
}

// Each case scales by the smaller of the box/width and box/height ratios, capped at 1. For
// 2000x500 in 407x100 that is min(0.2035, 0.2) = 0.2, giving 400x100. For 100x300 it is 1/3,
// giving 33x100. A 64x64 picture stays the same because it is never enlarged. 407x100 fits
// exactly.
TEST(PreviewBuilder, ShrinksIntoTheBoxKeepingTheAspectAndNeverEnlarges) {
    QTemporaryDir Dir;
    const struct {
        int Width, Height, BoxWidth, BoxHeight, ExpectedWidth, ExpectedHeight;
    } Cases[] = {{2000, 500, 407, 100, 400, 100},
                 {64, 64, 407, 100, 64, 64},
                 {100, 300, 407, 100, 33, 100},
                 {407, 100, 407, 100, 407, 100}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Width << "x" << Case.Height);
        const TBuildResult Result = BuildOnce(
            WritePng(Dir, QStringLiteral("p%1x%2.png").arg(Case.Width).arg(Case.Height), Case.Width, Case.Height),
            Case.BoxWidth, Case.BoxHeight);
        EXPECT_TRUE(Result.HandedOver);
        EXPECT_EQ(Result.Width, Case.ExpectedWidth);
        EXPECT_EQ(Result.Height, Case.ExpectedHeight);
    }
}

TEST(PreviewBuilder, FailedLoadsHandOverAnEmptyPreview) {
    QTemporaryDir Dir;
    QFile Broken(Dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    // The file starts with the PNG signature, so it is taken as a PNG and then fails to decode.
    Broken.write("\x89PNG\r\n\x1a\n not really");
    Broken.close();
    QFile Unknown(Dir.filePath(QStringLiteral("notes.xyz")));
    ASSERT_TRUE(Unknown.open(QIODevice::WriteOnly));
    Unknown.write("text");
    Unknown.close();
    // There are five inputs: a missing file, a broken PNG, an unknown extension, a directory and
    // an empty name. Only the empty name should give no reason.
    for (const QString& File :
         {Dir.filePath(QStringLiteral("missing.png")), Broken.fileName(), Unknown.fileName(), Dir.path(), QString()}) {
        SCOPED_TRACE(File.toStdString());
        const TBuildResult Result = BuildOnce(File, 100, 100);
        EXPECT_TRUE(Result.HandedOver);  // so the window clears what it showed
        EXPECT_EQ(Result.Width, 0);
        // The reason goes with it, unless no file was asked for.
        EXPECT_EQ(Result.Reason.empty(), File.isEmpty()) << Result.Reason;
    }
}

// A loader the test holds at its start: every file waits until Release(File); then it gives
// a small picture whose width tells the files apart.
class TGatedLoader {
public:
    // The lambda captures this, so the gate must outlive every builder that runs it. FStarted is
    // counted before the wait, so WaitStarted sees a load that has begun but is still blocked.
    TPreviewLoader Loader() {
        return [this](const std::string& FileName, std::unique_ptr<TGraphic>& Graphic, std::string&) {
            std::unique_lock<std::mutex> Lock(FLock);
            ++FStarted;
            // A release made before the request also counts, because FReleased keeps every
            // released name.
            FChanged.wait(Lock, [&] { return FAllReleased || FReleased.contains(QString::fromStdString(FileName)); });
            Graphic = std::make_unique<TGraphic>();
            Graphic->Image = TBitmap(WidthOf(QString::fromStdString(FileName)), 10, pf24bit);
            return true;
        };
    }
    void Release(const QString& File) {
        std::lock_guard<std::mutex> Guard(FLock);
        FReleased.insert(File);
        FChanged.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> Guard(FLock);
        FAllReleased = true;
        FChanged.notify_all();
    }
    int Started() {
        std::lock_guard<std::mutex> Guard(FLock);
        return FStarted;
    }
    // The width is 10 plus the name's length: "a.png" gives 15, "bb.png" 16 and "dddd.png" 18, so
    // the shown width names the file.
    static int WidthOf(const QString& File) { return 10 + int(File.size()); }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    QSet<QString> FReleased;
    bool FAllReleased = false;
    int FStarted = 0;
};

class PreviewPaneTest : public ::testing::Test {
protected:
    // The preview is made visible, so requests start builders unless a test hides it again.
    void SetUp() override {
        Form = std::make_unique<TTessoraMainForm>();
        Pane = Form->PreviewPane();
        Form->SetPreviewVisible(true);
    }
    void TearDown() override {
        // Nothing may stay blocked when the window goes.
        Gate.ReleaseAll();
        Form.reset();
        // Builders given up at close still use the gate until they end.
        const QDeadlineTimer Deadline(10000);
        while (TPreviewBuilder::AbandonedRunning() > 0 && !Deadline.hasExpired()) QThread::msleep(2);
    }
    void UseGate() { Pane->SetLoader(Gate.Loader()); }
    // Lets ended builders report back, then runs the hand-over as Timer2 does.
    void Settle() {
        const QDeadlineTimer Deadline(10000);
        while (!Pane->CurrentRequestEnded() && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        Pane->Timer2Timer();
    }
    void WaitStarted(int Count) {
        const QDeadlineTimer Deadline(10000);
        while (Gate.Started() < Count && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ASSERT_EQ(Gate.Started(), Count);
    }
    int ShownWidth() const {
        // ShownWidth gives 0 when the label holds no pixmap, for example after a failed or cleared
        // preview.
        const QPixmap Pixmap = Form->findChild<QLabel*>(QStringLiteral("cxImage6"))->pixmap();
        return Pixmap.isNull() ? 0 : Pixmap.width();
    }

    TGatedLoader Gate;
    std::unique_ptr<TTessoraMainForm> Form;
    TPreviewPane* Pane = nullptr;
};

TEST_F(PreviewPaneTest, SelectingAQueuedFileShowsItsPreview) {
    QTemporaryDir Dir;
    const QString File = WritePng(Dir, QStringLiteral("wide.png"), 2000, 50);
    Form->AddFile(File);
    Form->show();  // the box is the laid-out size of cxImage6
    Form->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton2"))->click();
    QTreeWidget* List = Form->QueuePage()->ListView();
    List->setCurrentItem(List->topLevelItem(0));  // what a click does
    // Selecting the first queued item makes the first request.
    EXPECT_EQ(Form->PreviewBuilder_ID(), 1);
    Settle();
    const QLabel* Image = Form->findChild<QLabel*>(QStringLiteral("cxImage6"));
    // A 2000x50 picture is limited by the box's width, so it fills the label's width and its
    // height shrinks below 50.
    EXPECT_EQ(Image->pixmap().width(), Image->width());
    EXPECT_LT(Image->pixmap().height(), 50);

    List->clearSelection();  // nothing selected: the preview goes
    Settle();
    EXPECT_TRUE(Image->pixmap().isNull());
    auto* Timer2 = Pane->Timer2();
    // After clearing, Timer2 keeps ticking every 250 ms for later hand-overs.
    EXPECT_EQ(Timer2->interval(), 250);
    EXPECT_TRUE(Timer2->isActive());
}

// Both files are released before they are asked for, so their builders never block.
TEST_F(PreviewPaneTest, RequestsAreCountedAndTheSameFileAgainStartsNothing) {
    UseGate();
    for (const char* File : {"a.png", "bb.png"}) Gate.Release(QString::fromLatin1(File));
    Form->RequestPreview(QStringLiteral("a.png"));
    // A repeat of the request just made starts nothing, so the count stays 1.
    Form->RequestPreview(QStringLiteral("a.png"));
    EXPECT_EQ(Form->PreviewBuilder_ID(), 1);
    Form->RequestPreview(QStringLiteral("bb.png"));
    // Asking for "a.png" again after "bb.png" is a new request, so the count goes 1, 2, 3.
    Form->RequestPreview(QStringLiteral("a.png"));
    EXPECT_EQ(Form->PreviewBuilder_ID(), 3);  // requests, not files
    Settle();
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("a.png")));
    Form->RequestPreview(QStringLiteral("A.PNG"));  // letter case makes another request
    EXPECT_EQ(Form->PreviewBuilder_ID(), 4);
}

// While hidden, the panel shrinks to 20 pixels and requests are dropped. Showing it again restores
// 110 pixels and the "a.png" picture kept from before, without a new load.
TEST_F(PreviewPaneTest, HiddenPreviewStartsNothingAndShowsTheLastPreviewAgain) {
    UseGate();
    Gate.Release(QStringLiteral("a.png"));
    Form->RequestPreview(QStringLiteral("a.png"));
    Settle();
    auto* Button = Form->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton12"));
    Button->click();
    EXPECT_FALSE(Form->PreviewVisible());
    EXPECT_FALSE(Button->isChecked());
    EXPECT_EQ(Form->QueuePage()->PreviewPanel()->height(), 20);
    Form->RequestPreview(QStringLiteral("bb.png"));
    EXPECT_EQ(Form->PreviewBuilder_ID(), 1);
    EXPECT_EQ(Pane->LastPreviewFile(), QStringLiteral("a.png"));
    Button->click();
    EXPECT_TRUE(Form->PreviewVisible());
    EXPECT_EQ(Form->QueuePage()->PreviewPanel()->height(), 110);
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("a.png")));
}

TEST_F(PreviewPaneTest, TheFirstActivationAppliesTheStoredPressedState) {
    auto* Button = Form->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton12"));
    Button->setChecked(false);  // as read from the stored options when the window is shown
    Form->FormActivate();
    EXPECT_FALSE(Form->PreviewVisible());
    EXPECT_EQ(Form->QueuePage()->PreviewPanel()->height(), 20);
    EXPECT_TRUE(Form->findChild<QLabel*>(QStringLiteral("cxImage6"))->isHidden());
}

// Two builders run at once. The newer one, "bb.png", is released and shown first. Then "a.png"
// ends, its builder is removed, and a further tick must still show width 16, not 15.
TEST_F(PreviewPaneTest, ANewRequestNeverWaitsAndTheReplacedBuilderNeverShows) {
    UseGate();
    Form->RequestPreview(QStringLiteral("a.png"));  // a picture that takes long to load
    WaitStarted(1);
    Form->RequestPreview(QStringLiteral("bb.png"));  // returns although a.png is still loading
    WaitStarted(2);
    EXPECT_EQ(Pane->BuilderCount(), 2);
    Gate.Release(QStringLiteral("bb.png"));
    Settle();
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("bb.png")));

    Gate.Release(QStringLiteral("a.png"));
    const QDeadlineTimer Deadline(10000);
    while (Pane->BuilderCount() > 1 && !Deadline.hasExpired()) QCoreApplication::processEvents();
    Pane->Timer2Timer();
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("bb.png")));
}

// "a.png" and "bb.png" fill both threads, so "ccc.png" and "dddd.png" wait. When "a.png" ends,
// only the newest waiting request, "dddd.png", starts, which makes the third start. "ccc.png"
// never reaches the loader.
TEST_F(PreviewPaneTest, AtMostOneReplacedBuilderRunsAndOnlyTheNewestWaitingRequestStarts) {
    UseGate();
    Form->RequestPreview(QStringLiteral("a.png"));
    WaitStarted(1);
    Form->RequestPreview(QStringLiteral("bb.png"));
    WaitStarted(2);
    Form->RequestPreview(QStringLiteral("ccc.png"));  // both threads busy: waits, no third
    Form->RequestPreview(QStringLiteral("dddd.png"));
    EXPECT_EQ(Pane->BuilderCount(), 2);
    EXPECT_EQ(Form->PreviewBuilder_ID(), 4);

    Gate.Release(QStringLiteral("a.png"));
    Gate.Release(QStringLiteral("dddd.png"));
    WaitStarted(3);
    Gate.Release(QStringLiteral("bb.png"));
    Settle();
    EXPECT_EQ(Gate.Started(), 3);  // ccc.png was overtaken before it started
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("dddd.png")));
}

// The builder is blocked inside the gate when the form goes. It is counted as abandoned until its
// load returns.
TEST_F(PreviewPaneTest, ClosingWhileABuilderLoadsNeitherWaitsNorCrashes) {
    UseGate();
    Form->RequestPreview(QStringLiteral("a.png"));
    WaitStarted(1);
    Form.reset();  // would hang here if the window waited for the load
    EXPECT_EQ(TPreviewBuilder::AbandonedRunning(), 1);
    Gate.Release(QStringLiteral("a.png"));
    const QDeadlineTimer Deadline(10000);
    while (TPreviewBuilder::AbandonedRunning() > 0 && !Deadline.hasExpired()) QThread::msleep(2);
    EXPECT_EQ(TPreviewBuilder::AbandonedRunning(), 0);
}

// A drawing that outlives its time budget: the preview box says why, and the window kept
// answering while the drawing was being worked on.
TEST_F(PreviewPaneTest, ADrawingThatTakesTooLongShowsTheReasonWhileTheWindowKeepsResponding) {
    // SvgLimits is shared by every test, so the old limits are kept and put back before the
    // checks.
    const TSvgLimits Saved = SvgLimits();
    SvgLimits().Time = std::chrono::milliseconds(2000);
    QTemporaryDir Dir;
    QFile Slow(Dir.filePath(QStringLiteral("slow.svg")));
    ASSERT_TRUE(Slow.open(QIODevice::WriteOnly));
    Slow.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="f">)");
    // There are 300 blurs with stdDeviation 40 over a 2000x2000 rectangle, meant to run past the
    // 2000 ms budget.
    for (int i = 0; i < 300; ++i) Slow.write(R"(<feGaussianBlur stdDeviation="40"/>)");
    Slow.write(R"svg(</filter><rect width="2000" height="2000" fill="red" filter="url(#f)"/></svg>)svg");
    Slow.close();

    // Gap.Milliseconds() is compared below with 1000, half the render budget.
    const TLongestTimerGap Gap;
    Form->RequestPreview(Slow.fileName());
    const QLabel* Image = Form->findChild<QLabel*>(QStringLiteral("cxImage6"));
    const QDeadlineTimer Deadline(20000);
    // Pumps events for up to 20 s while the label still says "Loading…", that is, until the
    // builder reports success or its reason.
    while (Image->text() == QStringLiteral("Loading…") && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SvgLimits() = Saved;
    EXPECT_EQ(Image->text(), QStringLiteral("SVG: the drawing took longer than 2 s to render."));
    // The window waited for nothing: far less than the budget passed between two ticks.
    EXPECT_LT(Gap.Milliseconds(), 1000);
}

// A click shows at once that the picture is coming; the old picture does not stay meanwhile.
TEST_F(PreviewPaneTest, ARequestSaysLoadingAtOnceThenShowsThePicture) {
    UseGate();
    Form->RequestPreview(QStringLiteral("a.png"));
    WaitStarted(1);
    const QLabel* Image = Form->findChild<QLabel*>(QStringLiteral("cxImage6"));
    EXPECT_EQ(Image->text(), QStringLiteral("Loading…"));
    EXPECT_TRUE(Image->pixmap().isNull());
    Gate.Release(QStringLiteral("a.png"));
    Settle();
    EXPECT_EQ(ShownWidth(), TGatedLoader::WidthOf(QStringLiteral("a.png")));
}

// Transparent parts of a picture show the usual checkerboard, shrunk or not, never black.
TEST_F(PreviewPaneTest, TransparentCornersShowTheCheckerboard) {
    QTemporaryDir Dir;
    const QString Drawing = Dir.filePath(QStringLiteral("disc.svg"));
    QFile Svg(Drawing);
    ASSERT_TRUE(Svg.open(QIODevice::WriteOnly));
    Svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">)"
              R"(<circle cx="200" cy="200" r="190" fill="#d01010"/></svg>)");
    Svg.close();
    // The middle is expected to be red, so the third byte, 0xd0, is red and the fourth is alpha.
    // The corner at (1,1) lies outside the disc: 199² + 199² = 79202 is greater than 190² = 36100,
    // so its alpha is 0.
    TBitmap Disc(400, 400, pf32bit);  // the same disc as a PNG with alpha, larger than the box
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* Pixel = Disc.ScanLine(y) + 4 * x;
            const bool Inside = (x - 200) * (x - 200) + (y - 200) * (y - 200) < 190 * 190;
            Pixel[0] = 0x10, Pixel[1] = 0x10, Pixel[2] = 0xd0, Pixel[3] = Inside ? 255 : 0;
        }
    const QString Png = Dir.filePath(QStringLiteral("disc.png"));
    SavePng(Disc, Png.toStdString());
    Form->show();
    // The SVG and the larger PNG cover a drawing drawn at box size and a picture that is shrunk.
    for (const QString& File : {Drawing, Png}) {
        SCOPED_TRACE(File.toStdString());
        Form->RequestPreview(File);
        Settle();
        const QImage Shown = Form->findChild<QLabel*>(QStringLiteral("cxImage6"))->pixmap().toImage();
        ASSERT_FALSE(Shown.isNull());
        const QColor Corner = Shown.pixelColor(1, 1), Middle = Shown.pixelColor(Shown.width() / 2, Shown.height() / 2);
        EXPECT_GT(Corner.lightness(), 150) << Corner.name().toStdString();
        // The disc's red and blue differ, so a corner with equal red and blue shows no disc colour
        // leaking in.
        EXPECT_EQ(Corner.red(), Corner.blue());  // grey or white, no colour of the disc
        EXPECT_GT(Middle.red(), 150);
        EXPECT_LT(Middle.green(), 60);
    }
}

}  // namespace
