/*
 * Turns left-button events of the hooked window into a window move. A press starts a drag only
 * when the helper is active, the pressed mask pixel (if a mask is used) has the active colour, and
 * OnStartMove does not veto it. The move then goes to the window system if it accepts. Otherwise
 * the press offset is stored, and each mouse move places the form under the cursor until the
 * release.
 */
#include "kbsFormDrag.h"

#include <QMouseEvent>
#include <QWindow>

#include <cmath>

TkbsFormDrag::TkbsFormDrag(QObject* Owner) : TWndSubClass(Owner) {
    auto* OwnerWidget = qobject_cast<QWidget*>(Owner);
    // Any other owner leaves FForm null, and every press is then refused.
    if (OwnerWidget && OwnerWidget->isWindow()) {
        FForm = OwnerWidget;
        SetHookedWnd(OwnerWidget);
    }
}

void TkbsFormDrag::SetMask(const QImage& Value) {
    // One format, so that pixel() compares like with like whatever the source was.
    FMask = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
}

void TkbsFormDrag::DoMessage(QEvent* Msg, bool& /*PrevendDefaultHandler*/) {
    switch (Msg->type()) {
    case QEvent::MouseButtonPress: {
        auto* Mouse = static_cast<QMouseEvent*>(Msg);
        if (Mouse->button() == Qt::LeftButton) DoStartMove(Mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: DoMove(static_cast<QMouseEvent*>(Msg)->globalPosition().toPoint()); break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(Msg)->button() == Qt::LeftButton) DoEndMove();
        break;
    default: break;
    }
}

bool TkbsFormDrag::MaskAllowsDrag(const QPoint& CursorPos) const {
    if (!FForm) return false;
    const QPoint Client = FForm->mapFromGlobal(CursorPos);
    // A mask drawn for a high-DPI screen has more pixels than the client area.
    const qreal Ratio = FMask.devicePixelRatio();
    // At ratio 2 the client point (10, 7) reads mask pixel (20, 14); a point outside the mask
    // refuses the drag.
    const QPoint Pixel(int(std::floor(Client.x() * Ratio)), int(std::floor(Client.y() * Ratio)));
    if (!FMask.valid(Pixel)) return false;
    return FMask.pixel(Pixel) == FActiveColor.rgba();
}

bool TkbsFormDrag::DoStartMove(const QPoint& CursorPos) {
    if (!FActive || !FForm) return false;
    bool Allow = UseMask() ? MaskAllowsDrag(CursorPos) : true;
    if (Allow && FOnStartMove) FOnStartMove(this, Allow);
    if (!Allow) return false;
    if (StartSystemMove()) return true;
    FDragging = true;
    // Example: a form at (100, 50) and a press at (130, 60) give the offset (30, 10); a later
    // cursor at (200, 90) puts the form at (170, 80).
    FOffsetX = CursorPos.x() - FForm->x();
    FOffsetY = CursorPos.y() - FForm->y();
    return true;
}

bool TkbsFormDrag::StartSystemMove() {
    QWindow* Window = FForm ? FForm->windowHandle() : nullptr;
    return Window && Window->startSystemMove();
}

bool TkbsFormDrag::DoMove(const QPoint& CursorPos) {
    if (!FDragging || !FForm) return false;
    FForm->move(CursorPos.x() - FOffsetX, CursorPos.y() - FOffsetY);
    if (FOnMove) FOnMove(this);
    return true;
}

bool TkbsFormDrag::DoEndMove() {
    if (!FDragging) return false;
    FDragging = false;
    if (FOnEndMove) FOnEndMove(this);
    return true;
}
