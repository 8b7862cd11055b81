// Stock message boxes in the program's style: flat badge icons, buttons without glyphs.
#include "QtTestMain.h"
#include "TessoraStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

TEST(TessoraStyle, MessageBoxesShowFlatBadgesAndButtonsWithoutGlyphs) {
    InstallTessoraStyle();
    const struct {
        QMessageBox::Icon Kind;
        QColor Badge;
    } Cases[] = {{QMessageBox::Warning, QColor(0xf2, 0xa1, 0x2c)},
                 {QMessageBox::Critical, QColor(0xd9, 0x3f, 0x3f)},
                 {QMessageBox::Information, QColor(0x2f, 0x80, 0xed)}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckKind = [&](const auto& Case) {
        QMessageBox Box(Case.Kind, QStringLiteral("Tessora"), QStringLiteral("Text"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_TRUE(Box.button(QMessageBox::Ok)->icon().isNull());
        EXPECT_TRUE(Box.button(QMessageBox::Cancel)->icon().isNull());
        const QImage Icon = Box.iconPixmap().toImage();
        ASSERT_FALSE(Icon.isNull());
        // Left of the sign, inside the round badge: the badge's one flat colour.
        EXPECT_EQ(Icon.pixelColor(Icon.width() / 5, Icon.height() / 2), Case.Badge);
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(int(Case.Kind));
        CheckKind(Case);
    }
}

}  // namespace

namespace {

QWidget* ShownToolTip() {
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (Widget->inherits("QTipLabel") && Widget->isVisible()) return Widget;
    return nullptr;
}

TEST(TessoraStyle, AShortFormattedToolTipStaysOnOneLine) {
    InstallTessoraStyle();
    QLabel Label(QStringLiteral("Interface Language"));
    Label.setToolTip(QStringLiteral("Select your <b>Preferred Language</b>."));
    Label.show();
    QHelpEvent Hover(QEvent::ToolTip, QPoint(2, 2), Label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&Label, &Hover);
    QWidget* Tip = ShownToolTip();
    ASSERT_TRUE(Tip);
    EXPECT_LT(Tip->height(), 2 * Tip->fontMetrics().height());
    QToolTip::hideText();
}

}  // namespace

namespace {

// "No Files selected." and every other box open in the middle of the window they belong to.
TEST(TessoraStyle, ABoxOpensCentredOnItsWindow) {
    InstallTessoraStyle();
    QWidget Owner(nullptr, Qt::Window | Qt::FramelessWindowHint);
    Owner.setGeometry(300, 200, 625, 386);
    Owner.show();
    QMessageBox Box(QMessageBox::Warning, QStringLiteral("Tessora"), QStringLiteral("No Files selected."),
                    QMessageBox::Ok, &Owner);
    Box.show();
    const QPoint Offset = Box.frameGeometry().center() - Owner.frameGeometry().center();
    EXPECT_LE(Offset.manhattanLength(), 2) << Offset.x() << "," << Offset.y();
}

}  // namespace
