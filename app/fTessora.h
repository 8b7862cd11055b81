#pragma once
// The main window: a borderless, picture-shaped form with a navigation column, a hint
// panel and a page control whose pages the other parts of the program fill.
#include "FormFades.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QMenu;
class TkbsAboutForm;
class TkbsFormDrag;

namespace Ui {
class TTessoraMainForm;
}

class TTessoraMainForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap Logo READ Logo)
public:
    explicit TTessoraMainForm(QWidget* Parent = nullptr);
    ~TTessoraMainForm() override;

    // The Welcome page's logo: the splash picture.
    QPixmap Logo() const;

    // Puts Text, centred, into the hint panel unless it is the text already shown.
    void ShowStatusHint(const QString& Text);
    // Presses the navigation button Control and releases the others; any other value
    // (nullptr included) releases them all.
    void SelectNavButton(QObject* Control);
    // Shows one page of the main page control.
    void ShowPage(QWidget* Page);
    // Brings the "Life Update" page to the front and presses "Smart &Update".
    void ShowUpdatePage();
    // Shows the About dialog, creating it on first use.
    void ShowAboutWindow();
    // The one-time steps of the first activation, then raising the secondary windows;
    // runs on every activation of the window.
    void FormActivate();

    TkbsAboutForm* AboutForm() const { return FAboutForm; }
    QMenu* AboutMenu() const { return JvPopupMenu1; }
    // The Icon Wizard window, or nullptr while the program has none.
    QWidget* IconWizard() const { return FIconWizard; }

    // Tick source of this window's fades and of the dialogs it opens.
    const TFadeClock& FadeClock() const { return FFadeClock; }
    void SetFadeClock(TFadeClock Clock) { FFadeClock = std::move(Clock); }

signals:
    // The window has closed; the application ends its message loop on it.
    void Closed();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyStyle();
    void ConnectNavigation();
    void InstallHintTracking();
    void CreateAboutMenu();
    QString HintOf(QWidget* Control) const;
    void OpenIconWizard(QObject* PressedButton);
    void ShowAboutMenu(const QPoint& GlobalPos);
    void OpenSupportMail();

    std::unique_ptr<Ui::TTessoraMainForm> ui;
    TkbsFormDrag* FDrag = nullptr;
    QMenu* JvPopupMenu1 = nullptr;
    TkbsAboutForm* FAboutForm = nullptr;
    QPointer<QWidget> FIconWizard;
    QPixmap FBackground;
    QString FLastHint;
    TFadeClock FFadeClock = TFadeClock::System();
    bool FFirstActivation = true;
    bool FClosing = false;
};
