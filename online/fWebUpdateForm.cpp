/*
 * Runs the "Life Update" page. It holds six panels and shows one at a time. A TkbsLifeUpdate
 * checker does the update check and the download; its callbacks only record state (current panel,
 * progress, pending flags, log), and a 250 ms timer applies that state to the widgets under
 * FPageLock. The timer also asks the user about a found version in auto mode. Proxy fields come
 * from the settings file at once, while the password is read from or written to the keyring on a
 * worker thread with a timeout. All texts come from hidden labels, so a language change reaches
 * them through RefreshTexts.
 */
#include "online/fWebUpdateForm.h"

#include "online/fUpdateDebug.h"
#include "online/fUpdateEmail.h"
#include "online/fUpdateInProgress.h"
#include "online/fUpdateNone.h"
#include "online/fUpdateProxy.h"
#include "online/fUpdateRestart.h"
#include "online/fUpdateStart.h"
#include "util/TextUtils.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLocale>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QTime>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <thread>

TWebUpdateForm::TWebUpdateForm(QWidget* Owner, const QString& InfoURL, std::shared_ptr<TPasswordStore> PasswordStore)
    : QWidget(Owner), FInfoURL(InfoURL), FPasswordStore(std::move(PasswordStore)) {
    // Without a store from the caller, the store from NewKeychainPasswordStore is used.
    if (!FPasswordStore) FPasswordStore = NewKeychainPasswordStore();
    setObjectName(QStringLiteral("WebUpdateForm"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(12, 12, 12, 0);
    Layout->setSpacing(4);
    Label4 = new QLabel(QStringLiteral("$AppName Updates"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont Big = Label4->font();
    Big.setBold(true);
    // The title is bold at 1.6 times the label's normal point size.
    Big.setPointSizeF(Big.pointSizeF() * 1.6);
    Label4->setFont(Big);
    Layout->addWidget(Label4);
    auto* Line = new QFrame(this);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    Layout->addWidget(Line);
    Label5 = new QLabel(QStringLiteral("Download the latest updates!"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Layout->addWidget(Label5);

    // Hidden labels: the translatable texts of the panels.
    NO_UPDATES_AVAIL_HEADER = AddTextLabel("NO_UPDATES_AVAIL_HEADER", QStringLiteral("No Updates available"));
    NO_UPDATES_AVAIL_MSG1 =
        AddTextLabel("NO_UPDATES_AVAIL_MSG1", QStringLiteral("There are no new updates available."));
    NO_UPDATES_AVAIL_MSG2 = AddTextLabel("NO_UPDATES_AVAIL_MSG2", QStringLiteral("You have the latest version."));
    ERROR_UPDATE_HEADER = AddTextLabel("ERROR_UPDATE_HEADER", QStringLiteral("Update Failed"));
    KEYRING_NO_ANSWER = AddTextLabel("KEYRING_NO_ANSWER", QStringLiteral("the keyring did not answer in time"));
    ERROR_UPDATE_MSG1 = AddTextLabel("ERROR_UPDATE_MSG1", QStringLiteral("There were some errors while updating."));
    ERROR_UPDATE_MSG2 = AddTextLabel("ERROR_UPDATE_MSG2", QStringLiteral("Click below for details."));
    CHECK_FAILED_HEADER = AddTextLabel("CHECK_FAILED_HEADER", QStringLiteral("Update Check Failed"));
    CHECK_FAILED_MSG2 = AddTextLabel(
        "CHECK_FAILED_MSG2", QStringLiteral("Check the Internet connection and the proxy settings, then try again."));
    // Carries the last error text at run time; its empty lngProperties keep the language files
    // from overwriting that text.
    FCheckFailure = AddTextLabel("CheckFailure", QString());
    FCheckFailure->setProperty("lngProperties", QStringList());
    CHECKING_HEADER = AddTextLabel("CHECKING_HEADER", QStringLiteral("Checking for Updates"));
    CHECKING_MSG2 = AddTextLabel("CHECKING_MSG2",
                                 QStringLiteral("Please wait while the update server is asked for a new version."));
    RESTART_UPDATE_HEADER = AddTextLabel("RESTART_UPDATE_HEADER", QStringLiteral("Application Restart"));
    RESTART_UPDATE_MSG1 = AddTextLabel("RESTART_UPDATE_MSG1",
                                       QStringLiteral("This application needs to be restarted to apply the updates."));
    RESTART_UPDATE_MSG2 = AddTextLabel("RESTART_UPDATE_MSG2", QStringLiteral("Confirm to restart now."));
    INPROGRESS_UPDATE_HEADER = AddTextLabel("INPROGRESS_UPDATE_HEADER", QStringLiteral("Download in progress"));
    INPROGRESS_UPDATE_MSG1 = AddTextLabel("INPROGRESS_UPDATE_MSG1", QStringLiteral("     "));
    INPROGRESS_UPDATE_MSG2 =
        AddTextLabel("INPROGRESS_UPDATE_MSG2", QStringLiteral("Please wait while downloading Updates."));
    SUCCESS_UPDATE_HEADER = AddTextLabel("SUCCESS_UPDATE_HEADER", QStringLiteral("Update Successful"));
    NewVersionFound = AddTextLabel("NewVersionFound", QStringLiteral("New Version Found!"));
    NewVersionFoundQuery =
        AddTextLabel("NewVersionFoundQuery", QStringLiteral("Do you wish to Proceed with automatic Update?"));

    // Both are replaceable members; by default they show modal boxes titled "Tessora". AskUser
    // reports whether Yes was pressed.
    AskUser = [this](const QString& Text) {
        return QMessageBox::question(this, QStringLiteral("Tessora"), Text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    InformUser = [this](const QString& Text) { QMessageBox::information(this, QStringLiteral("Tessora"), Text); };
    CreatePanels();
    // Every panel is added with stretch 1; the timer hides all but the current one.
    for (TUpdatePanel* Panel : FPanels) Layout->addWidget(Panel, 1);

    // Panel switches, progress and button enabling show up to 250 ms after the callbacks record
    // them.
    Timer1.setInterval(250);
    connect(&Timer1, &QTimer::timeout, this, &TWebUpdateForm::Timer1Timer);
    Timer1.start();
}

// Stopped first, so no tick runs while the members are being destroyed.
TWebUpdateForm::~TWebUpdateForm() { Timer1.stop(); }

QLabel* TWebUpdateForm::AddTextLabel(const char* Name, const QString& Text) {
    auto* Label = new QLabel(Text, this);
    Label->setObjectName(QLatin1String(Name));
    Label->hide();
    return Label;
}

void TWebUpdateForm::CreatePanels() {
    FPanels.clear();
    // The checker exists before any check, because LoadProxy and the proxy panel's Cancel need its
    // proxy record; LoadProxy must therefore come after both the checker and the proxy panel.
    FChecker = std::make_unique<TkbsLifeUpdate>();
    FStartPanel = new TUpdateStartForm(this);
    FRestartPanel = new TUpdateRestartForm(this);
    FNonePanel = new TUpdateNoneForm(this);
    FInProgressPanel = new TUpdateInProgressForm(this);
    FProxyPanel = new TUpdateProxyForm(this);
    LoadProxy();
    FDebugPanel = new TUpdateDebugForm(this);
    FPanels = {FStartPanel, FRestartPanel, FNonePanel, FInProgressPanel, FProxyPanel, FDebugPanel};

    connect(FStartPanel->CheckButton, &QPushButton::clicked, this, [this] {
        // Both buttons are disabled here, at the click; they come back when the timer handles
        // FIdleChanged after SetBusy(false).
        FStartPanel->CheckButton->setEnabled(false);
        FStartPanel->ConfigureButton->setEnabled(false);
        AutoMode = false;
        StartUpdate();
    });
    connect(FStartPanel->ConfigureButton, &QPushButton::clicked, this, [this] { SetCurrentPanel(FProxyPanel); });
    connect(FProxyPanel->SaveButton, &QPushButton::clicked, this, [this] {
        SaveProxy();
        SetCurrentPanel(FStartPanel);
    });
    connect(FProxyPanel->CancelButton, &QPushButton::clicked, this, [this] {
        // Cancel drops the edits and shows the proxy the checker currently uses.
        FProxyPanel->SetFields(FChecker->Proxy());
        SetCurrentPanel(FStartPanel);
    });
    connect(FNonePanel->BackButton, &QPushButton::clicked, this, [this] { SetCurrentPanel(FStartPanel); });
    connect(FNonePanel->DetailsLink, &QPushButton::clicked, this, [this] { SetCurrentPanel(FDebugPanel); });
    connect(FNonePanel->RetryButton, &QPushButton::clicked, this, [this] {
        // Retry is ignored while a check or download runs.
        if (FBusy) return;
        AutoMode = false;
        StartUpdate();
    });
    connect(FRestartPanel->RestartButton, &QPushButton::clicked, this, [this] {
        // Acts once: the program is closing.
        FRestartPanel->RestartButton->setEnabled(false);
        FChecker->RequestRestart();
    });
    connect(FRestartPanel->CancelButton, &QPushButton::clicked, this, [this] {
        SetCurrentPanel(FStartPanel);
        FIdleChanged = true;
    });
    connect(FDebugPanel->BackButton, &QPushButton::clicked, this, [this] { SetCurrentPanel(FStartPanel); });

    SetCurrentPanel(FStartPanel);
    FStartPanel->show();
    ReplaceAppName();
}

// Only records the choice; the next timer tick shows and hides the panels. Going to the start
// panel also asks the tick to set the buttons from FBusy.
void TWebUpdateForm::SetCurrentPanel(TUpdatePanel* Panel) {
    FCurrentPanel = Panel;
    if (Panel == FStartPanel) FIdleChanged = true;
}

// Runs Work on a detached thread and calls Done once, on the GUI thread, with whichever comes
// first: Work's result, or an empty TProxyStorage with TimedOut true after KeyringTimeoutMs.
// FKeyringPending counts the calls not yet settled.
void TWebUpdateForm::RunKeyringWork(std::function<TProxyStorage()> Work,
                                    std::function<void(const TProxyStorage&, bool)> Done) {
    struct TCall {
        std::atomic<bool> Settled{false};
    };
    auto Call = std::make_shared<TCall>();
    ++FKeyringPending;
    const auto Settle = [this, Call, Done](const TProxyStorage& Result, bool TimedOut) {
        // exchange returns the old flag, so only the first caller proceeds. Example: the keyring
        // answers after the timeout, and its result is dropped here.
        if (Call->Settled.exchange(true)) return;
        --FKeyringPending;
        Done(Result, TimedOut);
    };
    // With this as context, the timeout does not fire once the page is gone.
    QTimer::singleShot(KeyringTimeoutMs, this, [Settle] { Settle({}, true); });
    // The queued answer checks this guard, so a page destroyed while the thread ran receives
    // nothing.
    QPointer<TWebUpdateForm> Self(this);
    // The thread holds the store and its work; the answer goes back through the application
    // object and reaches this page only while it exists.
    std::thread([Work = std::move(Work), Settle, Self] {
        const TProxyStorage Result = Work();
        // Without an application object, nothing is delivered.
        if (QCoreApplication* App = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                App,
                [Self, Settle, Result] {
                    if (Self) Settle(Result, false);
                },
                Qt::QueuedConnection);
    }).detach();
}

void TWebUpdateForm::LoadProxy() {
    // The settings at once; the password when the keyring answers.
    {
        QSettings Settings(QStringLiteral("Kestrelbay"), QStringLiteral("Freshvane"));
        FProxyPanel->SetFields(ReadProxyFields(Settings));
    }
    // The checker gets the proxy without its password at once, so a check can start before the
    // keyring answers.
    FChecker->SetProxy(FProxyPanel->Fields());
    // The ellipsis marks the wait; PasswordLoaded clears it on both outcomes.
    FProxyPanel->PasswordEdit->setPlaceholderText(QStringLiteral("\u2026"));
    // The thread holds its own reference to the store, so the store lives as long as the work
    // does.
    const std::shared_ptr<TPasswordStore> Store = FPasswordStore;
    RunKeyringWork(
        [Store] {
            QSettings Settings(QStringLiteral("Kestrelbay"), QStringLiteral("Freshvane"));
            return LoadProxySettings(Settings, *Store);
        },
        [this](const TProxyStorage& Stored, bool TimedOut) { PasswordLoaded(Stored, TimedOut); });
}

void TWebUpdateForm::PasswordLoaded(const TProxyStorage& Stored, bool TimedOut) {
    FProxyPanel->PasswordEdit->setPlaceholderText({});
    if (TimedOut) {
        // On a timeout the fields and the checker keep what they have, and the note says the
        // keyring did not answer.
        FProxyPanel->ShowPasswordNote(TUpdateProxyForm::TPasswordNote::pnNotRead, KEYRING_NO_ANSWER->text());
        return;
    }
    // A password typed meanwhile wins over the stored one.
    if (FProxyPanel->PasswordEdit->text().isEmpty()) FProxyPanel->PasswordEdit->setText(Stored.Proxy.Password);
    // The checker takes the stored password only if it has none, for example when a password was
    // saved meanwhile.
    if (FChecker->Proxy().Password.isEmpty()) {
        TProxyData Proxy = FChecker->Proxy();
        Proxy.Password = Stored.Proxy.Password;
        FChecker->SetProxy(Proxy);
    }
    // An empty PasswordProblem hides the note.
    FProxyPanel->ShowPasswordNote(Stored.PlainPasswordDropped ? TUpdateProxyForm::TPasswordNote::pnPlainDropped
                                                              : TUpdateProxyForm::TPasswordNote::pnNotRead,
                                  Stored.PasswordProblem);
}

void TWebUpdateForm::SaveProxy() {
    // Whatever cannot be stored still holds for the checks of this run.
    FChecker->SetProxy(FProxyPanel->Fields());
    const std::shared_ptr<TPasswordStore> Store = FPasswordStore;
    // Captured by value, so the worker stores the record as it was at Save time.
    const TProxyData Proxy = FChecker->Proxy();
    RunKeyringWork(
        [Store, Proxy] {
            QSettings Settings(QStringLiteral("Kestrelbay"), QStringLiteral("Freshvane"));
            return SaveProxySettings(Settings, *Store, Proxy);
        },
        [this](const TProxyStorage& Saved, bool TimedOut) { PasswordSaved(Saved, TimedOut); });
}

void TWebUpdateForm::PasswordSaved(const TProxyStorage& Saved, bool TimedOut) {
    // The note is always of kind pnNotSaved; an empty Problem hides it.
    const QString Problem = TimedOut ? KEYRING_NO_ANSWER->text() : Saved.PasswordProblem;
    FProxyPanel->ShowPasswordNote(TUpdateProxyForm::TPasswordNote::pnNotSaved, Problem);
    QStringList Problems;
    // On a timeout Saved is empty, so its SettingsWritten is not consulted. Example: settings
    // written but keyring refused gives one message, the note; both failing gives two paragraphs
    // joined by a blank line.
    if (!TimedOut && !Saved.SettingsWritten) Problems << FProxyPanel->LABEL_SETTINGS_NOT_SAVED->text();
    if (!Problem.isEmpty()) Problems << FProxyPanel->PasswordNote->text();
    if (!Problems.isEmpty()) InformUser(Problems.join(QStringLiteral("\n\n")));
}

QList<QWidget*> TWebUpdateForm::Forms() {
    // Order: the page, its six panels, then the newsletter form.
    QList<QWidget*> Result = {this};
    for (TUpdatePanel* Panel : FPanels) Result << Panel;
    Result << FStartPanel->EmailForm;
    return Result;
}

void TWebUpdateForm::ReplaceAppName() {
    for (QLabel* Label : {Label4, FStartPanel->Label2})
        Label->setText(QString::fromStdString(
            ReplaceAllText(Label->text().toStdString(), FAppNameOld.toStdString(), FAppNameNew.toStdString(), false)));
}

void TWebUpdateForm::ApplyAppName(const QString& Name) {
    // The same name again changes nothing. Otherwise the name shown so far becomes the text to
    // look for, so a second name replaces the first.
    if (Name == FAppNameNew) return;
    FAppNameOld = FAppNameNew;
    FAppNameNew = Name;
    ReplaceAppName();
    FStartPanel->EmailForm->ApplyAppName(FAppNameNew);
}

void TWebUpdateForm::RefreshTexts() {
    // Null arguments keep the remembered sources, so this only re-reads their translated texts.
    SetPanelTexts(nullptr, nullptr, nullptr);
    // The freshly translated captions carry the placeholder again.
    FAppNameOld = QStringLiteral("$AppName");
    ReplaceAppName();
    FStartPanel->EmailForm->ApplyAppName(FAppNameNew);
    // Only the current panel is rewritten; the others get fresh texts when ShowTextPanel next
    // shows them.
    if (FCurrentPanel) FCurrentPanel->ShowTexts(FPanelHeader, FPanelMessage1, FPanelMessage2);
    FProxyPanel->RefreshTexts();
}

// A null argument keeps the previous source. The texts are read at call time and the sources are
// remembered for RefreshTexts.
void TWebUpdateForm::SetPanelTexts(QLabel* HeaderLabel, QLabel* Message1Label, QLabel* Message2Label) {
    if (HeaderLabel) FHeaderSource = HeaderLabel;
    if (Message1Label) FMessage1Source = Message1Label;
    if (Message2Label) FMessage2Source = Message2Label;
    FPanelHeader = FHeaderSource ? FHeaderSource->text() : QString();
    FPanelMessage1 = FMessage1Source ? FMessage1Source->text() : QString();
    FPanelMessage2 = FMessage2Source ? FMessage2Source->text() : QString();
}

void TWebUpdateForm::ShowTextPanel(TUpdatePanel* Panel, QLabel* HeaderLabel, QLabel* Message1Label,
                                   QLabel* Message2Label) {
    SetPanelTexts(HeaderLabel, Message1Label, Message2Label);
    Panel->ShowTexts(FPanelHeader, FPanelMessage1, FPanelMessage2);
    if (Panel == FNonePanel) {
        // Details and retry appear only when this run logged errors.
        FNonePanel->DetailsLink->setVisible(FErrorCount > 0);
        FNonePanel->RetryButton->setVisible(FErrorCount > 0);
    }
    SetCurrentPanel(Panel);
}

void TWebUpdateForm::ShowInProgressPanel() {
    ShowTextPanel(FInProgressPanel, INPROGRESS_UPDATE_HEADER, INPROGRESS_UPDATE_MSG1, INPROGRESS_UPDATE_MSG2);
}

void TWebUpdateForm::ShowCheckingPanel() {
    // No percentage until the server answers: a server that never does keeps the bar busy.
    FProgressMax = 0;
    FProgressPercent = 0;
    ShowTextPanel(FInProgressPanel, CHECKING_HEADER, INPROGRESS_UPDATE_MSG1, CHECKING_MSG2);
}

void TWebUpdateForm::AddLog(const QString& Text) {
    // Each entry starts with the current time in the locale's long format, e.g. "[14:03:22 CET]
    // New Update Found.".
    FUpdateLog << QStringLiteral("[%1] %2").arg(QLocale().toString(QTime::currentTime(), QLocale::LongFormat), Text);
}

void TWebUpdateForm::SetBusy(bool Value) {
    // Only the busy-to-idle change flags the buttons; going busy disables them in the click
    // handler instead.
    if (FBusy && !Value) FIdleChanged = true;
    FBusy = Value;
}

void TWebUpdateForm::StartUpdate() {
    // Clears the previous run's abort flag, errors, log and debug list before a new check.
    FAborted = false;
    FDebugPanel->LogList->clear();
    FErrorCount = 0;
    FLastError.clear();
    SetBusy(true);
    FUpdateLog.clear();
    AddLog(QStringLiteral("Checking For Updates."));
    if (!AutoMode) ShowCheckingPanel();
    // The new checker keeps the proxy settings of the one it replaces.
    const TProxyData Proxy = FChecker ? FChecker->Proxy() : TProxyData();
    // Each run gets a new checker; its callbacks report into this page.
    FChecker = std::make_unique<TkbsLifeUpdate>();
    FChecker->SetProxy(Proxy);
    FChecker->SetOnProgress(
        [this](TAsyncUrl*, std::uint32_t Position, std::uint32_t Max, bool&) { Progress(Position, Max); });
    FChecker->SetOnError([this](TAsyncUrl*, const QString& Text) { FetchError(Text); });
    FChecker->CheckForUpdate(
        FInfoURL, [this](TkbsLifeUpdate*, bool Available, const QString& URL) { CheckDone(Available, URL); });
}

void TWebUpdateForm::Progress(std::uint32_t Position, std::uint32_t Max) {
    // A length the server does not tell keeps the bar busy rather than at 0 %.
    FProgressMax = Max > 0 ? 100 : 0;
    // Example: Position 512 of Max 2048 gives 25; Max 0 gives maximum 0, and the bar shows as
    // busy.
    FProgressPercent = Max > 0 ? int(std::lround(double(Position) / double(Max) * 100.0)) : 0;
}

void TWebUpdateForm::FetchError(const QString& Text) {
    AddLog(Text);
    FLastError = Text;
    ++FErrorCount;
}

void TWebUpdateForm::StartDownload() {
    FProgressPercent = 0;
    // Downloads from the URL that CheckDone recorded, with the current checker.
    FChecker->DownloadUpdate(FUpdateURL, [this](TkbsLifeUpdate*, bool Success) { DownloadDone(Success); });
}

// When an update is found, FBusy stays set through the download. In manual mode the download
// starts at once and the timer switches to the in-progress panel; in auto mode the timer asks the
// user first.
void TWebUpdateForm::CheckDone(bool UpdateAvailable, const QString& URL) {
    if (UpdateAvailable) {
        AddLog(QStringLiteral("New Update Found."));
        FUpdateURL = URL;
        FNewVersionPending = true;
        if (!AutoMode) {
            StartDownload();
            AddLog(INPROGRESS_UPDATE_HEADER->text());
        }
        return;
    }
    // No update: busy ends. Auto mode goes quietly back to the start panel, while manual mode
    // tells a failed check apart from an up-to-date version.
    FUpdateURL.clear();
    SetBusy(false);
    if (AutoMode) {
        SetCurrentPanel(FStartPanel);
    } else if (FErrorCount > 0) {
        // Nothing was learnt about a newer version: the page says the check failed and why.
        AddLog(CHECK_FAILED_HEADER->text());
        FCheckFailure->setText(FLastError);
        ShowTextPanel(FNonePanel, CHECK_FAILED_HEADER, FCheckFailure, CHECK_FAILED_MSG2);
    } else {
        AddLog(NO_UPDATES_AVAIL_HEADER->text());
        ShowTextPanel(FNonePanel, NO_UPDATES_AVAIL_HEADER, NO_UPDATES_AVAIL_MSG1, NO_UPDATES_AVAIL_MSG2);
    }
}

void TWebUpdateForm::DownloadDone(bool Success) {
    SetBusy(false);
    if (Success) {
        FRestartPanel->RestartButton->setEnabled(true);
        ShowTextPanel(FRestartPanel, RESTART_UPDATE_HEADER, RESTART_UPDATE_MSG1, RESTART_UPDATE_MSG2);
        // Lets the next tick call OnShowPage in auto mode.
        FDownloadDonePending = true;
        AddLog(SUCCESS_UPDATE_HEADER->text());
    } else if (AutoMode) {
        // The user said yes to this download: a refusal is never silent.
        SetCurrentPanel(FStartPanel);
        if (!FAborted) InformUser(ERROR_UPDATE_HEADER->text() + QStringLiteral("\n\n") + FLastError);
    } else if (!FLastError.isEmpty()) {
        FCheckFailure->setText(FLastError);
        ShowTextPanel(FNonePanel, ERROR_UPDATE_HEADER, FCheckFailure, ERROR_UPDATE_MSG2);
    } else {
        ShowTextPanel(FNonePanel, ERROR_UPDATE_HEADER, ERROR_UPDATE_MSG1, ERROR_UPDATE_MSG2);
    }
}

// Five locked steps per tick, in this order: panel visibility, a finished download, a found
// version, progress, and button enabling. A panel chosen in a later step shows on the next tick.
void TWebUpdateForm::Timer1Timer() {
    {
        QMutexLocker Lock(&FPageLock);
        if (FCurrentPanel && FCurrentPanel->isHidden()) FCurrentPanel->show();
        for (TUpdatePanel* Panel : FPanels)
            if (Panel != FCurrentPanel && Panel->isVisible()) Panel->hide();
        // The list is rebuilt only when its length differs from the log's.
        if (FCurrentPanel == FDebugPanel && FDebugPanel->LogList->count() != FUpdateLog.size()) {
            FDebugPanel->LogList->clear();
            FDebugPanel->LogList->addItems(FUpdateLog);
        }
    }
    {
        QMutexLocker Lock(&FPageLock);
        if (FDownloadDonePending) {
            FDownloadDonePending = false;
            if (AutoMode && !FAborted && OnShowPage) OnShowPage();
        }
    }
    {
        QMutexLocker Lock(&FPageLock);
        if (FNewVersionPending) {
            // Cleared before the question, so each found version is asked about once.
            FNewVersionPending = false;
            if (AutoMode) {
                if (AskUser(NewVersionFound->text() + QStringLiteral("\n\n") + NewVersionFoundQuery->text())) {
                    ShowInProgressPanel();
                    StartDownload();
                } else {
                    // Refused: the run ends as aborted, and the next tick re-enables the start
                    // buttons.
                    FAborted = true;
                    SetBusy(false);
                }
            } else if (FBusy) {
                // A download that ended before this tick has already chosen its panel.
                ShowInProgressPanel();
            }
        }
    }
    {
        QMutexLocker Lock(&FPageLock);
        if (FCurrentPanel == FInProgressPanel) {
            // Texts, maximum and value are applied again on every tick while this panel is
            // current.
            FInProgressPanel->ShowTexts(FPanelHeader, FPanelMessage1, FPanelMessage2);
            FInProgressPanel->ProgressBar->setMaximum(FProgressMax);
            FInProgressPanel->ProgressBar->setValue(FProgressPercent);
        }
    }
    {
        QMutexLocker Lock(&FPageLock);
        if (FIdleChanged) {
            FIdleChanged = false;
            FStartPanel->CheckButton->setEnabled(!FBusy);
            FStartPanel->ConfigureButton->setEnabled(!FBusy);
        }
    }
}

TWebUpdateForm* ShowWebUpdate(QWidget* Owner, QWidget* Host, const QString& InfoURL, std::function<void()> OnShowPage,
                              bool AutoCheck, const QString& AppName, std::shared_ptr<TPasswordStore> PasswordStore) {
    // There is one page per host: an existing direct child is returned as it is, and the other
    // arguments are ignored.
    if (auto* Existing = Host->findChild<TWebUpdateForm*>(QString(), Qt::FindDirectChildrenOnly)) return Existing;
    auto* Page = new TWebUpdateForm(Owner, InfoURL, std::move(PasswordStore));
    // The page is built with Owner as parent, then moved into Host.
    Page->setParent(Host);
    // A Host without a layout gets a vertical one; its margins are zero either way.
    auto* Layout = Host->layout() ? Host->layout() : new QVBoxLayout(Host);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Page);
    Page->show();
    Page->ApplyAppName(AppName);
    if (AutoCheck) {
        // OnShowPage is kept only for an automatic check. Auto mode skips the checking panel and
        // asks before downloading.
        Page->OnShowPage = std::move(OnShowPage);
        Page->AutoMode = true;
        Page->StartUpdate();
    }
    return Page;
}
