#include "clPreviewBuilder.h"

#include "BitmapImage.h"
#include "engine/Resampler.h"
#include "engine/srGraphics.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Builders given up by windows that are gone. Destroyed after everything the builders use
// (it is created after the format registry they have already loaded through), so its
// destructor may wait for them.
class TAbandonedBuilders {
public:
    ~TAbandonedBuilders() {
        std::lock_guard<std::mutex> Guard(FLock);
        for (auto& Builder : FBuilders) Builder->wait();
    }
    void Add(std::unique_ptr<TPreviewBuilder> Builder) {
        std::lock_guard<std::mutex> Guard(FLock);
        Prune();
        FBuilders.push_back(std::move(Builder));
    }
    int Running() {
        std::lock_guard<std::mutex> Guard(FLock);
        Prune();
        return int(FBuilders.size());
    }

private:
    void Prune() {
        std::erase_if(FBuilders, [](const std::unique_ptr<TPreviewBuilder>& Builder) {
            if (!Builder->isFinished()) return false;
            Builder->wait();  // returns at once; lets the thread leave its last frames
            return true;
        });
    }
    std::mutex FLock;
    std::vector<std::unique_ptr<TPreviewBuilder>> FBuilders;
};

TAbandonedBuilders& AbandonedBuilders() {
    static TAbandonedBuilders Keeper;
    return Keeper;
}

}  // namespace

void TPreviewHandOver::BeginRequest(int ID) {
    std::lock_guard<std::mutex> Guard(FLock);
    FCurrentID.store(ID, std::memory_order_release);
    FPreviewReady = false;
    FResult = TBitmap();
    FReason.clear();
}

void TPreviewHandOver::Offer(TPreviewBuilder& Builder) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (Builder.ID() != FCurrentID.load(std::memory_order_relaxed)) return;  // replaced: discarded
    FResult = std::move(Builder.Bitmap());
    FReason = Builder.Error();
    FPreviewReady = true;
}

void TPreviewHandOver::PreviewDone(TPreviewBuilder& Builder) { Offer(Builder); }

void TPreviewHandOver::PreviewFailed(TPreviewBuilder& Builder) {
    Builder.Bitmap() = TBitmap();
    Offer(Builder);
}

bool TPreviewHandOver::TakeResult(TBitmap& Bitmap, std::string& Reason) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FPreviewReady) return false;
    FPreviewReady = false;
    Bitmap = std::move(FResult);
    FResult = TBitmap();
    Reason = std::move(FReason);
    FReason.clear();
    return true;
}

TPreviewBuilder::TPreviewBuilder() = default;

TPreviewBuilder::~TPreviewBuilder() {
    // Owners free a builder only after it has ended; this keeps a mistake from aborting.
    wait();
}

void TPreviewBuilder::Setup(std::shared_ptr<TPreviewHandOver> Owner, const QString& FileName, int ID, int MaxWidth,
                            int MaxHeight, TNotify OnDone, TNotify OnFail, TPreviewLoader Loader) {
    FOwner = std::move(Owner);
    FFileName = FileName;
    FID = ID;
    FMaxWidth = MaxWidth;
    FMaxHeight = MaxHeight;
    FOnDone = std::move(OnDone);
    FOnFail = std::move(OnFail);
    FLoader = Loader ? std::move(Loader) : TPreviewLoader(LoadGraphicFile);
    NameThread();
}

bool TPreviewBuilder::IsCurrent() const { return FOwner && FOwner->CurrentID() == FID; }

void TPreviewBuilder::NameThread() {
    // Qt gives the system thread this name when it starts, for debuggers and process lists.
    setObjectName(QStringLiteral("previewer"));
}

void TPreviewBuilder::run() {
    try {
        BuildPreview();
    } catch (const std::exception& E) {
        // Out of memory while shrinking a huge picture: the preview stays empty.
        FPicture.reset();
        FBitmap = TBitmap();
        FError = E.what();
        if (IsCurrent() && FOnFail) FOnFail(*this);
    }
}

void TPreviewBuilder::BuildPreview() {
    if (!IsCurrent()) return;
    std::string Error;
    if (!FLoader(FFileName.toStdString(), FPicture, Error) || !FPicture) {
        FPicture.reset();
        // No file (nothing selected) has nothing to explain.
        if (!FFileName.isEmpty()) FError = Error;
        if (FOnFail) FOnFail(*this);
        return;
    }
    const bool Shrink = GetShrinkSize(&FPicture->Image, FMaxWidth, FMaxHeight, FScaledWidth, FScaledHeight);
    if (Shrink) {
        ScaleDown();
    } else if (IsCurrent()) {
        FBitmap = TBitmap();
        if (FPicture->Kind == TGraphic::TKind::Raster)
            FBitmap = std::move(FPicture->Image);  // it fits already: handed over, not copied
        else if (TBitmap Drawn; GraphicToBitmap(FPicture.get(), Drawn))
            FBitmap = std::move(Drawn);
    }
    // The full-size picture goes before the hand-over, so no preview keeps it.
    FPicture.reset();
    if (FOnDone) FOnDone(*this);
}

void TPreviewBuilder::ScaleDown() {
    if (!IsCurrent()) return;
    FBitmap = TBitmap();
    // Plain stretching drops alpha and lets the colour under transparent pixels show.
    if (FPicture->Kind == TGraphic::TKind::Raster && UsesAlpha(FPicture->Image)) {
        std::vector<std::optional<TBitmap>> Shrunk = TVisibleResampler(FPicture->Image, std::nullopt, sfBox)
                                                         .Resample({TResampleSize{FScaledWidth, FScaledHeight}});
        if (!Shrunk.empty() && Shrunk.front()) {
            FBitmap = std::move(*Shrunk.front());
            return;
        }
    }
    if (IsCurrent()) StretchGraphic(FScaledWidth, FScaledHeight, sfBox, FBitmap, *FPicture, 0);
}

void TPreviewBuilder::Abandon(std::unique_ptr<TPreviewBuilder> Builder) {
    if (Builder) AbandonedBuilders().Add(std::move(Builder));
}

int TPreviewBuilder::AbandonedRunning() { return AbandonedBuilders().Running(); }
