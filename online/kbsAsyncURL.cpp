/*
 * Runs one HTTP GET on a worker thread and reports it back on the thread that created the
 * TAsyncUrl. run calls Fetch, which picks a sink (a QBuffer or a ".tmp" file) and has
 * TRequest::Run drive a QNetworkAccessManager in a local event loop while it checks status, size,
 * stalls and total time. Every failure is thrown as EFetchError and caught in run. A gzip body is
 * decoded only after the download has ended. Each event reaches the creating thread through
 * HandOver, which blocks the fetch thread until the handler has run; the destructor runs any
 * hand-offs itself, so waiting for the thread cannot deadlock.
 */
#include "online/kbsAsyncURL.h"

#include "online/GzipDecoder.h"
#include "util/FileUtils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Every failure of a fetch travels as this, up to the one place that reports it.
struct EFetchError {
    QString Message;
};

[[noreturn]] void Fail(const QString& Message) { throw EFetchError{Message}; }

// Zero or negative gives 0, and values past the 32-bit range saturate: a Content-Length of
// 5368709120 reports 4294967295 instead of wrapping.
std::uint32_t ClampToU32(qint64 Value) {
    if (Value <= 0) return 0;
    return Value > qint64(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                     : std::uint32_t(Value);
}

QString TooLargeMessage(std::uint64_t Limit) {
    return QStringLiteral("The server's answer is larger than the limit of %1 bytes").arg(Limit);
}

// Renames From over To, replacing To when it exists.
void ReplaceFile(const QString& From, const QString& To) {
    // With the error_code overload a failed rename does not throw filesystem_error; it becomes an
    // EFetchError through Fail, so run reports it like any other failure.
    std::error_code Error;
    std::filesystem::rename(Utf8ToPath(From.toStdString()), Utf8ToPath(To.toStdString()), Error);
    if (Error)
        Fail(QStringLiteral("Cannot rename %1 to %2: %3").arg(From, To, QString::fromStdString(Error.message())));
}

// Adapts the two devices to DecodeGzip's read and write callbacks, with Limit passed through. A
// read error or a short write throws EFetchError from inside a callback, and that is not caught
// here. Only EGzipError is turned into EFetchError.
void DecodeGzipDevice(QIODevice& Source, QIODevice& Target, std::uint64_t Limit) {
    try {
        DecodeGzip(
            [&](char* Buffer, std::size_t Size) -> std::size_t {
                // read returns -1 on error and 0 at the end of the data; 0 is passed on as is.
                const qint64 Got = Source.read(Buffer, qint64(Size));
                if (Got < 0) Fail(Source.errorString());
                return std::size_t(Got);
            },
            [&](const char* Buffer, std::size_t Size) {
                if (Target.write(Buffer, qint64(Size)) != qint64(Size)) Fail(Target.errorString());
            },
            Limit);
    } catch (const EGzipError& Error) {
        Fail(QString::fromUtf8(Error.what()));
    }
}

}  // namespace

// One GET on the fetch thread: owns the network objects and the event loop that drives
// them, writes the body to the sink as it arrives, and watches for stalls.
class TAsyncUrl::TRequest : public QObject {
public:
    // RawLimit bounds the bytes received before any decoding, the compressed size when the body is
    // gzip.
    TRequest(TAsyncUrl& Owner, QIODevice& Sink, std::uint64_t RawLimit)
        : FOwner(Owner), FSink(Sink), FRawLimit(RawLimit) {}

