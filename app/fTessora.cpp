#include "fTessora.h"

#include "HelpWindow.h"
#include "ShellOpen.h"
#include "Skin.h"
#include "TessoraSplash.h"
#include "kbsAbout.h"
#include "kbsFormDrag.h"
#include "ui_fTessora.h"
#include "util/VersionInfo.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

const char* const HelpTitle = "Tessora Help";
const char* const HelpFile = "docs/help/index.html";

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
               "QToolButton[picture=\"true\"] { background: white; border: 1px solid #dfe5ee; border-radius: 12px; }"
               "QToolButton[picture=\"true\"]:hover { border-color: %2; background: #eef5ff; }"
               "QToolButton[picture=\"true\"]:disabled { background: #f0f2f6; }"
               "QToolButton#JvBitmapButton1, QToolButton#JvBitmapButton3 { border: none; border-radius: 6px; }"
               "QToolButton#JvBitmapButton3:hover { background: #e9edf3; }"
               "QToolButton#JvBitmapButton1:hover { background: #e5484d; }"
               "QMenu { background: white; border: 1px solid #dfe5ee; border-radius: 8px; padding: 6px 0; }"
               "QMenu::item { color: %1; padding: 6px 22px; font-size: 9pt; }"
               "QMenu::item:selected { background: #eef5ff; color: %4; }")
        .arg(Skin::Text.name(), Skin::Accent.name(), Skin::HintText.name(), Skin::AccentDark.name());
}

} // namespace

TTessoraMainForm::TTessoraMainForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TTessoraMainForm>()) {
    ui->setupUi(this);
    setFixedSize(Skin::MainSize);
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

    setMask(Skin::Outline(Skin::MainSize));

    const QString Version = QString::fromStdString(GetAppVersion());
    ui->lblVersion->setText(ui->lblVersion->text() + Version);
    setWindowTitle(windowTitle() + QStringLiteral(" v") + Version);
    setWindowIcon(Skin::AppIcon());

    ShowPage(ui->tsStartPage);
    // The queue lists, the languages, the default destination folder, the open-picture
    // filter, the folder tree, the drop handler and the extension list are set up here
    // by the pages that own them, as those pages join the window.
    FLastHint.clear();

    ConnectNavigation();
    InstallHintTracking();
    CreateAboutMenu();

    // The Icon Wizard does not exist in this build: its buttons stay disabled so that
    // no click fades the main window out with nothing to show in its place.
    ui->AdvGlowButton7->setEnabled(FIconWizard != nullptr);
    ui->AdvGlowButton14->setEnabled(FIconWizard != nullptr);

    if (screen())
        move(screen()->availableGeometry().center() - rect().center());
}

TTessoraMainForm::~TTessoraMainForm() = default;

