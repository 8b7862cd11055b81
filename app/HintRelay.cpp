#include "HintRelay.h"

#include <QEvent>
#include <QWidget>

void THintRelay::WatchHints(QWidget* Root) {
    if (!Root) return;
    QList<QWidget*> widgets = Root->findChildren<QWidget*>();
    widgets.prepend(Root);
    for (QWidget* widget : widgets) {
        if (!widget->property("hint").isValid()) continue;
        widget->setMouseTracking(true);
        widget->removeEventFilter(this);  // watching twice would emit twice
        widget->installEventFilter(this);
    }
}

bool THintRelay::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // The text is read at each event so a language switch is picked up.
        emit StatusHint(Watched->property("hint").toString());
        break;
    case QEvent::Leave:
        emit StatusHint(QString());
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}