    // Returns the response's Content-Encoding; raises on any failure.
    QByteArray Run() {
        // Any scheme other than http or https fails here, before a network object exists.
        const QUrl Url(FOwner.FURL);
        if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
            Fail(QStringLiteral("Not an http or https address: %1").arg(FOwner.FURL));

        // Manager, request and timers live on the fetch thread's stack, so all the network objects
        // belong to that thread for this Run.
        QNetworkAccessManager Manager;
        const TProxyData& Proxy = FOwner.FProxy;
        if (Proxy.Enabled)
            Manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Proxy.Server, quint16(Proxy.Port), Proxy.UserName,
                                           Proxy.Password));
        else
            Manager.setProxy(QNetworkProxy::NoProxy);

        QNetworkRequest Request(Url);
        Request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible)");
        // Naming the encoding ourselves also keeps Qt from decoding the body behind our back.
        Request.setRawHeader("Accept-Encoding", "gzip");
        // The extra headers are set after the fixed ones, so a caller's header of the same name
        // replaces the value set above.
        for (const auto& [Name, Value] : FOwner.FRequestHeaders) Request.setRawHeader(Name, Value);
        // Redirects are not followed: a 3xx answer reaches CheckHeaders as a non-2xx status and
        // fails.
        Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        Request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

        // Restarted on every metaDataChanged and readyRead, it fires only when the stall interval
        // passes with neither.
        QTimer Stall;
        Stall.setSingleShot(true);
        Stall.setInterval(FOwner.FStallTimeoutMs);

        // Checked every tenth of the time limit (at most every second) once the limit has passed.
        QElapsedTimer Clock;
        Clock.start();
        QTimer Overall;
        // With the default 30000 ms the check runs every 1000 ms (3000 clamped), and with 50 ms
        // every 10 ms (5 clamped). A timeout is therefore noticed up to one interval late.
        Overall.setInterval(std::clamp(FOwner.FTotalTimeoutMs / 10, 10, 1000));
        connect(&Overall, &QTimer::timeout, this, [this, &Clock] { CheckTimeLimit(Clock.elapsed()); });

        QEventLoop Loop;
        FReply = Manager.get(Request);
        connect(FReply, &QNetworkReply::metaDataChanged, this, [this, &Stall] {
            Stall.start();
            CheckHeaders();
        });
        connect(FReply, &QNetworkReply::readyRead, this, [this, &Stall] {
            Stall.start();
            Store();
        });
        connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 Received, qint64 Total) {
            if (!FAborted) Progress(Received, Total);
        });
        // An aborted reply also finishes, so every path out of the loop goes through this quit.
        connect(FReply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
        connect(&Stall, &QTimer::timeout, this, [this] {
            Abort(QStringLiteral("The server sent nothing for %1 seconds; the transfer was given up")
                      .arg(FOwner.FStallTimeoutMs / 1000.0));
        });
        {
            // Publishing the request lets Cancel queue an Abort onto this thread. It is cleared
            // again before this TRequest leaves scope.
            std::lock_guard Lock(FOwner.FMutex);
            FOwner.FRequest = this;
        }
        // A Cancel that came before FRequest was published found nothing to abort; this catches
        // it.
        if (FOwner.FCancelled) Abort({});
        Stall.start();
        Overall.start();
        // If the reply has already finished, the finished signal has been emitted and quit would
        // never come, so the loop is skipped.
        if (!FReply->isFinished()) Loop.exec();
        {
            std::lock_guard Lock(FOwner.FMutex);
            FOwner.FRequest = nullptr;
        }
        Stall.stop();
        Overall.stop();
        // Drains data that arrived after the last readyRead and checks the headers of a reply that
        // sent no body.
        if (!FAborted && FReply->error() == QNetworkReply::NoError) {
            Store();
            CheckHeaders();
        }
        // These are read before the reply is deleted.
        const QByteArray Encoding = FReply->rawHeader("Content-Encoding");
        const QNetworkReply::NetworkError Error = FReply->error();
        const QString ErrorString = FReply->errorString();
        delete FReply;
        FReply = nullptr;
        // The own message wins over Qt's. A 404 makes Qt report a cancelled operation, but the
        // status message stored by AbortLater is the one thrown.
        if (!FFailure.isEmpty()) Fail(FFailure);
        if (Error != QNetworkReply::NoError) Fail(ErrorString);
        if (FAborted) Fail(QStringLiteral("Operation canceled"));  // asked for after the last byte
        return Encoding;
    }

    // Closes the connection; the first reason given is the one reported. An empty reason
    // leaves the message of the broken connection.
    void Abort(const QString& Reason) {
        FAborted = true;
        if (FFailure.isEmpty()) FFailure = Reason;
        // A reply that has already finished is not aborted again; only the flag and the reason are
        // kept.
        if (FReply && FReply->isRunning()) FReply->abort();
    }
    // Qt does not expect a reply to be aborted while it reports its headers.
    void AbortLater(const QString& Reason) {
        // FAborted is set at once, so Store writes nothing more of the body while the real abort
        // waits in the queue.
        FAborted = true;
        if (FFailure.isEmpty()) FFailure = Reason;
        QMetaObject::invokeMethod(
            this, [this] { Abort({}); }, Qt::QueuedConnection);
    }

