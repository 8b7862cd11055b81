/*
 * Builds the start panel: a header, two text lines and the check / configure buttons, then a
 * sunken separator line and the newsletter form. The page handles the buttons and rewrites
 * Label2's "$AppName" placeholder.
 */
#include "online/fUpdateStart.h"

#include "online/fUpdateEmail.h"

#include <QFrame>

TUpdateStartForm::TUpdateStartForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateStartForm"));
    AddLabel("Label1", QStringLiteral("Check for Updates"), true);
    // Kept as a member because the page replaces "$AppName" in its text; the other two labels are
    // not needed afterwards.
    Label2 = AddLabel("Label2", QStringLiteral("Download the latest $AppName updates."));
    AddLabel("Label3", QStringLiteral("Press \"Check for Updates\" below to look for a newer version."));
    QHBoxLayout* Row = AddButtonRow();
    CheckButton = AddButton(Row, "CheckButton", QStringLiteral("Check for Updates"));
    ConfigureButton = AddButton(Row, "ConfigureButton", QStringLiteral("Configure"));
    Row->addStretch();
    auto* Line = new QFrame(this);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    FLayout->addSpacing(12);
    FLayout->addWidget(Line);
    EmailForm = new TUpdateEmailForm(this);
    FLayout->addWidget(EmailForm);
    FLayout->addStretch();
}
