#include "PreviewPane.h"

#include "BitmapImage.h"
#include "EngineMessages.h"
#include "Skin.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace {

const char* const LoadingTextProperty = "loadingText";

// Transparent parts drawn over the usual light checkerboard, as image viewers show them.
QImage OverCheckerboard(const QImage& Image) {
    QImage Result(Image.size(), QImage::Format_RGB32);
    QPainter Painter(&Result);
    constexpr int Square = 8;
    for (int y = 0; y < Result.height(); y += Square)
        for (int x = 0; x < Result.width(); x += Square)
            Painter.fillRect(x, y, Square, Square, ((x + y) / Square) % 2 ? QColor(0xd6, 0xd6, 0xd6) : Qt::white);
    Painter.drawImage(0, 0, Image);
    return Result;
}

}  // namespace

TPreviewPane::TPreviewPane(QWidget* Panel, QLabel* Image, QAbstractButton* Button, QObject* Parent)
    : QObject(Parent), Panel4(Panel), cxImage6(Image), AdvGlowButton12(Button), FTimer2(new QTimer(this)),
      FHandOver(std::make_shared<TPreviewHandOver>()) {
    FTimer2->setObjectName(QStringLiteral("Timer2"));
    FTimer2->setInterval(HandOverInterval);
    connect(FTimer2, &QTimer::timeout, this, &TPreviewPane::Timer2Timer);
    FTimer2->start();
    connect(AdvGlowButton12, &QAbstractButton::clicked, this, &TPreviewPane::AdvGlowButton12Click);
    cxImage6->setAlignment(Qt::AlignCenter);
    // Shown while a picture loads; a text of the page, so the language files reach it.
    cxImage6->setProperty(LoadingTextProperty, QStringLiteral("Loading…"));
    cxImage6->setProperty("lngProperties",
                          QStringList{QStringLiteral("accessibleName"), QString::fromLatin1(LoadingTextProperty)});
    // A picture that cannot be shown leaves its reason in the box, wrapped to its width.
    cxImage6->setWordWrap(true);
    // The glyph of the current state; the pressed state itself is applied at activation.
    AdvGlowButton12->setIcon(Skin::Glyph(
        AdvGlowButton12->isChecked() ? Skin::TGlyph::gPreviewShown : Skin::TGlyph::gPreviewHidden, Qt::white, 16));
}

TPreviewPane::~TPreviewPane() {
    // Nothing is current any more; running builders finish on their own without waiting here.
    FHandOver->Close();
    TPreviewBuilder::Abandon(std::move(FPreviewBuilder));
    TPreviewBuilder::Abandon(std::move(FAbandonedBuilder));
}

void TPreviewPane::SetPreviewVisible(bool Value) {
    FPreviewVisible = Value;
    cxImage6->setVisible(Value);
    Panel4->setFixedHeight(Value ? ShownHeight : HiddenHeight);
    AdvGlowButton12->setIcon(
        Skin::Glyph(Value ? Skin::TGlyph::gPreviewShown : Skin::TGlyph::gPreviewHidden, Qt::white, 16));
    AdvGlowButton12->setChecked(Value);
}

void TPreviewPane::AdvGlowButton12Click() { SetPreviewVisible(!FPreviewVisible); }

void TPreviewPane::RequestPreview(const QString& FileName) {
    if (!FPreviewVisible || FileName == FLastPreviewFile) return;
    ++FPreviewBuilder_ID;
    // From here on every older builder is stale, and a result it handed over is dropped.
    FHandOver->BeginRequest(FPreviewBuilder_ID);
    // The box in device pixels, so the preview is sharp on high-density screens.
    const qreal Dpr = cxImage6->devicePixelRatioF();
    FPending = std::make_unique<TPendingRequest>(TPendingRequest{
        FileName, FPreviewBuilder_ID, qRound(cxImage6->width() * Dpr), qRound(cxImage6->height() * Dpr)});
    FLastPreviewFile = FileName;
    if (!FileName.isEmpty()) cxImage6->setText(cxImage6->property(LoadingTextProperty).toString());
    StartPendingRequest();
}

void TPreviewPane::FreeEndedBuilders() {
    // isFinished() is true once run() has returned; wait() then only joins the thread.
    for (auto* Slot : {&FPreviewBuilder, &FAbandonedBuilder})
        if (*Slot && (*Slot)->isFinished()) {
            (*Slot)->wait();
            Slot->reset();
        }
}

void TPreviewPane::StartPendingRequest() {
    FreeEndedBuilders();
    if (!FPending) return;
    if (FPreviewBuilder) {
        // Still running. With a given-up builder running too, the request waits for one of
        // them to end rather than starting a third thread.
        if (FAbandonedBuilder) return;
        FAbandonedBuilder = std::move(FPreviewBuilder);
    }
    const std::unique_ptr<TPendingRequest> Request = std::move(FPending);
    auto Builder = std::make_unique<TPreviewBuilder>();
    const std::shared_ptr<TPreviewHandOver> HandOver = FHandOver;
    // The callbacks hold the hand-over, not this pane, so a builder may outlive the pane.
    Builder->Setup(
        FHandOver, Request->FileName, Request->ID, Request->Width, Request->Height,
        [HandOver](TPreviewBuilder& B) { HandOver->PreviewDone(B); },
        [HandOver](TPreviewBuilder& B) { HandOver->PreviewFailed(B); }, FLoader);
    // Queued to this pane's thread: an ended builder is freed and a waiting request starts.
    connect(Builder.get(), &QThread::finished, this, &TPreviewPane::StartPendingRequest, Qt::QueuedConnection);
    FPreviewBuilder = std::move(Builder);
    FPreviewBuilder->start(QThread::LowPriority);
}

void TPreviewPane::Timer2Timer() {
    TBitmap Bitmap;
    std::string Reason;
    if (!FHandOver->TakeResult(Bitmap, Reason)) return;
    if (!Reason.empty()) {
        cxImage6->setText(EngineText(Reason));
        return;
    }
    ShowPreview(BitmapToImage(Bitmap));
}

void TPreviewPane::ShowPreview(const QImage& Image) {
    if (Image.isNull()) {
        cxImage6->clear();
        return;
    }
    QPixmap Pixmap = QPixmap::fromImage(Image.hasAlphaChannel() ? OverCheckerboard(Image) : Image);
    Pixmap.setDevicePixelRatio(cxImage6->devicePixelRatioF());
    cxImage6->setPixmap(Pixmap);
}

int TPreviewPane::BuilderCount() const { return int(bool(FPreviewBuilder)) + int(bool(FAbandonedBuilder)); }

bool TPreviewPane::CurrentRequestEnded() const {
    return !FPending && (!FPreviewBuilder || FPreviewBuilder->isFinished());
}
