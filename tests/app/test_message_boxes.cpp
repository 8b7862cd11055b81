// Stock message boxes in the program's style: flat badge icons, buttons without glyphs.
#include "QtTestMain.h"
#include "TessoraStyle.h"

#include <QMessageBox>
#include <QPushButton>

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
    for (const auto& Case : Cases) {
        SCOPED_TRACE(int(Case.Kind));
        QMessageBox Box(Case.Kind, QStringLiteral("Tessora"), QStringLiteral("Text"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_TRUE(Box.button(QMessageBox::Ok)->icon().isNull());
        EXPECT_TRUE(Box.button(QMessageBox::Cancel)->icon().isNull());
        const QImage Icon = Box.iconPixmap().toImage();
        ASSERT_FALSE(Icon.isNull());
        // Left of the sign, inside the round badge: the badge's one flat colour.
        EXPECT_EQ(Icon.pixelColor(Icon.width() / 5, Icon.height() / 2), Case.Badge);
    }
}

}  // namespace
