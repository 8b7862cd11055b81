/*
 * Builds the "None" panel: header and two message lines, then a row with a details link at the
 * left and the retry and back buttons pushed right by a stretch; the page fills in the texts and
 * decides which buttons show.
 */
#include "online/fUpdateNone.h"

TUpdateNoneForm::TUpdateNoneForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateNoneForm"));
    Header = AddLabel("HeaderLabel", {}, true);
    Message1 = AddLabel("Message1Label", {});
    Message2 = AddLabel("Message2Label", {});
    QHBoxLayout* Row = AddButtonRow();
    DetailsLink = AddButton(Row, "DetailsLink", QStringLiteral("Show Details"));
    // Flat, with a hand cursor and the style sheet below, the button looks like an underlined
    // link.
    DetailsLink->setFlat(true);
    DetailsLink->setCursor(Qt::PointingHandCursor);
    DetailsLink->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1a5fb4; background: transparent; text-decoration: underline; border: none;"
        " padding: 0; } QPushButton:hover { color: #0d3d7a; background: transparent; }"));
    Row->addStretch();
    RetryButton = AddButton(Row, "RetryButton", QStringLiteral("Try Again"));
    BackButton = AddButton(Row, "BackButton", QStringLiteral("Back"));
    FLayout->addStretch();
}
