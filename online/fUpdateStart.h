#pragma once
// Start panel of the "Life Update" page: the check button and the proxy settings button.
#include "online/UpdatePanel.h"

class TUpdateStartForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateStartForm(QWidget* Parent);
    QLabel* Label2;  // "Download the latest $AppName updates."
    QPushButton* CheckButton;
    QPushButton* ConfigureButton;  // shows the proxy panel
};
