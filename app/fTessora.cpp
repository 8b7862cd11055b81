/*
 * Main window: a frameless, fixed-size form whose navigation buttons switch the pages of one page
 * control and mark the pressed button. The constructor builds the embedded pages, registers them
 * with the language manager and wires their signals: status hints go to the hint label, and
 * convert requests go through RunConversion to the batch run, whose running state drives
 * SetRunning. The folder dialog, the About window and the icon wizard are made on first use; the
 * wizard borrows the pages through a loan. Stored options are read once, at the first show of this
 * window or the wizard, and written on close, which a running conversion can refuse or postpone.
 */
#include "fTessora.h"

#include "BatchRun.h"
#include "FileQueuePage.h"
#include "HelpWindow.h"
#include "IconAnalyzerPage.h"
#include "IconOptionsPage.h"
#include "PreviewPane.h"
#include "ProcessingPage.h"
#include "SettingsPage.h"
#include "ShellOpen.h"
#include "Skin.h"
#include "TessoraSplash.h"
#include "WarningBox.h"
#include "fIconWizard.h"
#include "fImgFromFolder.h"
#include "kbsAbout.h"
#include "kbsFormDrag.h"
#include "kbsSystemTreeView.h"
#include "online/UpdatePanel.h"
#include "online/fWebUpdateForm.h"
#include "online/kbsAds.h"
#include "ui_fTessora.h"
#include "util/FileUtils.h"
#include "util/VersionInfo.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// %1 is the text colour, %2 the accent, %3 the hint colour and %4 the dark accent; "nav" and
// "picture" select the buttons that ApplyStyle marks with those properties.
QString StyleSheet() {
    return QStringLiteral(
               "QWidget#TTessoraMainForm { color: %1; }"
               "QToolButton[nav=\"true\"] { color: #dbe4f3; background: transparent; border: none;"
               "  border-radius: 8px; padding-left: 10px; text-align: left; font-size: 10pt; }"
               "QToolButton[nav=\"true\"]:hover { background: rgba(255,255,255,22); }"
               "QToolButton[nav=\"true\"]:checked { background: %2; color: white; }"
               "QToolButton[nav=\"true\"]:disabled { color: #6f7d95; }"
               "QLabel#LogoText { color: white; font-size: 16pt; font-weight: bold; }"
               "QLabel#PageCaption { color: %1; font-size: 13pt; font-weight: bold; }"
               "QLabel#HTMLabel1 { color: %3; }"
               "QLabel#JvLabel2 { color: #c3cde0; }"
               "QLabel#JvLabel2:hover { color: white; }"
               "QStackedWidget > QWidget QLabel { color: %1; font-size: 10pt; }"
               "QPushButton { color: white; background: %2; border: none; border-radius: 6px;"
               "  padding: 6px 14px; font-size: 9pt; }"
               "QPushButton:hover { background: %4; }"
               "QPushButton:checked { background: %4; }"
               "QPushButton:disabled { background: #b8c4d6; }"
               "QToolButton[picture=\"true\"] { background: white; border: 1px solid #dfe5ee; border-radius: 12px; }"
               "QToolButton[picture=\"true\"]:hover { border-color: %2; background: #eef5ff; }"
               "QToolButton[picture=\"true\"]:disabled { background: #f0f2f6; }"
               "QToolButton#JvBitmapButton1, QToolButton#JvBitmapButton3 { border: none; border-radius: 6px; }"
               "QToolButton#JvBitmapButton3:hover { background: #e9edf3; }"
               "QToolButton#JvBitmapButton1:hover { background: #e5484d; }"
               "QMenu { background: white; border: 1px solid #dfe5ee; border-radius: 8px; padding: 6px 0; }"
               "QMenu::item { color: %1; padding: 6px 22px; font-size: 9pt; }"
               "QMenu::item:selected { background: #eef5ff; color: %4; }"
               "QMenu::item:disabled, QMenu::item:disabled:selected { background: transparent; color: %3; }")
        .arg(Skin::Text.name(), Skin::Accent.name(), Skin::HintText.name(), Skin::AccentDark.name());
}

}  // namespace

