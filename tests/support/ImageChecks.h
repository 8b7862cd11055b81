#pragma once
// Checks of pictures the window shows, shared by the GUI and online tests.
#include <QColor>
#include <QImage>

#include <cstdlib>

namespace fixtures {

// True when some pixel of Image is near Colour (each channel within 40): a view drew it.
inline bool HasColour(const QImage& Image, QColor Colour) {
    const QImage Rgb = Image.convertToFormat(QImage::Format_RGB32);
    for (int Y = 0; Y < Rgb.height(); ++Y)
        for (int X = 0; X < Rgb.width(); ++X) {
            const QColor Pixel = Rgb.pixelColor(X, Y);
            if (std::abs(Pixel.red() - Colour.red()) < 40 && std::abs(Pixel.green() - Colour.green()) < 40 &&
                std::abs(Pixel.blue() - Colour.blue()) < 40)
                return true;
        }
    return false;
}

}  // namespace fixtures
