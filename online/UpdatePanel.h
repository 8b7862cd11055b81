#pragma once
// Shared look of the panels of the "Life Update" page: a borderless form that fills the
// page below its header, with a bold header line and text lines under it.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// A word-wrapped label; with a BoldScale above 0 bold, its font scaled by that factor.
inline QLabel* NewPanelLabel(QWidget* Parent, const char* Name, const QString& Text, double BoldScale) {
    auto* Label = new QLabel(Text, Parent);
    Label->setObjectName(QLatin1String(Name));
    Label->setWordWrap(true);
    if (BoldScale > 0) {
        QFont Font = Label->font();
        Font.setBold(true);
        Font.setPointSizeF(Font.pointSizeF() * BoldScale);
        Label->setFont(Font);
    }
    return Label;
}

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
        QLabel* Label = NewPanelLabel(this, Name, Text, Bold ? 1.25 : 0.0);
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
