/*
 * Builds the proxy panel and converts between its fields and a TProxyData record. Two radio
 * buttons choose direct connection or a proxy, and the four labelled fields are enabled only while
 * the proxy button is checked. The password note under the fields takes its wording from hidden
 * labels, which act as translatable templates with a %1 for the keyring's message. Kind and reason
 * are remembered, so RefreshTexts can rebuild the note after a language change.
 */
#include "online/fUpdateProxy.h"

#include "util/TextUtils.h"

#include <QGridLayout>

TUpdateProxyForm::TUpdateProxyForm(QWidget* Parent) : TUpdatePanel(Parent) {
    setObjectName(QStringLiteral("UpdateProxyForm"));
    setWindowTitle(QStringLiteral("Proxy properties"));
    Header = AddLabel("HeaderLabel", QStringLiteral("Proxy properties"), true);
    RadioButton1 = new QRadioButton(QStringLiteral("Use direct connection"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // Direct connection is the default, so the fields start disabled once UpdateEnabling runs at
    // the end of the constructor.
    RadioButton1->setChecked(true);
    FLayout->addWidget(RadioButton1);
    RadioButton2 = new QRadioButton(QStringLiteral("Use proxy settings"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    FLayout->addWidget(RadioButton2);

    auto* Grid = new QGridLayout;
    Grid->setContentsMargins(24, 0, 0, 0);
    Grid->setColumnStretch(1, 1);
    FLayout->addLayout(Grid);
    // Each call puts a label and its edit in a new grid row below the rows added so far, so the
    // rows follow the call order. The buddy link ties the label to the edit, and both go into
    // FProxyControls so that UpdateEnabling covers them.
    const auto AddField = [&](const char* LabelName, const QString& Caption, const char* EditName,
                              const QString& AccessibleName) {
        const int Row = Grid->rowCount();
        auto* Label = new QLabel(Caption, this);
        Label->setObjectName(QLatin1String(LabelName));
        auto* Edit = new QLineEdit(this);
        Edit->setObjectName(QLatin1String(EditName));
        Edit->setAccessibleName(AccessibleName);
        Label->setBuddy(Edit);
        Grid->addWidget(Label, Row, 0);
        Grid->addWidget(Edit, Row, 1);
        FProxyControls << Label << Edit;
        return Edit;
    };
    ServerEdit = AddField("Label1", QStringLiteral("Proxy Server :"), "ServerEdit", QStringLiteral("Proxy server"));
    PortEdit = AddField("Label2", QStringLiteral("Port :"), "PortEdit", QStringLiteral("Port"));
    // Shown until SetFields writes the stored port.
    PortEdit->setText(QStringLiteral("8080"));
    UserEdit = AddField("Label3", QStringLiteral("Proxy User ID :"), "UserEdit", QStringLiteral("Proxy user ID"));
    PasswordEdit =
        AddField("Label4", QStringLiteral("Proxy Password :"), "PasswordEdit", QStringLiteral("Proxy password"));
    PasswordEdit->setEchoMode(QLineEdit::Password);

    PasswordNote = AddLabel("PasswordNote", {});
    PasswordNote->setStyleSheet(QStringLiteral("color: #9a3412;"));
    // Stays hidden until ShowPasswordNote gets a non-empty reason.
    PasswordNote->hide();
    // Its text is made from the hidden labels below, so the language files leave it alone.
    PasswordNote->setProperty("lngProperties", QStringList());
    // The three templates below take the keyring's message at %1 through PasswordNoteText;
    // LABEL_SETTINGS_NOT_SAVED has no %1 and the page uses its text as it stands.
    LABEL_PASSWORD_NOT_READ =
        AddLabel("LABEL_PASSWORD_NOT_READ",
                 QStringLiteral("The saved password could not be read from the keyring (%1). A password typed here "
                                "is used until Tessora closes."));
    LABEL_PASSWORD_NOT_READ->hide();
    LABEL_PASSWORD_NOT_SAVED = AddLabel(
        "LABEL_PASSWORD_NOT_SAVED",
        QStringLiteral("The password could not be stored in the keyring (%1). It is kept until Tessora closes."));
    LABEL_PASSWORD_NOT_SAVED->hide();
    LABEL_PLAIN_PASSWORD_DROPPED = AddLabel(
        "LABEL_PLAIN_PASSWORD_DROPPED",
        QStringLiteral("A password that an older version kept in the clear was removed from the settings file; the "
                       "keyring could not take it (%1). It is used until Tessora closes."));
    LABEL_PLAIN_PASSWORD_DROPPED->hide();
    LABEL_SETTINGS_NOT_SAVED =
        AddLabel("LABEL_SETTINGS_NOT_SAVED",
                 QStringLiteral("The proxy settings could not be saved. They are kept until Tessora closes."));
    LABEL_SETTINGS_NOT_SAVED->hide();

    QHBoxLayout* Buttons = AddButtonRow();
    SaveButton = AddButton(Buttons, "SaveButton", QStringLiteral("Save and continue"));
    CancelButton = AddButton(Buttons, "CancelButton", QStringLiteral("Cancel"));
    Buttons->addStretch();
    FLayout->addStretch();

    // The radio buttons were set before these connections, so the call below applies the starting
    // state; after that, any switch re-evaluates the fields.
    connect(RadioButton1, &QRadioButton::toggled, this, &TUpdateProxyForm::UpdateEnabling);
    connect(RadioButton2, &QRadioButton::toggled, this, &TUpdateProxyForm::UpdateEnabling);
    UpdateEnabling();
}

void TUpdateProxyForm::UpdateEnabling() {
    // Example: with "Use proxy settings" checked, all eight controls are enabled; with direct
    // connection, all of them are disabled.
    for (QWidget* Control : FProxyControls) Control->setEnabled(RadioButton2->isChecked());
}

void TUpdateProxyForm::SetFields(const TProxyData& Proxy) {
    ServerEdit->setText(Proxy.Server);
    PortEdit->setText(QString::number(Proxy.Port));
    UserEdit->setText(Proxy.UserName);
    PasswordEdit->setText(Proxy.Password);
    (Proxy.Enabled ? RadioButton2 : RadioButton1)->setChecked(true);
}

TProxyData TUpdateProxyForm::Fields() const {
    TProxyData Proxy;
    Proxy.Enabled = RadioButton2->isChecked();
    Proxy.Server = ServerEdit->text();
    Proxy.UserName = UserEdit->text();
    Proxy.Password = PasswordEdit->text();
    Proxy.Port = ExtractInteger(PortEdit->text().toStdString());
    return Proxy;
}

QString TUpdateProxyForm::PasswordNoteText(TPasswordNote Kind, const QString& Reason) const {
    // pnNotRead and pnPlainDropped pick their own template, and any other kind picks the not-saved
    // one. Example: pnNotSaved with Reason "locked" gives "The password could not be stored in the
    // keyring (locked). …".
    const QLabel* Text = Kind == TPasswordNote::pnNotRead        ? LABEL_PASSWORD_NOT_READ
                         : Kind == TPasswordNote::pnPlainDropped ? LABEL_PLAIN_PASSWORD_DROPPED
                                                                 : LABEL_PASSWORD_NOT_SAVED;
    return Text->text().arg(Reason);
}

void TUpdateProxyForm::ShowPasswordNote(TPasswordNote Kind, const QString& Reason) {
    // Kept even when Reason is empty, so RefreshTexts rebuilds the note exactly as it was, hidden
    // or not.
    FNoteKind = Kind;
    FNoteReason = Reason;
    PasswordNote->setText(Reason.isEmpty() ? QString() : PasswordNoteText(Kind, Reason));
    PasswordNote->setVisible(!Reason.isEmpty());
}

// Reads the templates again; by now the language files may have changed their texts.
void TUpdateProxyForm::RefreshTexts() { ShowPasswordNote(FNoteKind, FNoteReason); }
