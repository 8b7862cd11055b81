// Windows icons (and cursors) loaded as source pictures: the largest, then deepest image of
// the file becomes the graphic, with its one-bit mask.
#include "engine/IconFileLayout.h"
#include "engine/formats/DibDecoder.h"
#include "engine/formats/PngHeader.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ReaderSupport;

namespace {

// Images tried before the reader gives up on a file whose best images do not decode.
constexpr std::size_t MaxDecodeAttempts = 4;

struct TIconCandidate {
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
    bool Png = false;
    std::int64_t Pixels = 0;
    int Depth = 0;
};

// Size and depth of a PNG image from its IHDR chunk.
bool PeekPngSize(const std::uint8_t* Data, std::size_t Size, std::int64_t& Pixels, int& Depth) {
    TPngHeader H;
    if (PeekPngHeader(Data, Size, H) != TPngHeaderPeek::Ok) return false;
    // PNG sides are at most 2^31 - 1, which also keeps the product inside 64 bits.
    constexpr std::uint32_t MaxPngSide = 0x7FFFFFFF;
    if (H.Width == 0 || H.Height == 0 || H.Width > MaxPngSide || H.Height > MaxPngSide) return false;
    Pixels = std::int64_t(H.Width) * std::int64_t(H.Height);
    Depth = H.BitDepth * PngSamplesPerPixel(H.ColourType);
    return true;
}

std::vector<TIconCandidate> ReadDirectory(TByteReader& R) {
    if (R.Size() < IconHeaderSize) R.Fail(TMsg::FileTruncated);
    const TIconHeader Header = ReadIconHeader(R);
    const std::uint16_t Count = Header.idCount;
    if (Header.idReserved != 0 || (Header.idType != IconResourceType && Header.idType != CursorResourceType))
        R.Fail(TMsg::NotIconFile);
    if (Count == 0) R.Fail(TMsg::FileHoldsNoImages);
    if (std::uint64_t(Count) * IconDirEntrySize > R.Remaining()) R.Fail(TMsg::ImageDirectoryTruncated);

    std::vector<TIconCandidate> Found;
    for (int i = 0; i < Count; ++i) {
        const TIconDirEntry Entry = ReadIconDirEntry(R);
        TIconCandidate C;
        C.Length = Entry.dwBytesInRes;
        C.Offset = Entry.dwImageOffset;
        // Entries that start outside the file or inside the directory cannot be read; a
        // length that runs past the end (a common writer slip) is cut to the file.
        const std::uint64_t DirEnd = IconDirectoryEnd(Count);
        if (C.Offset < DirEnd || C.Offset >= R.Size()) continue;
        if (std::uint64_t(C.Offset) + C.Length > R.Size()) C.Length = std::uint32_t(R.Size() - C.Offset);
        if (C.Length == 0) continue;
        const std::uint8_t* Image = R.Data() + C.Offset;
        C.Png = HasPngSignature(Image, C.Length);
        if (C.Png) {
            if (!PeekPngSize(Image, C.Length, C.Pixels, C.Depth)) continue;
        } else {
            TDibSize S;
            if (!PeekDibSize(Image, C.Length, true, S)) continue;
            C.Pixels = S.Width * S.Height;
            C.Depth = S.BitCount;
        }
        Found.push_back(C);
    }
    if (Found.empty()) R.Fail(TMsg::ImageDirectoryHasNoValidEntry);
    std::stable_sort(Found.begin(), Found.end(), [](const TIconCandidate& A, const TIconCandidate& B) {
        return A.Pixels != B.Pixels ? A.Pixels > B.Pixels : A.Depth > B.Depth;
    });
    return Found;
}

TBitmap MaskFromAlpha(const TBitmap& Image) {
    TBitmap Mask(Image.Width(), Image.Height(), pf1bit);
    AssignPalette(Mask, MonochromePalette());
    for (int y = 0; y < Image.Height(); ++y) {
        const std::uint8_t* Src = Image.ScanLine(y);
        std::uint8_t* Dst = Mask.ScanLine(y);
        for (int x = 0; x < Image.Width(); ++x) PutIndex(Dst, x, Src[4 * x + 3] == 0 ? 1 : 0, pf1bit);
    }
    return Mask;
}

TBitmap OpaqueMask(const TBitmap& Image) {
    TBitmap Mask(Image.Width(), Image.Height(), pf1bit);
    AssignPalette(Mask, MonochromePalette());
    for (int y = 0; y < Mask.Height(); ++y) std::memset(Mask.ScanLine(y), 0, Mask.RowStride());
    return Mask;
}

// A 32-bit image whose alpha was never written is drawn through its AND mask: it becomes
// opaque where the mask is clear and transparent where it is set.
void AlphaFromMask(TBitmap& Image, const TBitmap& Mask) {
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Row = Image.ScanLine(y);
        const std::uint8_t* M = Mask.ScanLine(y);
        for (int x = 0; x < Image.Width(); ++x) Row[4 * x + 3] = RowBit(M, x) ? 0 : 255;
    }
}

void DecodeCandidate(const std::uint8_t* Data, const TIconCandidate& C, TGraphic& Graphic) {
    const std::uint8_t* Image = Data + C.Offset;
    TBitmap Colour, Mask;
    if (C.Png) {
        TGraphic Inner;
        ReadPng(Image, C.Length, Inner);
        Colour = std::move(Inner.Image);
    } else {
        TByteReader R(Image, C.Length, "Icon");
        DecodeDib(R, 0, 0, true, Colour, Mask);
    }
    if (Colour.PixelFormat() == pf32bit) {
        if (!AlphaAllZero(Colour)) {
            Mask = MaskFromAlpha(Colour);
        } else if (!Mask.Empty()) {
            AlphaFromMask(Colour, Mask);
        } else {
            MakeOpaque(Colour);
        }
    }
    if (Mask.Empty()) Mask = OpaqueMask(Colour);
    Graphic.Kind = TGraphic::TKind::Icon;
    Graphic.Image = std::move(Colour);
    Graphic.Mask = std::move(Mask);
}

}  // namespace

void ReadIco(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Icon");
    const std::vector<TIconCandidate> Candidates = ReadDirectory(R);
    // The best image that decodes wins; when none does, the best one's error is reported.
    // Each attempt may allocate and fill a whole bitmap, so a hostile directory of thousands
    // of failing entries (or one bad image listed many times) gets a small, fixed budget and
    // no image is decoded twice.
    std::string FirstError;
    std::vector<std::uint32_t> Tried;
    for (const TIconCandidate& C : Candidates) {
        if (Tried.size() == MaxDecodeAttempts) break;
        if (std::find(Tried.begin(), Tried.end(), C.Offset) != Tried.end()) continue;
        Tried.push_back(C.Offset);
        try {
            DecodeCandidate(Data, C, Graphic);
            return;
        } catch (const ETessoraError& E) {
            if (FirstError.empty()) FirstError = E.what();
        }
    }
    throw ETessoraError(FirstError);
}
