#pragma once
// TUpdateProxyForm, the proxy panel of the "Life Update" page: direct connection or a proxy with server, port,
// user and password, for the update check and download.
#include "online/UpdatePanel.h"
#include "online/kbsAsyncURL.h"

#include <QLineEdit>
#include <QRadioButton>

class TUpdateProxyForm : public TUpdatePanel {
    Q_OBJECT
public:
    explicit TUpdateProxyForm(QWidget* Parent);

    void SetFields(const TProxyData& Proxy);
    // The fields as a proxy record; the port is the number in the port field's text.
    TProxyData Fields() const;
    // The note under the fields: why the password is not in the keyring. Reason is the
    // keyring's own message; an empty Reason hides the note.
    enum class TPasswordNote { pnNotRead, pnNotSaved, pnPlainDropped };
    void ShowPasswordNote(TPasswordNote Kind, const QString& Reason);
    QString PasswordNoteText(TPasswordNote Kind, const QString& Reason) const;
    // Puts the note into the current language.
    void RefreshTexts();

    QRadioButton* RadioButton1;  // "Use direct connection"
    QRadioButton* RadioButton2;  // "Use proxy settings"
    QLineEdit* ServerEdit;
    QLineEdit* PortEdit;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QLabel* PasswordNote;
    QPushButton* SaveButton;
    QPushButton* CancelButton;
    QLabel* LABEL_PASSWORD_NOT_READ;
    QLabel* LABEL_PASSWORD_NOT_SAVED;
    QLabel* LABEL_PLAIN_PASSWORD_DROPPED;
    QLabel* LABEL_SETTINGS_NOT_SAVED;

private:
    void UpdateEnabling();
    TPasswordNote FNoteKind = TPasswordNote::pnNotSaved;
    QString FNoteReason;
    QList<QWidget*> FProxyControls;  // the four fields and their labels
};
