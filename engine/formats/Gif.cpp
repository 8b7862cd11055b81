// GIF reader over giflib: the first frame, drawn onto the logical screen, as an 8-bit image
// with the frame's (or the file's) palette.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Passed to every failure and limit check in this file so that messages name the format.
const char* const FormatName = "GIF";

// The whole file in memory, read through OnGifRead; Position counts the bytes already handed to
// giflib and never exceeds Size.
struct TGifSource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Position = 0;
};

// Copies at most Count bytes, fewer at the end of the data, and returns how many it copied; a
// negative Count copies nothing. Example: Size 100, Position 95, Count 10 copies 5 bytes and
// leaves Position at 100.
int OnGifRead(GifFileType* Gif, GifByteType* Out, int Count) {
    auto* Source = static_cast<TGifSource*>(Gif->UserData);
    // Size - Position cannot wrap because Position only grows by n, which is at most this
    // difference.
    const std::size_t n = std::min(std::size_t(std::max(Count, 0)), Source->Size - Source->Position);
    std::memcpy(Out, Source->Data + Source->Position, n);
    Source->Position += n;
    return int(n);
}

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

// GifErrorString gives null for a code it has no text for; that case becomes the generic
// damaged-file message.
[[noreturn]] void FailWith(int ErrorCode) {
    const char* Text = GifErrorString(ErrorCode);
    if (!Text) Fail(TMsg::FileDamaged);
    FailWithLibraryText(FormatName, Text);
}

// Owns the giflib handle, so the file is closed on every exit, including a throw halfway through
// decoding. Check may only be called once Gif is open, because it reads the error code stored
// there.
struct TGifFile {
    GifFileType* Gif = nullptr;
    ~TGifFile() {
        if (Gif) DGifCloseFile(Gif, nullptr);
    }
    void Check(int Result) const {
        if (Result == GIF_ERROR) FailWith(Gif->Error);
    }
};

// Reads records up to the first image descriptor, remembering the transparent index of the
// graphic control block in front of it (-1 when none).
void SeekFirstImage(const TGifFile& File, int& TransparentIndex) {
    TransparentIndex = -1;
    for (;;) {
        GifRecordType Record = UNDEFINED_RECORD_TYPE;
        File.Check(DGifGetRecordType(File.Gif, &Record));
        if (Record == IMAGE_DESC_RECORD_TYPE) {
            File.Check(DGifGetImageDesc(File.Gif));
            return;
        }
        if (Record == TERMINATE_RECORD_TYPE) Fail(TMsg::FileHoldsNoImage);
        // Records that are neither an image, an extension nor the end are passed over without
        // reading anything.
        if (Record != EXTENSION_RECORD_TYPE) continue;
        int Code = 0;
        GifByteType* Block = nullptr;
        // Every sub-block of the extension is then drained by the loop below, so that the next
        // record type is read from the right place.
        File.Check(DGifGetExtension(File.Gif, &Code, &Block));
        // Block[0] is the block's length; a graphic control block needs 4 bytes. Each valid block
        // overwrites the index, so the last one before the image counts.
        if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4) {
            GraphicsControlBlock Control;
            if (DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
                TransparentIndex = Control.TransparentColor;
        }
        while (Block) File.Check(DGifGetExtensionNext(File.Gif, &Block));
    }
}

// With no usable colour map the indices are shown as 256 greys. Maps larger than 256 are cut to
// 256 entries.
TPalette PaletteOf(const ColorMapObject* Map) {
    if (!Map || !Map->Colors || Map->ColorCount <= 0) return ReaderSupport::GreyPalette(256);
    TPalette Palette;
    for (int i = 0; i < std::min(Map->ColorCount, 256); ++i)
        Palette.push_back({Map->Colors[i].Red, Map->Colors[i].Green, Map->Colors[i].Blue, 0});
    return Palette;
}

