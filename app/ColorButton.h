#pragma once
// A colour drop-down button: the menu offers "No Color", "Automatic", a grid of colours
// and "Other Colors..." (the system colour dialog). The menu can be torn off into a
// floating "Color Window". The button's face shows the selected colour.
//
// Signals: ColorChosen after every choice in the menu; clicked() (from QToolButton) when
// the face itself is pressed. The menu texts are properties so the language files reach
// them (they are listed in the dynamic property "lngProperties").
#include <QColor>
#include <QToolButton>

class QMenu;
class QGridLayout;

class TColorButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString noColorCaption READ NoColorCaption WRITE SetNoColorCaption)
    Q_PROPERTY(QString automaticCaption READ AutomaticCaption WRITE SetAutomaticCaption)
    Q_PROPERTY(QString otherColorsCaption READ OtherColorsCaption WRITE SetOtherColorsCaption)
    Q_PROPERTY(QString colorWindowCaption READ ColorWindowCaption WRITE SetColorWindowCaption)
    Q_PROPERTY(QString dragBarHint READ DragBarHint WRITE SetDragBarHint)
public:
    enum TChoice { chNoColor, chAutomatic, chColor };

    explicit TColorButton(QWidget* Parent = nullptr);

    TChoice Choice() const { return FChoice; }
    // As wide as the widest caption it can show, so a choice never moves its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The chosen colour; invalid for "No Color" and "Automatic".
    QColor SelectedColor() const { return FChoice == chColor ? FColor : QColor(); }
    void SelectNoColor();
    void SelectAutomatic();
    void SelectColor(const QColor& Color);

    // The colours of the grid, row by row.
    static const QList<QColor>& GridColors();

    QString NoColorCaption() const;
    void SetNoColorCaption(const QString& Text);
    QString AutomaticCaption() const;
    void SetAutomaticCaption(const QString& Text);
    QString OtherColorsCaption() const;
    void SetOtherColorsCaption(const QString& Text);
    QString ColorWindowCaption() const;
    void SetColorWindowCaption(const QString& Text);
    QString DragBarHint() const { return FDragBarHint; }
    void SetDragBarHint(const QString& Text) { FDragBarHint = Text; }

signals:
    void ColorChosen();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Choose(TChoice Choice, const QColor& Color);
    void ChooseOtherColor();
    void UpdateFace();
    QWidget* BuildGrid();

    TChoice FChoice = chAutomatic;
    QColor FColor;
    QMenu* FMenu;
    QAction* FNoColorAction;
    QAction* FAutomaticAction;
    QAction* FOtherColorsAction;
    QString FDragBarHint;
};
