// The advertisement area against an ad server of the test's own on 127.0.0.1.
#include "AdServer.h"
#include "FileAccessSpy.h"
#include "online/RichText.h"
#include "online/kbsAds.h"
#include "support/ImageChecks.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <ostream>

// gtest uses PrintTo when it shows failed values. With this, a QString appears as quoted text
// instead of gtest's generic byte dump.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// The description address used throughout. Its query is part of the target that RequestsFor
// compares.
const QByteArray DescriptionPath = "/ad_ini.php?MODE=ini&&KIND=s";
// The ad page address for a description with ID=x17. The identifier comes back upper-cased, as the
// first test checks through AdURL.
const QByteArray PagePath = "/ad_ini.php?MODE=ad&ID=X17&CODE=tessora";
const QByteArray AdPage = "<html><body><p>Sponsored: <a href=\"http://shop.example/offer\">Offer</a></p></body></html>";

// Encodes a solid-colour PNG in memory, so screen grabs can be checked for that colour.
QByteArray Picture(QColor Colour, int Width = 20, int Height = 20) {
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Colour);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Bytes;
}

// Red marks pictures that must never reach the screen.
QByteArray Png(int Width, int Height) { return Picture(Qt::red, Width, Height); }

using fixtures::HasColour;

// The ad window embedded in an anchor panel, as the main window embeds it.
class Ads : public ::testing::Test {
protected:
    // Room is also the anchor's maximum size, so no resize can make it larger. The form is a child
    // of Anchor and dies with it. OnOpenLink records URLs in Opened instead of handing them to the
    // desktop.
    void SetUp() override {
        Anchor.setMaximumSize(Room);
        Anchor.resize(Room);
        Anchor.show();
        Form = new TAdForm(&Anchor);
        Form->setGeometry(Anchor.rect());
        Form->OnOpenLink = [this](const QUrl& Url) { Opened << Url; };
    }

    QString DescriptionUrl() const { return Server.Url(DescriptionPath); }
    // The anchor rectangle handed over is the anchor's whole area at the origin.
    void Load() { Form->LoadAd(0, 0, Anchor.width(), Anchor.height(), &Anchor, DescriptionUrl()); }
    // Compares whole targets, query included.
    int RequestsFor(const QByteArray& Target) {
        int Count = 0;
        for (const THttpRequest& Request : Server.Requests()) Count += Request.Target == Target;
        return Count;
    }
    // Lets the fetches and Timer2 run until the server has had no request for a while.
    void Settle() {
        // Returns after four 100 ms waits in a row with no new request, so at least 400 ms of
        // quiet. Any new request sets the count back to zero.
        std::size_t Seen = 0;
        for (int Quiet = 0; Quiet < 4;) {
            QTest::qWait(100);
            const std::size_t Now = Server.Requests().size();
            Quiet = Now == Seen ? Quiet + 1 : 0;
            Seen = Now;
        }
    }
    // Shown means the form is visible and its loading panel is gone. Waits five seconds at most.
    bool WaitShown() {
        return QTest::qWaitFor([this] { return Form->isVisible() && !Form->LoadingPanel()->isVisible(); }, 5000);
    }

    const QSize Room{600, 200};
    TAdServer Server;
    QWidget Anchor;
    TAdForm* Form = nullptr;  // owned by Anchor
    QList<QUrl> Opened;
};

// The 600 by 200 anchor shrinks to the described 468 by 95, and the form covers it exactly.
TEST_F(Ads, ShowsTheDescribedAdAtItsSizeWithTheRefererAndFillsItsAnchor) {
    Server.Serve(DescriptionPath, "wh=95;ww=468;wp=top;id=x17;");
    Server.Serve(PagePath, AdPage);
    Load();
    // LoadAd only starts the fetch, so nothing is visible right after it.
    EXPECT_FALSE(Form->isVisible());  // hidden until the description came
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(Anchor.size(), QSize(468, 95));
    EXPECT_EQ(Form->geometry(), QRect(0, 0, 468, 95));
    EXPECT_TRUE(Form->AdURL().endsWith(QStringLiteral("&ID=X17&CODE=tessora")));
    EXPECT_TRUE(Form->WebBrowser()->toPlainText().contains(QStringLiteral("Sponsored")));
    // Once an ad is shown, the timer has nothing left to drive.
    EXPECT_FALSE(Form->Timer().isActive());
    // Exactly two requests: the description, then the page built from its identifier.
    const auto Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Target, PagePath);
    EXPECT_EQ(Requests[1].Headers.value("referer"), "tessora");
    EXPECT_EQ(Form->FailedAttempts(), 0);
}

