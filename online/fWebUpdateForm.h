#pragma once
// TWebUpdateForm: the "Life Update" page. Runs the update check (automatically after the
// first show, or on request), downloads a found update, offers the restart that applies
// it, and keeps a time-stamped log of the run. Handlers only set state; a 250 ms timer
// turns it into panels, questions and the progress bar.
#include "online/ProxySettings.h"
#include "online/kbsLifeUpdate.h"

#include <QLabel>
#include <QList>
#include <QRecursiveMutex>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TUpdatePanel;
class TUpdateStartForm;
class TUpdateNoneForm;
class TUpdateInProgressForm;
class TUpdateRestartForm;
class TUpdateDebugForm;
class TUpdateProxyForm;

class TWebUpdateForm : public QWidget {
    Q_OBJECT
public:
    // PasswordStore keeps the proxy password; the desktop keyring when none is given.
    TWebUpdateForm(QWidget* Owner, const QString& InfoURL, std::shared_ptr<TPasswordStore> PasswordStore = {});
    ~TWebUpdateForm() override;

    void StartUpdate();
    // Re-reads the panel texts after a language change and applies the application name.
    void RefreshTexts();
    void SetCurrentPanel(TUpdatePanel* Panel);
    // Replaces the "$AppName" placeholder of the captions with Name.
    void ApplyAppName(const QString& Name);

    std::function<void()> OnShowPage;
    // Asks Yes/No; a message box unless replaced (tests answer by themselves).
    std::function<bool(const QString& Text)> AskUser;
    // Tells something that needs no answer; an information box unless replaced.
    std::function<void(const QString& Text)> InformUser;
    bool AutoMode = false;

    TUpdateStartForm* StartPanel() const { return FStartPanel; }
    TUpdateNoneForm* NonePanel() const { return FNonePanel; }
    TUpdateInProgressForm* InProgressPanel() const { return FInProgressPanel; }
    TUpdateRestartForm* RestartPanel() const { return FRestartPanel; }
    TUpdateDebugForm* DebugPanel() const { return FDebugPanel; }
    TUpdateProxyForm* ProxyPanel() const { return FProxyPanel; }
    TUpdatePanel* CurrentPanel() const { return FCurrentPanel; }
    const QList<TUpdatePanel*>& Panels() const { return FPanels; }
    // The forms whose texts a language file translates: this page, its panels and the
    // newsletter form.
    QList<QWidget*> Forms();
    const QStringList& UpdateLog() const { return FUpdateLog; }
    bool Busy() const { return FBusy; }
    TkbsLifeUpdate* Checker() const { return FChecker.get(); }
    // Whether a keyring read or write of the proxy password is still awaited.
    bool KeyringPending() const { return FKeyringPending > 0; }
    // How long a page waits for the keyring before it counts as unavailable for that action
    // (tests shorten it).
    static constexpr int DefaultKeyringTimeoutMs = 5000;
    static void SetKeyringTimeout(int Milliseconds) { KeyringTimeoutMs = Milliseconds; }

private:
    QLabel* AddTextLabel(const char* Name, const QString& Text);
    void CreatePanels();
    void SetPanelTexts(QLabel* HeaderLabel, QLabel* Message1Label, QLabel* Message2Label);
    void ShowTextPanel(TUpdatePanel* Panel, QLabel* HeaderLabel, QLabel* Message1Label, QLabel* Message2Label);
    void ShowInProgressPanel();
    // A manual check shows that it runs: the progress panel with a busy bar.
    void ShowCheckingPanel();
    void AddLog(const QString& Text);
    void SetBusy(bool Value);
    void StartDownload();
    void ReplaceAppName();
    void LoadProxy();
    void SaveProxy();
    // Runs Work (which may call the keyring) on a thread of its own, so that a keyring that
    // asks to be unlocked or never answers cannot stop the window; Done runs here with its
    // result, or with TimedOut set once the timeout has passed (a later result is dropped).
    void RunKeyringWork(std::function<TProxyStorage()> Work,
                        std::function<void(const TProxyStorage& Result, bool TimedOut)> Done);
    void PasswordLoaded(const TProxyStorage& Stored, bool TimedOut);
    void PasswordSaved(const TProxyStorage& Saved, bool TimedOut);

