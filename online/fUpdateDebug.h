#pragma once
// TUpdateDebugForm, the details panel of the "Life Update" page: the time-stamped log of the last check.
#include "online/UpdatePanel.h"

#include <QLineEdit>
#include <QListWidget>

class TUpdateDebugForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateDebugForm(QWidget* Parent);
    QListWidget* LogList;
    QLineEdit* LineEdit;  // the line clicked in the list, whole
    QPushButton* BackButton;
};
