/*
 * Builds a colour-picker tool button whose popup menu holds two fixed choices, a grid of swatches
 * from a QWidgetAction, and an entry for the system colour dialog. Every choice made in the menu
 * goes through Choose, which stores FChoice and FColor through the Select functions, redraws the
 * face with UpdateFace and emits ColorChosen; calling a Select function directly changes the face
 * without the signal. The captions are kept in the actions and the menu title, so the setters for
 * captions the face can show redraw it, and an event filter on the menu gives the tear-off bar its
 * own tooltip.
 */
#include "ColorButton.h"

#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <functional>

namespace {

constexpr int SwatchSize = 16;
constexpr int GridColumns = 8;

QIcon SwatchIcon(TColorButton::TChoice Choice, const QColor& Color) {
    // Drawn at twice the logical size with device pixel ratio 2, so the 16-pixel swatch stays
    // sharp on high-density screens.
    const qreal dpr = 2.0;
    QPixmap pixmap(int(SwatchSize * dpr), int(SwatchSize * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset leaves a 13-by-13 box and puts the 1-pixel border in the middle of pixel rows
    // rather than between them.
    const QRectF box(1.5, 1.5, SwatchSize - 3, SwatchSize - 3);
    if (Choice == TColorButton::chColor) {
        p.setBrush(Color);
        p.setPen(QPen(Color.darker(150), 1));
        p.drawRoundedRect(box, 2, 2);
    } else {
        // Both "no colour" entries: a white field; "No Color" is struck through.
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawRoundedRect(box, 2, 2);
        if (Choice == TColorButton::chNoColor) {
            p.setPen(QPen(QColor(0xd0, 0x30, 0x30), 1.5));
            p.drawLine(box.bottomLeft(), box.topRight());
        } else {
            p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            // "Automatic" gets an inner square 3 units in from each side, 7 by 7.
            p.drawRect(box.adjusted(3, 3, -3, -3));
        }
    }
    return QIcon(pixmap);
}

// The grid of colours; a torn-off copy of the menu gets a grid of its own.
class TColorGridAction : public QWidgetAction {
public:
    // OnChosen is shared by every grid this action creates.
    TColorGridAction(QObject* Parent, std::function<void(const QColor&)> OnChosen)
        : QWidgetAction(Parent), FOnChosen(std::move(OnChosen)) {}

protected:
    // Qt calls this for each menu the action appears in, including a torn-off copy, so each grid
    // has its own buttons but all report through one callback. Swatches fill GridColumns per row:
    // colour 9 goes to row 1, column 1.
    QWidget* createWidget(QWidget* Parent) override {
        auto* grid = new QWidget(Parent);
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(2);
        const QList<QColor>& colors = TColorButton::GridColors();
        for (int i = 0; i < colors.size(); ++i) {
            auto* swatch = new QToolButton(grid);
            swatch->setAutoRaise(true);
            swatch->setIcon(SwatchIcon(TColorButton::chColor, colors[i]));
            swatch->setIconSize(QSize(SwatchSize, SwatchSize));
            swatch->setToolTip(colors[i].name().toUpper());
            swatch->setAccessibleName(colors[i].name().toUpper());
            const QColor color = colors[i];
            // The grid is the connection's context, so the connection ends when that grid is
            // deleted.
            QObject::connect(swatch, &QToolButton::clicked, grid, [this, color] { FOnChosen(color); });
            layout->addWidget(swatch, i / GridColumns, i % GridColumns);
        }
        return grid;
    }

private:
    std::function<void(const QColor&)> FOnChosen;
};

}  // namespace

TColorButton::TColorButton(QWidget* Parent) : QToolButton(Parent), FMenu(new QMenu(this)) {
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(SwatchSize, SwatchSize));
    setProperty("lngProperties", QStringList{QStringLiteral("noColorCaption"), QStringLiteral("automaticCaption"),
                                             QStringLiteral("otherColorsCaption"), QStringLiteral("colorWindowCaption"),
                                             QStringLiteral("dragBarHint")});

    FMenu->setTearOffEnabled(true);
    FMenu->setTitle(QStringLiteral("Color Window"));
    // Needed for the tear-off bar tooltip in eventFilter.
    FMenu->installEventFilter(this);
    FNoColorAction = FMenu->addAction(SwatchIcon(chNoColor, {}), QStringLiteral("No Color"));
    FAutomaticAction = FMenu->addAction(SwatchIcon(chAutomatic, {}), QStringLiteral("Automatic"));
    FMenu->addSeparator();
    // A click on a swatch does not trigger a menu action, so the menu is hidden by hand before the
    // choice is made.
    FMenu->addAction(new TColorGridAction(FMenu, [this](const QColor& Color) {
        FMenu->hide();
        Choose(chColor, Color);
    }));
    FMenu->addSeparator();
    FOtherColorsAction = FMenu->addAction(QStringLiteral("Other Colors..."));
    FDragBarHint = QStringLiteral("Drag to float");
    connect(FNoColorAction, &QAction::triggered, this, [this] { Choose(chNoColor, {}); });
    connect(FAutomaticAction, &QAction::triggered, this, [this] { Choose(chAutomatic, {}); });
    connect(FOtherColorsAction, &QAction::triggered, this, &TColorButton::ChooseOtherColor);
    setMenu(FMenu);
    // The face starts as "Automatic", the initial FChoice.
    UpdateFace();
}

const QList<QColor>& TColorButton::GridColors() {
    // Built once, on the first call: 40 colours in 5 rows of 8, matching GridColumns.
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        for (const char* name :
             {"#000000", "#993300", "#333300", "#003300", "#003366", "#000080", "#333399", "#333333",
              "#800000", "#FF6600", "#808000", "#008000", "#008080", "#0000FF", "#666699", "#808080",
              "#FF0000", "#FF9900", "#99CC00", "#339966", "#33CCCC", "#3366FF", "#800080", "#969696",
              "#FF00FF", "#FFCC00", "#FFFF00", "#00FF00", "#00FFFF", "#00CCFF", "#993366", "#C0C0C0",
              "#FF99CC", "#FFCC99", "#FFFF99", "#CCFFCC", "#CCFFFF", "#99CCFF", "#CC99FF", "#FFFFFF"})
            list << QColor(QLatin1String(name));
        return list;
    }();
    return colors;
}