// The description cases of the ad server, read as the handler reads them.
TEST_F(Ads, DescriptionsAreReadByFourRoundsOfFirstMatchingKeys) {
    // Each row holds an answer and the width, height, placement and ad page address it must leave
    // behind.
    const struct {
        const char* Answer;
        TAdForm::TDescription Result;
        int Width, Height;
        const char* Placement;
        const char* UrlEnd;  // empty: no ad page address
    } Cases[] = {
        {"WH=95;WW=468;WP=TOP;ID=x17;", TAdForm::TDescription::dsUsable, 468, 95, "TOP", "&ID=X17&CODE=tessora"},
        {"ID=x17;WP=top;WW=468;WH=95;", TAdForm::TDescription::dsUsable, 468, 95, "TOP", "&ID=X17&CODE=tessora"},
        {"  wh=60;ww=234;wp=center;  \r\n", TAdForm::TDescription::dsUsable, 234, 60, "CENTER", ""},
        // Entries beyond the fourth are ignored.
        {"WH=1;WW=2;WP=LEFT;ID=A;WH=99;", TAdForm::TDescription::dsUsable, 2, 1, "LEFT", "&ID=A&CODE=tessora"},
        // An identifier holding WH is read as a height.
        {"WW=468;WP=TOP;ID=AWHB;WH=95;", TAdForm::TDescription::dsBadNumber, 468, 0, "TOP", ""},
        {"WH=;WW=468;WP=TOP;ID=x;", TAdForm::TDescription::dsUnusable, 0, 0, "", ""},
        {"WH=95;WW=468;WP=;ID=x;", TAdForm::TDescription::dsUnusable, 468, 95, "", ""},
        {"WH=abc;WW=468;", TAdForm::TDescription::dsBadNumber, 0, 0, "", ""},
        {"WH=99999999999;", TAdForm::TDescription::dsBadNumber, 0, 0, "", ""},
        {"", TAdForm::TDescription::dsUnusable, 0, 0, "", ""},
        // An empty identifier still gives an address; unknown entries are skipped.
        {"ID=;XX=1;WW=-5;WH=+7;", TAdForm::TDescription::dsUsable, -5, 7, "", "&ID=&CODE=tessora"},
    };
    // A fresh form per row, so no value carries over from an earlier answer.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Answer);
        TAdForm Fresh;
        Fresh.LoadAd(0, 0, 10, 10, nullptr, DescriptionUrl());  // gives the server of the page address
        EXPECT_EQ(Fresh.ParseDescription(Case.Answer), Case.Result);
        EXPECT_EQ(Fresh.AdWidth(), Case.Width);
        EXPECT_EQ(Fresh.AdHeight(), Case.Height);
        EXPECT_EQ(Fresh.Placement(), QString::fromLatin1(Case.Placement));
        // An empty UrlEnd means the form must keep no ad page address.
        if (*Case.UrlEnd)
            EXPECT_EQ(Fresh.AdURL(), Server.Url("/ad_ini.php?MODE=ad") + QString::fromLatin1(Case.UrlEnd));
        else
            EXPECT_TRUE(Fresh.AdURL().isEmpty());
    }
}

// Characters with a meaning in a query are percent-encoded: & becomes %26, = becomes %3D and #
// becomes %23. The identifier therefore cannot add parameters or a fragment.
TEST_F(Ads, AnIdentifierStaysOneQueryValue) {
    EXPECT_EQ(
        AdPageURL(QStringLiteral("http://ads.example:81/ad_ini.php?MODE=ini&&KIND=s"), QStringLiteral("A&MODE=X#Y")),
        QStringLiteral("http://ads.example:81/ad_ini.php?MODE=ad&ID=A%26MODE%3DX%23Y&CODE=tessora"));
}

