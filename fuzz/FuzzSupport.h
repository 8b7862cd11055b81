#pragma once
// Shared steps of the fuzz targets: load bytes through the program's own entry point and
// read every pixel of what comes back, so sanitizers and valgrind see each byte a reader
// produced. A broken invariant ends the process, which the fuzzer counts as a finding.
#include "engine/Bitmap.h"
#include "engine/Stream.h"
#include "engine/formats/FormatReader.h"
#include "engine/srGraphics.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", What);
    std::abort();
}

inline void Check(bool Condition, const char* What) {
    if (!Condition) Fail(What);
}

// Sums the used bytes of every row; the branch on the sum makes valgrind report any pixel
// a reader left uninitialised.
inline void TouchBitmap(const TBitmap& Bitmap) {
    if (Bitmap.Empty()) return;
    Check(Bitmap.Width() > 0 && Bitmap.Height() > 0, "bitmap with a negative side");
    Check(Bitmap.Width() <= MaxBitmapSide && Bitmap.Height() <= MaxBitmapSide, "bitmap beyond the side limit");
    const std::size_t Used =
        (std::size_t(Bitmap.Width()) * std::size_t(StorageBitsPerPixel(Bitmap.PixelFormat())) + 7) / 8;
    Check(Used <= Bitmap.RowStride(), "row stride shorter than a row");
    std::uint32_t Sum = 0;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const std::uint8_t* Row = Bitmap.ScanLine(y);
        for (std::size_t i = 0; i < Used; ++i) Sum = Sum * 31 + Row[i];
    }
    for (const TPaletteEntry& E : Bitmap.Palette()) Sum = Sum * 31 + E.peRed + E.peGreen + E.peBlue;
    static volatile std::uint32_t Sink;
    if (Sum == 0x5EED5EEDu) Sink = Sink + 1;
}

// Loads the bytes as a file with the given extension, exactly as the program does, and turns
// the result into a bitmap. Returns the bitmap, empty when the file was refused.
inline TBitmap LoadAsProgramDoes(const std::uint8_t* Data, std::size_t Size, const std::string& Extension) {
    TMemoryStream Stream(std::vector<std::uint8_t>(Data, Data + Size));
    std::unique_ptr<TGraphic> Graphic;
    std::string Error;
    const bool Loaded = LoadGraphicFromStream(Stream, "." + Extension, Graphic, Error);
    if (!Loaded) {
        Check(Graphic == nullptr, "failed load left an object behind");
        Check(!Error.empty(), "failed load without a message");
        return {};
    }
    Check(Graphic != nullptr, "successful load without an object");
    TouchBitmap(Graphic->Image);
    TouchBitmap(Graphic->Mask);
    TBitmap Bitmap;
    if (GraphicToBitmap(Graphic.get(), Bitmap)) TouchBitmap(Bitmap);
    return Bitmap;
}

}  // namespace fuzz
