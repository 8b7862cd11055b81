#pragma once
// TUpdateEmailForm: the newsletter subscription in the lower part of the "Life Update"
// page's start panel. One GET to the newsletter service; its one-word answer picks the
// sheet shown next.
#include "online/kbsAsyncURL.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TUpdateEmailForm : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateEmailForm(QWidget* Parent);
    // Stops a running request without evaluating its answer.
    ~TUpdateEmailForm() override;

    // Puts Name in place of "[APPNAME]" in the caption of AppCheckBox.
    void ApplyAppName(const QString& Name);
    void Subscribe();

    // Tells the user something; an information box unless replaced (tests).
    std::function<void(const QString& Text)> InformUser;

    QStackedWidget* PageControl;
    QWidget* tsEnter;
    QWidget* tsWait;
    QWidget* tsSuccess_add;
    QWidget* tsSuccess_remove;
    QWidget* tsFailure;
    QLineEdit* EmailEdit;
    QPushButton* SubscribeButton;
    QCheckBox* AppCheckBox;
    QCheckBox* AllCheckBox;
    QLabel* LABEL_CONST_INVALID_EMAIL;
    QPushButton* CancelButton;
    QPushButton* ThanksBackButton;
    QPushButton* ByeBackButton;
    QPushButton* FailureBackButton;

private:
    QWidget* AddSheet(const char* Name, const QString& Caption);
    void AnswerArrived(const QByteArray& Content, bool Success);
    void Timer1Timer();

    bool FDone = true;
    QWidget* FResultSheet = nullptr;
    QTimer Timer1;
    std::unique_ptr<TAsyncUrl> FRequest;
};

// The address check of the subscription: an "@" after the first character and not last,
// a "." somewhere but not last, and at least five characters.
bool IsValidEmailAddress(const QString& Address);
// "KBS", "tessora", "KBS,tessora" or empty, from the two check boxes.
QString NewsletterSelection(bool AllReleases, bool AppUpdates);
// The subscription request. Address and Selection are percent-encoded, so that the
// user's text cannot add, change or cut parameters.
QString NewsletterRequestURL(const QString& BaseURL, const QString& Address, const QString& Selection);

// The newsletter service's base URL: the build setting unless replaced here (tests).
QString NewsletterURL();
void SetNewsletterURL(const QString& URL);
