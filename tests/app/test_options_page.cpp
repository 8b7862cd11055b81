// The Icon Options page: the rules between its controls and the run settings it gives.
#include "BatchRun.h"
#include "IconOptionsPage.h"

#include "ColorButton.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh page, so it starts from the first-start defaults. Control checks with
// EXPECT, so a wrong name fails the test but returns null.
class IconOptionsPage : public ::testing::Test {
protected:
    template <class T = QWidget> T* Control(const char* Name) {
        T* control = Page.findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(control, nullptr) << Name;
        return control;
    }
    QCheckBox* Box(const char* Name) { return Control<QCheckBox>(Name); }
    QSpinBox* Width() { return Control<QSpinBox>("JvSpinEdit1"); }
    QSpinBox* Height() { return Control<QSpinBox>("JvSpinEdit2"); }
    QToolButton* Lock() { return Control<QToolButton>("JvImage1"); }

    TIconOptionsPage Page;
};

// The PNG box is disabled because CheckBox256 starts unticked. The width spin is disabled because
// the Custom box CheckBox7 starts unticked.
TEST_F(IconOptionsPage, FirstStartDefaults) {
    for (const char* name :
         {"CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox10", "CheckBox11", "cxCheckBox6",
          "CheckBox9", "cxCheckBox4", "RadioButton5", "RadioButton2", "cxCheckBoxSoftAlpha"})
        EXPECT_TRUE(Control<QAbstractButton>(name)->isChecked()) << name;
    for (const char* name :
         {"CheckBox1", "CheckBox7", "CheckBox8", "cxCheckBox1", "cxCheckBox2", "cxCheckBox3", "cxCheckBox5",
          "cxCheckBox7", "cxCheckBox8", "CheckBox256", "CheckBoxPng256", "cxCheckBoxLinear"})
        EXPECT_FALSE(Control<QAbstractButton>(name)->isChecked()) << name;
    EXPECT_FALSE(Box("CheckBoxPng256")->isEnabled());
    EXPECT_FALSE(Page.CompressLargeImages());
    EXPECT_EQ(Control<QComboBox>("cxComboBox1")->currentText(), "Mitchell");
    EXPECT_EQ(Page.ResamplingFilter(), sfMitchell);
    EXPECT_EQ(Width()->value(), 64);
    EXPECT_EQ(Height()->value(), 64);
    EXPECT_FALSE(Width()->isEnabled());
    EXPECT_TRUE(Page.AspectLocked());
    EXPECT_EQ(Page.SelectedCorner(), 1);
    EXPECT_EQ(Control<TColorButton>("JvOfficeColorButton1")->Choice(), TColorButton::chAutomatic);
    EXPECT_EQ(Control<QLineEdit>("JvDirectoryEdit1")->text(), TIconOptionsPage::DefaultOutputFolder());
    EXPECT_TRUE(TIconOptionsPage::DefaultOutputFolder().endsWith(QStringLiteral("Output") + QDir::separator()));
    const TTransparencySettings transparency = Page.GetTransparency();
    EXPECT_EQ(transparency.Mode, tmLeftTop);
}

TEST_F(IconOptionsPage, CustomTickEnablesTheCustomSizeControls) {
    const char* names[] = {"Label1", "Label2", "JvImage1", "JvSpinEdit1", "JvSpinEdit2"};
    Box("CheckBox7")->setChecked(true);
    for (const char* name : names) EXPECT_TRUE(Control(name)->isEnabled()) << name;
    Box("CheckBox7")->setChecked(false);
    for (const char* name : names) EXPECT_FALSE(Control(name)->isEnabled()) << name;
}

// Both sides are clamped to 0..255, and with the lock on a value typed into either side is copied
// to the other. For example, 300 gives 255 on both, -5 gives 0 on both, and 100 typed into the
// height also sets the width.
TEST_F(IconOptionsPage, LockedSidesAreClampedAndKeptSquare) {
    struct TCase {
        bool EditWidth;
        int Typed, Expected;
    };
    for (const TCase c : {TCase{true, 300, 255}, TCase{true, -5, 0}, TCase{false, 300, 255}, TCase{false, -5, 0},
                          TCase{false, 100, 100}}) {
        (c.EditWidth ? Width() : Height())->setValue(c.Typed);
        EXPECT_EQ(Width()->value(), c.Expected) << c.Typed;
        EXPECT_EQ(Height()->value(), c.Expected) << c.Typed;
    }
}

