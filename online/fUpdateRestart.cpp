/*
 * Builds the restart panel: header, two message lines and a Restart Now / Cancel row kept at the
 * left by a stretch; the page fills in the texts and handles both buttons.
 */
#include "online/fUpdateRestart.h"

TUpdateRestartForm::TUpdateRestartForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateRestartForm"));
    setWindowTitle(QStringLiteral("Restart"));
    Header = AddLabel("HeaderLabel", {}, true);
    Message1 = AddLabel("Message1Label", {});
    Message2 = AddLabel("Message2Label", {});
    QHBoxLayout* Row = AddButtonRow();
    RestartButton = AddButton(Row, "RestartButton", QStringLiteral("Restart Now"));
    CancelButton = AddButton(Row, "CancelButton", QStringLiteral("Cancel"));
    Row->addStretch();
    FLayout->addStretch();
}