private:
    void CheckHeaders() {
        if (FHeadersChecked || !FFailure.isEmpty()) return;
        const QVariant Status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is not yet known; the check is left unmarked and runs again on the next
        // signal.
        if (!Status.isValid()) return;
        FHeadersChecked = true;
        const int Code = Status.toInt();
        if (Code < 200 || Code > 299) {
            const QString Reason = FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            QString Message = QStringLiteral("The server answered \"%1 %2\" for %3").arg(Code).arg(Reason, FOwner.FURL);
            if (Code >= 300 && Code <= 399) Message += QStringLiteral(" (redirections are not followed)");
            AbortLater(Message);
            return;
        }
        const QVariant Length = FReply->header(QNetworkRequest::ContentLengthHeader);
        // Only an announced length is checked here; Store counts the bytes that actually arrive.
        if (Length.isValid() && Length.toULongLong() > FRawLimit) {
            AbortLater(TooLargeMessage(FRawLimit));
            return;
        }
        // A new phase: the size is what the server announces, 0 when it gives none.
        FOwner.FPosition = 0;
        FOwner.FMax = Length.isValid() ? ClampToU32(Length.toLongLong()) : 0;
    }

    void Store() {
        if (FAborted || !FReply) return;
        CheckHeaders();
        if (FAborted) return;
        const QByteArray Chunk = FReply->readAll();
        if (Chunk.isEmpty()) return;
        // Counting before writing keeps the bound without a Content-Length. With a 16 MiB limit,
        // the chunk that brings the total to 16 MiB + 1 aborts the request and is not written.
        FStored += std::uint64_t(Chunk.size());
        if (FStored > FRawLimit) return Abort(TooLargeMessage(FRawLimit));
        if (FSink.write(Chunk) != Chunk.size()) return Abort(FSink.errorString());
    }

    void CheckTimeLimit(qint64 Elapsed) {
        if (FAborted || Elapsed < FOwner.FTotalTimeoutMs) return;
        const std::uint64_t MinRate = FOwner.FMinBytesPerSecond;
        if (MinRate == 0)
            return Abort(QStringLiteral("The transfer did not finish within %1 seconds; it was given up")
                             .arg(FOwner.FTotalTimeoutMs / 1000.0));
        // Multiplying instead of dividing keeps integers. At 10240 bytes per second and 60000 ms,
        // at least 614400 bytes must have arrived.
        if (FStored * 1000 < MinRate * std::uint64_t(Elapsed))
            Abort(
                QStringLiteral("The transfer was slower than %1 KB per second; it was given up").arg(MinRate / 1024.0));
    }

    void Progress(qint64 Received, qint64 Total) {
        FOwner.FPosition = ClampToU32(Received);
        // Max stays what the phase's start announced; Qt gives -1 where no length is known.
        if (Total < 0) FOwner.FMax = 0;
        // The call blocks until the UI handler has run; true means the handler set its Abort flag.
        if (FOwner.ReportProgress(FOwner.FPosition, FOwner.FMax)) Abort({});
    }

    TAsyncUrl& FOwner;
    QIODevice& FSink;
    std::uint64_t FRawLimit;
    QNetworkReply* FReply = nullptr;
    QString FFailure;
    bool FHeadersChecked = false;
    bool FAborted = false;
    std::uint64_t FStored = 0;
};

// Resume is queued to the creating thread's event loop, so setters called right after construction
// still apply before the thread starts.
TAsyncUrl::TAsyncUrl(bool CreateSuspended, QObject* Parent) : QThread(Parent) {
    if (!CreateSuspended)
        QMetaObject::invokeMethod(
            this, [this] { Resume(); }, Qt::QueuedConnection);
}

