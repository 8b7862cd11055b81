#pragma once
// TUpdateNoneForm, the "None" panel of the "Life Update" page: no update found, a failed check or a failed update.
#include "online/UpdatePanel.h"

class TUpdateNoneForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateNoneForm(QWidget* Parent);
    QPushButton* DetailsLink;  // shown only when errors were logged
    QPushButton* RetryButton;  // likewise: checks again
    QPushButton* BackButton;
};