// The pages are made before the stored controls are looked up among them and before the forms are
// registered with the language manager.
TTessoraMainForm::TTessoraMainForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TTessoraMainForm>()) {
    ui->setupUi(this);
    setFixedSize(Skin::MainSize);
    // The window is opaque; paintEvent covers it with the skin background.
    setAttribute(Qt::WA_TranslucentBackground, false);
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPointSize(8);
    setFont(Font);
    ApplyStyle();

    // The Welcome logo shows the splash picture, which exists while this window is built.
    ui->Image5->setPixmap(SplashForm ? SplashForm->Picture() : Skin::SplashPicture(devicePixelRatioF()));

    FDrag = new TkbsFormDrag(this);
    FDrag->SetMask(Skin::MainDragMask());
    FDrag->SetActive(true);

    // Frameless, so the outline comes from the skin's mask.
    setMask(Skin::Outline(Skin::MainSize));

    // Texts used only by code; CreateCodeTexts gives them to an object named "MainWindowTexts",
    // and they are read back by property name in closeEvent and QueueStartFiles.
    static const TCodeText CodeTexts[] = {
        {"StopRunQuestion", "A conversion is running. Stop it after the current file and close Tessora?"},
        {"StartFilesMissing", "These files were not found, so they are not in the queue:"},
    };
    FTexts = CreateCodeTexts(this, "MainWindowTexts", CodeTexts);
    // Both boxes are held as callables; the question defaults to No, so a bare Return does not
    // stop a run.
    FMessageBox = ShowWarningBox;
    FQuestionBox = [](QWidget* Parent, const QString& Text) {
        return QMessageBox::question(Parent, QStringLiteral("Tessora"), Text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    CreatePages();
    ShowContactAddresses();
    // The embedded panels of other parts (proxy settings, advertisement) reuse names of
    // stored controls, so the stored values are tied to these pages alone.
    FStoredControls = TFormStorage::FindStoredControls({FOptionsPage, FSettingsPage, FQueuePage->PreviewPanel()});
    CreateAboutMenu();
    // Registered before any text below is changed, so the built-in texts are the
    // designed ones; the pages follow the window.
    for (QWidget* Form : std::initializer_list<QWidget*>{this, FOptionsPage, FSettingsPage, FQueuePage, FFolderTree,
                                                         FProcessingPage, FAnalyzerPage})
        FLanguages.AddForm(Form);
    // Loaded after registration, so the forms are known to the language manager before any
    // language is applied.
    FSettingsPage->LoadLanguages();

    // The title carries the version; its empty "lngProperties", set in CreatePages, keeps language
    // files from overwriting it.
    setWindowTitle(windowTitle() + QStringLiteral(" v") + QString::fromStdString(GetAppVersion()));
    ShowVersion();
    setWindowIcon(Skin::AppIcon());

    // Also sets the caption label from the start page's "Caption" property.
    ShowPage(ui->tsStartPage);
    // The queue, its drop handler, the open-picture filter and the extension list live
    // on the queue page; the default destination folder on the options page.
    FLastHint.clear();

    ConnectNavigation();
    ConnectPages();
    InstallHintTracking();

    // The ad panel takes the ad's size, at most its room, and stays centred in it.
    FAdRoom = ui->AdPanel->geometry();
    // FAdRoom was taken before anything resized the panel; the panel may shrink to the ad but
    // never grow past this room.
    ui->AdPanel->setMaximumSize(FAdRoom.size());
    // Its resizes are caught in eventFilter, which centres it again.
    ui->AdPanel->installEventFilter(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // The ad reloads every 90 seconds once CreateAdPanel has started the timer.
    Timer1.setInterval(90000);
    connect(&Timer1, &QTimer::timeout, this, &TTessoraMainForm::Timer1Timer);

    // Centres on the screen's available area.
    if (screen()) move(screen()->availableGeometry().center() - rect().center());
}

// The wizard is deleted with the main window; when it was never made this deletes a null pointer,
// which does nothing.
TTessoraMainForm::~TTessoraMainForm() { delete FIconWizard.data(); }

TIconWizard* TTessoraMainForm::IconWizard() const { return FIconWizard; }

// Made once; later calls return the same wizard. The loan lends it this window's pages, batch run,
// fade clock, language manager and labels, plus callbacks back into this window, so both windows
// work on the same controls.
TIconWizard* TTessoraMainForm::CreateIconWizard() {
    if (FIconWizard) return FIconWizard;
    TWizardLoan Loan;
    Loan.MainWindow = this;
    Loan.Logo = Logo();
    Loan.Languages = &FLanguages;
    Loan.FadeClock = &FFadeClock;
    Loan.Queue = FQueuePage;
    Loan.Options = FOptionsPage;
    Loan.Processing = FProcessingPage;
    Loan.Run = FBatchRun;
    Loan.AboutPicture = ui->Image8;
    Loan.AboutLabel = ui->JvLabel2;
    Loan.HintLine = ui->HTMLabel1;
    Loan.RunQueue = [this] { ConvertQueue(); };
    Loan.ShowHint = [this](const QString& Text) { ShowStatusHint(Text); };
    Loan.ReturnToMainWindow = [this](QPoint Position, bool EndProgram) { ReturnFromIconWizard(Position, EndProgram); };
    // Evaluated at each call, so it lists only the dialogs that exist and are visible then.
    Loan.ShownDialogs = [this] {
        QList<QWidget*> Shown;
        for (QWidget* Dialog : std::initializer_list<QWidget*>{FAboutForm, FImagesFromFolder})
            if (Dialog && Dialog->isVisible()) Shown << Dialog;
        return Shown;
    };
    FIconWizard = new TIconWizard(std::move(Loan));
    FLanguages.AddForm(FIconWizard);
    // The stored options are read once, at the first show of either window; showing the
    // wizard (or this window after it) keeps what the user chose since.
    FIconWizard->installEventFilter(this);
    return FIconWizard;
}

// Takes the wizard's last position so the window reappears where the wizard was, on the queue page
// with its button checked. With EndProgram it closes instead, which closeEvent may still refuse
// during a run.
void TTessoraMainForm::ReturnFromIconWizard(QPoint Position, bool EndProgram) {
    move(Position);
    ShowPage(ui->tsFileList);
    SelectNavButton(ui->AdvGlowButton2);
    if (EndProgram) {
        close();
        return;
    }
    FadeInForm(this, 1000, FFadeClock);
    BeginRunDisplay();
    EndRunDisplay();
}

void TTessoraMainForm::ReadStoredOptions() {
    // Reading them at every show would throw away what the user chose in the Icon
    // Wizard, which works on these same controls, as soon as it hands back.
    if (FStoredOptionsRead) return;
    FStoredOptionsRead = true;
    FStorage.Read(FStoredControls);
    FStorage.ReadPlacement(this);
}

void TTessoraMainForm::CreatePages() {
    // Each page fills its tab host with no margins.
    const auto Embed = [](QWidget* Host, QWidget* Page) {
        auto* Layout = new QVBoxLayout(Host);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->addWidget(Page);
    };
    FOptionsPage = new TIconOptionsPage(ui->tsIconOptions);
    Embed(ui->tsIconOptions, FOptionsPage);
    FSettingsPage = new TSettingsPage(FLanguages, FStorage, ui->tsSettings);
    Embed(ui->tsSettings, FSettingsPage);
    FQueuePage = new TFileQueuePage(ui->tsFileList);
    Embed(ui->tsFileList, FQueuePage);
    // The folder view's tree fills the queue's folder page.
    FFolderTree = new TSystemTreeForm;
    FQueuePage->SetFolderTree(FFolderTree);
    FFolderTree->SetLanguageManager(&FLanguages);
    // A click on a file in the tree previews it, as selecting it in the list does.
    FFolderTree->FOnNodeClick = [this](const QString& FullPath) { RequestPreview(FullPath); };
    FProcessingPage = new TProcessingPage(ui->tsProcessing);
    Embed(ui->tsProcessing, FProcessingPage);
    FAnalyzerPage = new TIconAnalyzerPage(ui->tsIconAnalyzer);
    Embed(ui->tsIconAnalyzer, FAnalyzerPage);
    // The batch run works on the options and processing pages directly.
    FBatchRun = new TBatchRun(*FOptionsPage, *FProcessingPage, this, this);
    // The limit is read at each call, so a changed setting applies to the next run without
    // rewiring.
    FBatchRun->SetSourcePixelLimit([this] { return FSettingsPage->SourcePixelLimit(); });
    // The preview pane draws into the queue page's preview panel, image and button.
    FPreviewPane =
        new TPreviewPane(FQueuePage->PreviewPanel(), FQueuePage->PreviewImage(), FQueuePage->PreviewButton(), this);

    // The default destination exists from the start and is where dialogs open first.
    EnterFolder(TIconOptionsPage::DefaultOutputFolder().toStdString(), true);

    // Language files reach the page captions; the caption label, the hint panel, the
    // version label and the window title (which carries the version) are set by code.
    for (int I = 0; I < ui->cxPageControl4->count(); ++I)
        ui->cxPageControl4->widget(I)->setProperty("lngProperties", QStringList{QStringLiteral("Caption")});
    for (QObject* ByCode : std::initializer_list<QObject*>{this, ui->PageCaption, ui->HTMLabel1, ui->lblVersion})
        ByCode->setProperty("lngProperties", QStringList());
}

// Every page reports its hints through the one slot ShowStatusHint.
void TTessoraMainForm::ConnectPages() {
    connect(FOptionsPage, &TIconOptionsPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
    connect(FSettingsPage, &TSettingsPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
    connect(FQueuePage, &TFileQueuePage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
    connect(FProcessingPage, &TProcessingPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
    connect(FAnalyzerPage, &TIconAnalyzerPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
    connect(FOptionsPage, &TIconOptionsPage::ApplicationOptionsClicked, this, [this] { ShowPage(ui->tsSettings); });
    connect(FSettingsPage, &TSettingsPage::BackToIconOptionsClicked, this, [this] {
        ShowPage(ui->tsIconOptions);
        SelectNavButton(nullptr);
    });
    // ShowPage reads each page's "Caption" again, so passing through the start page and back to
    // settings refreshes the caption label in the new language; the code-set version label and
    // texts are rewritten next.
    connect(FSettingsPage, &TSettingsPage::LanguageSwitched, this, [this] {
        ShowPage(ui->tsStartPage);
        ShowPage(ui->tsSettings);
        ShowVersion();
        RefreshLanguageTexts();
    });
    connect(FQueuePage, &TFileQueuePage::ConvertImagesClicked, this, &TTessoraMainForm::ConvertImages);
    connect(FSettingsPage, &TSettingsPage::HideAdvertisementClicked, this, &TTessoraMainForm::HTMLCheckBox1Click);
    connect(FQueuePage, &TFileQueuePage::SelectedFileChanged, this, &TTessoraMainForm::RequestPreview);
    // Sender is the pressed button, checked like a navigation button.
    connect(FQueuePage, &TFileQueuePage::QuickConvertClicked, this, [this](QObject* Sender) {
        SelectNavButton(Sender);
        QuickConvert();
    });
    connect(FQueuePage, &TFileQueuePage::AddImagesFromFolderClicked, this, &TTessoraMainForm::AddImagesFromFolder);
    connect(FProcessingPage, &TProcessingPage::ProcessImagesClicked, this, &TTessoraMainForm::ConvertQueue);
    connect(FBatchRun, &TBatchRun::RunningChanged, this, &TTessoraMainForm::SetRunning);
}

void TTessoraMainForm::ShowVersion() {
    ui->lblVersion->setText(QStringLiteral("Version: ") + QString::fromStdString(GetAppVersion()));
}

void TTessoraMainForm::RefreshLanguageTexts() {
    FQueuePage->UpdateConvertMenuCaption();
    if (FWebUpdate) FWebUpdate->RefreshTexts();
}

void TTessoraMainForm::SetRunning(bool Running) {
    // The window stays usable during a run, but nothing may start a second one beside it.
    FQueuePage->SetConvertEnabled(!Running);
    // The way back to the Processing page, and so to "Stop", from the start of the run.
    if (Running) ui->AdvGlowButton6->show();
    // Asked to close during the run.
    if (!Running && FCloseAfterRun) close();
}

void TTessoraMainForm::EnsureRunWritesSomething() { FOptionsPage->EnsureRunWritesSomething(); }

// With an empty queue the button acts as quick convert and lets the user pick pictures; otherwise
// the Processing page is shown and the queue runs.
void TTessoraMainForm::ConvertImages(QObject* Sender) {
    SelectNavButton(Sender);
    if (FQueuePage->FileList().isEmpty()) {
        QuickConvert();
        return;
    }
    ShowPage(ui->tsProcessing);
    ConvertQueue();
}

// Whether or not any picture was picked, the Processing button is shown and checked.
void TTessoraMainForm::QuickConvert() {
    EnsureRunWritesSomething();
    const QStringList Files = FQueuePage->PickPictures();
    if (!Files.isEmpty()) {
        ShowPage(ui->tsProcessing);
        RunConversion(Files);
    }
    ui->AdvGlowButton6->show();
    SelectNavButton(ui->AdvGlowButton6);
}

// Also run by the Processing page's button and by the wizard's RunQueue callback.
void TTessoraMainForm::ConvertQueue() {
    EnsureRunWritesSomething();
    RunConversion(FQueuePage->FileList());
    ui->AdvGlowButton6->show();
    SelectNavButton(ui->AdvGlowButton6);
}

void TTessoraMainForm::RunConversion(const QStringList& Files) { FBatchRun->RunConversion(Files); }

void TTessoraMainForm::BeginRunDisplay() { FProcessingPage->BeginRunDisplay(); }

void TTessoraMainForm::EndRunDisplay() { FProcessingPage->EndRunDisplay(FOptionsPage->OriginalFolderChosen()); }

bool TTessoraMainForm::AddFile(const QString& Path) { return FQueuePage->AddFile(Path); }

// Files are queued as if dropped; a folder adds only its own files, not those of subfolders, whose
// extension the queue page lists, sorted by name without regard to case: extensions "png" and
// "ico" give "*.png" and "*.ico". Paths that are neither file nor folder are collected for a later
// report.
void TTessoraMainForm::QueueStartFiles(const QStringList& Files) {
    QStringList Missing;
    QStringList Patterns;  // a folder gives the pictures in it that can be read
    for (const QString& Extension : FQueuePage->Extensions()) Patterns << QStringLiteral("*.") + Extension;
    for (const QString& File : Files) {
        const QFileInfo Info(File);
        if (Info.isFile()) {
            FQueuePage->FileDropped(nullptr, File);
        } else if (Info.isDir()) {
            const QDir Folder(File);
            for (const QString& Name : Folder.entryList(Patterns, QDir::Files, QDir::Name | QDir::IgnoreCase))
                FQueuePage->FileDropped(nullptr, Folder.filePath(Name));
        } else {
            Missing << QDir::toNativeSeparators(File);
        }
    }
    if (!FQueuePage->FileList().isEmpty()) ui->AdvGlowButton2->click();  // the queue they are in
    if (Missing.isEmpty()) return;
    // The message is only kept here; ReportMissingStartFiles shows it when called.
    FMissingStartFiles =
        FTexts->property("StartFilesMissing").toString() + QStringLiteral("\n\n") + Missing.join(QLatin1Char('\n'));
}

// std::exchange empties the message as it is shown, so it appears at most once.
void TTessoraMainForm::ReportMissingStartFiles(QWidget* Parent) {
    if (FMissingStartFiles.isEmpty()) return;
    FMessageBox(Parent, std::exchange(FMissingStartFiles, QString()));
}

// Preview calls go straight to the preview pane.
void TTessoraMainForm::RequestPreview(const QString& FileName) { FPreviewPane->RequestPreview(FileName); }
bool TTessoraMainForm::PreviewVisible() const { return FPreviewPane->PreviewVisible(); }
void TTessoraMainForm::SetPreviewVisible(bool Value) { FPreviewPane->SetPreviewVisible(Value); }
int TTessoraMainForm::PreviewBuilder_ID() const { return FPreviewPane->PreviewBuilder_ID(); }

// The callback returns false for a file already queued, so the dialog's counter counts only new
// files. Language registration and the LanguageChanged connection are made only when the dialog
// was just created, so later openings do not duplicate them.
void TTessoraMainForm::AddImagesFromFolder() {
    const bool Created = FImagesFromFolder == nullptr;
    ShowImagesFromFolder(
        FImagesFromFolder, this,
        [this](const QString& Path) {
            if (!AddFile(Path)) return false;
            // The convert button follows the queue, as it does after a drop.
            if (!FQueuePage->FolderViewShown()) FQueuePage->UpdateConvertButtons(true);
            return true;
        },
        FFadeClock);
    if (!Created) return;
    FLanguages.AddForm(FImagesFromFolder);
    connect(&FLanguages, &TLanguageManager::LanguageChanged, FImagesFromFolder,
            &TImagesFromFolderForm::RefreshFormatTexts);
}

// Navigation glyphs are 20 pixels in the light colour; picture buttons get 32-pixel glyphs in the
// accent colour.
void TTessoraMainForm::ApplyStyle() {
    const QColor Light(0xdb, 0xe4, 0xf3);
    const struct {
        QAbstractButton* Button;
        Skin::TGlyph Glyph;
    } NavGlyphs[] = {{ui->AdvGlowButton7, Skin::TGlyph::gWizard},   {ui->AdvGlowButton2, Skin::TGlyph::gSelect},
                     {ui->AdvGlowButton3, Skin::TGlyph::gSettings}, {ui->AdvGlowButton4, Skin::TGlyph::gBrowser},
                     {ui->AdvGlowButton5, Skin::TGlyph::gUpdate},   {ui->AdvGlowButton6, Skin::TGlyph::gResults}};
    for (const auto& Nav : NavGlyphs) {
        Nav.Button->setProperty("nav", true);
        Nav.Button->setIcon(Skin::Glyph(Nav.Glyph, Light, 20));
        Nav.Button->setIconSize(QSize(20, 20));
    }
    const struct {
        QAbstractButton* Button;
        Skin::TGlyph Glyph;
    } Pictures[] = {{ui->AdvGlowButton14, Skin::TGlyph::gWizard},
                    {ui->AdvGlowButton15, Skin::TGlyph::gWeb},
                    {ui->AdvGlowButton16, Skin::TGlyph::gNewsletter},
                    {ui->ContactMailButton, Skin::TGlyph::gMail},
                    {ui->ContactWebButton, Skin::TGlyph::gWeb}};
    for (const auto& Picture : Pictures) {
        Picture.Button->setProperty("picture", true);
        Picture.Button->setIcon(Skin::Glyph(Picture.Glyph, Skin::Accent, 32));
    }
    ui->JvBitmapButton3->setIcon(Skin::Glyph(Skin::TGlyph::gMinimize, Skin::Text, 20));
    ui->JvBitmapButton1->setIcon(Skin::Glyph(Skin::TGlyph::gClose, Skin::Text, 20));
    // Picture-only controls have no caption a screen reader could read.
    ui->AdvGlowButton14->setAccessibleName(QStringLiteral("Open Icon Wizard"));
    ui->AdvGlowButton15->setAccessibleName(QStringLiteral("Visit the Kestrelbay Website"));
    ui->AdvGlowButton16->setAccessibleName(QStringLiteral("Join the Kestrelbay Newsletter"));
    ui->ContactMailButton->setAccessibleName(QStringLiteral("Write to us"));
    ui->ContactWebButton->setAccessibleName(QStringLiteral("Visit our homepage"));
    ui->JvBitmapButton3->setAccessibleName(QStringLiteral("Minimize"));
    ui->JvBitmapButton1->setAccessibleName(QStringLiteral("Close"));
    ui->JvBitmapButton2->setAccessibleName(QStringLiteral("Maximize"));
    ui->Image8->setPixmap(Skin::Glyph(Skin::TGlyph::gAbout, QColor(0xc3, 0xcd, 0xe0), 22).pixmap(22, 22));
    ui->LogoIcon->setPixmap(Skin::AppIcon().pixmap(48, 48));
    // These labels take no presses; they fall through to the window beneath.
    ui->PageCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->LogoIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->LogoText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Last, so that the selectors see the "nav" and "picture" properties set above.
    setStyleSheet(StyleSheet());
}

// Each page button shows its page and becomes the only checked navigation button.
void TTessoraMainForm::ConnectNavigation() {
    const auto PageButton = [this](QAbstractButton* Button, QWidget* Page) {
        connect(Button, &QAbstractButton::clicked, this, [this, Button, Page] {
            ShowPage(Page);
            SelectNavButton(Button);
        });
    };
    PageButton(ui->AdvGlowButton2, ui->tsFileList);
    PageButton(ui->AdvGlowButton3, ui->tsIconOptions);
    PageButton(ui->AdvGlowButton4, ui->tsIconAnalyzer);
    PageButton(ui->AdvGlowButton5, ui->tsLifeUpdate);
    PageButton(ui->AdvGlowButton6, ui->tsProcessing);

    // Both open the wizard; the navigation button passes itself to be checked, while the Welcome
    // picture passes null so every navigation button is cleared.
    connect(ui->AdvGlowButton7, &QAbstractButton::clicked, this, [this] { OpenIconWizard(ui->AdvGlowButton7); });
    connect(ui->AdvGlowButton14, &QAbstractButton::clicked, this, [this] { OpenIconWizard(nullptr); });
    connect(ui->AdvGlowButton15, &QAbstractButton::clicked, this,
            [this] { ShellOpenOrShow(this, QStringLiteral(TESSORA_PRODUCT_PAGE)); });
    connect(ui->AdvGlowButton16, &QAbstractButton::clicked, this, [this] { ShowUpdatePage(); });
    connect(ui->ContactMailButton, &QAbstractButton::clicked, this, [this] { OpenSupportMail(); });
    connect(ui->ContactWebButton, &QAbstractButton::clicked, this,
            [this] { ShellOpenOrShow(this, QStringLiteral(TESSORA_WEB_SITE)); });
    // Close goes through closeEvent, which can refuse it during a run.
    connect(ui->JvBitmapButton3, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(ui->JvBitmapButton1, &QAbstractButton::clicked, this, [this] { close(); });
}

void TTessoraMainForm::ShowContactAddresses() {
    // The addresses themselves, selectable, under their texts: they can be copied where no
    // mail program or browser opens them.
    const auto AddressUnder = [](QLabel* Text, const char* Name, const QString& Address) {
        auto* Label = new QLabel(Address, Text->parentWidget());
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setProperty("lngProperties", QStringList());  // an address is never translated
        Label->setTextFormat(Qt::PlainText);
        Label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        Label->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // Sized to its text before it is placed one pixel below its caption, in the same parent.
        Label->adjustSize();
        Label->move(Text->x(), Text->geometry().bottom() + 1);
    };
    AddressUnder(ui->ContactMailText, "ContactMailAddress", QStringLiteral(TESSORA_SUPPORT_MAIL));
    AddressUnder(ui->ContactWebText, "ContactWebAddress", QStringLiteral(TESSORA_WEB_SITE));
}

void TTessoraMainForm::InstallHintTracking() {
    // Every control with a hint, plus the places that clear the panel: the window
    // background, the pages and the hint panel itself.
    // The embedded pages pass their own hints on through StatusHint.
    const QList<QWidget*> Pages = {FOptionsPage, FSettingsPage, FQueuePage, FProcessingPage, FAnalyzerPage};
    // True for a page or any control inside one; those are skipped because the pages send their
    // own hints.
    const auto OnPage = [&Pages](const QWidget* Control) {
        return std::any_of(Pages.begin(), Pages.end(),
                           [Control](const QWidget* Page) { return Page == Control || Page->isAncestorOf(Control); });
    };
    const auto Controls = findChildren<QWidget*>();
    for (QWidget* Control : Controls) {
        if (OnPage(Control)) continue;
        // AdvGlowButton14 needs no hint of its own, since HintOf lends it the wizard button's.
        // Mouse tracking makes moves arrive without a button held.
        if (Control->property("hint").isValid() || Control == ui->AdvGlowButton14) {
            Control->setMouseTracking(true);
            Control->installEventFilter(this);
        }
    }
    // The page hosts clear the hint when the pointer enters them.
    for (int I = 0; I < ui->cxPageControl4->count(); ++I) ui->cxPageControl4->widget(I)->installEventFilter(this);
    ui->HTMLabel1->setMouseTracking(true);
    ui->HTMLabel1->installEventFilter(this);
    installEventFilter(this);
}

// The object names let each action be found by name.
void TTessoraMainForm::CreateAboutMenu() {
    JvPopupMenu1 = new QMenu(this);
    JvPopupMenu1->setObjectName(QStringLiteral("JvPopupMenu1"));
    JvPopupMenu1->addAction(QStringLiteral("Quick Start Guide"), this, [] { ShowManual(); })
        ->setObjectName(QStringLiteral("QuickStartGuide1"));
    JvPopupMenu1->addAction(QStringLiteral("Support"), this, [this] { OpenSupportMail(); })
        ->setObjectName(QStringLiteral("Support1"));
    JvPopupMenu1
        ->addAction(QStringLiteral("Kestrelbay Web Site"), this,
                    [this] { ShellOpenOrShow(this, QStringLiteral(TESSORA_WEB_SITE)); })
        ->setObjectName(QStringLiteral("KestrelbayWebSite1"));
    // No other control leads to the "Contact Us" page.
    JvPopupMenu1
        ->addAction(QStringLiteral("Contact Us"), this,
                    [this] {
                        ShowPage(ui->tsContactUs);
                        SelectNavButton(nullptr);
                    })
        ->setObjectName(QStringLiteral("ContactUs1"));
    JvPopupMenu1->addAction(QStringLiteral("About"), this, [this] { ShowAboutWindow(); })
        ->setObjectName(QStringLiteral("About1"));
}

QString TTessoraMainForm::HintOf(QWidget* Control) const {
    // The Welcome page's wizard picture speaks for the wizard button; the About picture
    // shows its label's hint, not its own.
    if (Control == ui->AdvGlowButton14) return ui->AdvGlowButton7->property("hint").toString();
    if (Control == ui->Image8) return ui->JvLabel2->property("hint").toString();
    return Control->property("hint").toString();
}

// Three kinds of watched object: the wizard, whose show made by code rather than by the system
// reads the stored options; the ad panel, centred again on resize; and the hint controls.
bool TTessoraMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FIconWizard.data()) {
        if (Event->type() == QEvent::Show && !Event->spontaneous()) ReadStoredOptions();
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched == ui->AdPanel) {
        if (Event->type() == QEvent::Resize) CentreAdPanel();
        return QWidget::eventFilter(Watched, Event);
    }
    auto* Control = qobject_cast<QWidget*>(Watched);
    if (!Control) return QWidget::eventFilter(Watched, Event);
    // Page hosts are the direct children of the page control.
    const bool ClearsHint =
        Control == this || Control == ui->HTMLabel1 || Control->parentWidget() == ui->cxPageControl4;
    switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // Over the window or a page only entering clears the hint; over the hint label every move
        // does. Example: going from a hinted button onto a page clears the hint on Leave, and the
        // page's Enter asks again, which ShowStatusHint skips as a repeat.
        if (ClearsHint) {
            if (Event->type() == QEvent::Enter || Control == ui->HTMLabel1) ShowStatusHint(QString());
        } else {
            ShowStatusHint(HintOf(Control));
        }
        break;
    case QEvent::Leave:
        // Leaving a place that clears the hint changes nothing.
        if (!ClearsHint) ShowStatusHint(QString());
        break;
    case QEvent::MouseButtonPress: {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        // A left press on the About picture or its label opens the menu at the pointer and is
        // consumed.
        if (Mouse->button() == Qt::LeftButton && (Control == ui->Image8 || Control == ui->JvLabel2)) {
            ShowAboutMenu(Mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        // Only a release inside JvPanel7 counts, so pressing there and letting go outside does
        // nothing; it leads to the start page with no navigation button checked.
        if (Control == ui->JvPanel7 && Mouse->button() == Qt::LeftButton &&
            Control->rect().contains(Mouse->position().toPoint())) {
            ShowPage(ui->tsStartPage);
            SelectNavButton(nullptr);
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// The Welcome picture, lent to the wizard as its logo.
QPixmap TTessoraMainForm::Logo() const { return ui->Image5->pixmap(); }

// Repeated texts are skipped, so mouse moves over one control do not reset the label each time;
// FLastHint starts empty, so a request to clear is skipped until a first hint has been shown. Text
// goes into the paragraph as is, so markup in a hint is rendered.
void TTessoraMainForm::ShowStatusHint(const QString& Text) {
    if (Text == FLastHint) return;
    FLastHint = Text;
    ui->HTMLabel1->setText(QStringLiteral("<P align=\"center\">") + Text + QStringLiteral("</P>"));
}

// Only the button equal to Control is checked; null or any other object unchecks all eight,
// including the queue page's two convert buttons.
void TTessoraMainForm::SelectNavButton(QObject* Control) {
    QAbstractButton* const NavButtons[] = {
        FQueuePage->ConvertButton(), ui->AdvGlowButton2, ui->AdvGlowButton3, ui->AdvGlowButton4,
        ui->AdvGlowButton5,          ui->AdvGlowButton6, ui->AdvGlowButton7, FQueuePage->QuickConvertButton()};
    for (QAbstractButton* Button : NavButtons) Button->setChecked(Button == Control);
}

// The caption is the page's "Caption" property, which language files may set.
void TTessoraMainForm::ShowPage(QWidget* Page) {
    ui->cxPageControl4->setCurrentWidget(Page);
    ui->PageCaption->setText(Page->property("Caption").toString());
}

void TTessoraMainForm::ShowUpdatePage() {
    ShowPage(ui->tsLifeUpdate);
    SelectNavButton(ui->AdvGlowButton5);
}

// Registered with the language manager only on the call that creates the window.
void TTessoraMainForm::ShowAboutWindow() {
    const bool FirstUse = FAboutForm == nullptr;
    ::ShowAboutWindow(FAboutForm, this, FFadeClock);
    if (FirstUse && FAboutForm) FLanguages.AddForm(FAboutForm);
}

void TTessoraMainForm::ShowAboutMenu(const QPoint& GlobalPos) { JvPopupMenu1->popup(GlobalPos); }

void TTessoraMainForm::OpenSupportMail() { ShellOpenOrShow(this, SupportMailUrl(QStringLiteral("Tessora"))); }

// The main window fades out before the wizard is made and faded in; the way back is the loan's
// ReturnToMainWindow callback.
void TTessoraMainForm::OpenIconWizard(QObject* PressedButton) {
    FadeOutForm(this, 1000, FFadeClock);
    CreateIconWizard();
    SelectNavButton(PressedButton);
    FadeInForm(FIconWizard, 1000, FFadeClock);
}

// Runs at every activation: visible dialogs are raised above the window and the folder tree takes
// the queue's current extensions. The rest runs once, at the first activation.
void TTessoraMainForm::FormActivate() {
    if (FAboutForm && FAboutForm->isVisible()) FAboutForm->raise();
    if (FImagesFromFolder && FImagesFromFolder->isVisible()) FImagesFromFolder->raise();
    FFolderTree->SetExtensionFilter(FQueuePage->Extensions());
    if (!FFirstActivation) return;
    FFirstActivation = false;
    // "Quick &Convert" and "&Convert Images" share one place; the queue shows one of them.
    FQueuePage->QuickConvertButton()->setGeometry(FQueuePage->ConvertButton()->geometry());
    // The corner pictures, the aspect lock and the custom-size enabling.
    FOptionsPage->ApplyFirstActivation();
    CreateWebUpdatePage();
    RefreshLanguageTexts();
    // The stored pressed state of "Preview", read when the window was shown.
    SetPreviewVisible(FQueuePage->PreviewButton()->isChecked());
    FFolderTree->SetPopupMenu(FQueuePage->PopupMenu());
    CreateAdPanel();
}

// Made once. When the setting hides advertisements, the panel is hidden and the timer is not
// started.
void TTessoraMainForm::CreateAdPanel() {
    if (FAdForm) return;
    FAdForm = new TAdForm(ui->AdPanel);
    FAdForm->setGeometry(ui->AdPanel->rect());
    // Links open through ShellOpenOrShow, and fades use this window's clock.
    FAdForm->OnOpenLink = [this](const QUrl& Url) { ShellOpenOrShow(FAdForm, Url.toString(QUrl::FullyEncoded)); };
    FAdForm->FadeOut = [this](QWidget* Form, unsigned Duration) { FadeOutForm(Form, Duration, FFadeClock); };
    FLanguages.AddForm(FAdForm);
    if (FSettingsPage->HideAdvertisement()) {
        ui->AdPanel->hide();
        return;
    }
    LoadAd();
    Timer1.start();
}

void TTessoraMainForm::LoadAd() {
    ui->AdPanel->show();
    FAdForm->show();
    // Loaded at the panel's current size; a resize this causes is centred again by eventFilter.
    FAdForm->LoadAd(0, 0, ui->AdPanel->width(), ui->AdPanel->height(), ui->AdPanel, AdDescriptionURL());
}

// The setting is checked at each tick, so hiding advertisements stops the reloads.
void TTessoraMainForm::Timer1Timer() {
    if (FAdForm && !FSettingsPage->HideAdvertisement()) LoadAd();
}

// Does nothing before the first activation has made the ad form.
void TTessoraMainForm::HTMLCheckBox1Click(bool Hide) {
    if (!FAdForm) return;
    if (!Hide) {
        LoadAd();
        return;
    }
    // The panel goes too, so that an ad still on its way does not show itself.
    FAdForm->hide();
    ui->AdPanel->hide();
}

// Example: a 468×60 room at (200, 500) and a 300×50 panel place it at (284, 505).
void TTessoraMainForm::CentreAdPanel() {
    const QSize Size = ui->AdPanel->size();
    ui->AdPanel->move(FAdRoom.x() + (FAdRoom.width() - Size.width()) / 2,
                      FAdRoom.y() + (FAdRoom.height() - Size.height()) / 2);
}

// Made at first activation; the update page's forms join the language manager, and FWebUpdate
// stays null before that.
void TTessoraMainForm::CreateWebUpdatePage() {
    FWebUpdate = ShowWebUpdate(
        this, ui->tsLifeUpdate, UpdateInfoURL(), [this] { ShowUpdatePage(); }, FSettingsPage->AutoCheckForUpdates(),
        QStringLiteral("Tessora"));
    for (QWidget* Form : FWebUpdate->Forms()) FLanguages.AddForm(Form);
}

void TTessoraMainForm::changeEvent(QEvent* Event) {
    // Every activation runs FormActivate; its first-time part is guarded inside.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QWidget::changeEvent(Event);
}

void TTessoraMainForm::showEvent(QShowEvent* Event) {
    // Only a show made by code reads the options, and ReadStoredOptions itself reads just once.
    if (!Event->spontaneous()) ReadStoredOptions();
    QWidget::showEvent(Event);
}

void TTessoraMainForm::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    if (FBackground.isNull() || !qFuzzyCompare(FBackground.devicePixelRatio(), Dpr))
        FBackground = Skin::MainBackground(Dpr);
    QPainter Painter(this);
    Painter.drawPixmap(0, 0, FBackground);
}

// FClosing refuses a second close arriving while this one is still under way. During a run the
// close is refused and the question asked once; "Yes" stops the run, and SetRunning closes the
// window when the run ends. Otherwise the dialogs close, the window fades, and stored controls and
// placement are written before Closed is emitted.
void TTessoraMainForm::closeEvent(QCloseEvent* Event) {
    if (FClosing) {
        Event->ignore();
        return;
    }
    if (FBatchRun->Running()) {
        // Closing now would throw away the run; the user decides, and a stopped run ends
        // after its current file, with its icons written.
        Event->ignore();
        if (!FCloseAfterRun && FQuestionBox && FQuestionBox(this, FTexts->property("StopRunQuestion").toString())) {
            FCloseAfterRun = true;
            FBatchRun->StopRun();
        }
        return;
    }
    // Cleared once no run is left to wait for.
    FCloseAfterRun = false;
    FClosing = true;
    if (FAboutForm) FAboutForm->close();
    if (FImagesFromFolder) FImagesFromFolder->close();
    if (isVisible()) FadeOutForm(this, 1500, FFadeClock);
    FStorage.Write(FStoredControls);
    FStorage.WritePlacement(this);
    FClosing = false;
    Event->accept();
    emit Closed();
}
