#pragma once
// TUpdateStartForm, the start panel of the "Life Update" page: the check button, the proxy settings button and,
// below them, the newsletter subscription.
#include "online/UpdatePanel.h"

class TUpdateEmailForm;

class TUpdateStartForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateStartForm(QWidget* Parent);
    QLabel* Label2;  // "Download the latest $AppName updates."
    QPushButton* CheckButton;
    QPushButton* ConfigureButton;  // shows the proxy panel
    TUpdateEmailForm* EmailForm;
};
