#pragma once
// TUpdateRestartForm, the restart panel of the "Life Update" page: applies a downloaded update.
#include "online/UpdatePanel.h"

class TUpdateRestartForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateRestartForm(QWidget* Parent);
    QPushButton* RestartButton;
    QPushButton* CancelButton;
};