// With CheckBox7 ticked, the five default sizes plus the custom one make six entries, and the
// custom {100,40} comes last. Locking again sets the height to the width, 100.
TEST_F(IconOptionsPage, UnlockedSidesStayApartAndLockingSquaresThem) {
    Box("CheckBox7")->setChecked(true);
    Lock()->click();  // the clicked picture: lock off
    EXPECT_FALSE(Page.AspectLocked());
    Width()->setValue(100);
    Height()->setValue(40);
    Height()->setValue(400);  // still clamped without the lock
    EXPECT_EQ(Height()->value(), 255);
    Height()->setValue(40);

    const TSizeArray sizes = Page.GetSizeList();
    ASSERT_EQ(sizes.size(), 6u);
    EXPECT_EQ(sizes.back(), (TSize{100, 40}));

    Lock()->click();  // back to the normal picture: lock on
    EXPECT_TRUE(Page.AspectLocked());
    EXPECT_EQ(Height()->value(), 100);
}

// A stored Tag of 1 shows the button checked while the lock is off: the checked state is the
// inverse of AspectLocked.
TEST_F(IconOptionsPage, StoredLockStateShowsOnThePicture) {
    Box("CheckBox7")->setChecked(true);
    Lock()->setProperty("Tag", 1);  // as the stored settings set it
    EXPECT_TRUE(Lock()->isChecked());
    EXPECT_FALSE(Page.AspectLocked());
    Lock()->click();  // the first click turns the lock on, as the picture promised
    EXPECT_TRUE(Page.AspectLocked());
}