// With no ID entry, no page is fetched (one request in total). The shipped local page file must
// exist, and its text is what appears.
TEST_F(Ads, WithoutAnIdentifierTheShippedLocalPageIsShown) {
    Server.Serve(DescriptionPath, "WH=95;WW=468;WP=BOTTOM;");
    Load();
    ASSERT_TRUE(WaitShown());
    EXPECT_TRUE(Form->AdURL().isEmpty());
    QFile Local(LocalAdPage());
    ASSERT_TRUE(Local.open(QIODevice::ReadOnly)) << LocalAdPage().toStdString();
    EXPECT_TRUE(Form->WebBrowser()->toPlainText().contains(QStringLiteral("Tessora")));
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// Every answer is a 500. The first load makes one request plus four retries, five in total, and
// each failure is counted. A later load adds exactly one request, so the totals become 6 and 6.
TEST_F(Ads, AFailingServerIsRetriedFourTimesThenOnlyOncePerRequest) {
    Server.Route(DescriptionPath, [](const THttpRequest&, THttpAnswer& Answer) { Answer.Full("500 Oops", "x"); });
    Load();
    Settle();
    EXPECT_EQ(RequestsFor(DescriptionPath), 5);
    EXPECT_EQ(Form->FailedAttempts(), 5);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form->Timer().isActive());  // no wake-ups while nothing is coming
    Load();                                  // the next 90-second tick: one attempt, no retry, the count never reset
    Settle();
    EXPECT_EQ(RequestsFor(DescriptionPath), 6);
    EXPECT_EQ(Form->FailedAttempts(), 6);
}

// An unusable description is retried like a failed fetch, giving five requests. A size that is not
// a number ends after one request with no failure counted and nothing shown.
TEST_F(Ads, UnusableDescriptionsCountAsFailuresButANonNumericSizeEndsWithoutRetry) {
    Server.Serve(DescriptionPath, "WH=;WW=468;WP=TOP;ID=x;");
    Load();
    Settle();
    EXPECT_EQ(RequestsFor(DescriptionPath), 5);

    // A second form and server keep its counts apart from the first. The form is deleted at the
    // end, while Other still exists.
    TAdForm* Second = new TAdForm(&Anchor);
    TAdServer Other;
    Other.Serve(DescriptionPath, "WW=468;WP=TOP;ID=AWHB;WH=95;");
    Second->LoadAd(0, 0, 10, 10, &Anchor, Other.Url(DescriptionPath));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Other.Requests().empty(); }, 5000));
    // Gives a retry time to happen, if one were going to.
    QTest::qWait(400);
    EXPECT_EQ(Other.Requests().size(), 1u);
    EXPECT_EQ(Second->FailedAttempts(), 0);
    EXPECT_FALSE(Second->isVisible());
    EXPECT_FALSE(Second->Timer().isActive());
    EXPECT_FALSE(Second->AdLoaded());
    delete Second;
}

// sizeof minus one drops the zero the literal adds at its end, while the embedded zero bytes stay
// because the length is given explicitly.
const char Garbage[] = "\x00\xff\xfe garbage ;;;; \x01";

