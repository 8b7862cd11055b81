/*
 * A newsletter sign-up panel: a stack of sheets for entry, waiting, added, removed and failure.
 * Subscribe checks the address and builds the request address from the base URL, the address and
 * the ticked boxes. It then shows the wait sheet and starts an asynchronous request. AnswerArrived
 * maps the one-word answer to a result sheet and sets FDone, and a 250 ms timer picks this up and
 * switches the page. Cancel and the Back buttons return to the entry sheet. After Cancel, FDone
 * also makes AnswerArrived ignore the answer.
 */
#include "online/fUpdateEmail.h"

#include "online/UpdatePanel.h"
#include "util/TextUtils.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString GNewsletterURL = QStringLiteral(TESSORA_NEWSLETTER_URL);
// The service answers with one word; anything near this is not its answer.
constexpr std::uint64_t AnswerLimit = 4u << 10;

QLabel* AddLabel(QWidget* Sheet, const char* Name, const QString& Text, bool Bold = false) {
    // Scale 1.0 makes the label bold without enlarging it, unlike the panel's own 1.25.
    QLabel* Label = NewPanelLabel(Sheet, Name, Text, Bold ? 1.0 : 0.0);
    Sheet->layout()->addWidget(Label);
    return Label;
}

QPushButton* AddButton(QWidget* Sheet, const char* Name, const QString& Text) {
    // The button sits left in its own row, with a stretch after it. Both helpers rely on AddSheet
    // having given the sheet a QVBoxLayout.
    auto* Row = new QHBoxLayout;
    auto* Button = new QPushButton(Text, Sheet);
    Button->setObjectName(QLatin1String(Name));
    Button->setAccessibleName(Text);
    Row->addWidget(Button);
    Row->addStretch();
    static_cast<QVBoxLayout*>(Sheet->layout())->addLayout(Row);
    return Button;
}

}  // namespace

QString NewsletterURL() { return GNewsletterURL; }
void SetNewsletterURL(const QString& URL) {
    // An empty address restores the build's default.
    GNewsletterURL = URL.isEmpty() ? QStringLiteral(TESSORA_NEWSLETTER_URL) : URL;
}

bool IsValidEmailAddress(const QString& Address) {
    const qsizetype Length = Address.size();
    const qsizetype At = Address.indexOf(QLatin1Char('@')) + 1;
    const qsizetype Dot = Address.indexOf(QLatin1Char('.')) + 1;
    return !(At < 2 || At == Length || Dot == 0 || Dot == Length || Length < 5);
}

QString NewsletterSelection(bool AllReleases, bool AppUpdates) {
    QStringList Parts;
    if (AllReleases) Parts << QStringLiteral("KBS");
    if (AppUpdates) Parts << QStringLiteral("tessora");
    // Both boxes ticked give the two codes joined by a comma. None ticked gives an empty
    // selection.
    return Parts.join(QLatin1Char(','));
}

QString NewsletterRequestURL(const QString& BaseURL, const QString& Address, const QString& Selection) {
    const auto Encoded = [](const QString& Text) { return QString::fromLatin1(QUrl::toPercentEncoding(Text)); };
    return BaseURL + QStringLiteral("?mode=add&email=") + Encoded(Address) +
           QStringLiteral("&transparent=true&selection=") + Encoded(Selection) + QStringLiteral("&ref=tessora");
}

