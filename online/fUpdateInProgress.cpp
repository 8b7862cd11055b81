/*
 * Builds the in-progress panel: a header, a progress bar and a second message line, held at the
 * top by the closing stretch; the page fills in the texts and progress.
 */
#include "online/fUpdateInProgress.h"

TUpdateInProgressForm::TUpdateInProgressForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateInProgressForm"));
    Header = AddLabel("HeaderLabel", {}, true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(QStringLiteral("Download progress"));
    // The page passes whole percentages here, or a maximum of 0 while the length is unknown.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    FLayout->addWidget(ProgressBar);
    Message2 = AddLabel("Message2Label", {});
    FLayout->addStretch();
}