// Hostile or broken answers: nothing crashes, the anchor never grows beyond its room, and
// the window's event loop keeps running throughout (the waits below run in it).
TEST_F(Ads, BadAnswersStayWithinTheRoom) {
    // Loads says whether the answer must produce a visible ad.
    const struct {
        QByteArray Body;
        bool Loads;
    } Cases[] = {
        {QByteArray(Garbage, sizeof Garbage - 1), true},  // no key at all: an empty ad
        {QByteArray(1 << 20, 'W'), false},                // beyond the description bound
        {"WW=468;WH=abc;", false},
        {"WW=-5;WH=-7;WP=CENTER;ID=N;", true},
        {"WW=2147483647;WH=2147483647;WP=RIGHT;ID=N;", true},
        {"WW=-2147483648;WH=90000;WP=LEFT;ID=N;", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Body.left(40).toStdString());
        TAdServer Bad;
        Bad.Serve(DescriptionPath, Case.Body);
        Bad.Serve("/ad_ini.php?MODE=ad&ID=N&CODE=tessora", AdPage);
        TAdForm* Fresh = new TAdForm(&Anchor);
        // An earlier row may have resized the anchor, so each row starts again from Room.
        Anchor.resize(Room);
        Fresh->LoadAd(0, 0, Room.width(), Room.height(), &Anchor, Bad.Url(DescriptionPath));
        // Rows that must not load have nothing to wait for, so a fixed half second stands in as
        // the time a wrong load would need to show.
        if (Case.Loads)
            EXPECT_TRUE(QTest::qWaitFor([&] { return Fresh->isVisible(); }, 5000));
        else
            QTest::qWait(500);
        EXPECT_EQ(Fresh->AdLoaded(), Case.Loads);
        EXPECT_EQ(Fresh->isVisible(), Case.Loads);
        EXPECT_LE(Anchor.width(), Room.width());
        EXPECT_LE(Anchor.height(), Room.height());
        EXPECT_GE(Anchor.width(), 0);
        if (Fresh->isVisible()) {
            EXPECT_EQ(Fresh->geometry(), Anchor.rect());
        }
        // Deleted while Bad still runs, before the next row builds a new form.
        delete Fresh;
    }
}

// No route serves the GONE page, so its fetch gets a 404, and the window must fade out after
// exactly one request.
TEST_F(Ads, AnAdPageThatCannotBeFetchedFadesTheWindowOut) {
    Server.Serve(DescriptionPath, "WH=95;WW=468;WP=TOP;ID=GONE;");
    bool Faded = false;
    // The replacement does the hiding itself. Faded becomes true only for a 500 ms fade.
    Form->FadeOut = [&Faded](QWidget* Window, unsigned Duration) {
        Faded = Duration == 500;
        Window->hide();
    };
    Load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Faded; }, 5000));
    QTest::qWait(300);  // Timer2 does not bring an empty window back
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(RequestsFor("/ad_ini.php?MODE=ad&ID=GONE&CODE=tessora"), 1);
}

// Markup whose layout would hold the window up for seconds is refused; an ordinary ad
// with a few nested tables is shown.
TEST_F(Ads, PagesTooComplexToLayOutAreRefused) {
    // The loops run from 0 to the limit inclusive, giving one element over MaxElements and one
    // table over MaxTableDepth. NestedAd has 20 sibling tables and nesting exactly at
    // MaxTableDepth, so it stays within the limits and must be shown.
    QByteArray ManyElements;
    for (int I = 0; I <= TAdView::MaxElements; ++I) ManyElements += "<div>";
    QByteArray DeepTables;
    for (int I = 0; I <= TAdView::MaxTableDepth; ++I) DeepTables += "<TABLE border=0><tr><td>";
    QByteArray NestedAd;
    for (int I = 0; I < 20; ++I) NestedAd += "<table><tr><td>x</td></tr></table>";
    for (int I = 0; I < TAdView::MaxTableDepth; ++I) NestedAd += "<table><tr><td>";
    const struct {
        QByteArray Page;
        bool Shown;
    } Cases[] = {{ManyElements + "deep", false}, {DeepTables + "deep", false}, {NestedAd + "deep", true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Page.left(30).toStdString());
        TAdServer Ad;
        Ad.Serve(DescriptionPath, "WH=95;WW=468;WP=TOP;ID=x17;");
        Ad.Serve(PagePath, Case.Page);
        TAdForm* Fresh = new TAdForm(&Anchor);
        bool Faded = false;
        Fresh->FadeOut = [&Faded](QWidget* Window, unsigned) {
            Faded = true;
            Window->hide();
        };
        Fresh->LoadAd(0, 0, Room.width(), Room.height(), &Anchor, Ad.Url(DescriptionPath));
        // Either outcome ends the wait: a fade, or the closing "deep" text appearing in the view.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Faded || Fresh->WebBrowser()->toPlainText().contains(QStringLiteral("deep")); }, 5000));
        EXPECT_EQ(Faded, !Case.Shown);
        delete Fresh;
    }
}