TUpdateEmailForm::TUpdateEmailForm(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("UpdateEmailForm"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    Layout->addWidget(PageControl);

    tsEnter = AddSheet("tsEnter", QStringLiteral("Enter"));
    auto* Label1 = AddLabel(tsEnter, "Label1",
                            QStringLiteral("Join our Newsletter now and receive latest releases and<br>discount offers "
                                           "for <b>Kestrelbay</b> products"));
    Label1->setTextFormat(Qt::RichText);
    auto* Row = new QHBoxLayout;
    auto* Label2 = new QLabel(QStringLiteral("Email"), tsEnter);
    Label2->setObjectName(QStringLiteral("Label2"));
    EmailEdit = new QLineEdit(tsEnter);
    EmailEdit->setObjectName(QStringLiteral("EmailEdit"));
    EmailEdit->setAccessibleName(QStringLiteral("Email"));
    EmailEdit->setToolTip(QStringLiteral("Enter your Email Adress"));
    // A sample address, shown until the user types.
    EmailEdit->setPlaceholderText(QStringLiteral("name@example.com"));
    Label2->setBuddy(EmailEdit);
    SubscribeButton = new QPushButton(QStringLiteral("Subscribe Now"), tsEnter);
    SubscribeButton->setObjectName(QStringLiteral("SubscribeButton"));
    SubscribeButton->setAccessibleName(SubscribeButton->text());
    Row->addWidget(Label2);
    Row->addWidget(EmailEdit, 1);
    Row->addWidget(SubscribeButton);
    static_cast<QVBoxLayout*>(tsEnter->layout())->addLayout(Row);
    AppCheckBox = new QCheckBox(QStringLiteral("Notify me on Updates to [APPNAME]"), tsEnter);
    AppCheckBox->setObjectName(QStringLiteral("AppCheckBox"));
    AppCheckBox->setChecked(true);
    tsEnter->layout()->addWidget(AppCheckBox);
    AllCheckBox = new QCheckBox(QStringLiteral("Other releases from Kestrelbay."), tsEnter);
    AllCheckBox->setObjectName(QStringLiteral("AllCheckBox"));
    tsEnter->layout()->addWidget(AllCheckBox);
    LABEL_CONST_INVALID_EMAIL = AddLabel(tsEnter, "LABEL_CONST_INVALID_EMAIL",
                                         QStringLiteral("The email Adress you entered does not appear to be valid."));
    LABEL_CONST_INVALID_EMAIL->hide();

    tsWait = AddSheet("tsWait", QStringLiteral("Wait"));
    AddLabel(tsWait, "Label3", QStringLiteral("Sending request to Server..."), true);
    auto* Animation = new QProgressBar(tsWait);
    Animation->setObjectName(QStringLiteral("WaitAnimation"));
    Animation->setAccessibleName(QStringLiteral("Sending"));
    Animation->setRange(0, 0);  // runs without an end, as long as the request does
    Animation->setTextVisible(false);
    tsWait->layout()->addWidget(Animation);
    AddLabel(tsWait, "Label4", QStringLiteral("Please wait..."));
    CancelButton = AddButton(tsWait, "CancelButton", QStringLiteral("Cancel"));
    CancelButton->setToolTip(QStringLiteral("Go back to previous info page."));

    tsSuccess_add = AddSheet("tsSuccess_add", QStringLiteral("Thanks"));
    AddLabel(tsSuccess_add, "Label5", QStringLiteral("Thank You For Joining the Kestrelbay Newsletter!"), true);
    AddLabel(tsSuccess_add, "Label6",
             QStringLiteral("Your subscription request was successfully sent. <br>You should recieve a confirmation "
                            "email from us within a few minutes."))
        ->setTextFormat(Qt::RichText);
    ThanksBackButton = AddButton(tsSuccess_add, "ThanksBackButton", QStringLiteral("Back"));

    tsSuccess_remove = AddSheet("tsSuccess_remove", QStringLiteral("Bye"));
    AddLabel(tsSuccess_remove, "Label7",
             QStringLiteral("Your unsubscription request was successfully sent. You should receive a confirmation "
                            "email from us within a few minutes."));
    // Without a way back this sheet would stay until the program ends.
    ByeBackButton = AddButton(tsSuccess_remove, "ByeBackButton", QStringLiteral("Back"));

    tsFailure = AddSheet("tsFailure", QStringLiteral("Failed"));
    AddLabel(tsFailure, "Label8", QStringLiteral("An Error occured!"), true);
    AddLabel(tsFailure, "Label9",
             QStringLiteral("Your request could not be sent. Please verify that you are connected to the internet and "
                            "then try again."));
    FailureBackButton = AddButton(tsFailure, "FailureBackButton", QStringLiteral("Back"));

    for (QWidget* Sheet : {tsEnter, tsWait, tsSuccess_add, tsSuccess_remove, tsFailure})
        static_cast<QVBoxLayout*>(Sheet->layout())->addStretch();
    PageControl->setCurrentWidget(tsEnter);

    // Subscribe reports a bad address through InformUser, which is set here to a message box.
    InformUser = [this](const QString& Text) { QMessageBox::information(this, QStringLiteral("Tessora"), Text); };
    Timer1.setInterval(250);
    connect(&Timer1, &QTimer::timeout, this, &TUpdateEmailForm::Timer1Timer);
    connect(SubscribeButton, &QPushButton::clicked, this, &TUpdateEmailForm::Subscribe);
    connect(EmailEdit, &QLineEdit::returnPressed, this, &TUpdateEmailForm::Subscribe);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // The request goes on; its answer is ignored.
        Timer1.stop();
        FDone = true;
        PageControl->setCurrentWidget(tsEnter);
    });
    for (QPushButton* Back : {ThanksBackButton, ByeBackButton, FailureBackButton})
        connect(Back, &QPushButton::clicked, this, [this] { PageControl->setCurrentWidget(tsEnter); });
}