void TTessoraMainForm::ApplyStyle() {
    const QColor Light(0xdb, 0xe4, 0xf3);
    const struct {
        QAbstractButton* Button;
        Skin::TGlyph Glyph;
    } NavGlyphs[] = {
        {ui->AdvGlowButton7, Skin::TGlyph::gWizard},  {ui->AdvGlowButton2, Skin::TGlyph::gSelect},
        {ui->AdvGlowButton3, Skin::TGlyph::gSettings}, {ui->AdvGlowButton4, Skin::TGlyph::gBrowser},
        {ui->AdvGlowButton5, Skin::TGlyph::gUpdate},  {ui->AdvGlowButton6, Skin::TGlyph::gResults}};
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
    ui->AdvGlowButton1->setIcon(Skin::Glyph(Skin::TGlyph::gConvert, Qt::white, 16));
    ui->AdvGlowButton8->setIcon(Skin::Glyph(Skin::TGlyph::gConvert, Qt::white, 16));
    ui->JvBitmapButton3->setIcon(Skin::Glyph(Skin::TGlyph::gMinimize, Skin::Text, 20));
    ui->JvBitmapButton1->setIcon(Skin::Glyph(Skin::TGlyph::gClose, Skin::Text, 20));
    ui->Image8->setPixmap(Skin::Glyph(Skin::TGlyph::gAbout, QColor(0xc3, 0xcd, 0xe0), 22).pixmap(22, 22));
    ui->LogoIcon->setPixmap(Skin::AppIcon().pixmap(48, 48));
    ui->PageCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->LogoIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->LogoText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Last, so that the selectors see the "nav" and "picture" properties set above.
    setStyleSheet(StyleSheet());
}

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

    connect(ui->AdvGlowButton7, &QAbstractButton::clicked, this, [this] { OpenIconWizard(ui->AdvGlowButton7); });
    connect(ui->AdvGlowButton14, &QAbstractButton::clicked, this, [this] { OpenIconWizard(nullptr); });
    connect(ui->AdvGlowButton20, &QAbstractButton::clicked, this, [this] { ShowPage(ui->tsSettings); });
    connect(ui->AdvGlowButton21, &QAbstractButton::clicked, this, [this] {
        ShowPage(ui->tsIconOptions);
        SelectNavButton(nullptr);
    });
    connect(ui->AdvGlowButton15, &QAbstractButton::clicked, this,
            [] { ShellOpen(QStringLiteral(TESSORA_PRODUCT_PAGE)); });
    connect(ui->AdvGlowButton16, &QAbstractButton::clicked, this, [this] { ShowUpdatePage(); });
    connect(ui->ContactMailButton, &QAbstractButton::clicked, this, [this] { OpenSupportMail(); });
    connect(ui->ContactWebButton, &QAbstractButton::clicked, this, [] { ShellOpen(QStringLiteral(TESSORA_WEB_SITE)); });
    connect(ui->JvBitmapButton3, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(ui->JvBitmapButton1, &QAbstractButton::clicked, this, [this] { close(); });
}

void TTessoraMainForm::InstallHintTracking() {
    // Every control with a hint, plus the places that clear the panel: the window
    // background, the pages and the hint panel itself.
    const auto Controls = findChildren<QWidget*>();
    for (QWidget* Control : Controls) {
        if (Control->property("hint").isValid() || Control == ui->AdvGlowButton14) {
            Control->setMouseTracking(true);
            Control->installEventFilter(this);
        }
    }
    for (int I = 0; I < ui->cxPageControl4->count(); ++I)
        ui->cxPageControl4->widget(I)->installEventFilter(this);
    ui->HTMLabel1->setMouseTracking(true);
    ui->HTMLabel1->installEventFilter(this);
    installEventFilter(this);
}

void TTessoraMainForm::CreateAboutMenu() {
    JvPopupMenu1 = new QMenu(this);
    JvPopupMenu1->setObjectName(QStringLiteral("JvPopupMenu1"));
    JvPopupMenu1->addAction(tr("Quick Start Guide"), this,
                            [] { ShowHelpWindow(QString::fromLatin1(HelpTitle), QString::fromLatin1(HelpFile)); });
    JvPopupMenu1->addAction(tr("Support"), this, [this] { OpenSupportMail(); });
    JvPopupMenu1->addAction(tr("Kestrelbay Web Site"), this, [] { ShellOpen(QStringLiteral(TESSORA_WEB_SITE)); });
    JvPopupMenu1->addAction(tr("About"), this, [this] { ShowAboutWindow(); });
}

QString TTessoraMainForm::HintOf(QWidget* Control) const {
    // The Welcome page's wizard picture speaks for the wizard button; the About picture
    // shows its label's hint, not its own.
    if (Control == ui->AdvGlowButton14)
        return ui->AdvGlowButton7->property("hint").toString();
    if (Control == ui->Image8)
        return ui->JvLabel2->property("hint").toString();
    return Control->property("hint").toString();
}