// Releasing Escape over the view hides the window at once.
TEST_F(Ads, EscapeClosesTheWindow) {
    Server.Serve(DescriptionPath, "WH=95;WW=468;WP=TOP;ID=x17;");
    Server.Serve(PagePath, AdPage);
    Load();
    ASSERT_TRUE(WaitShown());
    QTest::keyRelease(Form->WebBrowser(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
}

// Clicks on the links of a page, where a user would click them.
TEST_F(Ads, OnlyWebLinksReachTheDesktop) {
    // Five links, each with a different kind of address. Only the relative one and the https one
    // may be passed on.
    Server.Serve(DescriptionPath, "WH=150;WW=468;WP=TOP;ID=x17;");
    Server.Serve(PagePath,
                 "<p><a href=\"/more\">More</a></p><p><a href=\"file:///etc/passwd\">File</a></p>"
                 "<p><a href=\"javascript:alert(1)\">Script</a></p><p><a href=\"mailto:x@y.example\">Mail</a></p>"
                 "<p><a href=\"https://shop.example/\">Shop</a></p>");
    Load();
    ASSERT_TRUE(WaitShown());
    TAdView* View = Form->WebBrowser();
    // Places a cursor one character inside the word and clicks the centre of that cursor's
    // rectangle on the viewport, which lies on the link text.
    const auto Click = [View](const QString& Word) {
        const QTextCursor Found = View->document()->find(Word);
        ASSERT_FALSE(Found.isNull()) << Word.toStdString();
        QTextCursor At(View->document());
        At.setPosition(Found.selectionStart() + 1);
        const QPoint Point = View->cursorRect(At).center();
        QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier, Point);
    };
    for (const char* Word : {"More", "File", "Script", "Mail", "Shop"}) Click(QString::fromLatin1(Word));
    // "/more" resolves against the ad server's address. file:, javascript: and mailto: links reach
    // no one.
    const QList<QUrl> Expected = {QUrl(Server.Url("/more")), QUrl(QStringLiteral("https://shop.example/"))};
    EXPECT_EQ(Opened, Expected);
    EXPECT_TRUE(Form->isVisible());  // a click never navigates the view itself
    EXPECT_TRUE(View->toPlainText().contains(QStringLiteral("Shop")));
}

TEST_F(Ads, ImagesComeFromTheWebOnlyAndWithinBounds) {
    QTemporaryDir Folder;
    const QString LocalPicture = Folder.filePath(QStringLiteral("local.png"));
    {
        QFile File(LocalPicture);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Png(4, 4));
    }
    QByteArray Page = "<p>Pictures</p><img src=\"/small.png\"><img src=\"/huge.png\"><img src=\"" +
                      QUrl::fromLocalFile(LocalPicture).toEncoded() + "\"><img src=\"local.png\">";
    // Thirty more images push the page over MaxImages.
    for (int I = 0; I < 30; ++I) Page += "<img src=\"/many" + QByteArray::number(I) + ".png\">";
    Server.Serve(DescriptionPath, "WH=100;WW=468;WP=TOP;ID=x17;");
    Server.Serve(PagePath, Page, {{"Content-Type", "text/html"}});
    Server.Serve("/small.png", Png(20, 10));
    Server.Serve("/huge.png", Png(3000, 1));  // more than the side bound allows
    for (int I = 0; I < 30; ++I) Server.Serve("/many" + QByteArray::number(I) + ".png", Png(2, 2));
    Load();
    ASSERT_TRUE(WaitShown());
    Settle();
    int ImageRequests = 0;
    for (const THttpRequest& Request : Server.Requests()) ImageRequests += Request.Target.endsWith(".png");
    // Every .png request counts here, including local.png and the huge one, so fetching stops at
    // MaxImages.
    EXPECT_EQ(ImageRequests, TAdView::MaxImages);
    EXPECT_EQ(RequestsFor("/local.png"), 1);  // a relative name is the web server's, not a file
    // Two fetched images are not shown: the huge one and the one the server does not have.
    EXPECT_EQ(Form->WebBrowser()->ImageCount(), TAdView::MaxImages - 2);  // not the huge one, nor the missing
    QTextDocument* Document = Form->WebBrowser()->document();
    EXPECT_FALSE(Document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("/small.png"))).isNull());
    // Refused: a blank image, never a null one (Qt would then read the file itself).
    EXPECT_EQ(Document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(LocalPicture)).value<QImage>(),
              RefusedImage());
    // A stylesheet asked for under a local file name comes back empty.
    EXPECT_EQ(Document->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(LocalPicture)).toString(),
              QString());
}

