#pragma once
// TkbsAboutForm, the About dialog: title, version and icon of the program, the vendor's web site and
// a link that writes to the support address.
#include "FormFades.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class TkbsFormDrag;

// "mailto:" link to the support address with Subject, blanks written as "%20".
QString SupportMailUrl(const QString& Subject);

class TkbsAboutForm : public QWidget {
    Q_OBJECT
public:
    // MainForm (may be nullptr) gives the dialog its place, centred on it, and colour;
    // the dialog is a top-level window owned by it.
    explicit TkbsAboutForm(QWidget* MainForm = nullptr);

    // Keeps the title inside the window: a title that runs past the right edge is
    // moved so that its right edge is 5 pixels inside.
    void FormActivate();

    void SetFadeClock(TFadeClock Clock) { FFadeClock = std::move(Clock); }
    const TFadeClock& FadeClock() const { return FFadeClock; }

    QLabel* Label1 = nullptr;  // version
    QLabel* Label2 = nullptr;  // title
    QLabel* Label3 = nullptr;  // small print
    QLabel* Label5 = nullptr;  // web site link
    QLabel* Label7 = nullptr;  // support mail link
    QLabel* Image1 = nullptr;  // program icon
    QLabel* Image2 = nullptr;  // product picture
    QPushButton* AdvGlowButton1 = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QLabel* MakeLink(const QString& Name, const QString& Text, int Top);
    QPixmap ProductPicture() const;

    TkbsFormDrag* FDrag = nullptr;
    QPixmap Image6;  // the skin, painted at 0,0
    TFadeClock FFadeClock = TFadeClock::System();
};

// Creates the dialog into Form on first use (filled with the application's title,
// version and icon), then fades it in; a visible, opaque dialog stays as it is.
void ShowAboutWindow(TkbsAboutForm*& Form, QWidget* MainForm, const TFadeClock& Clock = TFadeClock::System());
