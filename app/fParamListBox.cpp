/*
 * Edits a list of texts held as one ";"-separated string. EditParamList splits the string into
 * ListBox1, runs the dialog modally, rebuilds NewText from the list afterwards and reports whether
 * the user confirmed a real change. Inside, "&Add", "&Delete" and "&Replace" act between Edit1 and
 * the selected item, clicking or keying through the list copies the current item into Edit1, and
 * "Ok" adds any pending text before accepting. done records every way out but "Ok" as cancelled
 * and fades the dialog out; the fade in comes at first activation.
 */
#include "fParamListBox.h"

#include "LanguageManager.h"
#include "Skin.h"
#include "kbsFormDrag.h"
#include "util/TextUtils.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The mask, the painted background and the drag mask are all built from this size.
constexpr QSize DialogSize{380, 330};
constexpr int TitleHeight = 40;

// Used only to compare before and after: spaces go and letters are lower-cased, so "A; b;" becomes
// "a;b;".
QString Normalised(QString Text) {
    Text.remove(QLatin1Char(' '));
    return Text.toLower();
}

}  // namespace

TParamListBox::TParamListBox(QWidget* Owner, TFadeClock Clock)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), FClock(std::move(Clock)) {
    setObjectName(QStringLiteral("TParamListBox"));
    setWindowTitle(QStringLiteral("Edit List"));
    setFixedSize(DialogSize);
    setMask(Skin::Outline(DialogSize));
    // Painted at the ratio of the moment; paintEvent rebuilds it if the ratio differs at paint
    // time.
    Image6 = Skin::DialogBackground(DialogSize, TitleHeight, devicePixelRatioF());

    auto* Title = new QLabel(QStringLiteral("Edit List"), this);
    Title->setObjectName(QStringLiteral("Label1"));
    Title->setStyleSheet(QStringLiteral("color: white; font-size: 11pt; font-weight: bold;"));
    Title->setAttribute(Qt::WA_TransparentForMouseEvents);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Entries"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Entry text"));
    // With autoDefault off no button becomes the default when it takes focus, so Return does not
    // click one of them.
    const auto MakeButton = [this](const char* Name, const QString& Caption) {
        auto* Button = new QPushButton(Caption, this);
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setAutoDefault(false);
        return Button;
    };
    AddButton = MakeButton("AddButton", QStringLiteral("&Add"));
    DeleteButton = MakeButton("DeleteButton", QStringLiteral("&Delete"));
    ReplaceButton = MakeButton("ReplaceButton", QStringLiteral("&Replace"));
    OkButton = MakeButton("OkButton", QStringLiteral("Ok"));
    CancelButton = MakeButton("CancelButton", QStringLiteral("Cancel"));

    auto* Layout = new QGridLayout(this);
    Layout->setContentsMargins(16, 10, 16, 16);
    Layout->setVerticalSpacing(8);
    Layout->setHorizontalSpacing(10);
    Layout->addWidget(Title, 0, 0, 1, 2);
    Layout->setRowMinimumHeight(0, TitleHeight - 10);
    // The list spans rows 1 to 4 while the three buttons fill rows 1 to 3 beside its top.
    Layout->addWidget(ListBox1, 1, 0, 4, 1);
    Layout->addWidget(AddButton, 1, 1);
    Layout->addWidget(DeleteButton, 2, 1);
    Layout->addWidget(ReplaceButton, 3, 1);
    Layout->addWidget(Edit1, 5, 0);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OkButton);
    Buttons->addWidget(CancelButton);
    Layout->addLayout(Buttons, 6, 0, 1, 2);
    setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                                 " padding: 6px 14px; min-width: 70px; }"
                                 "QPushButton:hover { background: %2; }"
                                 "QListWidget, QLineEdit { background: white; border: 1px solid #d5dce6;"
                                 " border-radius: 4px; padding: 2px; color: %3; }")
                      .arg(Skin::Accent.name(), Skin::AccentDark.name(), Skin::Text.name()));

    connect(AddButton, &QPushButton::clicked, this, &TParamListBox::AddItem);
    connect(DeleteButton, &QPushButton::clicked, this, &TParamListBox::DeleteItem);
    connect(ReplaceButton, &QPushButton::clicked, this, &TParamListBox::ReplaceItem);
    // Text typed but not yet added is kept; AddItem ignores it when empty or already listed.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        AddItem();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemClicked, this, &TParamListBox::CopySelectedToEdit);
    // Key releases in the list reach eventFilter.
    ListBox1->installEventFilter(this);

    FDrag = new TkbsFormDrag(this);
    FDrag->SetMask(Skin::DialogDragMask(DialogSize, TitleHeight));
    // Frameless: the title band is the only way to move the dialog.
    FDrag->SetActive(true);
    // Centres on Owner when there is one.
    if (Owner) move(Owner->geometry().center() - rect().center());
}

