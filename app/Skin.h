#pragma once
// The program's look, drawn in code so it stays crisp at any device pixel ratio:
// window backgrounds, outline and drag masks, the splash picture, button glyphs and
// the program's own icon.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>

namespace Skin {

// Palette shared by the painters and the style sheets.
inline const QColor Accent{0x2f, 0x80, 0xed};
inline const QColor AccentDark{0x1b, 0x4f, 0x9c};
inline const QColor Sidebar{0x1c, 0x27, 0x3b};
inline const QColor SidebarLight{0x2a, 0x3a, 0x57};
inline const QColor Page{0xf6, 0xf8, 0xfb};
inline const QColor Text{0x22, 0x2b, 0x38};
inline const QColor HintText{0x9a, 0xa6, 0xb8};

// Geometry of the main window skin (logical pixels).
constexpr QSize MainSize{884, 497};
constexpr int SidebarWidth = 200;
constexpr int HeaderHeight = 44;
constexpr int CornerRadius = 14;
// The area of the title buttons, kept out of the drag mask.
constexpr int TitleButtonsLeft = 800;

// The Icon Wizard: a dark title band and a dark button bar around the pages.
constexpr QSize WizardSize{625, 386};
constexpr int WizardHeaderHeight = 44;
constexpr int WizardFooterTop = 334;
// The About picture and label sit in the title band left of the title buttons; neither
// moves the window.
constexpr int WizardNoDragLeft = 370;

constexpr QSize SplashSize{536, 280};
constexpr QSize AboutSize{360, 300};

// A rounded-rectangle outline of the given size, for QWidget::setMask.
QRegion Outline(QSize Size, int Radius = CornerRadius);

// Main window background, painted at (0,0) by the form.
QPixmap MainBackground(qreal DevicePixelRatio);
// Drag mask of the main window: black where a press starts a window drag.
QImage MainDragMask();

// Icon Wizard background and drag mask.
QPixmap WizardBackground(qreal DevicePixelRatio);
QImage WizardDragMask();

// The splash picture: the program's name, its icon and a soft gradient.
QPixmap SplashPicture(qreal DevicePixelRatio);

// About dialog background and drag mask.
QPixmap AboutBackground(qreal DevicePixelRatio);
QImage AboutDragMask();

// A plain dialog of Size: the page colour under a dark title band TitleHeight high, and its
// drag mask (black where a press drags the window: the title band).
QPixmap DialogBackground(QSize Size, int TitleHeight, qreal DevicePixelRatio);
QImage DialogDragMask(QSize Size, int TitleHeight);

enum class TGlyph {
    gMinimize,
    gClose,
    gWizard,
    gSelect,
    gSettings,
    gBrowser,
    gUpdate,
    gResults,
    gWeb,
    gNewsletter,
    gMail,
    gAbout,
    gConvert,
    gPreviewShown,
    gPreviewHidden,
    gFirst,
    gPrevious,
    gNext,
    gLast,
    gOpen
};
// A glyph as an icon with pixmaps for 1x and 2x, drawn in the given colour.
QIcon Glyph(TGlyph Which, const QColor& Color, int LogicalSize);

// The program's icon at one square pixel size (drawn natively for every size).
QImage AppIconImage(int Size);
// The program's icon with sizes 16..256, for window icons and the About dialog.
QIcon AppIcon();

}  // namespace Skin
