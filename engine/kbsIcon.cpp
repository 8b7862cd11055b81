/*
 * Writes one or more icon or cursor images into a memory stream in two passes. LayOut first checks
 * every image and its mask, works out row sizes, resource sizes and file offsets, and encodes PNG
 * entries up front. WriteIcons then sizes the stream, writes the header and all directory entries,
 * and finally writes each image's bytes in the same order. A non-empty hotspot list makes the file
 * a cursor and puts the hotspots into the directory entries. Errors from either pass are caught in
 * WriteIcons and passed to Warn, so the caller only ever sees a false result.
 */
#include "engine/kbsIcon.h"

#include "engine/IconFileLayout.h"
#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <thread>

namespace {

// 256 is the large icon size; its directory entry holds 0 for each side.
constexpr int MaxIconSide = 256;

// Everything pass 1 works out for one image; pass 2 only writes it.
struct TIconImageLayout {
    // Both pointers refer to the caller's bitmaps, and the layout owns neither of them. They are
    // used only while WriteIcons runs.
    const TBitmap* Image = nullptr;
    const TBitmap* Mask = nullptr;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t BitCount = 0;
    std::uint32_t PaletteEntries = 0;  // n: written palette entries, 0 above 8 bits
    // XorRowSize and AndRowSize are the padded row lengths actually written; each row's padding is
    // the difference from the matching DataBytes.
    std::uint32_t XorRowSize = 0;
    std::uint32_t XorDataBytes = 0;  // pixel bytes of one row before its padding
    std::uint32_t AndRowSize = 0;
    std::uint32_t AndDataBytes = 0;
    // Bytes of the whole image: header, palette and both row sets, or the PNG stream's length
    // instead.
    std::uint32_t BytesInRes = 0;
    std::uint32_t ImageOffset = 0;
    // A PNG-coded image: its stream replaces header, palette, colour rows and mask.
    std::vector<std::uint8_t> Png;
};

// Maps a pixel format to the bit count written into the entry and the bitmap header.
std::uint16_t IconBitCount(TPixelFormat Format) {
    switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default:  // pfDevice, pf15bit, pfCustom have no icon bit count
        return 0;
    }
}

// Labels are 1-based, so Index 0 reads as image 1.
std::string ImageLabel(std::size_t Index) { return Message(TMsg::IconImageLabel, Index + 1); }

// Refuses inputs that would make the writer read outside a bitmap.
void CheckImage(std::size_t Index, const TBitmap* Image, const TBitmap* Mask) {
    if (!Image) throw ETessoraError(ImageLabel(Index) + ": " + MessageText(TMsg::IconImageMissing));
    if (!Mask) throw ETessoraError(ImageLabel(Index) + ": " + MessageText(TMsg::IconMaskMissing));
    const int W = Image->Width(), H = Image->Height();
    // Sides from 1 to 256 inclusive pass; DirEntryOf later stores 256 as 0 in the directory byte.
    if (W < 1 || H < 1 || W > MaxIconSide || H > MaxIconSide)
        throw ETessoraError(ImageLabel(Index) + ": " + Message(TMsg::NotAnIconSize, W, H));
    if (Mask->PixelFormat() != pf1bit)
        throw ETessoraError(ImageLabel(Index) + ": " +
                            Message(TMsg::MaskNotOneBit, PixelFormatName(Mask->PixelFormat())));
    // The mask must match the image exactly, because WriteRows reads Height rows of each using row
    // lengths derived from the same width.
    if (Mask->Width() != W || Mask->Height() != H)
        throw ETessoraError(ImageLabel(Index) + ": " +
                            Message(TMsg::MaskSizeDiffers, Mask->Width(), Mask->Height(), W, H));
}

