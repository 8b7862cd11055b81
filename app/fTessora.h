#pragma once
// TTessoraMainForm, the main window: a borderless, picture-shaped form with a navigation column, a hint
// panel and a page control whose pages the other parts of the program fill.
#include "FormFades.h"
#include "FormStorage.h"
#include "LanguageManager.h"
#include "engine/gTessoraTypes.h"
#include "engine/srGraphics.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QMenu;
class TAdForm;
class TBatchRun;
class TFileQueuePage;
class TIconAnalyzerPage;
class TIconWizard;
class TIconOptionsPage;
class TPreviewPane;
class TProcessingPage;
class TSettingsPage;
class TSystemTreeForm;
class TImagesFromFolderForm;
class TWebUpdateForm;
class TkbsAboutForm;
class TkbsFormDrag;

namespace Ui {
class TTessoraMainForm;
}

class TTessoraMainForm : public QWidget {
    Q_OBJECT
public:
    // Asks Text with Yes and No buttons; true for Yes.
    using TQuestionBox = std::function<bool(QWidget* Parent, const QString& Text)>;

    explicit TTessoraMainForm(QWidget* Parent = nullptr);
    ~TTessoraMainForm() override;

    // The Welcome page's logo: the splash picture.
    QPixmap Logo() const;

    // Puts Text, centred, into the hint panel unless it is the text already shown.
    void ShowStatusHint(const QString& Text);
    // Presses the navigation button Control and releases the others; any other value
    // (nullptr included) releases them all.
    void SelectNavButton(QObject* Control);
    // Shows one page of the main page control.
    void ShowPage(QWidget* Page);
    // Brings the "Life Update" page to the front and presses "Smart &Update".
    void ShowUpdatePage();
    // Shows the About dialog, creating it on first use.
    void ShowAboutWindow();
    // The one-time steps of the first activation, then raising the secondary windows;
    // runs on every activation of the window.
    void FormActivate();

    // Converting: "&Convert Images" (or the queue menu's convert item, Sender), "Quick
    // &Convert", the whole queue, and one run over Files.
    void ConvertImages(QObject* Sender);
    void QuickConvert();
    void ConvertQueue();
    // Each starts a run and returns at once; BatchRun() tells when it has ended.
    void RunConversion(const QStringList& Files);
    void BeginRunDisplay();
    void EndRunDisplay();
    // Ticks "Put all Incons into one File" when no output kind is ticked.
    void EnsureRunWritesSomething();

    // Queue entry points for the other windows (drop handler, folder import).
    bool AddFile(const QString& Path);
    // Puts the pictures named on the command line in the queue (a folder: the pictures in it)
    // and shows it; names that are nothing are kept for ReportMissingStartFiles, called once a
    // window is up.
    void QueueStartFiles(const QStringList& Files);
    void ReportMissingStartFiles(QWidget* Parent);
    // Shows the images-from-folder dialog, creating it on first use.
    void AddImagesFromFolder();
    TImagesFromFolderForm* ImagesFromFolderForm() const { return FImagesFromFolder; }

    // The preview of the selected file: the one entry point for the queue list and the
    // folder tree. Never waits for a picture to load.
    void RequestPreview(const QString& FileName);
    bool PreviewVisible() const;
    void SetPreviewVisible(bool Value);
    int PreviewBuilder_ID() const;
    TPreviewPane* PreviewPane() const { return FPreviewPane; }

    // The advertisement area: created at the first activation inside AdPanel, reloaded
    // every 90 seconds (Timer1) while "Hide advertisement." is clear.
    void CreateAdPanel();
    void HTMLCheckBox1Click(bool Hide);
    void Timer1Timer();
    TAdForm* AdForm() const { return FAdForm; }
    const QTimer& AdTimer() const { return Timer1; }

    // Texts that depend on the language but are copied rather than translated: the queue
    // menu's convert item takes the caption of the visible convert button.
    void RefreshLanguageTexts();