TEST_F(Ads, AnAdPageNeverOpensLocalFilesFifosOrDevicesNorShowsSvg) {
    // The temporary folder lives under the home directory, which is created first if needed.
    QDir(QDir::homePath()).mkpath(QStringLiteral("."));
    QTemporaryDir Folder(QDir::homePath() + QStringLiteral("/ads-XXXXXX"));
    ASSERT_TRUE(Folder.isValid());
    const QString HomePicture = Folder.filePath(QStringLiteral("home.png"));
    {
        QFile File(HomePicture);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Png(16, 16));  // red
    }
    // Reading this fifo would block until TFifoWatch lets the reader go, so a forbidden open shows
    // up both as WasOpened and as a long timer gap.
    TFifoWatch Fifo(Folder.filePath(QStringLiteral("ad.fifo")));
    ASSERT_TRUE(Fifo.Made());
    QByteArray Page = "<p>Local</p>";
    // Each local target is given both as a bare path and as a file URL.
    for (const QString& Name : {HomePicture, QUrl::fromLocalFile(HomePicture).toString(), Fifo.Path(),
                                QUrl::fromLocalFile(Fifo.Path()).toString(), QStringLiteral("/etc/passwd"),
                                QStringLiteral("file:///etc/passwd"), QStringLiteral("/dev/stdin")})
        Page += "<img src=\"" + Name.toUtf8() + "\">";
    Page += "<img src=\"/blue.svg\"><img src=\"/green.png\">";
    // Large pictures: decoding them takes long enough to show in the timer below.
    for (int I = 0; I < 4; ++I) Page += "<img src=\"/big" + QByteArray::number(I) + ".png\">";
    Server.Serve(DescriptionPath, "WH=100;WW=468;WP=TOP;ID=x17;");
    Server.Serve(PagePath, Page, {{"Content-Type", "text/html"}});
    Server.Serve("/blue.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                 "<rect width=\"40\" height=\"40\" fill=\"#0000ff\"/></svg>",
                 {{"Content-Type", "image/svg+xml"}});
    Server.Serve("/green.png", Picture(Qt::green));
    // Pictures exactly MaxImageSide on each side are still accepted. Together with green.png they
    // make the five images expected below.
    const QByteArray Big = Picture(Qt::green, TAdView::MaxImageSide, TAdView::MaxImageSide);
    for (int I = 0; I < 4; ++I) Server.Serve("/big" + QByteArray::number(I) + ".png", Big);

    // Created after the test's own write of home.png, so only opens made while the ad loads are
    // recorded.
    TFileAccessSpy Spy;
    // Liveness: the window keeps answering while the ad loads (a blocked open or a long
    // decode on the UI thread would stop this timer for seconds).
    QElapsedTimer Clock;
    qint64 Last = 0, LongestGap = 0;
    int Ticks = 0;
    QTimer Beat;
    // Each tick records the longest time since the previous tick. A blocked UI thread shows up as
    // one long gap.
    QObject::connect(&Beat, &QTimer::timeout, [&] {
        ++Ticks;
        LongestGap = std::max(LongestGap, Clock.elapsed() - Last);
        Last = Clock.elapsed();
    });
    Clock.start();
    Beat.start(10);
    Load();
    ASSERT_TRUE(WaitShown());
    Settle();
    Beat.stop();
    EXPECT_FALSE(Fifo.WasOpened());
    // Any open of home.png or the fifo would leave a path inside the folder in this list.
    EXPECT_EQ(Spy.OpenedPaths().filter(Folder.path()), QStringList());
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/dev/stdin")));
    RecordProperty("LongestTimerGapMs", int(LongestGap));
    EXPECT_EQ(Form->WebBrowser()->ImageCount(), 5);
    // More than ten ticks shows the event loop really ran during the load.
    EXPECT_GT(Ticks, 10);
    EXPECT_LT(LongestGap, 2000);  // far above any scheduling delay, far below the fifo's hold

    // A grab of what is actually painted: green must appear, and neither the red local picture nor
    // the blue SVG.
    const QImage Shown = Form->WebBrowser()->viewport()->grab().toImage();
    EXPECT_TRUE(HasColour(Shown, Qt::green));
    EXPECT_FALSE(HasColour(Shown, Qt::red));   // the local picture
    EXPECT_FALSE(HasColour(Shown, Qt::blue));  // the SVG
}