TAsyncUrl::~TAsyncUrl() {
    *FAlive = false;
    if (isRunning()) {
        std::unique_lock Lock(FMutex);
        // Deleted from inside one of its own handlers: release the waiting fetch thread.
        if (FRunningCall) {
            // The fetch thread is waiting in HandOver for this call; marking it done lets that
            // thread go on.
            FCallDone = true;
            FChanged.notify_all();
        }
        // Waiting for the thread while it waits for us would deadlock: run its hand-offs here.
        for (;;) {
            // The creating thread is blocked here and cannot reach RunPendingCall, so each call
            // HandOver places in the slot is run in this loop. The loop ends when run sets
            // FThreadDone.
            FChanged.wait(Lock, [this] { return FPendingCall || FThreadDone; });
            if (!FPendingCall) break;
            const TCall Call = std::move(FPendingCall);
            FPendingCall.reset();
            Lock.unlock();
            (*Call)();
            Lock.lock();
            FCallDone = true;
            FChanged.notify_all();
        }
    }
    wait();
}

// Names are matched ignoring case; "referer" replaces the value of an earlier "Referer" but keeps
// its spelling.
void TAsyncUrl::SetRequestHeader(const QByteArray& Name, const QByteArray& Value) {
    for (auto& Header : FRequestHeaders)
        if (Header.first.compare(Name, Qt::CaseInsensitive) == 0) {
            Header.second = Value;
            return;
        }
    FRequestHeaders.emplace_back(Name, Value);
}

void TAsyncUrl::SetOnProgress(TUrlProgressEvent Handler) {
    // The fetch thread reads FOnProgress in ReportProgress, so the handlers are only touched under
    // FMutex.
    std::lock_guard Lock(FMutex);
    FOnProgress = std::move(Handler);
}

void TAsyncUrl::SetOnError(TUrlErrorEvent Handler) {
    std::lock_guard Lock(FMutex);
    FOnError = std::move(Handler);
}

void TAsyncUrl::SetOnComplete(TUrlCompleteEvent Handler) {
    std::lock_guard Lock(FMutex);
    FOnComplete = std::move(Handler);
}

