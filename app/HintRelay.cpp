#include "HintRelay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

bool HasHint(const QWidget* Widget) { return Widget->property("hint").isValid(); }

// A mouse move that a child did not take bubbles up to its parents; the child's own hint
// (if it has one) wins over the hint of a surrounding panel.
bool MoveBelongsToChildWithHint(QWidget* Watched, const QPoint& Position) {
    for (QWidget* w = Watched->childAt(Position); w && w != Watched; w = w->parentWidget())
        if (HasHint(w)) return true;
    return false;
}

}  // namespace

void THintRelay::WatchHints(QWidget* Root) {
    if (!Root) return;
    QList<QWidget*> widgets = Root->findChildren<QWidget*>();
    widgets.prepend(Root);
    for (QWidget* widget : widgets) {
        if (!HasHint(widget)) continue;
        widget->setMouseTracking(true);
        widget->removeEventFilter(this);  // watching twice would emit twice
        widget->installEventFilter(this);
    }
}

bool THintRelay::eventFilter(QObject* Watched, QEvent* Event) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget) return false;
    switch (Event->type()) {
    case QEvent::MouseMove:
        if (MoveBelongsToChildWithHint(widget, static_cast<QMouseEvent*>(Event)->position().toPoint())) break;
        [[fallthrough]];
    case QEvent::Enter:
        // The text is read at each event so a language switch is picked up.
        emit StatusHint(widget->property("hint").toString());
        break;
    case QEvent::Leave: emit StatusHint(QString()); break;
    default: break;
    }
    return false;
}
