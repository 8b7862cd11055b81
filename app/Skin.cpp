/*
 * Paints the program's whole look with QPainter instead of loading image files: window backgrounds
 * for the main window, wizard, splash, About box and dialogs, the matching drag masks, the integer
 * outline regions for window masks, line-art glyph icons and the mosaic application icon.
 * Backgrounds start from NewPixmap, which sizes the pixmap in physical pixels but keeps painting
 * in logical coordinates, so the same drawing code stays sharp at any device pixel ratio. Drag
 * masks are plain images where black marks the part of the window that drags it and white the
 * rest. Sizes, radii and colours come from constants in the Skin namespace.
 */
#include "Skin.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace Skin {
namespace {

// The physical size is rounded per axis, e.g. 100x50 logical at Dpr 1.5 gives 150x75 pixels;
// setting the ratio lets painters keep using logical coordinates, and the transparent fill leaves
// everything outside the drawn rounded shapes see-through.
QPixmap NewPixmap(QSize Logical, qreal Dpr) {
    QPixmap Pix(QSize(qRound(Logical.width() * Dpr), qRound(Logical.height() * Dpr)));
    Pix.setDevicePixelRatio(Dpr);
    Pix.fill(Qt::transparent);
    return Pix;
}

// The same radius on both axes gives circular corners.
QPainterPath RoundedPath(const QRectF& R, qreal Radius) {
    QPainterPath Path;
    Path.addRoundedRect(R, Radius, Radius);
    return Path;
}

// The mosaic mark of the program: a 3x3 grid of tiles in the house colours.
void PaintMosaic(QPainter& P, const QRectF& Box) {
    // Colours are listed row by row and picked as Row * 3 + Col.
    static const std::array<QColor, 9> Tiles{
        {QColor(0x5b, 0xa8, 0xff), QColor(0x2f, 0x80, 0xed), QColor(0xff, 0xb3, 0x47), QColor(0x2f, 0x80, 0xed),
         QColor(0xff, 0xff, 0xff), QColor(0x36, 0xc2, 0xb4), QColor(0x36, 0xc2, 0xb4), QColor(0x5b, 0xa8, 0xff),
         QColor(0x2f, 0x80, 0xed)}};
    // Three tiles and two gaps fill the width exactly, e.g. width 100 gives a gap of 6 and tiles
    // of 29.33 (3 * 29.33 + 12 = 100); only the width is used, so the grid is square whatever
    // Box's height.
    const qreal Gap = Box.width() * 0.06;
    const qreal Tile = (Box.width() - 2 * Gap) / 3.0;
    for (int Row = 0; Row < 3; ++Row) {
        for (int Col = 0; Col < 3; ++Col) {
            const QRectF R(Box.left() + Col * (Tile + Gap), Box.top() + Row * (Tile + Gap), Tile, Tile);
            P.setPen(Qt::NoPen);
            P.setBrush(Tiles[std::size_t(Row * 3 + Col)]);
            P.drawPath(RoundedPath(R, Tile * 0.22));
        }
    }
}

// A rounded square with a diagonal gradient, and the mosaic inset by 18% of the width on every
// side, e.g. R 128 wide puts the mosaic in a box 81.92 wide.
void PaintAppIcon(QPainter& P, const QRectF& R) {
    P.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Back(R.topLeft(), R.bottomRight());
    Back.setColorAt(0, SidebarLight);
    Back.setColorAt(1, Sidebar);
    P.setPen(Qt::NoPen);
    P.setBrush(Back);
    P.drawPath(RoundedPath(R, R.width() * 0.22));
    const qreal Inset = R.width() * 0.18;
    PaintMosaic(P, R.adjusted(Inset, Inset, -Inset, -Inset));
}

// The size is set in pixels, not points, so the text scales only with the painter's coordinates,
// not with the screen's DPI setting.
void PaintTitle(QPainter& P, const QRectF& Box, int PixelSize, const QColor& Color, bool Bold, Qt::Alignment Align,
                const QString& Text) {
    QFont F(QStringLiteral("Sans Serif"));
    F.setPixelSize(PixelSize);
    F.setBold(Bold);
    P.setFont(F);
    P.setPen(Color);
    P.drawText(Box, int(Align), Text);
}

// Line-art glyphs on a 24x24 design grid, scaled to the target.
void PaintGlyph(QPainter& P, TGlyph Which, const QColor& Color) {
    // The pen is 2 units on the 24-unit grid and is scaled with the shapes, so a 16-pixel glyph
    // gets a stroke of about 1.33 pixels; no brush keeps closed shapes as outlines.
    QPen Pen(Color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    P.setPen(Pen);
    P.setBrush(Qt::NoBrush);
    switch (Which) {
    case TGlyph::gMinimize: P.drawLine(QPointF(6, 16), QPointF(18, 16)); break;
    case TGlyph::gClose:
        P.drawLine(QPointF(7, 7), QPointF(17, 17));
        P.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case TGlyph::gWizard: {
        P.drawLine(QPointF(4, 20), QPointF(15, 9));
        P.drawLine(QPointF(17, 2.5), QPointF(17, 7.5));
        P.drawLine(QPointF(14.5, 5), QPointF(19.5, 5));
        P.drawLine(QPointF(20, 10), QPointF(20, 13));
        P.drawLine(QPointF(18.5, 11.5), QPointF(21.5, 11.5));
        P.drawLine(QPointF(9, 3), QPointF(9, 6));
        P.drawLine(QPointF(7.5, 4.5), QPointF(10.5, 4.5));
        break;
    }
    case TGlyph::gSelect: {
        P.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        QPainterPath Hills;
        Hills.moveTo(4, 17);
        Hills.lineTo(9, 11);
        Hills.lineTo(13, 15);
        Hills.lineTo(16, 12);
        Hills.lineTo(20, 17);
        P.drawPath(Hills);
        P.drawEllipse(QPointF(16, 9), 1.5, 1.5);
        break;
    }
    case TGlyph::gSettings: {
        P.drawEllipse(QPointF(12, 12), 3, 3);
        for (int I = 0; I < 8; ++I) {
            // Eight spokes, one every 45 degrees, from radius 6 to radius 9 around the centre (12,
            // 12).
            const double A = I * M_PI / 4;
            P.drawLine(QPointF(12 + 6 * std::cos(A), 12 + 6 * std::sin(A)),
                       QPointF(12 + 9 * std::cos(A), 12 + 9 * std::sin(A)));
        }
        P.drawEllipse(QPointF(12, 12), 6, 6);
        break;
    }
    case TGlyph::gBrowser:
        P.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        P.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    case TGlyph::gUpdate: {
        // Arc angles are in sixteenths of a degree: it starts at 60 degrees, near (16, 5.1), and
        // sweeps 280 degrees, leaving a gap where the arrow head below is drawn.
        P.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        QPainterPath Head;
        Head.moveTo(15, 3);
        Head.lineTo(17, 6.2);
        Head.lineTo(13.5, 7.5);
        P.drawPath(Head);
        P.drawLine(QPointF(12, 8), QPointF(12, 13));
        P.drawLine(QPointF(12, 13), QPointF(15, 15));
        break;
    }
    case TGlyph::gResults:
        P.drawLine(QPointF(4, 20), QPointF(20, 20));
        P.drawLine(QPointF(7, 17), QPointF(7, 12));
        P.drawLine(QPointF(12, 17), QPointF(12, 6));
        P.drawLine(QPointF(17, 17), QPointF(17, 10));
        break;
    case TGlyph::gWeb:
        P.drawEllipse(QPointF(12, 12), 9, 9);
        P.drawEllipse(QPointF(12, 12), 4, 9);
        P.drawLine(QPointF(3, 12), QPointF(21, 12));
        P.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
        P.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
        break;
    case TGlyph::gNewsletter:
        P.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        P.drawLine(QPointF(7, 9), QPointF(17, 9));
        P.drawLine(QPointF(7, 12.5), QPointF(17, 12.5));
        P.drawLine(QPointF(7, 16), QPointF(13, 16));
        break;
    case TGlyph::gMail: {
        P.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        QPainterPath Flap;
        Flap.moveTo(3.5, 7);
        Flap.lineTo(12, 13.5);
        Flap.lineTo(20.5, 7);
        P.drawPath(Flap);
        break;
    }
    case TGlyph::gAbout:
        P.drawEllipse(QPointF(12, 12), 9, 9);
        P.drawLine(QPointF(12, 11), QPointF(12, 17));
        // Only the dot of the "i" is filled; this painter state does not carry to other glyphs
        // because Glyph opens a new painter for every pixmap.
        P.setBrush(Color);
        P.setPen(Qt::NoPen);
        P.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
        break;
    case TGlyph::gConvert:
        P.drawLine(QPointF(4, 12), QPointF(19, 12));
        P.drawLine(QPointF(14, 7), QPointF(19, 12));
        P.drawLine(QPointF(14, 17), QPointF(19, 12));
        break;
    case TGlyph::gPreviewShown:
    case TGlyph::gPreviewHidden: {
        QPainterPath Eye;
        Eye.moveTo(3, 12);
        Eye.quadTo(12, 3, 21, 12);
        Eye.quadTo(12, 21, 3, 12);
        P.drawPath(Eye);
        P.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        // The hidden variant is the same eye with a slash through it.
        if (Which == TGlyph::gPreviewHidden) P.drawLine(QPointF(5, 19), QPointF(19, 5));
        break;
    }
    case TGlyph::gFirst:
    case TGlyph::gLast: {
        // The two glyphs are mirror images about x = 12: bar 7 or 17, tip 10 or 14, tail 16 or 8,
        // each pair summing to 24.
        const bool Back = Which == TGlyph::gFirst;
        const qreal Bar = Back ? 7 : 17;
        P.drawLine(QPointF(Bar, 6), QPointF(Bar, 18));
        const qreal Tip = Back ? 10 : 14, Tail = Back ? 16 : 8;
        P.drawPolyline(QPolygonF{QPointF(Tail, 6), QPointF(Tip, 12), QPointF(Tail, 18)});
        break;
    }
    case TGlyph::gPrevious:
    case TGlyph::gNext: {
        // The same chevron as above without the bar, mirrored about x = 12.
        const qreal Tip = Which == TGlyph::gPrevious ? 9 : 15, Tail = Which == TGlyph::gPrevious ? 15 : 9;
        P.drawPolyline(QPolygonF{QPointF(Tail, 6), QPointF(Tip, 12), QPointF(Tail, 18)});
        break;
    }
    case TGlyph::gOpen: {
        QPainterPath Folder;
        Folder.moveTo(3, 18);
        Folder.lineTo(3, 6);
        Folder.lineTo(9, 6);
        Folder.lineTo(11, 8);
        Folder.lineTo(19, 8);
        Folder.lineTo(19, 11);
        P.drawPath(Folder);
        // The front flap of the open folder, closed by ending where it starts at (3, 18).
        P.drawPolyline(QPolygonF{QPointF(3, 18), QPointF(6.5, 11), QPointF(21.5, 11), QPointF(18, 18), QPointF(3, 18)});
        break;
    }
    }
}

// The excluded rectangle is painted after the drag area, so where they overlap it wins and stays
// white; an empty QRect excludes nothing.
QImage DragMaskImage(QSize Size, const QRect& DragArea, const QRect& Excluded) {
    QImage Mask(Size, QImage::Format_RGB32);
    Mask.fill(Qt::white);
    QPainter P(&Mask);
    P.fillRect(DragArea, Qt::black);
    P.fillRect(Excluded, Qt::white);
    return Mask;
}

}  // namespace

// The middle band covers full-width rows from Radius to Height - Radius; each corner row is then
// added with an inset measured at the row's pixel centre and rounded up, e.g. Radius 8, row 0: Dy
// 7.5, inset ceil(8 - 2.78) = 6; row 7: Dy 0.5, inset 1. Each top row is mirrored at Height - 1 -
// Y.
QRegion Outline(QSize Size, int Radius) {
    // A polygon of the rounded rectangle; setMask takes integer regions, so the
    // corners are stepped one pixel row at a time.
    QRegion Region(0, Radius, Size.width(), Size.height() - 2 * Radius);
    for (int Y = 0; Y < Radius; ++Y) {
        const double Dy = Radius - Y - 0.5;
        const int Inset = int(std::ceil(Radius - std::sqrt(double(Radius) * Radius - Dy * Dy)));
        Region += QRegion(Inset, Y, Size.width() - 2 * Inset, 1);
        Region += QRegion(Inset, Size.height() - 1 - Y, Size.width() - 2 * Inset, 1);
    }
    return Region;
}

QPixmap MainBackground(qreal Dpr) {
    QPixmap Pix = NewPixmap(MainSize, Dpr);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    const QRectF Whole(QPointF(0, 0), QSizeF(MainSize));
    P.setPen(Qt::NoPen);
    P.setBrush(Page);
    P.drawPath(RoundedPath(Whole, CornerRadius));

    // Sidebar: a dark column with rounded left corners.
    QPainterPath Side = RoundedPath(QRectF(0, 0, SidebarWidth + CornerRadius, MainSize.height()), CornerRadius);
    // The sidebar shape is widened by CornerRadius and then clipped at SidebarWidth, so only its
    // left corners are rounded and its right edge is straight.
    QPainterPath Clip;
    Clip.addRect(QRectF(0, 0, SidebarWidth, MainSize.height()));
    QLinearGradient SideFill(0, 0, 0, MainSize.height());
    SideFill.setColorAt(0, SidebarLight);
    SideFill.setColorAt(1, Sidebar);
    P.setBrush(SideFill);
    P.drawPath(Side.intersected(Clip));

    // Header band over the pages.
    QPainterPath Head = RoundedPath(QRectF(SidebarWidth - CornerRadius, 0,
                                           MainSize.width() - SidebarWidth + CornerRadius, HeaderHeight + CornerRadius),
                                    CornerRadius);
    // The header shape starts CornerRadius left of the sidebar edge and reaches CornerRadius below
    // the header; clipping to the header area cuts those corners away, leaving only the top right
    // corner rounded, matching the window's outline.
    QPainterPath HeadClip;
    HeadClip.addRect(QRectF(SidebarWidth, 0, MainSize.width() - SidebarWidth, HeaderHeight));
    P.setBrush(Qt::white);
    P.drawPath(Head.intersected(HeadClip));
    P.setPen(QPen(QColor(0xe3, 0xe8, 0xef), 1));
    // The half-pixel offset puts the one-pixel line on pixel centres, so antialiasing draws it as
    // one sharp row.
    P.drawLine(QPointF(SidebarWidth, HeaderHeight - 0.5), QPointF(MainSize.width(), HeaderHeight - 0.5));

    // A thin accent line under the logo area and a hairline outline around the window.
    P.setPen(QPen(QColor(255, 255, 255, 28), 1));
    P.drawLine(QPointF(16, 86.5), QPointF(SidebarWidth - 16, 86.5));
    P.setPen(QPen(QColor(0, 0, 0, 60), 1));
    P.setBrush(Qt::NoBrush);
    // The outline is inset by half a pixel so the whole one-pixel stroke lies inside the pixmap
    // instead of half of it being cut off.
    P.drawPath(RoundedPath(Whole.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius));
    return Pix;
}

// The header band over the pages drags the window, except from TitleButtonsLeft to the right edge.
QImage MainDragMask() {
    // The header band moves the window; the title buttons do not, and the logo area
    // is a button of its own.
    return DragMaskImage(MainSize, QRect(SidebarWidth, 0, MainSize.width() - SidebarWidth, HeaderHeight),
                         QRect(TitleButtonsLeft, 0, MainSize.width() - TitleButtonsLeft, HeaderHeight));
}

QPixmap WizardBackground(qreal Dpr) {
    QPixmap Pix = NewPixmap(WizardSize, Dpr);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    const QRectF Whole(QPointF(0, 0), QSizeF(WizardSize));
    const QPainterPath Shape = RoundedPath(Whole, CornerRadius);
    P.setPen(Qt::NoPen);
    P.setBrush(Page);
    P.drawPath(Shape);

    // The title band and the button bar in the sidebar colours of the main window.
    QLinearGradient Band(0, 0, WizardSize.width(), 0);
    Band.setColorAt(0, Sidebar);
    Band.setColorAt(1, SidebarLight);
    QPainterPath Head;
    Head.addRect(QRectF(0, 0, WizardSize.width(), WizardHeaderHeight));
    P.setBrush(Band);
    P.drawPath(Shape.intersected(Head));
    QPainterPath Foot;
    Foot.addRect(QRectF(0, WizardFooterTop, WizardSize.width(), WizardSize.height() - WizardFooterTop));
    P.setBrush(Sidebar);
    P.drawPath(Shape.intersected(Foot));
    P.setPen(QPen(Accent, 2));
    // A 2-pixel pen centred on HeaderHeight - 1 covers the last two rows of the header band.
    P.drawLine(QPointF(0, WizardHeaderHeight - 1), QPointF(WizardSize.width(), WizardHeaderHeight - 1));

    P.setPen(QPen(QColor(0, 0, 0, 60), 1));
    P.setBrush(Qt::NoBrush);
    P.drawPath(RoundedPath(Whole.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius));
    return Pix;
}

QImage WizardDragMask() {
    return DragMaskImage(WizardSize, QRect(0, 0, WizardSize.width(), WizardHeaderHeight),
                         QRect(WizardNoDragLeft, 0, WizardSize.width() - WizardNoDragLeft, WizardHeaderHeight));
}

QPixmap SplashPicture(qreal Dpr) {
    QPixmap Pix = NewPixmap(SplashSize, Dpr);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    // The splash is filled as a plain rectangle, so its corners are square and opaque; the radial
    // glow fades to fully transparent at its edge.
    QLinearGradient Fill(0, 0, SplashSize.width(), SplashSize.height());
    Fill.setColorAt(0, Sidebar);
    Fill.setColorAt(1, AccentDark);
    P.fillRect(QRect(QPoint(0, 0), SplashSize), Fill);
    QRadialGradient Glow(QPointF(120, 140), 220);
    Glow.setColorAt(0, QColor(0x5b, 0xa8, 0xff, 70));
    Glow.setColorAt(1, QColor(0x5b, 0xa8, 0xff, 0));
    P.fillRect(QRect(QPoint(0, 0), SplashSize), Glow);

    PaintAppIcon(P, QRectF(56, 76, 128, 128));
    PaintTitle(P, QRectF(212, 86, 300, 64), 52, Qt::white, true, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tessora"));
    PaintTitle(P, QRectF(214, 150, 300, 28), 17, QColor(0xc9, 0xd8, 0xef), false, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pictures into Windows icons"));
    return Pix;
}

QPixmap AboutBackground(qreal Dpr) {
    QPixmap Pix = NewPixmap(AboutSize, Dpr);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    const QRectF Whole(QPointF(0, 0), QSizeF(AboutSize));
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawPath(RoundedPath(Whole, CornerRadius));
    // As for the sidebar, the band is rounded and taller by CornerRadius, then clipped to 90
    // pixels, so only its top corners are rounded; AboutDragMask uses the same 90-pixel band.
    QPainterPath Band = RoundedPath(QRectF(0, 0, AboutSize.width(), 90 + CornerRadius), CornerRadius);
    QPainterPath BandClip;
    BandClip.addRect(QRectF(0, 0, AboutSize.width(), 90));
    QLinearGradient Fill(0, 0, AboutSize.width(), 90);
    Fill.setColorAt(0, Sidebar);
    Fill.setColorAt(1, AccentDark);
    P.setBrush(Fill);
    P.drawPath(Band.intersected(BandClip));
    P.setPen(QPen(QColor(0, 0, 0, 60), 1));
    P.setBrush(Qt::NoBrush);
    P.drawPath(RoundedPath(Whole.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius));
    return Pix;
}

QImage AboutDragMask() { return DragMaskImage(AboutSize, QRect(0, 0, AboutSize.width(), 90), QRect()); }

QPixmap DialogBackground(QSize Size, int TitleHeight, qreal DevicePixelRatio) {
    // QSize times a ratio rounds each side; the whole pixmap is filled opaque, so dialogs get
    // square corners, and the separator sits on the first row below the title band.
    QPixmap Pixmap(Size * DevicePixelRatio);
    Pixmap.setDevicePixelRatio(DevicePixelRatio);
    Pixmap.fill(Page);
    QPainter Painter(&Pixmap);
    Painter.fillRect(QRect(0, 0, Size.width(), TitleHeight), Sidebar);
    Painter.setPen(QColor(0xdf, 0xe5, 0xee));
    Painter.drawLine(0, TitleHeight, Size.width(), TitleHeight);
    return Pixmap;
}

QImage DialogDragMask(QSize Size, int TitleHeight) {
    return DragMaskImage(Size, QRect(0, 0, Size.width(), TitleHeight), QRect());
}

// Two pixmaps of the same logical size, at ratios 1 and 2, let QIcon choose the sharper one for
// the screen.
QIcon Glyph(TGlyph Which, const QColor& Color, int LogicalSize) {
    QIcon Icon;
    for (const qreal Dpr : {1.0, 2.0}) {
        QPixmap Pix = NewPixmap(QSize(LogicalSize, LogicalSize), Dpr);
        QPainter P(&Pix);
        P.setRenderHint(QPainter::Antialiasing);
        // Maps the 24-unit design grid onto the target, e.g. a 16-pixel icon is drawn at a scale
        // of 0.667.
        P.scale(LogicalSize / 24.0, LogicalSize / 24.0);
        PaintGlyph(P, Which, Color);
        // The painter is ended so the drawing is complete before the pixmap is added to the icon.
        P.end();
        Icon.addPixmap(Pix);
    }
    return Icon;
}

QImage AppIconImage(int Size) {
    // Size is in physical pixels here; no device pixel ratio is set.
    QImage Img(Size, Size, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    // Small sizes get a margin of one pixel less so the tiles stay readable.
    const qreal Margin = Size <= 24 ? 0 : Size / 32.0;
    // Worked sizes: 24 gives margin 0 and fills the image; 32 gives margin 1; 256 gives margin 8
    // and an icon 240 pixels wide at (8, 8).
    PaintAppIcon(P, QRectF(Margin, Margin, Size - 2 * Margin, Size - 2 * Margin));
    return Img;
}

QIcon AppIcon() {
    QIcon Icon;
    // Each size is painted on its own rather than scaled from one image, so every size follows the
    // margin rule of AppIconImage.
    for (const int Size : {16, 24, 32, 48, 64, 128, 256}) Icon.addPixmap(QPixmap::fromImage(AppIconImage(Size)));
    return Icon;
}

}  // namespace Skin