void TAsyncUrl::SetFreeOnTerminate(bool Value) {
    // UniqueConnection keeps repeated calls with true from connecting deleteLater twice.
    if (Value)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TAsyncUrl::Cancel() {
    // The flag is set before the lock, so a Run that has not yet published FRequest sees it at its
    // own check.
    FCancelled = true;
    std::lock_guard Lock(FMutex);
    // FRequest lives on the fetch thread, so its Abort is queued there rather than called from
    // this thread.
    if (FRequest)
        QMetaObject::invokeMethod(
            FRequest, [Request = FRequest] { Request->Abort({}); }, Qt::QueuedConnection);
}

void TAsyncUrl::HandOver(std::function<void()> Call) {
    std::unique_lock Lock(FMutex);
    // The slot holds one call. The fetch thread waits below until it has run, so handlers read
    // Content and ErrorText while that thread is paused.
    FPendingCall = std::make_shared<const std::function<void()>>(std::move(Call));
    FCallDone = false;
    FChanged.notify_all();  // a destructor waiting for the thread runs the call itself
    // This object lives on the creating thread, so the queued call runs there.
    QMetaObject::invokeMethod(
        this, [this] { RunPendingCall(); }, Qt::QueuedConnection);
    FChanged.wait(Lock, [this] { return FCallDone; });
}

void TAsyncUrl::RunPendingCall() {
    std::unique_lock Lock(FMutex);
    // The destructor may already have taken and run the call.
    if (!FPendingCall) return;  // already run by the destructor
    const TCall Call = std::move(FPendingCall);
    FPendingCall.reset();
    Lock.unlock();

    // The copy outlives this object if the handler deletes it.
    const std::shared_ptr<bool> Alive = FAlive;
    FRunningCall = true;
    (*Call)();
    if (!*Alive) return;  // the handler deleted this object; its destructor released the thread
    FRunningCall = false;
    Lock.lock();
    FCallDone = true;
    FChanged.notify_all();
}

bool TAsyncUrl::ReportProgress(std::uint32_t Position, std::uint32_t Max) {
    {
        std::lock_guard Lock(FMutex);
        // Without a handler there is no blocking round trip for each progress signal.
        if (!FOnProgress) return false;
    }
    auto Abort = std::make_shared<std::atomic<bool>>(false);
    HandOver([this, Position, Max, Abort] {
        TUrlProgressEvent Handler;
        {
            std::lock_guard Lock(FMutex);
            // The handler is read again on the creating thread; it may have been cleared since the
            // check above.
            Handler = FOnProgress;
        }
        bool WantAbort = false;
        if (Handler) Handler(this, Position, Max, WantAbort);
        if (WantAbort) *Abort = true;
    });
    return *Abort;
}

// The order is Fetch, then OnError on failure only, then OnComplete, each waited for. FThreadDone
// comes last, so the destructor's loop ends.
void TAsyncUrl::run() {
    FSuccess = false;
    try {
        Fetch();
        FSuccess = true;
    } catch (const EFetchError& Error) {
        FErrorText = Error.Message;
    } catch (const std::exception& Error) {
        FErrorText = QString::fromUtf8(Error.what());
    }
    if (!FSuccess) {
        HandOver([this] {
            TUrlErrorEvent Handler;
            {
                std::lock_guard Lock(FMutex);
                Handler = FOnError;
            }
            if (Handler) Handler(this, FErrorText);
        });
    }
    HandOver([this] {
        TUrlCompleteEvent Handler;
        {
            std::lock_guard Lock(FMutex);
            Handler = FOnComplete;
        }
        if (Handler) Handler(this, FSuccess);
    });
    std::lock_guard Lock(FMutex);
    FThreadDone = true;
    FChanged.notify_all();
}

void TAsyncUrl::Fetch() {
    // The destination is set to cdString before the failure is thrown.
    if (FContentDestination == cdFile && FContentFile.isEmpty()) {
        FContentDestination = cdString;
        Fail(QStringLiteral("ContentDestination is set to cdFile, but no valid ContentFile was entered"));
    }

    // The raw body and the decoded body are each bounded by FStringLimit.
    if (FContentDestination == cdString) {
        QBuffer Sink;
        Sink.open(QIODevice::WriteOnly);
        TRequest Request(*this, Sink, FStringLimit);
        const QByteArray Encoding = Request.Run();
        Sink.close();
        // The value is trimmed and lower-cased, so " GZip " is decoded. Any other value is kept as
        // received.
        if (Encoding.trimmed().toLower() != "gzip") {
            FContent = Sink.data();
            return;
        }
        Sink.open(QIODevice::ReadOnly);
        QBuffer Decoded;
        Decoded.open(QIODevice::WriteOnly);
        DecodeGzipDevice(Sink, Decoded, FStringLimit);
        FContent = Decoded.data();
        return;
    }

    // The raw body goes to the target name plus ".tmp". A body that is not gzip is renamed over
    // the target; a gzip body is decoded into a QSaveFile, and then the temporary file is removed.
    const QString TempFile = FContentFile + QStringLiteral(".tmp");
    QFile Sink(TempFile);
    if (!Sink.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("Cannot create %1: %2").arg(TempFile, Sink.errorString()));
    TRequest Request(*this, Sink, FFileLimit);
    const QByteArray Encoding = Request.Run();
    if (!Sink.flush()) Fail(QStringLiteral("Cannot write %1: %2").arg(TempFile, Sink.errorString()));
    Sink.close();
    if (Encoding.trimmed().toLower() != "gzip") {
        ReplaceFile(TempFile, FContentFile);
        return;
    }
    if (!Sink.open(QIODevice::ReadOnly)) Fail(QStringLiteral("Cannot read %1: %2").arg(TempFile, Sink.errorString()));
    // The decoded file is written beside the target and renamed over it only when
    // complete, so a failed decoding never leaves a half-written file in its place.
    QSaveFile Target(FContentFile);
    if (!Target.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Cannot create %1: %2").arg(FContentFile, Target.errorString()));
    DecodeGzipDevice(Sink, Target, FFileLimit);
    if (!Target.commit()) Fail(QStringLiteral("Cannot write %1: %2").arg(FContentFile, Target.errorString()));
    Sink.close();
    Sink.remove();
}

void StopFetcher(std::unique_ptr<TAsyncUrl>& Fetcher) {
    // Clearing the handlers first means no event reaches the owner, including hand-offs that the
    // destructor runs during reset. Cancel then cuts the transfer short, so the destructor's wait
    // is brief.
    if (!Fetcher) return;
    Fetcher->SetOnProgress({});
    Fetcher->SetOnError({});
    Fetcher->SetOnComplete({});
    Fetcher->Cancel();
    Fetcher.reset();
}
