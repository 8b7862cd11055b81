/*
 * Drives the start-up splash window: ShowSplash creates it at alpha 0 and a 10 ms timer raises its
 * opacity, then CloseSplash finishes the fade-in, fades it out and frees it, all synchronously.
 * The global SplashForm links the two calls. When the desktop cannot show window opacity, a veil
 * child paints the fade itself over a grab of the desktop the splash covers.
 */
#include "TessoraSplash.h"

#include "DesktopCompositing.h"
#include "Skin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

// Set by ShowSplash; CloseSplash clears it before deleting the window.
TTessoraSplashForm* SplashForm = nullptr;

namespace {

// Round half to even, like the window fades.
int RoundAlpha(double Value) { return int(std::nearbyint(Value)); }

// Covers the splash and draws it over the desktop it hides, at the window's alpha.
class TSplashVeil : public QWidget {
public:
    TSplashVeil(QWidget* Splash, QPixmap Backdrop, QPixmap Content)
        : QWidget(Splash), FBackdrop(std::move(Backdrop)), FContent(std::move(Content)) {
        setObjectName(QStringLiteral("FadeVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(Splash->rect());
    }

protected:
    // Desktop first, then the splash at the window's alpha: at 0 only the desktop shows, at 255
    // only the splash.
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.drawPixmap(rect(), FBackdrop);
        Painter.setOpacity(FormAlpha(window()) / 255.0);
        Painter.drawPixmap(rect(), FContent);
    }

private:
    QPixmap FBackdrop;
    QPixmap FContent;
};

}  // namespace

TTessoraSplashForm::TTessoraSplashForm(TFadeClock AClock, QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Clock(std::move(AClock)) {
    setObjectName(QStringLiteral("TessoraSplashForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(Skin::SplashSize);
    setWindowTitle(QStringLiteral("Tessora"));

    const qreal Dpr = screen() ? screen()->devicePixelRatio() : 1.0;
    FPicture = Skin::SplashPicture(Dpr);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setPixmap(FPicture);
    // The picture's edges blend with the window: take the background from its corner.
    QPalette Pal = Image1->palette();
    // The corner pixel's colour fills the label around the picture.
    Pal.setColor(QPalette::Window, FPicture.toImage().pixelColor(0, 0));
    Image1->setPalette(Pal);
    Image1->setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Kestrelbay"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 11px;"));
    Label1->adjustSize();
    // Bottom-right, 12 px from the right edge and 10 px from the bottom.
    Label1->move(width() - Label1->width() - 12, height() - Label1->height() - 10);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TTessoraSplashForm::Timer1Timer);

    if (screen()) {
        move(screen()->availableGeometry().center() - rect().center());
        // The grab follows the move, so it holds the desktop exactly where the splash will appear.
        if (!DesktopShowsWindowOpacity()) UsePaintedFade(screen()->grabWindow(0, x(), y(), width(), height()));
    }
}

void TTessoraSplashForm::UsePaintedFade(const QPixmap& Backdrop) {
    // The old veil goes before grab(), so the new content shows only the picture and label.
    delete FadeVeil;
    FadeVeil = nullptr;
    FadeVeil = new TSplashVeil(this, Backdrop, grab());
    FadeVeil->show();
}

void TTessoraSplashForm::ShowAlpha(int Value) {
    SetFormAlpha(this, Value);
    repaint();
    if (FadeVeil) FadeVeil->repaint();  // the window's repaint leaves covering children alone
    // Until the window system's events run, the window is not even mapped and the new
    // opacity never reaches the compositor; user input waits for the main window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TTessoraSplashForm::Timer1Timer() { FadeInStep(); }

void TTessoraSplashForm::FadeInStep() {
    const std::uint32_t Now = Clock.Now();
    if (FadeInStart == 0) FadeInStart = Now;
    if (Alpha() == 255) {
        Timer1->stop();
        return;
    }
    int Value = 255;
    // E.g. duration 500 ms, elapsed 250 ms gives 128; scaling by 256 reaches 255 a little early,
    // at 498 ms. The unsigned subtraction stays right across a clock wrap; a zero duration jumps
    // straight to 255.
    if (FadeInDuration > 0)
        Value = std::min(255, RoundAlpha(double(std::uint32_t(Now - FadeInStart)) / FadeInDuration * 256.0));
    if (Value != Alpha()) ShowAlpha(Value);
}

bool TTessoraSplashForm::FadeOutStep() {
    const std::uint32_t Elapsed = Clock.Now() - FadeOutStart;
    int Value = 0;
    // E.g. duration 400 ms, elapsed 100 ms gives 191.25, rounded to 191.
    if (FadeOutDuration > 0) Value = std::max(0, RoundAlpha(255.0 - double(Elapsed) / FadeOutDuration * 255.0));
    if (Value != Alpha()) ShowAlpha(Value);
    // Widened to 64 bits so the sum cannot wrap; with 400 ms and a 200 ms hold this is true from
    // 601 ms on.
    return std::uint64_t(FadeOutDuration) + HoldTime < Elapsed;
}

void ShowSplash(std::uint32_t FadeInTime, std::uint32_t HoldTime, TFadeClock Clock) {
    delete SplashForm;
    SplashForm = new TTessoraSplashForm(std::move(Clock));
    // Alpha 0 is set before show(), so the first frame is not opaque.
    SetFormAlpha(SplashForm, 0);
    SplashForm->FadeInDuration = FadeInTime;
    SplashForm->FadeInStart = 0;
    SplashForm->Timer()->setInterval(10);
    SplashForm->Timer()->start();
    SplashForm->HoldTime = HoldTime;
    SplashForm->show();
}

void CloseSplash(std::uint32_t FadeOutTime) {
    TTessoraSplashForm* Splash = SplashForm;
    if (!Splash) return;
    const auto Pause = [Splash] {
        if (Splash->Clock.Pause) Splash->Clock.Pause();
    };
    // The fade-in is finished step by step here; without a Pause function the loop spins on the
    // clock.
    while (Splash->Alpha() != 255) {
        Splash->FadeInStep();
        if (Splash->Alpha() != 255) Pause();
    }
    Splash->Timer()->stop();
    Splash->FadeOutStart = Splash->Clock.Now();
    Splash->FadeOutDuration = FadeOutTime;
    while (!Splash->FadeOutStep()) Pause();
    // The global is cleared before the delete, so nothing reaches a freed splash.
    Splash->close();
    SplashForm = nullptr;
    delete Splash;
}

bool HasWizardSwitch(const QStringList& Arguments) {
    // Every argument counts, the program path and anything after "--" included.
    for (const QString& Argument : Arguments)
        if (Argument.toLower() == QLatin1String("-w")) return true;
    return false;
}
