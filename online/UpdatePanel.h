#pragma once
// Shared look of the panels of the "Life Update" page: a borderless form that fills the
// page below its header, with a bold header line and text lines under it.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class TUpdatePanel : public QWidget {
public:
    explicit TUpdatePanel(QWidget* Parent) : QWidget(Parent), FLayout(new QVBoxLayout(this)) {
        FLayout->setContentsMargins(24, 12, 24, 12);
        FLayout->setSpacing(8);
        hide();
    }
    // The three texts a panel shows, where it has the labels for them.
    void ShowTexts(const QString& HeaderText, const QString& Message1Text, const QString& Message2Text) {
        if (Header) Header->setText(HeaderText);
        if (Message1) Message1->setText(Message1Text);
        if (Message2) Message2->setText(Message2Text);
    }

    QLabel* Header = nullptr;
    QLabel* Message1 = nullptr;
    QLabel* Message2 = nullptr;

protected:
    QLabel* AddLabel(const char* Name, const QString& Text, bool Bold = false) {
        auto* Label = new QLabel(Text, this);
        Label->setObjectName(QLatin1String(Name));
        Label->setWordWrap(true);
        if (Bold) {
            QFont Font = Label->font();
            Font.setBold(true);
            Font.setPointSizeF(Font.pointSizeF() * 1.25);
            Label->setFont(Font);
        }
        FLayout->addWidget(Label);
        return Label;
    }
    QPushButton* AddButton(QLayout* Row, const char* Name, const QString& Text) {
        auto* Button = new QPushButton(Text, this);
        Button->setObjectName(QLatin1String(Name));
        Button->setAccessibleName(Text);
        Row->addWidget(Button);
        return Button;
    }
    QHBoxLayout* AddButtonRow() {
        auto* Row = new QHBoxLayout;
        FLayout->addLayout(Row);
        return Row;
    }
    QVBoxLayout* FLayout;
};