    TFileQueuePage* QueuePage() const { return FQueuePage; }
    TSystemTreeForm* FolderTree() const { return FFolderTree; }
    TIconOptionsPage* OptionsPage() const { return FOptionsPage; }
    TSettingsPage* SettingsPage() const { return FSettingsPage; }
    TProcessingPage* ProcessingPage() const { return FProcessingPage; }
    TBatchRun* BatchRun() const { return FBatchRun; }
    TLanguageManager& Languages() { return FLanguages; }
    TFormStorage& Storage() { return FStorage; }
    // The control of each stored option: on the options and settings pages, and the
    // queue page's "Preview" button.
    const TStoredControls& StoredControls() const { return FStoredControls; }

    TkbsAboutForm* AboutForm() const { return FAboutForm; }
    QMenu* AboutMenu() const { return JvPopupMenu1; }
    // The Icon Wizard window, or nullptr before CreateIconWizard.
    TIconWizard* IconWizard() const;
    // Creates the Icon Wizard once (later calls return it); the main window deletes it.
    TIconWizard* CreateIconWizard();
    // Reads the stored options into the controls, at the first call only: the first show
    // of the main window or of the Icon Wizard, whichever comes first.
    void ReadStoredOptions();

    // Closing the window while a run is going asks whether to stop it (Yes: the window
    // closes once the run has ended after its current file).
    void SetQuestionBox(TQuestionBox Box) { FQuestionBox = std::move(Box); }
    // The box that tells of a problem the user should see (tests answer it themselves).
    using TMessageBox = std::function<void(QWidget* Parent, const QString& Text)>;
    void SetMessageBox(TMessageBox Box) { FMessageBox = std::move(Box); }

    // Tick source of this window's fades and of the dialogs it opens.
    const TFadeClock& FadeClock() const { return FFadeClock; }
    void SetFadeClock(TFadeClock Clock) { FFadeClock = std::move(Clock); }

signals:
    // The window has closed; the application ends its message loop on it.
    void Closed();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void CreateWebUpdatePage();
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyStyle();
    void CreatePages();
    void ConnectPages();
    void ShowVersion();
    void SetRunning(bool Running);
    // The Icon Wizard has closed at Position (see TWizardLoan::ReturnToMainWindow).
    void ReturnFromIconWizard(QPoint Position, bool EndProgram);
    void ConnectNavigation();
    void InstallHintTracking();
    void ShowContactAddresses();
    void CreateAboutMenu();
    QString HintOf(QWidget* Control) const;
    void OpenIconWizard(QObject* PressedButton);
    void ShowAboutMenu(const QPoint& GlobalPos);
    void OpenSupportMail();
    void LoadAd();
    void CentreAdPanel();

    std::unique_ptr<Ui::TTessoraMainForm> ui;
    TFormStorage FStorage;
    TStoredControls FStoredControls;
    TLanguageManager FLanguages;
    TIconOptionsPage* FOptionsPage = nullptr;
    TSettingsPage* FSettingsPage = nullptr;
    TFileQueuePage* FQueuePage = nullptr;
    TSystemTreeForm* FFolderTree = nullptr;
    TProcessingPage* FProcessingPage = nullptr;
    TWebUpdateForm* FWebUpdate = nullptr;  // the "Life Update" page, from the first activation on
    TBatchRun* FBatchRun = nullptr;
    TPreviewPane* FPreviewPane = nullptr;
    TIconAnalyzerPage* FAnalyzerPage = nullptr;
    TkbsFormDrag* FDrag = nullptr;
    QMenu* JvPopupMenu1 = nullptr;
    TkbsAboutForm* FAboutForm = nullptr;
    TImagesFromFolderForm* FImagesFromFolder = nullptr;
    TAdForm* FAdForm = nullptr;  // inside AdPanel, from the first activation on
    QRect FAdRoom;               // where AdPanel may grow, as laid out
    QTimer Timer1;
    QPointer<TIconWizard> FIconWizard;
    QPixmap FBackground;
    QString FLastHint;
    TFadeClock FFadeClock = TFadeClock::System();
    bool FFirstActivation = true;
    bool FClosing = false;
    bool FCloseAfterRun = false;
    QObject* FTexts = nullptr;  // texts shown from code, translated with the window
    TQuestionBox FQuestionBox;
    TMessageBox FMessageBox;
    QString FMissingStartFiles;
    bool FStoredOptionsRead = false;
};
