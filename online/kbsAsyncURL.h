#pragma once
// TAsyncUrl: one HTTP GET on a thread of its own, with its events handed to the thread
// that created the object (the UI thread) and waited for there.
#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TAsyncUrl;

struct TProxyData {
    bool Enabled = false;
    QString Server;
    QString UserName;
    QString Password;
    std::int32_t Port = 0;
};

enum TContentDestination : std::uint8_t { cdFile = 0, cdString = 1 };

using TUrlProgressEvent =
    std::function<void(TAsyncUrl* Sender, std::uint32_t Position, std::uint32_t Max, bool& Abort)>;
using TUrlErrorEvent = std::function<void(TAsyncUrl* Sender, const QString& ErrorText)>;
using TUrlCompleteEvent = std::function<void(TAsyncUrl* Sender, bool Success)>;

class TAsyncUrl : public QThread {
    Q_OBJECT
public:
    // A transfer that receives nothing for this long fails, so that a silent server
    // cannot hang the fetch (and the program's exit, which waits for it) for ever.
    static constexpr int DefaultStallTimeoutMs = 30000;
    // A transfer still running after this long fails, so that a server that drips its answer
    // cannot keep a fetch busy; downloads that may be large set a minimum rate instead.
    static constexpr int DefaultTotalTimeoutMs = 30000;
    // Bodies are bounded after decoding: in memory 16 MiB, on disk 1 GiB.
    static constexpr std::uint64_t DefaultStringLimit = 16ull << 20;
    static constexpr std::uint64_t DefaultFileLimit = 1ull << 30;

    // All callers pass true: the request starts with Resume().
    explicit TAsyncUrl(bool CreateSuspended = true, QObject* Parent = nullptr);
    // Waits for a running request; the events it hands over meanwhile still run here.
    ~TAsyncUrl() override;

    // Setters, used between construction and Resume().
    void SetURL(const QString& Value) { FURL = Value; }
    void SetContentDestination(TContentDestination Value) { FContentDestination = Value; }
    void SetContentFile(const QString& Value) { FContentFile = Value; }
    void SetProxy(const TProxyData& Value) { FProxy = Value; }
    // An extra header sent with the request (say a Referer); a later value of the same
    // name replaces the earlier one.
    void SetRequestHeader(const QByteArray& Name, const QByteArray& Value);
    // The handlers may also be changed or cleared while the request runs (on this
    // object's thread); a cleared handler is no longer called.
    void SetOnProgress(TUrlProgressEvent Handler);
    void SetOnError(TUrlErrorEvent Handler);
    void SetOnComplete(TUrlCompleteEvent Handler);
    // The object deletes itself once OnComplete has returned and the thread has ended.
    void SetFreeOnTerminate(bool Value);
    void SetStallTimeout(int Milliseconds) { FStallTimeoutMs = Milliseconds; }
    // The transfer fails once it has run for Milliseconds; with MinBytesPerSecond it may run
    // on as long as its average rate since the start stays at least that.
    void SetTimeLimit(int Milliseconds, std::uint64_t MinBytesPerSecond = 0) {
        FTotalTimeoutMs = Milliseconds;
        FMinBytesPerSecond = MinBytesPerSecond;
    }
    void SetBodyLimits(std::uint64_t StringLimit, std::uint64_t FileLimit) {
        FStringLimit = StringLimit;
        FFileLimit = FileLimit;
    }

    void Resume() { start(); }
    // Closes the connection of a running request from any thread; the request then fails
    // with the message of the broken connection. Used when the owner goes away.
    void Cancel();

    // Results, read in or after OnComplete.
    const QByteArray& Content() const { return FContent; }
    const QString& ErrorText() const { return FErrorText; }
    bool Success() const { return FSuccess; }

    QString URL() const { return FURL; }
    TContentDestination ContentDestination() const { return FContentDestination; }
    QString ContentFile() const { return FContentFile; }
    const TProxyData& Proxy() const { return FProxy; }
    std::uint32_t Position() const { return FPosition; }
    std::uint32_t Max() const { return FMax; }

protected:
    void run() override;

private:
    class TRequest;
    friend class TRequest;

    using TCall = std::shared_ptr<const std::function<void()>>;
    // Fetch thread: runs Call on the creating thread and returns once it has run there.
    void HandOver(std::function<void()> Call);
    // Creating thread: runs the call waiting in the hand-off slot, if any.
    void RunPendingCall();
    // Fetch thread: hands OnProgress over; true when the handler asked to abort.
    bool ReportProgress(std::uint32_t Position, std::uint32_t Max);

    void Fetch();

    std::atomic<std::uint32_t> FPosition{0};
    std::atomic<std::uint32_t> FMax{0};
    QString FContentFile;
    TContentDestination FContentDestination = cdString;
    QString FErrorText;
    QByteArray FContent;
    QString FURL;
    bool FSuccess = false;
    TProxyData FProxy;
    std::vector<std::pair<QByteArray, QByteArray>> FRequestHeaders;

    int FStallTimeoutMs = DefaultStallTimeoutMs;
    int FTotalTimeoutMs = DefaultTotalTimeoutMs;
    std::uint64_t FMinBytesPerSecond = 0;
    std::uint64_t FStringLimit = DefaultStringLimit;
    std::uint64_t FFileLimit = DefaultFileLimit;

    // The hand-off slot and the handlers, shared by both threads under FMutex.
    std::mutex FMutex;
    std::condition_variable FChanged;
    TCall FPendingCall;
    bool FCallDone = false;
    bool FRunningCall = false;  // creating thread only
    bool FThreadDone = false;
    TUrlProgressEvent FOnProgress;
    TUrlErrorEvent FOnError;
    TUrlCompleteEvent FOnComplete;
    TRequest* FRequest = nullptr;  // lives on the fetch thread while the request runs
    std::atomic<bool> FCancelled{false};
    // Cleared by the destructor, so that a handler that deleted this object is noticed.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Drops a fetcher that is replaced or whose owner goes away: none of its events arrive any
// more, and a running transfer is cut short rather than waited for to its end. Safe from
// inside the fetcher's own handler.
void StopFetcher(std::unique_ptr<TAsyncUrl>& Fetcher);