// Pass 1: sizes and offsets of every image.
std::vector<TIconImageLayout> LayOut(const std::vector<const TBitmap*>& Images,
                                     const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex,
                                     std::uint16_t Count, const TIconWriteOptions& Options) {
    // Images or mask positions beyond Count are ignored; fewer than Count is an error.
    if (Images.size() < Count) throw ETessoraError(TMsg::TooFewIconImages, Count, Images.size());
    if (MaskIndex.size() < Count) throw ETessoraError(TMsg::TooFewMaskPositions, Count, MaskIndex.size());
    std::vector<TIconImageLayout> Layout(Count);
    std::uint64_t Offset = IconDirectoryEnd(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        // MaskIndex lets several images share one mask bitmap.
        const int m = MaskIndex[i];
        if (m < 0 || std::size_t(m) >= Masks.size())
            throw ETessoraError(ImageLabel(i) + ": " + Message(TMsg::MaskPositionOutOfRange, m, Masks.size()));
        // Checked for PNG entries too, since the PNG encoder also takes the mask.
        CheckImage(i, Images[i], Masks[std::size_t(m)]);
        TIconImageLayout& L = Layout[i];
        L.Image = Images[i];
        L.Mask = Masks[std::size_t(m)];
        L.Width = std::uint32_t(L.Image->Width());
        L.Height = std::uint32_t(L.Image->Height());
        L.BitCount = IconBitCount(L.Image->PixelFormat());
        // Only depths up to 8 bits write a palette, and its length is the image's own palette
        // count.
        L.PaletteEntries = L.BitCount <= 8 ? std::uint32_t(L.Image->PaletteCount()) : 0;
        L.XorDataBytes = std::uint32_t(IconRowDataBytes(L.Width, L.BitCount));
        L.XorRowSize = std::uint32_t(IconPaddedRowBytes(L.Width, L.BitCount));
        L.AndDataBytes = std::uint32_t(IconRowDataBytes(L.Width, 1));
        L.AndRowSize = std::uint32_t(IconPaddedRowBytes(L.Width, 1));
        // Example: a 16 x 16 8-bit image with 256 palette entries gets the header size + 1024 + 16
        // × (XorRowSize + AndRowSize).
        L.BytesInRes =
            std::uint32_t(BitmapInfoHeaderSize) + 4 * L.PaletteEntries + L.Height * (L.XorRowSize + L.AndRowSize);
        // An image is PNG-coded when its flag in PngImages is set (a shorter list leaves later
        // images as bitmaps), or when PngLargeImages is on and the image is a 32-bit LargeIconSide
        // square. The PNG length then replaces the bitmap size.
        const bool PngImage = i < Options.PngImages.size() && Options.PngImages[i];
        if (PngImage ||
            (Options.PngLargeImages && L.Width == LargeIconSide && L.Height == LargeIconSide && L.BitCount == 32)) {
            L.Png = EncodeIconPng(*L.Image, *L.Mask);
            L.BytesInRes = std::uint32_t(L.Png.size());
        }
        // Offsets are 32-bit fields; a file they cannot address is refused.
        if (Offset + L.BytesInRes > 0xFFFFFFFFull) throw ETessoraError(TMsg::IconFileOver4GB);
        // Offsets run consecutively from the directory end in image order, with no gaps.
        L.ImageOffset = std::uint32_t(Offset);
        Offset += L.BytesInRes;
    }
    return Layout;
}

// A side of 256 becomes 0 in the entry's byte.
TIconDirEntry DirEntryOf(const TIconImageLayout& L, const THotspot* Hotspot) {
    TIconDirEntry E;
    E.bWidth = std::uint8_t(L.Width);
    E.bHeight = std::uint8_t(L.Height);
    // A count of 256 or more does not fit the byte and is written as 0.
    E.bColorCount = L.PaletteEntries <= 255 ? std::uint8_t(L.PaletteEntries) : 0;
    // For a cursor, the planes and bit count fields carry the hotspot's X and Y instead.
    E.wPlanes = Hotspot ? Hotspot->X : 1;
    E.wBitCount = Hotspot ? Hotspot->Y : L.BitCount;
    E.dwBytesInRes = L.BytesInRes;
    E.dwImageOffset = L.ImageOffset;
    return E;
}

// The height counts the colour rows and the mask rows together.
TBitmapInfoHeader InfoHeaderOf(const TIconImageLayout& L) {
    TBitmapInfoHeader B;
    B.biSize = std::uint32_t(BitmapInfoHeaderSize);
    B.biWidth = std::int32_t(L.Width);
    B.biHeight = std::int32_t(2 * L.Height);
    B.biPlanes = 1;
    B.biBitCount = L.BitCount;
    // The image size covers both row sets but neither the header nor the palette.
    B.biSizeImage = L.Height * (L.XorRowSize + L.AndRowSize);
    B.biClrUsed = L.PaletteEntries;
    return B;
}

void WritePalette(TMemoryStream& Stream, const TIconImageLayout& L) {
    const TPalette& Palette = L.Image->Palette();
    for (std::uint32_t i = 0; i < L.PaletteEntries; ++i) {
        // Each entry is written as blue, green, red, then peFlags in the fourth byte.
        const std::uint8_t Quad[4] = {Palette[i].peBlue, Palette[i].peGreen, Palette[i].peRed, Palette[i].peFlags};
        Stream.Write(Quad, 4);
    }
}