    void Progress(std::uint32_t Position, std::uint32_t Max);
    void FetchError(const QString& Text);
    void CheckDone(bool UpdateAvailable, const QString& URL);
    void DownloadDone(bool Success);
    void Timer1Timer();

    QLabel* Label4;  // "$AppName Updates"
    QLabel* Label5;
    QLabel* NO_UPDATES_AVAIL_HEADER;
    QLabel* NO_UPDATES_AVAIL_MSG1;
    QLabel* NO_UPDATES_AVAIL_MSG2;
    QLabel* ERROR_UPDATE_HEADER;
    QLabel* KEYRING_NO_ANSWER;
    QLabel* ERROR_UPDATE_MSG1;
    QLabel* ERROR_UPDATE_MSG2;
    QLabel* CHECK_FAILED_HEADER;
    QLabel* CHECK_FAILED_MSG2;
    QLabel* FCheckFailure;  // the reason of the last failed check, as the fetch gave it
    QLabel* CHECKING_HEADER;
    QLabel* CHECKING_MSG2;
    QLabel* RESTART_UPDATE_HEADER;
    QLabel* RESTART_UPDATE_MSG1;
    QLabel* RESTART_UPDATE_MSG2;
    QLabel* INPROGRESS_UPDATE_HEADER;
    QLabel* INPROGRESS_UPDATE_MSG1;
    QLabel* INPROGRESS_UPDATE_MSG2;
    QLabel* SUCCESS_UPDATE_HEADER;
    QLabel* NewVersionFound;
    QLabel* NewVersionFoundQuery;

    TUpdatePanel* FCurrentPanel = nullptr;
    QString FAppNameOld = QStringLiteral("$AppName");
    QString FAppNameNew = QStringLiteral("APPNAME");
    int FErrorCount = 0;
    QString FPanelHeader, FPanelMessage1, FPanelMessage2;
    bool FNewVersionPending = false;
    bool FDownloadDonePending = false;
    bool FAborted = false;
    bool FBusy = false;
    bool FIdleChanged = false;
    QString FUpdateURL;
    QString FLastError;
    std::unique_ptr<TkbsLifeUpdate> FChecker;
    QString FInfoURL;
    QList<TUpdatePanel*> FPanels;
    int FProgressMax = 100;
    int FProgressPercent = 0;
    // Re-entrant on purpose, as the product's rules have it: each timer step holds it, and a
    // step that asks the user runs a message box whose event loop can run the next tick on
    // this same thread.
    QRecursiveMutex FPageLock;
    QStringList FUpdateLog;
    QLabel* FHeaderSource = nullptr;
    QLabel* FMessage1Source = nullptr;
    QLabel* FMessage2Source = nullptr;
    QTimer Timer1;

    TUpdateStartForm* FStartPanel = nullptr;
    TUpdateNoneForm* FNonePanel = nullptr;
    TUpdateInProgressForm* FInProgressPanel = nullptr;
    TUpdateRestartForm* FRestartPanel = nullptr;
    TUpdateDebugForm* FDebugPanel = nullptr;
    TUpdateProxyForm* FProxyPanel = nullptr;
    std::shared_ptr<TPasswordStore> FPasswordStore;
    int FKeyringPending = 0;
    inline static int KeyringTimeoutMs = DefaultKeyringTimeoutMs;
};

// Creates the page in Host (once: a second call gives the existing page), and starts the
// automatic check when AutoCheck is set.
TWebUpdateForm* ShowWebUpdate(QWidget* Owner, QWidget* Host, const QString& InfoURL, std::function<void()> OnShowPage,
                              bool AutoCheck, const QString& AppName,
                              std::shared_ptr<TPasswordStore> PasswordStore = {});