// Rows of an interlaced frame arrive in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int Height, bool Interlaced) {
    // Example: Height 10 interlaced gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each row
    // appears once.
    std::vector<int> Order;
    Order.reserve(std::size_t(Height));
    if (!Interlaced) {
        for (int y = 0; y < Height; ++y) Order.push_back(y);
        return Order;
    }
    static const int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int Pass = 0; Pass < 4; ++Pass)
        for (int y = Start[Pass]; y < Height; y += Step[Pass]) Order.push_back(y);
    return Order;
}

}  // namespace

void ReadGif(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    // The signature is checked here so that non-GIF data fails with its own message before giflib
    // is opened.
    if (Size < 6 || (std::memcmp(Data, "GIF87a", 6) != 0 && std::memcmp(Data, "GIF89a", 6) != 0))
        Fail(TMsg::NotGifImage);
    TGifSource Source{Data, Size};
    // Declared before opening so that its destructor closes the handle whenever a later step
    // throws.
    TGifFile File;
    int ErrorCode = 0;
    File.Gif = DGifOpen(&Source, OnGifRead, &ErrorCode);
    if (!File.Gif) FailWith(ErrorCode);
    int TransparentIndex = -1;
    SeekFirstImage(File, TransparentIndex);

    const GifImageDesc& Frame = File.Gif->Image;
    // Negative offsets and empty frames are rejected before any size is computed from them.
    if (Frame.Left < 0 || Frame.Top < 0 || Frame.Width <= 0 || Frame.Height <= 0) Fail(TMsg::ImageHasInvalidSize);
    CheckBitmapLimits(Frame.Width, Frame.Height, FormatName);
    // LZW codes of 12 bits stand for at most 4096 pixels each.
    constexpr std::uint64_t MaxPixelsPerByte = 4096;
    CheckDataCanHold(std::uint64_t(Frame.Width) * std::uint64_t(Frame.Height), Size, MaxPixelsPerByte, FormatName);
    // The logical screen, grown when the frame reaches past it; a screen far larger than the
    // file could fill is cropped to the frame.
    std::int64_t Width = std::max<std::int64_t>(File.Gif->SWidth, std::int64_t(Frame.Left) + Frame.Width);
    std::int64_t Height = std::max<std::int64_t>(File.Gif->SHeight, std::int64_t(Frame.Top) + Frame.Height);
    int Left = Frame.Left, Top = Frame.Top;
    // When the file is too small for the screen, the bitmap is only the frame, placed at 0, 0.
    if (!DataCanHold(std::uint64_t(Width) * std::uint64_t(Height), Size, MaxPixelsPerByte)) {
        Width = Frame.Width, Height = Frame.Height;
        Left = Top = 0;
    }
    TBitmap Image = ReaderSupport::MakeBitmap(Width, Height, pf8bit, FormatName);

    // A frame that fills the whole bitmap writes every pixel, so the background fill is skipped.
    const bool CoversScreen = Left == 0 && Top == 0 && Frame.Width == Width && Frame.Height == Height;
    if (!CoversScreen) {
        // Uncovered pixels take the transparent index when there is one, otherwise the screen's
        // background colour index.
        const int Fill = TransparentIndex >= 0 ? TransparentIndex : File.Gif->SBackGroundColor;
        for (int y = 0; y < Image.Height(); ++y)
            std::memset(Image.ScanLine(y), Fill & 0xFF, std::size_t(Image.Width()));
    }
    // Lines arrive in file order; RowOrder maps each one to its target row. Top + y and Left +
    // Width stay inside the bitmap because its size was taken as at least the frame's extent.
    for (int y : RowOrder(Frame.Height, Frame.Interlace)) {
        GifPixelType* Row = Image.ScanLine(Top + y) + Left;
        File.Check(DGifGetLine(File.Gif, Row, Frame.Width));
    }

    // The frame's own colour map wins over the file's.
    const TPalette Palette = PaletteOf(Frame.ColorMap ? Frame.ColorMap : File.Gif->SColorMap);
    // A transparent index beyond the palette is ignored.
    if (TransparentIndex >= 0 && TransparentIndex < int(Palette.size()))
        Image.SetTransparentColor(PaletteEntryColor(Palette[std::size_t(TransparentIndex)]));
    ReaderSupport::AssignPalette(Image, Palette);
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
