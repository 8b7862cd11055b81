/*
 * Hooks a widget by installing itself as the widget's event filter, then routes each of its events
 * through DoMessage, whose flag can withhold the event from the widget.
 */
#include "kbsWndSubClassing.h"

#include <QEvent>

TWndSubClass::TWndSubClass(QObject* Owner) : QObject(Owner) {}

TWndSubClass::~TWndSubClass() { Unhook(); }

void TWndSubClass::SetHookedWnd(QWidget* Value) {
    // Same widget already hooked, or nullptr with nothing set: nothing to do.
    if (Value == FHookedWnd && (FHooked || !Value)) return;
    Unhook();
    FHookedWnd = Value;
    if (Value) {
        Value->installEventFilter(this);
        FHooked = true;
    }
}

void TWndSubClass::Unhook() {
    if (!FHooked) return;
    if (FHookedWnd) FHookedWnd->removeEventFilter(this);
    FHooked = false;
}

void TWndSubClass::DoMessage(QEvent* Msg, bool& PrevendDefaultHandler) {
    if (FOnMessage) FOnMessage(Msg, PrevendDefaultHandler);
}

bool TWndSubClass::eventFilter(QObject* Watched, QEvent* Event) {
    // Events of other objects, or any arriving after Unhook, pass unfiltered.
    if (!FHooked || Watched != FHookedWnd.data()) return QObject::eventFilter(Watched, Event);
    bool PrevendDefaultHandler = false;
    DoMessage(Event, PrevendDefaultHandler);
    return PrevendDefaultHandler;
}
