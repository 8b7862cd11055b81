#pragma once
// TTessoraSplashForm, the start-up splash window: fades in while the main window is being built, then
// fades out and closes before the main window appears.
#include "FormFades.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>

class QLabel;
class QTimer;

class TTessoraSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TTessoraSplashForm(TFadeClock Clock = TFadeClock::System(), QWidget* Parent = nullptr);

    // One step of each fade; FadeOutStep returns true once the fade-out and the hold
    // time are over.
    void FadeInStep();
    bool FadeOutStep();

    int Alpha() const { return FormAlpha(this); }
    // Without a compositing manager the desktop does not show window opacity: the splash
    // then paints its fade itself, over Backdrop, the desktop it covers.
    void UsePaintedFade(const QPixmap& Backdrop);
    bool PaintedFade() const { return FadeVeil != nullptr; }
    const QPixmap& Picture() const { return FPicture; }
    QTimer* Timer() const { return Timer1; }

    // Tick of the first fade-in step; 0 until that step runs.
    std::uint32_t FadeInStart = 0;
    std::uint32_t FadeInDuration = 0;
    std::uint32_t HoldTime = 0;
    std::uint32_t FadeOutStart = 0;
    std::uint32_t FadeOutDuration = 0;
    // Tick source of the fades; tests inject one whose Pause advances time.
    TFadeClock Clock;

private:
    void Timer1Timer();
    void ShowAlpha(int Value);

    QPixmap FPicture;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;
    QWidget* FadeVeil = nullptr;
};

// The current splash window; empty when none.
extern TTessoraSplashForm* SplashForm;

// Creates and shows the splash at alpha 0; its timer fades it in every 10 ms.
void ShowSplash(std::uint32_t FadeInTime, std::uint32_t HoldTime, TFadeClock Clock = TFadeClock::System());
// Finishes the fade-in, fades out over FadeOutTime plus the hold time, then closes and
// frees the splash. Does nothing without a splash.
void CloseSplash(std::uint32_t FadeOutTime);

// True when one of the command-line arguments (the program path included) is "-w" in
// any letter case: the program then starts with the Icon Wizard.
bool HasWizardSwitch(const QStringList& Arguments);
