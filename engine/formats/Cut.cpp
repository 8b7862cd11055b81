// Dr. Halo images (cut): 8-bit indexes, each row run-length encoded behind its byte count.
// The colours live in a separate palette file, so the indexes are shown as greys.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cstring>

using namespace ReaderSupport;

void ReadCut(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Dr. Halo");
    if (Size < 6) R.Fail(TMsg::FileTruncated);
    const int Width = R.U16LE();
    const int Height = R.U16LE();
    R.U16LE();  // reserved
    if (Width == 0 || Height == 0) R.Fail(TMsg::InvalidImageSizeOf, Width, Height);
    CheckBitmapLimits(Width, Height, "Dr. Halo");
    // A two-byte run (count and value) gives at most 127 pixels.
    CheckDataCanHold(std::uint64_t(Width) * std::uint64_t(Height), Size, 64, "Dr. Halo");
    // Every row starts with its two-byte length.
    if (!R.Has(std::uint64_t(Height) * 2)) R.Fail(TMsg::ImageDataTruncated);
    TBitmap Image = MakeBitmap(Width, Height, pf8bit, "Dr. Halo");

    for (int y = 0; y < Height; ++y) {
        std::uint8_t* Row = Image.ScanLine(y);
        std::memset(Row, 0, Image.RowStride());
        if (!R.Has(2)) R.Fail(TMsg::ImageDataTruncated);
        const std::uint16_t Length = R.U16LE();
        if (!R.Has(Length)) R.Fail(TMsg::ImageDataTruncated);
        TByteReader Line(R.Bytes(Length), Length, "Dr. Halo");
        int X = 0;
        while (X < Width && Line.Has(1)) {
            const std::uint8_t C = Line.U8();
            const int Count = C & 0x7F;
            if (Count == 0) break;
            if (C & 0x80) {
                const std::uint8_t V = Line.U8();
                const int Take = std::min(Count, Width - X);
                std::memset(Row + X, V, std::size_t(Take));
                X += Take;
            } else {
                const std::uint8_t* Src = Line.Bytes(std::uint64_t(Count));
                const int Take = std::min(Count, Width - X);
                std::memcpy(Row + X, Src, std::size_t(Take));
                X += Take;
            }
        }
    }
    AssignPalette(Image, GreyPalette(256));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
