#pragma once
// TUpdateInProgressForm, the in-progress panel of the "Life Update" page: the download's bar.
#include "online/UpdatePanel.h"

#include <QProgressBar>

class TUpdateInProgressForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateInProgressForm(QWidget* Parent);
    QProgressBar* ProgressBar;
};
