#pragma once
// Lets the user move a borderless, picture-shaped window by pressing the left button
// where its drag mask has the active colour and dragging. Where the window system offers
// it, the move is handed to the window system (Wayland ignores a window that moves itself);
// elsewhere the form follows the cursor itself.
#include "kbsWndSubClassing.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <functional>

class TkbsFormDrag;

using TOnStartMoveNotify = std::function<void(TkbsFormDrag* sender, bool& AllowDrag)>;
using TOnMoveNotify = std::function<void(TkbsFormDrag* sender)>;
using TOnEndMoveNotify = std::function<void(TkbsFormDrag* sender)>;

class TkbsFormDrag : public TWndSubClass {
    Q_OBJECT
public:
    // When Owner is a top-level window it becomes the form that is moved, and is hooked.
    explicit TkbsFormDrag(QObject* Owner = nullptr);

    // The mask covers the form's client area pixel for pixel; a copy is kept.
    const QImage& Mask() const { return FMask; }
    void SetMask(const QImage& Value);
    // True when masking is on and a mask picture is set.
    bool UseMask() const { return FUseMask && !FMask.isNull(); }
    void SetUseMask(bool Value) { FUseMask = Value; }
    // Mask colour that allows a drag (black by default); pixels must match exactly,
    // alpha included.
    QColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(const QColor& Value) { FActiveColor = Value; }
    // Switches new drags on or off; a drag under way always ends normally.
    void SetActive(bool Value) { FActive = Value; }
    bool Active() const { return FActive; }
    // True while the form follows the cursor itself; a move handed to the window system
    // is not tracked here.
    bool Dragging() const { return FDragging; }
    QWidget* Form() const { return FForm; }

    const TOnStartMoveNotify& OnStartMove() const { return FOnStartMove; }
    void SetOnStartMove(TOnStartMoveNotify Value) { FOnStartMove = std::move(Value); }
    // OnMove and OnEndMove fire only while the form follows the cursor itself.
    const TOnMoveNotify& OnMove() const { return FOnMove; }
    void SetOnMove(TOnMoveNotify Value) { FOnMove = std::move(Value); }
    const TOnEndMoveNotify& OnEndMove() const { return FOnEndMove; }
    void SetOnEndMove(TOnEndMoveNotify Value) { FOnEndMove = std::move(Value); }

protected:
    // Press, move and release of the left button drive the drag; every event still goes
    // on to the form.
    void DoMessage(QEvent* Msg, bool& PrevendDefaultHandler) override;
    // CursorPos is in screen coordinates.
    virtual bool DoMove(const QPoint& CursorPos);
    virtual bool DoStartMove(const QPoint& CursorPos);
    bool DoEndMove();
    // Asks the window system to move the form from the current press; false where it cannot.
    virtual bool StartSystemMove();

private:
    bool MaskAllowsDrag(const QPoint& CursorPos) const;

    bool FDragging = false;
    bool FUseMask = true;
    QImage FMask;
    bool FActive = false;
    QPointer<QWidget> FForm;
    int FOffsetX = 0;
    int FOffsetY = 0;
    TOnStartMoveNotify FOnStartMove;
    TOnEndMoveNotify FOnEndMove;
    TOnMoveNotify FOnMove;
    QColor FActiveColor = Qt::black;
};