// The list starts with {-1,-1} from CheckBox1, then 256 when ticked, then the sizes in descending
// order. With no box ticked it falls back to a single 64x64.
TEST_F(IconOptionsPage, SizeListOrderAndFallback) {
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6"})
        Box(name)->setChecked(true);
    EXPECT_EQ(Page.GetSizeList(), (TSizeArray{{-1, -1}, {64, 64}, {48, 48}, {32, 32}, {24, 24}, {16, 16}}));
    Box("CheckBox256")->click();
    EXPECT_EQ(Page.GetSizeList(), (TSizeArray{{-1, -1}, {256, 256}, {64, 64}, {48, 48}, {32, 32}, {24, 24}, {16, 16}}));

    for (const char* name :
         {"CheckBox1", "CheckBox256", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6"})
        Box(name)->setChecked(false);
    EXPECT_EQ(Page.GetSizeList(), (TSizeArray{{64, 64}}));
}

// The PNG coding box is enabled only while CheckBox256 is ticked; unticking 256 disables it again.
TEST_F(IconOptionsPage, PngCodingOfTheLargeImageIsOfferedWhileItIsTicked) {
    Box("CheckBox256")->click();
    ASSERT_TRUE(Box("CheckBoxPng256")->isEnabled());
    Box("CheckBoxPng256")->click();
    EXPECT_TRUE(Page.CompressLargeImages());
    Box("CheckBox256")->click();
    EXPECT_FALSE(Box("CheckBoxPng256")->isEnabled());
}

// Each depth box adds exactly one TDstPixel, so ticking a single box gives a one-element set.
TEST_F(IconOptionsPage, EachDepthBoxGivesItsDepth) {
    const std::pair<const char*, TDstPixel> boxes[] = {
        {"cxCheckBox1", dpAsItIs}, {"cxCheckBox2", dp1bit},  {"cxCheckBox7", dp4bit}, {"cxCheckBox8", dpGray},
        {"cxCheckBox3", dp8bit},   {"cxCheckBox5", dp24bit}, {"cxCheckBox6", dp32bit}};
    for (const auto& [name, depth] : boxes) Box(name)->setChecked(false);
    EXPECT_TRUE(Page.GetColorDepths().IsEmpty());  // passed on unchanged
    for (const auto& [name, depth] : boxes) {
        Box(name)->setChecked(true);
        EXPECT_EQ(Page.GetColorDepths(), TDstPixels{depth}) << name;
        Box(name)->setChecked(false);
    }
}

// Soft edges start on and linear light starts off; each click flips the matching flag in the run
// settings.
TEST_F(IconOptionsPage, SoftEdgesAndLinearLightReachTheRunSettings) {
    EXPECT_TRUE(ReadConvertSettings(Page).SoftAlpha);
    Box("cxCheckBoxSoftAlpha")->click();
    EXPECT_FALSE(ReadConvertSettings(Page).SoftAlpha);
    EXPECT_FALSE(ReadConvertSettings(Page).LinearLight);
    Box("cxCheckBoxLinear")->click();
    EXPECT_TRUE(ReadConvertSettings(Page).LinearLight);
}

// The hotspot spins stay disabled until the cursor output is ticked. Their value -1 is shown as
// "centre", and the untouched Y stays -1 while X becomes 12.
TEST_F(IconOptionsPage, CursorMacIconAndFaviconOutputsReachTheRunSettings) {
    auto* X = Control<QSpinBox>("HotspotXSpin");
    auto* Y = Control<QSpinBox>("HotspotYSpin");
    EXPECT_FALSE(ReadConvertSettings(Page).CursorFile);
    EXPECT_FALSE(X->isEnabled());
    EXPECT_EQ(X->text(), QStringLiteral("centre"));  // -1: the source's centre
    Box("CheckBoxCursor")->click();
    ASSERT_TRUE(X->isEnabled() && Y->isEnabled());
    X->setValue(12);
    const TConvertSettings Settings = ReadConvertSettings(Page);
    EXPECT_TRUE(Settings.CursorFile);
    EXPECT_EQ(Settings.HotspotX, 12);
    EXPECT_EQ(Settings.HotspotY, -1);
    // A cursor or a macOS icon alone is something to write: the icon file is not ticked again.
    Box("cxCheckBox4")->setChecked(false);
    Page.EnsureRunWritesSomething();
    EXPECT_FALSE(Box("cxCheckBox4")->isChecked());
    Box("CheckBoxCursor")->click();
    Box("CheckBoxIcns")->click();
    EXPECT_TRUE(ReadConvertSettings(Page).IcnsFile);
    Page.EnsureRunWritesSomething();
    EXPECT_FALSE(Box("cxCheckBox4")->isChecked());
    Box("CheckBoxIcns")->click();
    Box("CheckBoxFavicon")->click();
    const TConvertSettings Favicon = ReadConvertSettings(Page);
    EXPECT_TRUE(Favicon.FaviconSet);
    EXPECT_EQ(Favicon.FaviconFolder, "");  // a folder beside each icon
    Page.EnsureRunWritesSomething();
    EXPECT_FALSE(Box("cxCheckBox4")->isChecked());
}

// A folder without a trailing slash gets one appended, and an empty folder gives an empty path.
// Choosing RadioButton1, the original folder, empties the result even when text is present.
TEST_F(IconOptionsPage, OutputFolder) {
    auto* folder = Control<QLineEdit>("JvDirectoryEdit1");
    folder->setText(QStringLiteral("/tmp/icons"));
    EXPECT_EQ(Page.GetOutputDir(), "/tmp/icons/");
    folder->clear();
    EXPECT_EQ(Page.GetOutputDir(), "");  // "Select Destination Directory" with no folder
    EXPECT_FALSE(Page.OriginalFolderChosen());
    folder->setText(QStringLiteral("/tmp/icons/"));
    Control<QRadioButton>("RadioButton1")->setChecked(true);
    EXPECT_EQ(Page.GetOutputDir(), "");
    EXPECT_TRUE(Page.OriginalFolderChosen());
}

// RadioButton3 is chosen first so that the click visibly moves the selection to RadioButton5. The
// picture indices swap: Image4 shows 6 and Image1 returns to 1.
TEST_F(IconOptionsPage, CornerClickChoosesByPixelAndMovesTheSelection) {
    Control<QRadioButton>("RadioButton3")->setChecked(true);
    Page.show();
    QTest::mouseClick(Control("Image4"), Qt::LeftButton);

    EXPECT_TRUE(Control<QRadioButton>("RadioButton5")->isChecked());
    EXPECT_EQ(Page.SelectedCorner(), 4);
    EXPECT_EQ(Control("Image4")->property("ImageIndex").toInt(), 6);
    EXPECT_EQ(Control("Image1")->property("ImageIndex").toInt(), 1);
    EXPECT_EQ(Page.GetTransparency().Mode, tmRightBottom);
    EXPECT_EQ(Page.ImageList1().size(), 8);

    Control<QRadioButton>("RadioButton3")->setChecked(true);
    QTest::mouseClick(Control("Panel1"), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(Control<QRadioButton>("RadioButton5")->isChecked());
    EXPECT_EQ(Page.SelectedCorner(), 4);  // the panel itself selects no corner
}

// Panel1's Tag values 1 to 4 map to the four corners, and any other value, such as 0 or 9, gives
// tmFixedColor. The colour stays 0 because none was chosen. RadioButton3 gives tmAsIs whatever the
// Tag.
TEST_F(IconOptionsPage, TransparencyRecord) {
    auto* panel = Control("Panel1");
    const std::pair<int, TTransparencyMode> corners[] = {{1, tmLeftTop},     {2, tmRightTop},   {3, tmLeftBottom},
                                                         {4, tmRightBottom}, {0, tmFixedColor}, {9, tmFixedColor}};
    for (const auto& [corner, mode] : corners) {
        panel->setProperty("Tag", corner);
        EXPECT_EQ(Page.GetTransparency().Mode, mode) << corner;
        EXPECT_EQ(Page.GetTransparency().Color, 0u) << corner;
    }
    Control<QRadioButton>("RadioButton3")->setChecked(true);
    EXPECT_EQ(Page.GetTransparency().Mode, tmAsIs);
}

// Both the button face with "Automatic" and the "No Color" item select RadioButton4 and give
// tmNone. A real colour gives tmFixedColor with the value built by RGBToColor.
TEST_F(IconOptionsPage, ColourChoiceChoosesFixedColor) {
    auto* button = Control<TColorButton>("JvOfficeColorButton1");
    auto* fixed = Control<QRadioButton>("RadioButton4");

    button->click();  // the face: "Automatic" stands for no colour
    EXPECT_TRUE(fixed->isChecked());
    EXPECT_EQ(Page.GetTransparency().Mode, tmNone);

    Control<QRadioButton>("RadioButton5")->setChecked(true);
    for (QAction* action : button->menu()->actions())
        if (action->text() == QLatin1String("No Color")) action->trigger();
    EXPECT_TRUE(fixed->isChecked());
    EXPECT_EQ(Page.GetTransparency().Mode, tmNone);

    button->SelectColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Page.GetTransparency().Mode, tmFixedColor);
    EXPECT_EQ(Page.GetTransparency().Color, RGBToColor(0x12, 0x34, 0x56));
}

// Choosing a colour changes the button's caption; its neighbours must stay where they are.
TEST_F(IconOptionsPage, ColourChoiceKeepsTheLayoutInPlace) {
    // The page gets a fixed size and events are processed before each reading, so the layout has
    // settled when the geometries are compared.
    Page.resize(900, 600);
    Page.show();
    auto* button = Control<TColorButton>("JvOfficeColorButton1");
    const auto Places = [this] {
        QList<QRect> Geometry;
        for (const char* Name : {"JvOfficeColorButton1", "RadioButton4", "RadioButton5", "Panel1", "JvGroupBox4"})
            Geometry << Control(Name)->geometry();
        return Geometry;
    };
    QApplication::processEvents();
    const QList<QRect> Before = Places();
    button->SelectColor(QColor(0x12, 0x34, 0x56));
    QApplication::processEvents();
    EXPECT_EQ(Places(), Before);
    button->SelectNoColor();
    QApplication::processEvents();
    EXPECT_EQ(Places(), Before);
}

// The index is cast directly to TStretchFilter, so the combo's eight items must follow the enum
// order.
TEST_F(IconOptionsPage, FilterIndexMapsToFilter) {
    auto* filters = Control<QComboBox>("cxComboBox1");
    ASSERT_EQ(filters->count(), 8);
    for (int i = 0; i < filters->count(); ++i) {
        filters->setCurrentIndex(i);
        EXPECT_EQ(Page.ResamplingFilter(), TStretchFilter(i)) << i;  // "None" is sfNONE
    }
}

// With nothing else to write, EnsureRunWritesSomething leaves OneFile() true. With CheckBox8
// ticked it leaves OneFile() false.
TEST_F(IconOptionsPage, RunAlwaysWritesSomething) {
    Box("cxCheckBox4")->setChecked(false);
    Page.EnsureRunWritesSomething();
    EXPECT_TRUE(Page.OneFile());

    Box("cxCheckBox4")->setChecked(false);
    Box("CheckBox8")->setChecked(true);
    Page.EnsureRunWritesSomething();
    EXPECT_FALSE(Page.OneFile());
}

// Enter and leave emit StatusHint with the text and then with an empty string. The hint goes only
// to the signal; the picture keeps no tooltip.
TEST_F(IconOptionsPage, HintsGoToTheHintPanel) {
    QSignalSpy hints(&Page, &TIconOptionsPage::StatusHint);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(Control("Image2"), &enter);
    QApplication::sendEvent(Control("Image2"), &leave);
    ASSERT_EQ(hints.count(), 2);
    EXPECT_EQ(hints[0][0].toString(),
              "Transparency color will be automatically picked from the <b>Right Top Pixel</b>.");
    EXPECT_EQ(hints[1][0].toString(), "");
    EXPECT_TRUE(Control("Image2")->toolTip().isEmpty());

    // A move over a corner button that bubbles up to its group keeps the button's hint;
    // a move over the bare group clears the panel.
    Page.show();
    QWidget* group = Control("JvGroupBox3");
    // The point over Image2 is given in group coordinates, so the event sent to the group looks
    // like one bubbling up from the button.
    const QPoint overButton = Control("Image2")->mapTo(group, QPoint(2, 2));
    hints.clear();
    QMouseEvent overChild(QEvent::MouseMove, overButton, group->mapToGlobal(overButton), Qt::NoButton, {}, {});
    QApplication::sendEvent(group, &overChild);
    EXPECT_EQ(hints.count(), 0);
    QMouseEvent overGroup(QEvent::MouseMove, QPoint(1, 1), group->mapToGlobal(QPoint(1, 1)), Qt::NoButton, {}, {});
    QApplication::sendEvent(group, &overGroup);
    ASSERT_EQ(hints.count(), 1);
    EXPECT_EQ(hints[0][0].toString(), "");
}

}  // namespace
