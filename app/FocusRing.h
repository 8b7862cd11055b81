#pragma once
// A keyboard focus mark drawn the same way on every control: a 2 px ring in the accent
// colour around the focused control, outside its own painting, so style sheets that
// flatten a control (the sidebar, the blue buttons) cannot hide it. The ring shows
// while the keyboard is in use and hides after a mouse click, as browsers do.
class QWidget;

// Installs the ring for the whole application; a second call does nothing.
void InstallFocusRing();

// The ring's widget while it is shown, else nullptr (for tests).
QWidget* ShownFocusRing();
