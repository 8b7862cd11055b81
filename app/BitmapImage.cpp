/*
 * Turns engine bitmaps into Qt images. BitmapToImage copies row by row, choosing ARGB32 only when
 * UsesAlpha finds a nonzero alpha byte, and IconToImage builds on it by clearing every pixel the
 * mask marks.
 */
#include "BitmapImage.h"

#include <cstring>

bool UsesAlpha(const TBitmap& Bitmap) {
    // Only 32-bit rows have an alpha byte; the scan stops at the first nonzero one, so an all-zero
    // alpha channel counts as none.
    if (Bitmap.PixelFormat() != pf32bit) return false;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const std::uint8_t* Row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            if (Row[4 * x + 3] != 0) return true;
    }
    return false;
}

QImage BitmapToImage(const TBitmap& Bitmap) {
    if (Bitmap.Empty()) return QImage();
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const bool Alpha = UsesAlpha(Bitmap);
    QImage Image(W, H, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (Image.isNull()) return Image;  // out of memory
    for (int y = 0; y < H; ++y) {
        auto* Out = reinterpret_cast<QRgb*>(Image.scanLine(y));
        const std::uint8_t* In = Bitmap.ScanLine(y);
        switch (Bitmap.PixelFormat()) {
        case pf24bit:
            // 24-bit rows store each pixel as blue, green, red, so the bytes are passed to qRgb in
            // reverse.
            for (int x = 0; x < W; ++x) Out[x] = qRgb(In[3 * x + 2], In[3 * x + 1], In[3 * x]);
            break;
        case pf32bit:
        case pfDevice:
        case pfCustom:
            // Alpha is false for every format but pf32bit, so pfDevice and pfCustom pixels are
            // read as 4 bytes each and come out with alpha 255.
            for (int x = 0; x < W; ++x)
                Out[x] = qRgba(In[4 * x + 2], In[4 * x + 1], In[4 * x], Alpha ? In[4 * x + 3] : 255);
            break;
        default:
            // Other formats go through GetPixel one pixel at a time.
            for (int x = 0; x < W; ++x) {
                const TColor C = Bitmap.GetPixel(x, y);
                Out[x] = qRgb(ColorRed(C), ColorGreen(C), ColorBlue(C));
            }
            break;
        }
    }
    return Image;
}

QImage IconToImage(const TBitmap& Image, const TBitmap& Mask) {
    QImage Result = BitmapToImage(Image).convertToFormat(QImage::Format_ARGB32);
    // A mask of another size leaves the image unmasked.
    if (Result.isNull() || Mask.Width() != Image.Width() || Mask.Height() != Image.Height()) return Result;
    for (int y = 0; y < Result.height(); ++y) {
        auto* Row = reinterpret_cast<QRgb*>(Result.scanLine(y));
        // Any mask pixel that is not pure black makes the image pixel fully transparent black.
        for (int x = 0; x < Result.width(); ++x)
            if (Mask.GetPixel(x, y) != clBlack) Row[x] = qRgba(0, 0, 0, 0);
    }
    return Result;
}
