#include "TessoraSplash.h"

#include "Skin.h"

#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

TTessoraSplashForm* SplashForm = nullptr;

namespace {

// Round half to even, like the window fades.
int RoundAlpha(double Value) { return int(std::nearbyint(Value)); }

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
    Pal.setColor(QPalette::Window, FPicture.toImage().pixelColor(0, 0));
    Image1->setPalette(Pal);
    Image1->setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Kestrelbay"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 11px;"));
    Label1->adjustSize();
    Label1->move(width() - Label1->width() - 12, height() - Label1->height() - 10);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TTessoraSplashForm::Timer1Timer);

    if (screen()) move(screen()->availableGeometry().center() - rect().center());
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
    if (FadeInDuration > 0)
        Value = std::min(255, RoundAlpha(double(std::uint32_t(Now - FadeInStart)) / FadeInDuration * 256.0));
    if (Value != Alpha()) {
        SetFormAlpha(this, Value);
        repaint();
    }
}

bool TTessoraSplashForm::FadeOutStep() {
    const std::uint32_t Elapsed = Clock.Now() - FadeOutStart;
    int Value = 0;
    if (FadeOutDuration > 0) Value = std::max(0, RoundAlpha(255.0 - double(Elapsed) / FadeOutDuration * 255.0));
    if (Value != Alpha()) {
        SetFormAlpha(this, Value);
        repaint();
    }
    return std::uint64_t(FadeOutDuration) + HoldTime < Elapsed;
}

void ShowSplash(std::uint32_t FadeInTime, std::uint32_t HoldTime, TFadeClock Clock) {
    delete SplashForm;
    SplashForm = new TTessoraSplashForm(std::move(Clock));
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
    while (Splash->Alpha() != 255) {
        Splash->FadeInStep();
        if (Splash->Alpha() != 255) Pause();
    }
    Splash->Timer()->stop();
    Splash->FadeOutStart = Splash->Clock.Now();
    Splash->FadeOutDuration = FadeOutTime;
    while (!Splash->FadeOutStep()) Pause();
    Splash->close();
    SplashForm = nullptr;
    delete Splash;
}

bool HasWizardSwitch(const QStringList& Arguments) {
    for (const QString& Argument : Arguments)
        if (Argument.toLower() == QLatin1String("-w")) return true;
    return false;
}
