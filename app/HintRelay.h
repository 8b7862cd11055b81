#pragma once
// Passes the HTML hint of a control to the main window's hint panel: entering or moving
// over a widget that carries the dynamic property "hint" emits its text, leaving it emits
// an empty text. Hints are not shown as tool tips. Panels whose "hint" is an empty text
// clear the hint panel when the pointer is over them but not over a control with a hint.
#include <QObject>
#include <QString>

class QWidget;

class THintRelay : public QObject {
    Q_OBJECT
public:
    explicit THintRelay(QObject* Parent = nullptr) : QObject(Parent) {}
    // Watches every widget below Root (Root included) that has a "hint" property.
    void WatchHints(QWidget* Root);

signals:
    void StatusHint(const QString& Text);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
