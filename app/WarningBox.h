#pragma once
// The program's one warning box: the error's text, an OK button, the program's name as title.
#include <QString>

class QWidget;

void ShowWarningBox(QWidget* Parent, const QString& Text);
