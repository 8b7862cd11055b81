#pragma once
// TAdForm: the advertisement area. For each ad it fetches a short description from the ad
// server (size, placement and identifier), then shows the ad's page at that size in an HTML
// view of its own: no scripts, plugins, form posts or local files beyond the shipped local
// page; images come through the same fetcher with bounds; links go to the desktop's browser.
#include "online/RichText.h"
#include "online/kbsAsyncURL.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QProgressBar;

// The view of an ad page. Pages and their images are fetched with TAsyncUrl; nothing else
// is ever loaded (no style sheets, no local files, no other schemes), and a click on a link
// is only reported. Images (PNG, JPEG, GIF) are decoded on a worker thread, and the page
// is shown once all of them have come in or failed.
class TAdView : public QTextBrowser {
    Q_OBJECT
public:
    // Bounds of what one page may bring in.
    static constexpr std::uint64_t PageLimit = 64u << 10;
    // Laying out markup takes time that grows faster than its length: with the number of
    // nested elements, and doubling with each table inside a table beyond a few. An ad page
    // has a few hundred elements and tables a few deep.
    static constexpr int MaxElements = 1500;
    static constexpr int MaxTableDepth = 8;
    static constexpr std::uint64_t ImageLimit = 1u << 20;
    static constexpr int MaxImages = 16;
    static constexpr int MaxImageSide = 2048;
    // Larger images are scaled down to this on the worker: an ad area is smaller, and the
    // UI thread then only lays out and paints small images.
    static constexpr int MaxShownSide = 1024;

    explicit TAdView(QWidget* Parent = nullptr);
    ~TAdView() override;

    // Fetches Url (http or https only) with the extra header Referer and shows it.
    void LoadPage(const QUrl& Url, const QByteArray& Referer);
    // Shows a local HTML file; links and images in it must be web addresses.
    void LoadLocalPage(const QString& FileName);
    // Ends the fetches of the current page; their answers are dropped.
    void StopLoading();

    // The images received for the current page, by address.
    int ImageCount() const { return int(FImages.size()); }

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;

signals:
    void NavigateStarted();
    void DocumentComplete();
    void NavigateError(const QString& Message);
    void Progress(std::uint32_t Position, std::uint32_t Max);
    // A web link of the page was clicked.
    void WebLinkClicked(const QUrl& Url);

private:
    class TAdDocument;

    void ShowPage(const QByteArray& Html);
    QVariant Resource(int Type, const QUrl& Name);
    void FetchImage(const QUrl& Url);
    void ImageDone(TAsyncUrl* Sender, const QUrl& Url, bool Success);
    void ImageSettled();
    void Present();
    void LinkClicked(const QUrl& Link);

    TAdDocument* FDocument = nullptr;
    QUrl FBaseUrl;
    QString FHtml;
    std::unique_ptr<TAsyncUrl> FPageFetcher;
    std::vector<std::unique_ptr<TAsyncUrl>> FImageFetchers;
    QSet<QUrl> FRequestedImages;
    QHash<QUrl, QPixmap> FImages;
    int FPendingImages = 0;           // fetched or being decoded for the current page
    std::vector<QObject*> FDecoders;  // watchers of the running decodes
};

class TAdForm : public QWidget {
    Q_OBJECT
public:
    // What reading a description gave.
    enum class TDescription { dsUsable, dsUnusable, dsBadNumber };

    explicit TAdForm(QWidget* Owner = nullptr);
    ~TAdForm() override;

    // Starts a new ad: hides the window, keeps the anchor rectangle and Anchor (when given)
    // and fetches the description at URL. The window shows itself once a usable one came.
    void LoadAd(int Left, int Top, int Width, int Height, QWidget* Anchor, const QString& URL);
    // Shows the ad page at URL; empty: the shipped local page.
    void Navigate(const QString& URL);

    // Reads a description into the fields below (upper-cased; four entries at most).
    TDescription ParseDescription(const QByteArray& Answer);

    // Web links of the ad page are handed here (http and https only).
    std::function<void(const QUrl& Url)> OnOpenLink;
    // Fades the window out and hides it; a plain hide unless set.
    std::function<void(QWidget* Form, unsigned Duration)> FadeOut;

    bool AdLoaded() const { return FAdLoaded; }
    const QString& AdURL() const { return FAdURL; }
    const QString& Placement() const { return FPlacement; }
    std::int32_t AdWidth() const { return FAdWidth; }
    std::int32_t AdHeight() const { return FAdHeight; }
    std::int32_t AdX() const { return FAdX; }
    std::int32_t AdY() const { return FAdY; }
    const QString& IniURL() const { return FIniURL; }
    std::int32_t FailedAttempts() const { return FFailedAttempts; }
    TAdView* WebBrowser() const { return WebBrowser1; }
    QFrame* LoadingPanel() const { return Panel1; }
    QTimer& Timer() { return Timer2; }

    // Failures after which no retry follows.
    static constexpr int MaxFailedAttempts = 5;

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // A usable description shows its ad; anything else counts as a failure.
    void DescriptionDone(bool Usable);
    void ComputePosition();
    void Timer2Timer();
    void DoFadeOut();
    // The ad size within what the anchor may take.
    QSize BoundedAdSize() const;

    TAdView* WebBrowser1 = nullptr;
    QFrame* Panel1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer Timer2;

    bool FAdLoaded = false;
    std::string FAnswerRest;
    QString FAdURL;
    QString FPlacement;
    std::int32_t FAdWidth = 0;
    std::int32_t FAdHeight = 0;
    std::int32_t FAdX = 0;
    std::int32_t FAdY = 0;
    std::int32_t FAnchorLeft = 0;
    std::int32_t FAnchorTop = 0;
    std::int32_t FAnchorWidth = 0;
    std::int32_t FAnchorHeight = 0;
    QPointer<QWidget> FAnchor;
    QString FIniURL;
    std::int32_t FFailedAttempts = 0;
    bool FPageFailed = false;  // the current ad page could not be shown
    std::unique_ptr<TAsyncUrl> FDescriptionFetcher;
};

// The description address on the ad server (a build setting, or the host set below).
QString AdDescriptionURL();
// Points the ad requests at HostAndPort ("127.0.0.1:8080"); empty: the build's ad host.
void SetAdHost(const QString& HostAndPort);
// The ad page address for Identifier on the server that answered DescriptionURL.
QString AdPageURL(const QString& DescriptionURL, const QString& Identifier);
// The shipped page shown when the description named no ad.
QString LocalAdPage();
