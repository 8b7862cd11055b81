/*
 * Draws the keyboard focus ring as a separate transparent child of the focused control's top-level
 * window, a few pixels larger than the control, so the control's own painting cannot cover it. One
 * tracker object, installed as an event filter on the whole application, learns the target from
 * QApplication::focusChanged. Key presses and mouse presses turn keyboard mode on or off, and
 * geometry and visibility events on the target or any of its ancestors re-place the ring.
 * InstallFocusRing needs an existing QApplication, because the tracker is parented to qApp.
 */
#include "FocusRing.h"

#include "Skin.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

constexpr int RingWidth = 2;
constexpr int RingGap = 1;  // between the control's edge and the ring
// The ring's rectangle grows by 3 px on each side, which leaves a 1 px gap between the control and
// the 2 px stroke.
constexpr int RingMargin = RingWidth + RingGap;

class TRingWidget : public QWidget {
public:
    explicit TRingWidget(QWidget* Parent) : QWidget(Parent) {
        setObjectName(QStringLiteral("FocusRing"));
        // Clicks on the ring's area go through to the control beneath, and NoFocus keeps the ring
        // from taking focus and so becoming its own target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        QPen Pen(Skin::Accent, RingWidth);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half its width (1 px) keeps the whole 2
        // px stroke inside the widget instead of clipping its outer half.
        const qreal Half = RingWidth / 2.0;
        P.drawRoundedRect(QRectF(rect()).adjusted(Half, Half, -Half, -Half), 7, 7);
    }
};

// Watches the whole application (one event filter on it sees every widget's events).
class TFocusRingTracker : public QObject {
public:
    explicit TFocusRingTracker(QObject* Parent) : QObject(Parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { Follow(Now); });
    }

    QWidget* Shown() const { return FRing && FRing->isVisible() ? FRing.data() : nullptr; }

protected:
    // Every event goes on to its receiver, because the filter always returns false; it only
    // watches.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        // Only the first key press after mouse use re-places the ring; later key presses find
        // FKeyboard already true.
        case QEvent::KeyPress:
            if (!FKeyboard) {
                FKeyboard = true;
                Place();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (FKeyboard) {
                FKeyboard = false;
                Place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            // The control itself or a box around it (a page scrolled, a lent control's new home).
            if (FTarget && Watched->isWidgetType() &&
                (Watched == FTarget || static_cast<QWidget*>(Watched)->isAncestorOf(FTarget)))
                Place();
            break;
        default: break;
        }
        return false;
    }

private:
    void Follow(QWidget* Now) {
        FTarget = Now;
        Place();
    }

    // Popups (menus, combo lists) mark their current item themselves.
    static bool TakesRing(const QWidget* Target) {
        // Hidden controls, controls inside a popup window and a top-level window itself get no
        // ring.
        return Target && Target->isVisible() && !(Target->window()->windowType() == Qt::Popup) &&
               Target != Target->window();
    }

    void Place() {
        if (!FKeyboard || !TakesRing(FTarget)) {
            if (FRing) FRing->hide();
            return;
        }
        QWidget* Window = FTarget->window();
        // The QPointer is null once the ring was deleted along with its old window. When focus
        // moves to another window, the ring is recreated there, because a child widget can paint
        // only inside its parent.
        if (!FRing || FRing->parentWidget() != Window) {
            delete FRing;
            FRing = new TRingWidget(Window);
        }
        const QPoint TopLeft = FTarget->mapTo(Window, QPoint(0, 0));
        // Example: a 100x30 control at (10,20) in its window gets a ring at (7,17) sized 106x36.
        FRing->setGeometry(QRect(TopLeft, FTarget->size()).adjusted(-RingMargin, -RingMargin, RingMargin, RingMargin));
        // Raising keeps siblings created or raised after the ring from covering it.
        FRing->raise();
        FRing->show();
        FRing->update();
    }

    QPointer<QWidget> FTarget;
    QPointer<TRingWidget> FRing;
    bool FKeyboard = false;
};

TFocusRingTracker* Tracker = nullptr;

}  // namespace

void InstallFocusRing() {
    if (Tracker) return;
    Tracker = new TFocusRingTracker(qApp);
    qApp->installEventFilter(Tracker);
    // The tracker dies with qApp; clearing the pointer then makes ShownFocusRing return nullptr
    // and lets InstallFocusRing install again.
    QObject::connect(Tracker, &QObject::destroyed, [] { Tracker = nullptr; });
}

QWidget* ShownFocusRing() { return Tracker ? Tracker->Shown() : nullptr; }
