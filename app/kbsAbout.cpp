/*
 * Builds the borderless About window and shows it. The constructor takes its size, outline mask
 * and background from Skin, lays out the labels, the icon picture, two link labels and a Close
 * button, and hands window dragging to TkbsFormDrag. Clicks on the links reach eventFilter, which
 * opens the web site or a mail to support. ShowAboutWindow creates one instance into the caller's
 * pointer on first use, fills in the name, version and icon, and fades it in. Close and Escape
 * both go through closeEvent, which fades the window out and keeps the instance.
 */
#include "kbsAbout.h"

#include "ShellOpen.h"
#include "Skin.h"
#include "kbsFormDrag.h"
#include "util/VersionInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

// Only blanks are rewritten, and every other character goes into the subject unchanged: the
// subject "My Icons 2" gives "mailto:", then the support address, then "?subject=My%20Icons%202".
QString SupportMailUrl(const QString& Subject) {
    QString Encoded = Subject;
    Encoded.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return QStringLiteral("mailto:") + QStringLiteral(TESSORA_SUPPORT_MAIL) + QStringLiteral("?subject=") + Encoded;
}

TkbsAboutForm::TkbsAboutForm(QWidget* MainForm) : QWidget(MainForm, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TkbsAboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(Skin::AboutSize);
    // Clips the window to the skin's outline, so only that shape is drawn and takes mouse input.
    setMask(Skin::Outline(Skin::AboutSize));
    // Built at the ratio of the moment; paintEvent builds it again when the window reaches a
    // screen with another ratio.
    Image6 = Skin::AboutBackground(devicePixelRatioF());
    if (MainForm) {
        QPalette Pal = palette();
        Pal.setColor(QPalette::Window, MainForm->palette().color(QPalette::Window));
        setPalette(Pal);
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(22, 17, 56, 56);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Moved but not sized: ShowAboutWindow sets the text and calls adjustSize, and FormActivate
    // keeps the result inside the window.
    Label2->move(94, 20);
    Label2->setStyleSheet(QStringLiteral("color: #8cc4ff; font-size: 18pt; font-weight: bold;"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(96, 54, 240, 18);
    Label1->setStyleSheet(QStringLiteral("color: #c9d8ef;"));
    // The title, the version and the two addresses are data, not interface text.
    for (QWidget* Data : {static_cast<QWidget*>(this), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label1)})
        Data->setProperty("lngProperties", QStringList());

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(20, 104, 320, 64);
    Image2->setPixmap(ProductPicture());

    Label3 = new QLabel(QStringLiteral("Pictures into Windows icons, in every size and depth."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(20, 172, 320, 18);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setStyleSheet(QStringLiteral("color: #5b6778; font-size: 7pt; font-weight: bold;"));

    Label5 = MakeLink(QStringLiteral("Label5"), QStringLiteral(TESSORA_WEB_SITE), 200);
    Label7 = MakeLink(QStringLiteral("Label7"), QStringLiteral(TESSORA_SUPPORT_MAIL), 222);

    AdvGlowButton1 = new QPushButton(QStringLiteral("Close"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    // Anchored to the bottom right: an 80 by 28 button leaves 20 pixels to the right edge and 16
    // to the bottom.
    AdvGlowButton1->setGeometry(width() - 100, height() - 44, 80, 28);
    AdvGlowButton1->setCursor(Qt::PointingHandCursor);
    AdvGlowButton1->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                 " border-radius: 6px; } QPushButton:hover { background: %2; }")
                                      .arg(Skin::Accent.name(), Skin::AccentDark.name()));
    connect(AdvGlowButton1, &QPushButton::clicked, this, &QWidget::close);

    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while this window is active, not from the main form.
    Escape->setContext(Qt::WindowShortcut);
    connect(Escape, &QShortcut::activated, this, &QWidget::close);

    FDrag = new TkbsFormDrag(this);
    FDrag->SetMask(Skin::AboutDragMask());
    // FActive starts false, so without this no drag would begin.
    FDrag->SetActive(true);

    if (MainForm) move(MainForm->geometry().center() - rect().center());
}

QLabel* TkbsAboutForm::MakeLink(const QString& Name, const QString& Text, int Top) {
    auto* Link = new QLabel(Text, this);
    Link->setObjectName(Name);
    Link->setGeometry(20, Top, 320, 20);
    Link->setAlignment(Qt::AlignCenter);
    Link->setCursor(Qt::PointingHandCursor);
    Link->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(Skin::Accent.name()));
    Link->installEventFilter(this);
    Link->setProperty("lngProperties", QStringList());
    return Link;
}

QPixmap TkbsAboutForm::ProductPicture() const {
    // The program's icon at the sizes it writes, side by side.
    const qreal Dpr = devicePixelRatioF();
    QPixmap Pix(QSize(320, 64) * Dpr);
    Pix.setDevicePixelRatio(Dpr);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    const int Sizes[] = {16, 24, 32, 48, 64};
    int Total = 0;
    for (const int Size : Sizes) Total += Size;
    const int Gap = 18;
    // The sizes add up to 184 and the four gaps to 72, so X starts at (320 - 184 - 72) / 2 = 32,
    // leaving 32 pixels at both ends.
    int X = (320 - Total - Gap * 4) / 2;
    for (const int Size : Sizes) {
        // Icons stand on the bottom edge (y = 64 - Size) and are rendered in device pixels, so at
        // ratio 2 the 64 slot gets a 128-pixel image.
        P.drawImage(QRect(X, 64 - Size, Size, Size), Skin::AppIconImage(qRound(Size * Dpr)));
        X += Size + Gap;
    }
    return Pix;
}

void TkbsAboutForm::FormActivate() {
    // Example: in a window 360 wide, a title at x 94 that is 300 wide ends at 394, so it moves to
    // x 360 - 300 - 5 = 55.
    if (Label2->x() + Label2->width() > width()) Label2->move(width() - Label2->width() - 5, Label2->y());
}

void TkbsAboutForm::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QWidget::changeEvent(Event);
}

bool TkbsAboutForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Only a left-button release on one of the two link labels is taken and consumed; all other
    // events go on as usual.
    if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        if (Watched == Label5) {
            ShellOpenOrShow(this, QStringLiteral(TESSORA_WEB_SITE));
            return true;
        }
        if (Watched == Label7) {
            // The subject is the title label's text, which ShowAboutWindow sets to the application
            // name.
            ShellOpenOrShow(this, SupportMailUrl(Label2->text()));
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TkbsAboutForm::paintEvent(QPaintEvent* /*Event*/) {
    const qreal Dpr = devicePixelRatioF();
    // Moving to a screen with another scale changes the ratio; the background is then rebuilt so
    // that it stays sharp and fills the window.
    if (!qFuzzyCompare(Image6.devicePixelRatio(), Dpr)) Image6 = Skin::AboutBackground(Dpr);
    QPainter Painter(this);
    Painter.drawPixmap(0, 0, Image6);
}

void TkbsAboutForm::closeEvent(QCloseEvent* Event) {
    // Hidden, not freed: the next ShowAboutWindow fades this instance in again.
    if (isVisible()) FadeOutForm(this, 1500, FFadeClock);
    Event->accept();
}

void ShowAboutWindow(TkbsAboutForm*& Form, QWidget* MainForm, const TFadeClock& Clock) {
    if (!Form) {
        Form = new TkbsAboutForm(MainForm);
        // The application title, set once at start-up.
        const QString Title = QApplication::applicationName();
        Form->setWindowTitle(Title);
        Form->Label2->setText(Title);
        // Sizes the title label to its text so that FormActivate can tell whether it runs past the
        // right edge.
        Form->Label2->adjustSize();
        Form->Label1->setText(QString::fromStdString(GetAppVersionSuffix()));
        Form->Image1->setPixmap(Skin::AppIcon().pixmap(56, 56));
    }
    Form->SetFadeClock(Clock);
    FadeInForm(Form, 1500, Clock);
}
