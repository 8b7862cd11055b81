#include "TessoraStyle.h"

#include "FocusRing.h"
#include "ScreenPlacement.h"
#include "Skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

namespace {

// A round badge with one character in it, the look of the program's own glyphs.
QPixmap Badge(QColor Fill, QChar Sign, int Size, qreal Dpr) {
    QPixmap Pix(QSize(Size, Size) * Dpr);
    Pix.setDevicePixelRatio(Dpr);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(Fill);
    P.drawEllipse(QRectF(1, 1, Size - 2, Size - 2));
    QFont Font = P.font();
    Font.setBold(true);
    Font.setPixelSize(Size * 6 / 10);
    P.setFont(Font);
    P.setPen(Qt::white);
    P.drawText(QRectF(0, 0, Size, Size), Qt::AlignCenter, QString(Sign));
    return Pix;
}

QIcon BadgeIcon(QColor Fill, QChar Sign) {
    QIcon Icon;
    for (const int Size : {32, 48})
        for (const qreal Dpr : {1.0, 2.0}) Icon.addPixmap(Badge(Fill, Sign, Size, Dpr));
    return Icon;
}

// Qt wraps a formatted tool tip to a narrow box, so a short one breaks after every few words.
// Short ones are shown unwrapped; long ones keep Qt's wrapping.
class TToolTipLines : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::ToolTip || !Watched->isWidgetType()) return false;
        auto* Widget = static_cast<QWidget*>(Watched);
        const QString Text = Widget->toolTip();
        if (Text.isEmpty() || !Qt::mightBeRichText(Text)) return false;
        if (QTextDocumentFragment::fromHtml(Text).toPlainText().size() > MaxUnwrapped) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(Event)->globalPos(),
                           QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(Text), Widget, {},
                           Widget->toolTipDuration());
        return true;
    }

private:
    static constexpr int MaxUnwrapped = 80;
};

// A dialog opens centred on the window it belongs to, on that window's screen: the window
// system alone put message boxes of the frameless windows at their top-left corner.
class TDialogPlacement : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Show || !Watched->isWidgetType()) return false;
        auto* Dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(Watched));
        if (!Dialog || !Dialog->isWindow() || !Dialog->parentWidget() || Dialog->property(Placed).toBool())
            return false;
        const QWidget* Owner = Dialog->parentWidget()->window();
        if (!Owner->isVisible()) return false;
        Dialog->setProperty(Placed, true);  // once: a dialog the user moved stays where they put it
        const QScreen* Screen = Owner->screen();
        const QRect Free = Screen ? Screen->availableGeometry() : Owner->frameGeometry();
        const QRect Place = CentredWithin(Dialog->frameGeometry().size(), Owner->frameGeometry().center(), Free);
        Dialog->move(Place.topLeft());
        return false;
    }

private:
    static constexpr const char* Placed = "tessoraPlaced";
};

}  // namespace

int TTessoraStyle::styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                             QStyleHintReturn* ReturnData) const {
    if (Hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
}

QIcon TTessoraStyle::standardIcon(StandardPixmap Which, const QStyleOption* Option, const QWidget* Widget) const {
    switch (Which) {
    case SP_MessageBoxWarning: return BadgeIcon(QColor(0xf2, 0xa1, 0x2c), QLatin1Char('!'));
    case SP_MessageBoxCritical: return BadgeIcon(QColor(0xd9, 0x3f, 0x3f), QLatin1Char('!'));
    case SP_MessageBoxInformation: return BadgeIcon(Skin::Accent, QLatin1Char('i'));
    case SP_MessageBoxQuestion: return BadgeIcon(Skin::Accent, QLatin1Char('?'));
    default: return QProxyStyle::standardIcon(Which, Option, Widget);
    }
}

void TTessoraStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                  const QWidget* Widget) const {
    // Buttons show focus by the accent ring (FocusRing.h) alone; lists keep their current-item mark.
    if (Element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(Widget)) return;
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
}

void InstallTessoraStyle() {
    if (qobject_cast<TTessoraStyle*>(QApplication::style())) return;
    QApplication::setStyle(new TTessoraStyle);
    qApp->installEventFilter(new TToolTipLines(qApp));
    qApp->installEventFilter(new TDialogPlacement(qApp));
    InstallFocusRing();
}
