/*
 * The log panel: a list that takes the free height, a read-only line that mirrors the current
 * item's text through currentTextChanged, and a row with a Back button.
 */
#include "online/fUpdateDebug.h"

TUpdateDebugForm::TUpdateDebugForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateDebugForm"));
    LogList = new QListWidget(this);
    LogList->setObjectName(QStringLiteral("LogList"));
    LogList->setAccessibleName(QStringLiteral("Update log"));
    FLayout->addWidget(LogList, 1);
    LineEdit = new QLineEdit(this);
    LineEdit->setObjectName(QStringLiteral("LineEdit"));
    LineEdit->setAccessibleName(QStringLiteral("Selected log line"));
    LineEdit->setReadOnly(true);
    FLayout->addWidget(LineEdit);
    connect(LogList, &QListWidget::currentTextChanged, LineEdit, &QLineEdit::setText);
    QHBoxLayout* Row = AddButtonRow();
    Row->addStretch();
    BackButton = AddButton(Row, "BackButton", QStringLiteral("Back"));
}