bool TTessoraMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Control = qobject_cast<QWidget*>(Watched);
    if (!Control)
        return QWidget::eventFilter(Watched, Event);
    const bool ClearsHint = Control == this || Control == ui->HTMLabel1 || Control->parentWidget() == ui->cxPageControl4;
    switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        if (ClearsHint) {
            if (Event->type() == QEvent::Enter || Control == ui->HTMLabel1)
                ShowStatusHint(QString());
        } else {
            ShowStatusHint(HintOf(Control));
        }
        break;
    case QEvent::Leave:
        if (!ClearsHint)
            ShowStatusHint(QString());
        break;
    case QEvent::MouseButtonPress: {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Mouse->button() == Qt::LeftButton && (Control == ui->Image8 || Control == ui->JvLabel2)) {
            ShowAboutMenu(Mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Control == ui->JvPanel7 && Mouse->button() == Qt::LeftButton && Control->rect().contains(Mouse->position().toPoint())) {
            ShowPage(ui->tsStartPage);
            SelectNavButton(nullptr);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

QPixmap TTessoraMainForm::Logo() const {
    return ui->Image5->pixmap();
}

void TTessoraMainForm::ShowStatusHint(const QString& Text) {
    if (Text == FLastHint)
        return;
    FLastHint = Text;
    ui->HTMLabel1->setText(QStringLiteral("<P align=\"center\">") + Text + QStringLiteral("</P>"));
}

void TTessoraMainForm::SelectNavButton(QObject* Control) {
    QAbstractButton* const NavButtons[] = {ui->AdvGlowButton1, ui->AdvGlowButton2, ui->AdvGlowButton3,
                                           ui->AdvGlowButton4, ui->AdvGlowButton5, ui->AdvGlowButton6,
                                           ui->AdvGlowButton7, ui->AdvGlowButton8};
    for (QAbstractButton* Button : NavButtons)
        Button->setChecked(Button == Control);
}

void TTessoraMainForm::ShowPage(QWidget* Page) {
    ui->cxPageControl4->setCurrentWidget(Page);
    ui->PageCaption->setText(Page->property("Caption").toString());
}

void TTessoraMainForm::ShowUpdatePage() {
    ShowPage(ui->tsLifeUpdate);
    SelectNavButton(ui->AdvGlowButton5);
}

void TTessoraMainForm::ShowAboutWindow() {
    ::ShowAboutWindow(FAboutForm, this, FFadeClock);
}

void TTessoraMainForm::ShowAboutMenu(const QPoint& GlobalPos) {
    JvPopupMenu1->popup(GlobalPos);
}

void TTessoraMainForm::OpenSupportMail() {
    ShellOpen(SupportMailUrl(QStringLiteral("Tessora")));
}

void TTessoraMainForm::OpenIconWizard(QObject* PressedButton) {
    if (!FIconWizard)
        return;
    FadeOutForm(this, 1000, FFadeClock);
    SelectNavButton(PressedButton);
    FadeInForm(FIconWizard, 1000, FFadeClock);
}

void TTessoraMainForm::FormActivate() {
    if (FAboutForm && FAboutForm->isVisible())
        FAboutForm->raise();
    if (!FFirstActivation)
        return;
    FFirstActivation = false;
    // "Quick &Convert" and "&Convert Images" share one place; the queue shows one of them.
    ui->AdvGlowButton8->setGeometry(ui->AdvGlowButton1->geometry());
    // The embedded update page, the corner-pixel buttons, the custom-size controls, the
    // folder tree's menu and filter, the preview state, the language texts and the
    // advertisement panel follow here once their pages exist.
}

void TTessoraMainForm::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(Event);
}

void TTessoraMainForm::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    if (FBackground.isNull() || !qFuzzyCompare(FBackground.devicePixelRatio(), Dpr))
        FBackground = Skin::MainBackground(Dpr);
    QPainter Painter(this);
    Painter.drawPixmap(0, 0, FBackground);
}

void TTessoraMainForm::closeEvent(QCloseEvent* Event) {
    if (FClosing) {
        Event->ignore();
        return;
    }
    FClosing = true;
    if (FAboutForm)
        FAboutForm->close();
    if (isVisible())
        FadeOutForm(this, 1500, FFadeClock);
    // The stored options are written here once the options pages exist.
    FClosing = false;
    Event->accept();
    emit Closed();
}