// Rows bottom-up, each followed by zero padding to its row size.
void WriteRows(TMemoryStream& Stream, const TBitmap& Bitmap, std::uint32_t DataBytes, std::uint32_t RowSize) {
    // The last scan line is written first, so the file holds the image bottom-up.
    for (int y = Bitmap.Height() - 1; y >= 0; --y) {
        Stream.Write(Bitmap.ScanLine(y), DataBytes);
        Stream.WriteZeros(RowSize - DataBytes);
    }
}

// One of the separately guarded blocks of an image: a failure ends only that block.
template <typename TBlock> bool GuardedBlock(TBlock&& Block, std::chrono::milliseconds Pause) {
    // Any std::exception from the block is swallowed and turned into false, after sleeping for
    // Pause or yielding when Pause is zero. Exceptions of other types pass through.
    try {
        Block();
        return true;
    } catch (const std::exception&) {
        if (Pause.count() > 0)
            std::this_thread::sleep_for(Pause);
        else
            std::this_thread::yield();
        return false;
    }
}

// When OnWarning is empty, the message goes to standard error instead.
void Warn(const TIconWarningEvent& OnWarning, const std::string& Message) {
    if (OnWarning)
        OnWarning(Message);
    else
        std::cerr << Message << std::endl;
}

}  // namespace

bool WriteIcons(const std::vector<const TBitmap*>& Images, const std::vector<const TBitmap*>& Masks,
                const std::vector<int>& MaskIndex, std::uint16_t Count, TMemoryStream& Stream,
                const TIconWarningEvent& OnWarning, const TIconWriteOptions& Options) {
    try {
        // Pass 1 finishes before anything is written, so input errors it finds leave the stream
        // untouched.
        const std::vector<TIconImageLayout> Layout = LayOut(Images, Masks, MaskIndex, Count, Options);
        // The total is the directory end plus every image's size, which equals the last image's
        // offset plus its size.
        std::uint64_t Total = IconDirectoryEnd(Count);
        for (const TIconImageLayout& L : Layout) Total += L.BytesInRes;

        // The stream is sized to the exact file length before any write, and writing starts at 0.
        Stream.SetSize(std::size_t(Total));
        Stream.Seek(0);
        // Any hotspot makes the file a cursor, and then one hotspot per image is required. This
        // check runs after the stream has already been resized.
        const bool Cursor = !Options.Hotspots.empty();
        if (Cursor && Options.Hotspots.size() < Count)
            throw ETessoraError(TMsg::TooFewHotspots, Count, Options.Hotspots.size());
        // The header holds a reserved 0, the resource type and the image count.
        WriteIconHeader(Stream, TIconHeader{0, Cursor ? CursorResourceType : IconResourceType, Count});
        // All directory entries are written before any image data, matching the offsets from pass
        // 1.
        for (std::size_t i = 0; i < Layout.size(); ++i)
            WriteIconDirEntry(Stream, DirEntryOf(Layout[i], Cursor ? &Options.Hotspots[i] : nullptr));

        bool Complete = true;
        for (const TIconImageLayout& L : Layout) {
            // A PNG entry is written whole, with no bitmap header, palette or mask rows.
            if (!L.Png.empty()) {
                Stream.Write(L.Png.data(), L.Png.size());
                continue;
            }
            WriteBitmapInfoHeader(Stream, InfoHeaderOf(L));
            // Palette, colour rows and mask rows are guarded separately. Because &= does not
            // short-circuit, every later block still runs after a failure, but the result stays
            // false.
            if (L.BitCount <= 8)
                Complete &= GuardedBlock([&] { WritePalette(Stream, L); }, std::chrono::milliseconds(0));
            Complete &= GuardedBlock([&] { WriteRows(Stream, *L.Image, L.XorDataBytes, L.XorRowSize); },
                                     std::chrono::milliseconds(1));
            Complete &= GuardedBlock([&] { WriteRows(Stream, *L.Mask, L.AndDataBytes, L.AndRowSize); },
                                     std::chrono::milliseconds(0));
        }
        // True only when every guarded block finished. Errors from LayOut, the hotspot check or an
        // unguarded write reach the catch below instead.
        return Complete;
    } catch (const std::exception& E) {
        Warn(OnWarning, E.what());
        return false;
    }
}

bool WriteIcon(const TBitmap& Image, const TBitmap& Mask, TMemoryStream& Stream, const TIconWarningEvent& OnWarning,
               const TIconWriteOptions& Options) {
    // One image with its mask at position 0.
    return WriteIcons({&Image}, {&Mask}, {0}, 1, Stream, OnWarning, Options);
}
