#pragma once
// TPreviewBuilder, the preview builder: loads one picture on a worker thread and shrinks it into the
// preview box. Every request has a number; a builder whose number is no longer the
// current one gives up at its next check and its result is never handed over.
//
// The window and its builders meet only in a TPreviewHandOver, which both hold through a
// shared pointer: a builder the window has given up may outlive the window.
#include "engine/Bitmap.h"
#include "engine/formats/FormatReader.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TPreviewBuilder;

// The number of the current request and the slot through which the current builder hands
// its result to the UI thread.
class TPreviewHandOver {
public:
    int CurrentID() const { return FCurrentID.load(std::memory_order_acquire); }

    // UI thread: ID becomes the current request; a result not yet taken is dropped.
    void BeginRequest(int ID);
    // UI thread: no request is current any more (the window is going away).
    void Close() { BeginRequest(-1); }

    // Builder thread: the builder's bitmap (empty after a failed load) is kept when the
    // builder is still current, and dropped otherwise. Checking and storing happen under
    // one lock with BeginRequest, so a replaced builder can never slip its result in.
    void PreviewDone(TPreviewBuilder& Builder);
    void PreviewFailed(TPreviewBuilder& Builder);

    // UI thread: takes the result handed over since the last call; false when none is ready.
    // After a failed load Bitmap is empty and Reason says why (empty when no file was asked).
    bool TakeResult(TBitmap& Bitmap, std::string& Reason);

private:
    void Offer(TPreviewBuilder& Builder);

    std::atomic<int> FCurrentID{0};
    std::mutex FLock;
    bool FPreviewReady = false;
    TBitmap FResult;
    std::string FReason;
};

// Loads a picture file (the format registry's loader unless tests give another).
using TPreviewLoader =
    std::function<bool(const std::string& FileName, std::unique_ptr<TGraphic>& Graphic, std::string& Error)>;

class TPreviewBuilder : public QThread {
    Q_OBJECT
public:
    using TNotify = std::function<void(TPreviewBuilder& Builder)>;

    TPreviewBuilder();
    ~TPreviewBuilder() override;

    // Called once, before start().
    void Setup(std::shared_ptr<TPreviewHandOver> Owner, const QString& FileName, int ID, int MaxWidth, int MaxHeight,
               TNotify OnDone, TNotify OnFail, TPreviewLoader Loader = {});

    bool IsCurrent() const;
    int ID() const { return FID; }
    const QString& FileName() const { return FFileName; }
    int ScaledWidth() const { return FScaledWidth; }
    int ScaledHeight() const { return FScaledHeight; }
    // The finished preview; empty when the load failed or the picture has no pixels.
    TBitmap& Bitmap() { return FBitmap; }
    // Why the load failed, in the engine's words.
    const std::string& Error() const { return FError; }

    // Keeps a builder the window gave up while it still runs, so that closing the window
    // never waits for a load; finished ones are freed at the next call. At process exit
    // the keeper waits for the builders still running, after the windows are gone.
    static void Abandon(std::unique_ptr<TPreviewBuilder> Builder);
    static int AbandonedRunning();

protected:
    void run() override;

private:
    void NameThread();
    void BuildPreview();
    void ScaleDown();

    QString FFileName;
    std::unique_ptr<TGraphic> FPicture;
    int FScaledWidth = 0;
    int FScaledHeight = 0;
    int FID = 0;
    TBitmap FBitmap;
    std::string FError;
    int FMaxWidth = 0;
    int FMaxHeight = 0;
    TNotify FOnDone;
    TNotify FOnFail;
    std::shared_ptr<TPreviewHandOver> FOwner;
    TPreviewLoader FLoader;
};
