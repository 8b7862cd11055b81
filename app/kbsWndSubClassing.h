#pragma once
// TWndSubClass: attaches behaviour to an existing widget without deriving from its class: an event
// filter that offers every event of the hooked widget to DoMessage before the widget
// sees it.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;

// Msg is the event on its way to the hooked widget; setting PrevendDefaultHandler keeps
// it from the widget.
using TOnMessageEvent = std::function<void(QEvent* Msg, bool& PrevendDefaultHandler)>;

class TWndSubClass : public QObject {
    Q_OBJECT
public:
    explicit TWndSubClass(QObject* Owner = nullptr);
    ~TWndSubClass() override;

    QWidget* HookedWnd() const { return FHookedWnd; }
    // Hooks Value (unhooking the previous widget first); nullptr leaves nothing hooked.
    // Writing the widget already hooked changes nothing.
    void SetHookedWnd(QWidget* Value);

    const TOnMessageEvent& OnMessage() const { return FOnMessage; }
    void SetOnMessage(TOnMessageEvent Value) { FOnMessage = std::move(Value); }

protected:
    // Fires OnMessage; derived classes handle the events themselves.
    virtual void DoMessage(QEvent* Msg, bool& PrevendDefaultHandler);
    void Unhook();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FHookedWnd;
    bool FHooked = false;
    TOnMessageEvent FOnMessage;
};