// Empty text and text already listed in any case are ignored, e.g. "foo" when "Foo" is there;
// after adding, the edit's text is selected so the next entry replaces it.
void TParamListBox::AddItem() {
    const QString Text = Edit1->text();
    if (Text.isEmpty()) return;
    for (int I = 0; I < ListBox1->count(); ++I)
        if (ListBox1->item(I)->text().compare(Text, Qt::CaseInsensitive) == 0) return;
    ListBox1->addItem(Text);
    FocusEdit();
}

void TParamListBox::DeleteItem() {
    // The current item must also be selected; deleting the item removes it from the list.
    if (QListWidgetItem* Item = ListBox1->currentItem(); Item && Item->isSelected()) delete Item;
}

void TParamListBox::ReplaceItem() {
    QListWidgetItem* Item = ListBox1->currentItem();
    if (!Item || !Item->isSelected()) return;
    // An empty edit leaves the item's text as it was, but the edit still takes focus.
    if (!Edit1->text().isEmpty()) Item->setText(Edit1->text());
    FocusEdit();
}

void TParamListBox::CopySelectedToEdit() {
    // Uses the current item even when it is not selected.
    if (QListWidgetItem* Item = ListBox1->currentItem()) Edit1->setText(Item->text());
}

void TParamListBox::FocusEdit() {
    Edit1->selectAll();
    Edit1->setFocus();
}

// By key release the current item has already moved, so arrows and other keys copy the new current
// item into the edit, while Delete removes it instead. The event always goes on to QDialog.
bool TParamListBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ListBox1 && Event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
            DeleteItem();
        else
            CopySelectedToEdit();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TParamListBox::changeEvent(QEvent* Event) {
    // EditParamList starts the dialog transparent, and only its first activation fades it in;
    // later activations leave it alone.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FFirstActivation) {
        FFirstActivation = false;
        FadeInForm(this, 1000, FClock);
    }
    QDialog::changeEvent(Event);
}

void TParamListBox::done(int Result) {
    // "Cancel", Escape and any other way out but "Ok" count as cancelled.
    if (Result != Accepted) FCancelled = true;
    // Fades while still visible, before QDialog::done hides the dialog.
    if (isVisible()) FadeOutForm(this, 1500, FClock);
    QDialog::done(Result);
}

void TParamListBox::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    // Rebuilt when the device pixel ratio differs from the one it was painted at.
    if (!qFuzzyCompare(Image6.devicePixelRatio(), Dpr)) Image6 = Skin::DialogBackground(DialogSize, TitleHeight, Dpr);
    QPainter(this).drawPixmap(0, 0, Image6);
}

bool EditParamList(const QString& Text, QString& NewText, QWidget* Owner, const TFadeClock& Clock,
                   TLanguageManager* Languages) {
    // Cleared first, so it holds only the rebuilt list.
    NewText.clear();
    std::vector<std::string> Items;
    SplitAtChar(Text.toStdString(), ';', Items);
    TParamListBox Dialog(Owner, Clock);
    for (const std::string& Item : Items) Dialog.ListBox1->addItem(QString::fromStdString(Item));
    // Starts transparent so that its first activation fades it in.
    if (FormAlpha(&Dialog) == 255) SetFormAlpha(&Dialog, 0);
    // Registered only for the dialog's life; the dialog is on the stack and gone when the function
    // returns.
    if (Languages) Languages->AddForm(&Dialog);
    Dialog.exec();
    if (Languages) Languages->RemoveForm(&Dialog);
    // NewText is rebuilt even after a cancel; every item, the last included, ends in ";".
    for (int I = 0; I < Dialog.ListBox1->count(); ++I) NewText += Dialog.ListBox1->item(I)->text() + QLatin1Char(';');
    if (Dialog.Cancelled()) return false;
    // Case and blanks do not count: only a difference left after Normalised makes the result true.
    return Normalised(Text) != Normalised(NewText);
}