// The request's completion handler captures this form, so the request is stopped before the form
// goes away.
TUpdateEmailForm::~TUpdateEmailForm() { StopFetcher(FRequest); }

QWidget* TUpdateEmailForm::AddSheet(const char* Name, const QString& Caption) {
    auto* Sheet = new QWidget(PageControl);
    Sheet->setObjectName(QLatin1String(Name));
    Sheet->setWindowTitle(Caption);
    auto* Layout = new QVBoxLayout(Sheet);
    Layout->setContentsMargins(0, 4, 0, 0);
    PageControl->addWidget(Sheet);
    return Sheet;
}

void TUpdateEmailForm::ApplyAppName(const QString& Name) {
    // Replaces the "[APPNAME]" placeholder in the box's current text. Once replaced, a later call
    // finds no placeholder.
    AppCheckBox->setText(QString::fromStdString(
        ReplaceAllText(AppCheckBox->text().toStdString(), "[APPNAME]", Name.toStdString(), false)));
}

void TUpdateEmailForm::Subscribe() {
    const QString Address = EmailEdit->text();
    if (!IsValidEmailAddress(Address)) {
        // The message text is taken from the hidden label, so whatever text that label holds is
        // what the user sees.
        InformUser(LABEL_CONST_INVALID_EMAIL->text());
        return;
    }
    const QString URL = NewsletterRequestURL(NewsletterURL(), Address,
                                             NewsletterSelection(AllCheckBox->isChecked(), AppCheckBox->isChecked()));
    PageControl->setCurrentWidget(tsWait);
    // Cleared before the request starts, so the timer waits for this request's answer.
    FDone = false;
    FResultSheet = nullptr;
    Timer1.start();
    // A request left running by Cancel must not answer for this one.
    StopFetcher(FRequest);
    FRequest = std::make_unique<TAsyncUrl>(true);
    FRequest->SetURL(URL);
    FRequest->SetContentDestination(cdString);
    FRequest->SetBodyLimits(AnswerLimit, AnswerLimit);
    FRequest->SetOnComplete([this](TAsyncUrl* Sender, bool Success) { AnswerArrived(Sender->Content(), Success); });
    FRequest->Resume();
}

void TUpdateEmailForm::AnswerArrived(const QByteArray& Content, bool Success) {
    if (FDone) return;
    // Upper-cased and trimmed, so " success_add\n" matches "SUCCESS_ADD". Any other answer, or a
    // failed request, leads to the failure sheet.
    const QString Answer = QString::fromUtf8(Content).toUpper().trimmed();
    if (!Success)
        FResultSheet = tsFailure;
    else if (Answer == QLatin1String("SUCCESS_ADD"))
        FResultSheet = tsSuccess_add;
    else if (Answer == QLatin1String("SUCCESS_REMOVE"))
        FResultSheet = tsSuccess_remove;
    else
        FResultSheet = tsFailure;
    FDone = true;
}

void TUpdateEmailForm::Timer1Timer() {
    // The page switches on the first tick after the answer, up to 250 ms later. After Cancel the
    // timer is already stopped, and FResultSheet may be null.
    if (!FDone) return;
    Timer1.stop();
    if (FResultSheet) PageControl->setCurrentWidget(FResultSheet);
}