// The anchor is hidden right after loading starts. The ad still loads, but the form stays hidden
// and the anchor keeps its Room size.
TEST_F(Ads, AHiddenAnchorKeepsTheAdHidden) {
    Server.Serve(DescriptionPath, "WH=95;WW=468;WP=TOP;ID=x17;");
    Server.Serve(PagePath, AdPage);
    Load();
    Anchor.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->AdLoaded(); }, 5000));
    QTest::qWait(300);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Anchor.size(), Room);
}

// The rectangle is at x 10, y 20, 33 wide and 40 tall, and the ad is 101 by 31. The expected
// points work out with halves: CENTER x = 10 + 16 − 50 = −24 and y = 20 + 20 − 15 = 25. TOP gives
// 20 − 31 = −11, BOTTOM 20 + 40 = 60, LEFT 10 − 101 = −91 and RIGHT 10 + 33 = 43. MIDDLE leaves
// 0,0.
TEST_F(Ads, PlacementAgainstTheAnchorRectangle) {
    const struct {
        const char* Placement;
        QPoint At;
    } Cases[] = {{"BOTTOM", {-24, 60}}, {"TOP", {-24, -11}},   {"LEFT", {-91, 25}},
                 {"RIGHT", {43, 25}},   {"CENTER", {-24, 25}}, {"MIDDLE", {0, 0}}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckPlacement = [&](const auto& Case) {
        // A server per row, so no row sees another row's description.
        TAdServer Ad;
        Ad.Serve(DescriptionPath, "WW=101;WH=31;WP=" + QByteArray(Case.Placement) + ";");
        TAdForm Free;  // a window of its own, placed beside an anchor rectangle
        // With no anchor, the form is only given the rectangle to place itself beside.
        Free.LoadAd(10, 20, 33, 40, nullptr, Ad.Url(DescriptionPath));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Free.AdLoaded(); }, 5000));
        EXPECT_EQ(QPoint(Free.AdX(), Free.AdY()), Case.At);
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Placement);
        CheckPlacement(Case);
    }
}

}  // namespace

// The ad server's address is a build setting that may carry its scheme.
TEST(AdAddress, AHostWithItsSchemeKeepsItAndABareHostIsReachedOverHttp) {
    // SetAdHost changes a setting the whole program shares, so the test sets it back to empty at
    // its end.
    SetAdHost(QStringLiteral("https://ads.example:8443"));
    EXPECT_EQ(AdDescriptionURL(), QStringLiteral("https://ads.example:8443/ad_ini.php?MODE=ini&&KIND=s"));
    SetAdHost(QStringLiteral("127.0.0.1:9"));
    EXPECT_EQ(AdDescriptionURL(), QStringLiteral("http://127.0.0.1:9/ad_ini.php?MODE=ini&&KIND=s"));
    SetAdHost({});
}
