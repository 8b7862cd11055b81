#pragma once
// TParamListBox: a small modal editor for a list of texts kept as one ";"-separated string.
#include "FormFades.h"

#include <QDialog>
#include <QPixmap>

class QLineEdit;
class QListWidget;
class QPushButton;
class TLanguageManager;
class TkbsFormDrag;

class TParamListBox : public QDialog {
    Q_OBJECT
public:
    explicit TParamListBox(QWidget* Owner = nullptr, TFadeClock Clock = TFadeClock::System());

    // "&Add": appends the edit's text unless it is empty or listed (without regard to case).
    void AddItem();
    // "&Delete": removes the selected item.
    void DeleteItem();
    // "&Replace": the selected item takes the edit's text when that is not empty.
    void ReplaceItem();
    bool Cancelled() const { return FCancelled; }

    QListWidget* ListBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void done(int Result) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CopySelectedToEdit();
    void FocusEdit();

    TkbsFormDrag* FDrag = nullptr;
    TFadeClock FClock;
    QPixmap Image6;  // the skin, painted at 0,0
    bool FFirstActivation = true;
    bool FCancelled = false;
};

// Runs the editor modally on the items of Text (split at ";"). NewText is every item
// followed by ";". True when the user confirmed and the list differs from Text once
// blanks are removed and letters lower-cased. Languages (may be nullptr) gives the dialog
// the interface language.
bool EditParamList(const QString& Text, QString& NewText, QWidget* Owner = nullptr,
                   const TFadeClock& Clock = TFadeClock::System(), TLanguageManager* Languages = nullptr);