void TColorButton::SelectNoColor() {
    FChoice = chNoColor;
    FColor = QColor();
    UpdateFace();
}

void TColorButton::SelectAutomatic() {
    FChoice = chAutomatic;
    FColor = QColor();
    UpdateFace();
}

void TColorButton::SelectColor(const QColor& Color) {
    // An invalid colour is ignored and the previous choice stays.
    if (!Color.isValid()) return;
    FChoice = chColor;
    // Stored as RGB so the hex name on the face comes from RGB values.
    FColor = Color.toRgb();
    UpdateFace();
}

void TColorButton::Choose(TChoice Choice, const QColor& Color) {
    if (Choice == chColor)
        SelectColor(Color);
    else if (Choice == chNoColor)
        SelectNoColor();
    else
        SelectAutomatic();
    // Emitted even when the choice equals the current one.
    emit ColorChosen();
}

void TColorButton::ChooseOtherColor() {
    // The dialog opens on the current colour, or on white when no colour is chosen.
    const QColor initial = FChoice == chColor ? FColor : QColor(Qt::white);
    const QColor color = QColorDialog::getColor(initial, window(), OtherColorsCaption());
    // Cancelling the dialog gives an invalid colour, so nothing changes and no signal is sent.
    if (color.isValid()) Choose(chColor, color);
}

void TColorButton::UpdateFace() {
    setIcon(SwatchIcon(FChoice, FColor));
    switch (FChoice) {
    case chNoColor: setText(NoColorCaption()); break;
    case chAutomatic: setText(AutomaticCaption()); break;
    case chColor: setText(FColor.name().toUpper()); break;
    }
}

// Takes QToolButton's hint for the current text and swaps that text's width for the widest of the
// two captions and "#WWWWWW", a wide hex name. For example, a hint 120 wide with current text 50
// wide and a widest caption of 70 gives 140.
QSize TColorButton::sizeHint() const {
    QSize Size = QToolButton::sizeHint();
    const QFontMetrics Metrics(font());
    int Widest = 0;
    for (const QString& Caption : {NoColorCaption(), AutomaticCaption(), QStringLiteral("#WWWWWW")})
        Widest = std::max(Widest, Metrics.size(Qt::TextShowMnemonic, Caption).width());
    // The face measures its text the same way.
    Size.setWidth(Size.width() - Metrics.size(Qt::TextShowMnemonic, text()).width() + Widest);
    return Size;
}

QString TColorButton::NoColorCaption() const { return FNoColorAction->text(); }
void TColorButton::SetNoColorCaption(const QString& Text) {
    // The face may show this caption, so it is redrawn.
    FNoColorAction->setText(Text);
    UpdateFace();
}
QString TColorButton::AutomaticCaption() const { return FAutomaticAction->text(); }
void TColorButton::SetAutomaticCaption(const QString& Text) {
    FAutomaticAction->setText(Text);
    UpdateFace();
}
QString TColorButton::OtherColorsCaption() const { return FOtherColorsAction->text(); }
// These two captions never appear on the face, so no redraw is needed.
void TColorButton::SetOtherColorsCaption(const QString& Text) { FOtherColorsAction->setText(Text); }
QString TColorButton::ColorWindowCaption() const { return FMenu->title(); }
void TColorButton::SetColorWindowCaption(const QString& Text) { FMenu->setTitle(Text); }

bool TColorButton::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FMenu && Event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(Event);
        // The tear-off bar lies just inside the menu frame, so frame width plus tear-off height
        // gives its bottom edge in menu coordinates. A tooltip above that edge shows FDragBarHint
        // and is consumed.
        const int barBottom = FMenu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, FMenu) +
                              FMenu->style()->pixelMetric(QStyle::PM_MenuTearoffHeight, nullptr, FMenu);
        if (help->pos().y() < barBottom) {
            QToolTip::showText(help->globalPos(), FDragBarHint, FMenu);
            return true;
        }
    }
    // All other events, and tooltips below the bar, take the default path.
    return QToolButton::eventFilter(Watched, Event);
}
