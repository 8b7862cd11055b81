/*
 * Fetches an advertisement and shows it in a window placed beside an anchor widget.
 * TAdForm::LoadAd fetches a short description of semicolon-separated entries, and ParseDescription
 * reads the ad's size, its placement and an identifier from it. DescriptionDone then builds the
 * page address and hands it to TAdView, or retries a bad answer until MaxFailedAttempts is
 * reached. TAdView fetches the HTML and rejects markup too heavy to lay out. It then fetches the
 * images the page names, decodes them on one low-priority worker, and sets the HTML only once
 * every image fetch has settled. A 100 ms timer in the form waits until the description has been
 * used, then moves, sizes and shows the window, or fades it out while the anchor is hidden.
 */
#include "online/kbsAds.h"

#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#ifndef TESSORA_AD_HOST
// Host used while SetAdHost has set nothing; a build may define its own.
#define TESSORA_AD_HOST "ads.tessora.example"
#endif

namespace {

// AdDescriptionURL reads this at each call, so a change made by SetAdHost applies to the next
// LoadAd.
QString AdHost;  // empty: the build's ad host

// A description is a few dozen bytes; anything near this is not one.
constexpr std::uint64_t DescriptionLimit = 4u << 10;
// No ad is larger than this, whatever its anchor allows.
constexpr int MaxAdSide = 4096;
// Sent as Referer on every image request, and passed by Navigate for the page request.
const QByteArray Referer = QByteArrayLiteral("tessora");

// Only absolute http or https addresses with a host pass, the scheme compared in lower case.
// Pages, images and clicked links are all filtered through here, so file or relative addresses are
// never fetched or handed on.
bool IsWebAddress(const QUrl& Url) {
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && !Url.host().isEmpty() &&
           (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"));
}

// A 32-bit integer as the server writes it: an optional sign and decimal digits.
bool ReadInteger(const std::string& Text, std::int32_t& Value) {
    // std::from_chars takes no leading '+', so it is skipped first, and the whole text must be
    // consumed. "+120" gives 120. "12px" fails because End stops at 'p'. "" and "+" fail through
    // First != Last. A value beyond int32 fails with result_out_of_range.
    const char* First = Text.data();
    const char* Last = First + Text.size();
    if (First != Last && *First == '+') ++First;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    return First != Last && Error == std::errc() && End == Last;
}

// ComputePosition adds and subtracts in 64 bits, so two large int32 values cannot overflow before
// this brings the result back into int32 range.
std::int32_t ClampToInt32(std::int64_t Value) {
    return std::int32_t(std::clamp<std::int64_t>(Value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Case-insensitive match of Name at At that must end at the text's end or at a non-alphanumeric
// byte: "<TABLE " and "<table>" match, "<tablex" does not.
bool IsTagName(const QByteArray& Html, qsizetype At, const char* Name) {
    const qsizetype Length = qsizetype(std::strlen(Name));
    if (At + Length > Html.size() || Html.mid(At, Length).toLower() != Name) return false;
    return At + Length == Html.size() || !std::isalnum(static_cast<unsigned char>(Html[At + Length]));
}

// Why Html would take too long to lay out, or empty: counted on the raw text, start tags by
// their "<" and first letter, table depth by opening and closing tags.
QString MarkupProblem(const QByteArray& Html, int MaxElements, int MaxTableDepth) {
    // The loop stops one byte early because each step reads Html[I + 1]. Only "<" followed by a
    // letter counts as an element, so "<!--" and "< " are skipped. Text inside comments and
    // scripts is counted too. Example with MaxTableDepth 2: "<table><table><table>" fails on the
    // third tag.
    int Elements = 0;
    int TableDepth = 0;
    for (qsizetype I = 0; I + 1 < Html.size(); ++I) {
        if (Html[I] != '<') continue;
        if (Html[I + 1] == '/') {
            // Depth never drops below zero, so stray closing tags cannot make room for deeper
            // nesting later.
            if (IsTagName(Html, I + 2, "table")) TableDepth = std::max(0, TableDepth - 1);
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(Html[I + 1]))) continue;
        if (++Elements > MaxElements) return QStringLiteral("The ad page has more than %1 elements").arg(MaxElements);
        if (IsTagName(Html, I + 1, "table") && ++TableDepth > MaxTableDepth)
            return QStringLiteral("The ad page nests tables more than %1 deep").arg(MaxTableDepth);
    }
    return {};
}

// One low-priority worker for ad images: decoding never takes the core the UI thread needs.
QThreadPool& DecodePool() {
    // Function-local statics are initialised once and thread-safely, so the lambda configures the
    // pool only on the first call.
    static QThreadPool Pool;
    static const bool Configured = [] {
        Pool.setMaxThreadCount(1);
        Pool.setThreadPriority(QThread::LowPriority);
        return true;
    }();
    (void)Configured;
    return Pool;
}

// Halving with truncation toward zero.
std::int64_t Half(std::int64_t Value) { return Value / 2; }

}  // namespace

// Builds the description address from AdHost, or from the build's host when AdHost is empty.
QString AdDescriptionURL() {
    // The build setting may name its scheme (https:// where the vendor has it); a bare host
    // is reached as before.
    QString Host = AdHost.isEmpty() ? QStringLiteral(TESSORA_AD_HOST) : AdHost;
    if (!Host.contains(QLatin1String("://"))) Host.prepend(QLatin1String("http://"));
    return Host + QStringLiteral("/ad_ini.php?MODE=ini&&KIND=s");
}

void SetAdHost(const QString& HostAndPort) { AdHost = HostAndPort; }

// The scheme, host and port of the description address are kept, while path, query and fragment
// are replaced. An identifier "A&B" is sent as "A%26B", so it cannot add a parameter.
QString AdPageURL(const QString& DescriptionURL, const QString& Identifier) {
    QUrl Page(DescriptionURL);
    Page.setPath(QStringLiteral("/ad_ini.php"));
    // The identifier comes from the server's answer: encoded, it stays one query value.
    Page.setQuery(QStringLiteral("MODE=ad&ID=") + QString::fromLatin1(QUrl::toPercentEncoding(Identifier)) +
                      QStringLiteral("&CODE=tessora"),
                  QUrl::StrictMode);
    Page.setFragment({});
    return Page.toString(QUrl::FullyEncoded);
}

// Page shown when the description gave no ID, read from data/ads/ad.html under the application
// folder.
QString LocalAdPage() {
    const std::string Sep(1, PathSeparator());
    return QString::fromStdString(GetAppFolder() + "data" + Sep + "ads" + Sep + "ad.html");
}

// The document of the view: images come from the view's decoded downloads, and what it
// does not have gets the program-wide safe answer, never Qt's file fallback.
class TAdView::TAdDocument : public TRichTextDocument {
public:
    // The lambda holds a reference to View; the document is parented to that same view, so it
    // never outlives it.
    explicit TAdDocument(TAdView& View)
        : TRichTextDocument(&View, [&View](int Type, const QUrl& Name) { return View.Resource(Type, Name); }) {}
};

namespace {

// The image names of Html in document order, read without laying anything out.
QStringList ImageNames(const QString& Html) {
    // A separate document used only to walk the parsed fragments; the view's own document is left
    // untouched until Present.
    TRichTextDocument Scratch;
    Scratch.setHtml(Html);
    QStringList Names;
    for (QTextBlock Block = Scratch.begin(); Block.isValid(); Block = Block.next())
        for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment) {
            const QTextCharFormat Format = Fragment.fragment().charFormat();
            if (Format.isImageFormat()) Names << Format.toImageFormat().name();
        }
    return Names;
}

}  // namespace

// Clearing the search paths and turning off link opening leaves navigation to LinkClicked; scroll
// bars and the context menu are off because the ad is sized to fit.
TAdView::TAdView(QWidget* Parent) : QTextBrowser(Parent) {
    FDocument = new TAdDocument(*this);
    FDocument->setDocumentMargin(0);
    setDocument(FDocument);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, &TAdView::LinkClicked);
}

// Ends fetches and drops pending decoders while the members they call back into still exist.
TAdView::~TAdView() { StopLoading(); }

// Deleting a watcher drops its finished connection, so a decode still running can no longer insert
// images or call ImageSettled. Resetting FPendingImages keeps a late settle from presenting the
// old page.
void TAdView::StopLoading() {
    StopFetcher(FPageFetcher);
    for (auto& Fetcher : FImageFetchers) StopFetcher(Fetcher);
    FImageFetchers.clear();
    // A decode still running finishes on its own; its result has no one left to go to.
    for (QObject* Decoder : FDecoders) delete Decoder;
    FDecoders.clear();
    FPendingImages = 0;
}

// QTextBrowser's resource lookups go through the document's Load rather than QTextBrowser's own
// lookup.
QVariant TAdView::loadResource(int Type, const QUrl& Name) { return FDocument->Load(Type, Name); }

// State is cleared before NavigateStarted, so the form shows its loading panel even when the
// address is refused right after.
void TAdView::LoadPage(const QUrl& Url, const QByteArray& RefererValue) {
    StopLoading();
    FBaseUrl = Url;
    FRequestedImages.clear();
    FImages.clear();
    emit NavigateStarted();
    if (!IsWebAddress(Url)) {
        emit NavigateError(QStringLiteral("Not a web address: %1").arg(Url.toString()));
        return;
    }
    FPageFetcher = std::make_unique<TAsyncUrl>(true);
    FPageFetcher->SetURL(Url.toString(QUrl::FullyEncoded));
    FPageFetcher->SetContentDestination(cdString);
    // The page limit serves as both body limits, checked by TAsyncUrl.
    FPageFetcher->SetBodyLimits(PageLimit, PageLimit);
    FPageFetcher->SetRequestHeader(QByteArrayLiteral("Referer"), RefererValue);
    FPageFetcher->SetOnProgress(
        [this](TAsyncUrl*, std::uint32_t Position, std::uint32_t Max, bool&) { emit Progress(Position, Max); });
    // Only a successful fetch reaches ShowPage; any failure is reported with the fetcher's own
    // error text.
    FPageFetcher->SetOnComplete([this](TAsyncUrl* Sender, bool Success) {
        if (!Success) {
            emit NavigateError(Sender->ErrorText());
            return;
        }
        ShowPage(Sender->Content());
    });
    FPageFetcher->Resume();
}

// FBaseUrl is emptied, so relative image names stay relative, fail IsWebAddress and are never
// fetched; only absolute http(s) images load.
void TAdView::LoadLocalPage(const QString& FileName) {
    StopLoading();
    FBaseUrl = QUrl();
    FRequestedImages.clear();
    FImages.clear();
    emit NavigateStarted();
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        emit NavigateError(QStringLiteral("Cannot open %1: %2").arg(FileName, File.errorString()));
        return;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (File.size() > qint64(PageLimit)) {
        emit NavigateError(QStringLiteral("%1 is larger than %2 bytes").arg(FileName).arg(PageLimit));
        return;
    }
    ShowPage(File.readAll());
}

void TAdView::ShowPage(const QByteArray& Html) {
    // The check runs on the raw bytes, before decoding or any layout, so a heavy page is refused
    // cheaply.
    if (const QString Problem = MarkupProblem(Html, MaxElements, MaxTableDepth); !Problem.isEmpty()) {
        emit NavigateError(Problem);
        return;
    }
    // decoderForHtml picks the encoding from a BOM or meta charset; when it finds none usable,
    // UTF-8 is assumed.
    QStringDecoder Decoder = QStringDecoder::decoderForHtml(Html);
    FHtml = Decoder.isValid() ? Decoder.decode(Html) : QString::fromUtf8(Html);
    for (const QString& Name : ImageNames(FHtml))
        if (const QUrl Url = FBaseUrl.resolved(QUrl(Name)); IsWebAddress(Url)) FetchImage(Url);
    // A page with no fetchable images is presented at once; otherwise the last ImageSettled
    // presents it.
    if (FPendingImages == 0) Present();
}

// setHtml makes the document ask Resource for each image, which by now finds the decoded pixmaps
// in FImages.
void TAdView::Present() {
    setHtml(FHtml);
    emit DocumentComplete();
}

// The lookup key is resolved the same way as in ShowPage. A missing image gives a null QVariant
// and stays blank, while a non-image resource gets an empty string.
QVariant TAdView::Resource(int Type, const QUrl& Name) {
    // Style sheets and every other kind stay out; images only as downloaded and decoded.
    if (Type != QTextDocument::ImageResource) return QString();
    if (const auto Found = FImages.constFind(FBaseUrl.resolved(Name)); Found != FImages.constEnd()) return *Found;
    return {};
}

// An address already requested, or one past MaxImages, is skipped without raising the pending
// count, so it can never hold back Present.
void TAdView::FetchImage(const QUrl& Url) {
    if (FRequestedImages.contains(Url) || FRequestedImages.size() >= MaxImages) return;
    FRequestedImages.insert(Url);
    auto Fetcher = std::make_unique<TAsyncUrl>(true);
    Fetcher->SetURL(Url.toString(QUrl::FullyEncoded));
    Fetcher->SetContentDestination(cdString);
    Fetcher->SetBodyLimits(ImageLimit, ImageLimit);
    Fetcher->SetRequestHeader(QByteArrayLiteral("Referer"), Referer);
    Fetcher->SetOnComplete([this, Url](TAsyncUrl* Sender, bool Success) { ImageDone(Sender, Url, Success); });
    // Counted before Resume, so a completion cannot settle a fetch that was not yet counted.
    ++FPendingImages;
    FImageFetchers.push_back(std::move(Fetcher));
    FImageFetchers.back()->Resume();
}

// A failed download still settles its count, so one missing image does not stop the page from
// appearing.
void TAdView::ImageDone(TAsyncUrl* Sender, const QUrl& Url, bool Success) {
    if (!Success) return ImageSettled();
    auto Promise = std::make_shared<QPromise<QImage>>();
    auto* Watcher = new QFutureWatcher<QImage>(this);
    FDecoders.push_back(Watcher);
    connect(Watcher, &QFutureWatcherBase::finished, this, [this, Watcher, Url] {
        // A future that finished without a result gives a null image, which is simply not stored.
        const QImage Image = Watcher->future().resultCount() > 0 ? Watcher->result() : QImage();
        // Removed from FDecoders so StopLoading cannot delete it again, and deleted later because
        // its own signal is running.
        FDecoders.erase(std::find(FDecoders.begin(), FDecoders.end(), Watcher));
        Watcher->deleteLater();
        // Kept as a pixmap: Qt converts an image resource anew at every layout and paint.
        if (!Image.isNull()) FImages.insert(Url, QPixmap::fromImage(Image));
        ImageSettled();
    });
    Watcher->setFuture(Promise->future());
    Promise->start();
    // The lambda keeps the promise and its own copy of the bytes, so it does not depend on the
    // fetcher, which StopLoading may destroy. An image wider or taller than MaxShownSide is scaled
    // to fit with its aspect kept: with side M, a 4M by M image becomes M by M/4.
    DecodePool().start([Promise, Bytes = Sender->Content()] {
        QImage Image = DecodeWebImage(Bytes, MaxImageSide);
        if (Image.width() > MaxShownSide || Image.height() > MaxShownSide)
            Image = Image.scaled(MaxShownSide, MaxShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Painted in this format without a conversion on the UI thread.
        if (!Image.isNull()) Image.convertTo(QImage::Format_ARGB32_Premultiplied);
        Promise->addResult(Image);
        Promise->finish();
    });
}

// The > 0 guard ignores a settle after StopLoading has reset the count. With three images, the
// third settle brings the count to 0 and presents the page.
void TAdView::ImageSettled() {
    if (FPendingImages > 0 && --FPendingImages == 0) Present();
}

// Relative links are resolved against the page; anything that is not a web address is dropped
// without notice.
void TAdView::LinkClicked(const QUrl& Link) {
    const QUrl Url = FBaseUrl.resolved(Link);
    if (IsWebAddress(Url)) emit WebLinkClicked(Url);
}

// With an owner the form is embedded as a child; without one it is a frameless top-level window.
// The white palette stands behind pages that paint no background.
TAdForm::TAdForm(QWidget* Owner) : QWidget(Owner, Owner ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AdForm"));
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    White.setColor(QPalette::Base, Qt::white);
    setPalette(White);
    resize(430, 271);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(55);
    auto* Loading = new QLabel(QStringLiteral("Loading advertisement..."), Panel1);
    Loading->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Loading progress"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(8);
    ProgressBar1->setRange(0, 0);  // moves by itself until the size of the page is known
    auto* PanelLayout = new QVBoxLayout(Panel1);
    PanelLayout->setContentsMargins(12, 6, 12, 6);
    PanelLayout->addWidget(Loading);
    PanelLayout->addWidget(ProgressBar1);
    Panel1->hide();

    WebBrowser1 = new TAdView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAccessibleName(QStringLiteral("Advertisement"));
    // The browser holds the keyboard focus, so Escape must be caught from it here.
    WebBrowser1->installEventFilter(this);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Panel1);
    Layout->addWidget(WebBrowser1, 1);

    // Each navigation starts the bar as busy again, until Progress learns a size.
    connect(WebBrowser1, &TAdView::NavigateStarted, this, [this] {
        ProgressBar1->setRange(0, 0);
        Panel1->show();
    });
    connect(WebBrowser1, &TAdView::DocumentComplete, Panel1, &QWidget::hide);
    // FPageFailed keeps Timer2Timer from showing an empty window; the form fades out at once.
    connect(WebBrowser1, &TAdView::NavigateError, this, [this] {
        FPageFailed = true;
        Panel1->hide();
        DoFadeOut();
    });
    // With no known size the bar stays busy. Otherwise it shows per mille in 64 bits, so 3000 of
    // 12000 gives 250, and min caps a Position beyond Max.
    connect(WebBrowser1, &TAdView::Progress, this, [this](std::uint32_t Position, std::uint32_t Max) {
        if (Max == 0) return;
        ProgressBar1->setRange(0, 1000);
        ProgressBar1->setValue(int(std::min<std::uint64_t>(1000, std::uint64_t(Position) * 1000 / Max)));
    });
    connect(WebBrowser1, &TAdView::WebLinkClicked, this, [this](const QUrl& Url) {
        if (OnOpenLink) OnOpenLink(Url);
    });

    // Polled every 100 ms once LoadAd starts it, until an ad is ready or nothing more will come.
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(100);
    connect(&Timer2, &QTimer::timeout, this, &TAdForm::Timer2Timer);
}

TAdForm::~TAdForm() {
    Timer2.stop();
    StopFetcher(FDescriptionFetcher);
}

// A null Anchor keeps the earlier anchor. Pending events run before the new fetch starts, and the
// QPointer check returns if the form was deleted meanwhile.
void TAdForm::LoadAd(int Left, int Top, int Width, int Height, QWidget* Anchor, const QString& URL) {
    FAdLoaded = false;
    if (isVisible()) hide();
    Timer2.start();
    FAnchorLeft = Left;
    FAnchorTop = Top;
    FAnchorWidth = Width;
    FAnchorHeight = Height;
    if (Anchor) FAnchor = Anchor;
    const QPointer<TAdForm> Self(this);
    QCoreApplication::processEvents();
    if (!Self) return;

    // Any earlier description fetch is stopped, so only the newest answer is used; FIniURL takes
    // the fetcher's form of the address for retries and AdPageURL.
    StopFetcher(FDescriptionFetcher);
    FDescriptionFetcher = std::make_unique<TAsyncUrl>(true);
    FDescriptionFetcher->SetURL(URL);
    FDescriptionFetcher->SetContentDestination(cdString);
    FDescriptionFetcher->SetBodyLimits(DescriptionLimit, DescriptionLimit);
    FIniURL = FDescriptionFetcher->URL();
    FDescriptionFetcher->SetOnComplete([this](TAsyncUrl* Sender, bool Success) {
        // Read before anything else runs: a retry replaces the fetcher.
        const QByteArray Answer = Sender->Content();
        // Once an answer has been used, later completions are ignored, before and after the event
        // processing.
        if (FAdLoaded) return;
        const QPointer<TAdForm> Self(this);
        QCoreApplication::processEvents();
        if (!Self || FAdLoaded) return;
        // A failed fetch counts as unusable, so it goes through DescriptionDone's retry path.
        const TDescription Description = Success ? ParseDescription(Answer) : TDescription::dsUnusable;
        // A size that is not a number ends this answer: no retry, the window stays hidden.
        if (Description == TDescription::dsBadNumber) {
            Timer2.stop();
            return;
        }
        DescriptionDone(Description == TDescription::dsUsable);
    });
    FDescriptionFetcher->Resume();
}

// The text is upper-cased and trimmed, and up to four entries are read, each ending at ';'. The
// value is what follows the first three characters. "WW=300;WH=250;WP=BOTTOM;ID=42;" sets width
// 300, height 250 and placement BOTTOM, and builds FAdURL with identifier "42". Keys are found
// anywhere in the entry, and size keys are checked first. An empty value for a size or the
// placement makes the whole answer unusable.
TAdForm::TDescription TAdForm::ParseDescription(const QByteArray& Answer) {
    const std::string Text = QString::fromUtf8(Answer).toUpper().trimmed().toStdString();
    if (Text.empty()) return TDescription::dsUnusable;
    FAnswerRest = Text;
    for (int Round = 0; Round < 4; ++Round) {
        std::string Entry;
        GetDelimitedField(FAnswerRest, ';', 0, Entry);
        FAnswerRest = ReplaceAllText(FAnswerRest, Entry + ";", std::string(), false);
        const std::string Value = Entry.size() > 3 ? Entry.substr(3) : std::string();
        const auto Has = [&Entry](const char* Key) { return Entry.find(Key) != std::string::npos; };
        if (Has("WH") || Has("WW")) {
            if (Value.empty()) return TDescription::dsUnusable;
            std::int32_t Number = 0;
            if (!ReadInteger(Value, Number)) return TDescription::dsBadNumber;
            (Has("WH") ? FAdHeight : FAdWidth) = Number;
        } else if (Has("WP")) {
            if (Value.empty()) return TDescription::dsUnusable;
            FPlacement = QString::fromStdString(Value);
        } else if (Has("ID")) {
            FAdURL = AdPageURL(FIniURL, QString::fromStdString(Value));
        }
    }
    return TDescription::dsUsable;
}

// A usable answer starts the page and computes the position; FAdLoaded then lets Timer2Timer show
// the window. Otherwise LoadAd runs again with the stored anchor and FIniURL, until
// FFailedAttempts reaches MaxFailedAttempts.
void TAdForm::DescriptionDone(bool Usable) {
    if (Usable) {
        Navigate(FAdURL);
        ComputePosition();
        FAdLoaded = true;
        return;
    }
    ++FFailedAttempts;
    if (FFailedAttempts < MaxFailedAttempts)
        LoadAd(FAnchorLeft, FAnchorTop, FAnchorWidth, FAnchorHeight, FAnchor, FIniURL);
    else
        Timer2.stop();  // nothing will come to show; the window is already hidden
}

// Clears the failure flag for the new page; an empty URL loads the local ad page.
void TAdForm::Navigate(const QString& URL) {
    FPageFailed = false;
    if (URL.isEmpty())
        WebBrowser1->LoadLocalPage(LocalAdPage());
    else
        WebBrowser1->LoadPage(QUrl(URL), Referer);
}

// Anchor 100,50 with size 400×300 and an ad of 200×100 gives CentreX 200 and CentreY 150. BOTTOM
// puts the ad at (200, 350), TOP at (200, -50), LEFT at (-100, 150) and RIGHT at (500, 150). Any
// other placement leaves FAdX and FAdY as they were.
void TAdForm::ComputePosition() {
    const std::int64_t L = FAnchorLeft, T = FAnchorTop, W = FAnchorWidth, H = FAnchorHeight;
    const std::int64_t AW = FAdWidth, AH = FAdHeight;
    const std::int64_t CentreX = Half(W) + L - Half(AW);
    const std::int64_t CentreY = Half(H) + T - Half(AH);
    if (FPlacement == QLatin1String("BOTTOM")) {
        FAdX = ClampToInt32(CentreX);
        FAdY = ClampToInt32(T + H);
    } else if (FPlacement == QLatin1String("TOP")) {
        FAdX = ClampToInt32(CentreX);
        FAdY = ClampToInt32(T - AH);
    } else if (FPlacement == QLatin1String("LEFT")) {
        FAdX = ClampToInt32(L - AW);
        FAdY = ClampToInt32(CentreY);
    } else if (FPlacement == QLatin1String("RIGHT")) {
        FAdX = ClampToInt32(L + W);
        FAdY = ClampToInt32(CentreY);
    } else if (FPlacement == QLatin1String("CENTER")) {
        FAdX = ClampToInt32(CentreX);
        FAdY = ClampToInt32(CentreY);
    }
}

// Each side is clamped to between 0 and the smaller of MaxAdSide and the anchor's maximum size, so
// a width of 5000 without an anchor becomes 4096 and a negative one becomes 0.
QSize TAdForm::BoundedAdSize() const {
    QSize Room(MaxAdSide, MaxAdSide);
    if (FAnchor) Room = Room.boundedTo(FAnchor->maximumSize());
    return QSize(std::clamp(FAdWidth, 0, Room.width()), std::clamp(FAdHeight, 0, Room.height()));
}

// The window may appear while the page is still loading; the loading panel stays visible until
// DocumentComplete hides it. The anchor is resized to the ad, and while it is hidden each tick
// fades the form out again.
void TAdForm::Timer2Timer() {
    const bool AnchorShown = FAnchor && FAnchor->isVisible();
    if (FAdLoaded) {
        Timer2.stop();
        // A page that already failed is not shown empty.
        if (AnchorShown && !FPageFailed) {
            const QSize Size = BoundedAdSize();
            move(FAdX, FAdY);
            resize(Size);
            FAnchor->resize(Size);
            // Embedded in its anchor, the window fills it wherever the ad asked to be.
            if (parentWidget() == FAnchor) setGeometry(FAnchor->rect());
            show();
        }
    }
    if (!AnchorShown) DoFadeOut();
}

// The FadeOut hook, when set, takes over with the form and 500; otherwise the form is simply
// hidden.
void TAdForm::DoFadeOut() {
    if (FadeOut)
        FadeOut(this, 500);
    else
        hide();
}

// Escape closes the form, which goes through closeEvent and so fades out.
void TAdForm::keyReleaseEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(Event);
}

// Escape released in the browser closes the form and is consumed; everything else takes the normal
// path.
bool TAdForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == WebBrowser1 && Event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// The close is accepted at once; how the form disappears is left to DoFadeOut.
void TAdForm::closeEvent(QCloseEvent* Event) {
    DoFadeOut();
    Event->accept();
}
