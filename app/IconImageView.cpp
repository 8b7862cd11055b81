/*
 * Draws one icon image in a rounded white frame, centred with a 6-pixel margin. ImageRect works
 * out the drawn size in device pixels, and paintEvent draws the frame, the optional checkerboard
 * and the image into that rectangle. SetImage and SetCheckerboard only store their value and
 * schedule a repaint.
 */
#include "IconImageView.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int FrameMargin = 6;
constexpr int CheckerCell = 6;

}  // namespace

TIconImageView::TIconImageView(QWidget* Parent) : QWidget(Parent) {}

void TIconImageView::SetImage(const QImage& Image) {
    FImage = Image;
    update();
}

void TIconImageView::SetCheckerboard(bool Value) {
    FCheckerboard = Value;
    update();
}

QRect TIconImageView::ImageRect() const {
    if (FImage.isNull()) return {};
    const QRect Box = rect().adjusted(FrameMargin, FrameMargin, -FrameMargin, -FrameMargin);
    // Device pixels: at 2x an image fills the box twice as finely, never blurred.
    const qreal Dpr = devicePixelRatioF();
    const QSizeF Device(Box.width() * Dpr, Box.height() * Dpr);
    QSizeF Shown;
    // Example: a 32-pixel image in a 100-pixel box at ratio 2 has 200 device pixels, factor 6, and
    // is drawn 192 device or 96 logical pixels wide.
    if (FImage.width() <= Device.width() && FImage.height() <= Device.height()) {
        const int Factor =
            FCheckerboard
                ? std::max(1, int(std::min(Device.width() / FImage.width(), Device.height() / FImage.height())))
                : 1;
        Shown = QSizeF(FImage.width() * Factor / Dpr, FImage.height() * Factor / Dpr);
    } else {
        Shown = QSizeF(FImage.size()).scaled(QSizeF(Box.size()), Qt::KeepAspectRatio);
    }
    // At least one pixel each way, so a very flat image still gets a non-empty rectangle.
    const QSize Size(std::max(1, qRound(Shown.width())), std::max(1, qRound(Shown.height())));
    return QRect(Box.center() - QPoint(Size.width() / 2, Size.height() / 2), Size);
}

void TIconImageView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QColor(0xdf, 0xe5, 0xee));
    P.setBrush(Qt::white);
    // The half-pixel inset keeps the one-pixel outline on whole pixels.
    P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRect Target = ImageRect();
    if (Target.isEmpty()) return;
    P.setRenderHint(QPainter::Antialiasing, false);
    if (FCheckerboard) {
        P.setPen(Qt::NoPen);
        P.fillRect(Target, QColor(0xf4, 0xf4, 0xf4));
        for (int y = 0; y < Target.height(); y += CheckerCell)
            for (int x = (y / CheckerCell) % 2 * CheckerCell; x < Target.width(); x += 2 * CheckerCell)
                P.fillRect(QRect(Target.left() + x, Target.top() + y, CheckerCell, CheckerCell).intersected(Target),
                           QColor(0xd6, 0xd6, 0xd6));
    }
    // Nearest-neighbour sampling whenever the image is drawn at or above its own size; smoothing
    // only when it is shrunk.
    const bool Enlarged = Target.width() * devicePixelRatioF() >= FImage.width();
    P.setRenderHint(QPainter::SmoothPixmapTransform, !Enlarged);
    P.drawImage(Target, FImage);
}
