/*
 * Checks and repairs icon and cursor files held by a TDirectIcon. ShapeOf works out, from each
 * entry's own image header, how many bytes the image needs and how many the file holds.
 * NormalisedFile rebuilds a file from those shapes so that DecodeAll can decode every usable entry
 * alone. CheckIcon runs header, directory, pixel, duplicate and order checks on the result and
 * lists the problems by entry. RepairIcon refuses files with any unreadable entry, mends the
 * pixels, drops exact copies, sorts the rest largest and deepest first and writes them with
 * WriteIcons. PickIconEntry models the choice of one entry for a size and depth, for the pick
 * table and the order check.
 */
#include "engine/IconCheck.h"

#include "engine/ImageWriters.h"
#include "engine/Messages.h"
#include "engine/TessoraError.h"
#include "engine/kbsIcon.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace {

// A bitmap header larger than this is not one a reader of icons knows (the largest,
// BITMAPV5HEADER, is 124 bytes).
constexpr std::uint32_t MaxBitmapHeaderSize = 124;

// A directory side byte of 0 means LargeIconSide; any other byte is the side itself.
int DirSide(std::uint8_t Side) { return Side == 0 ? LargeIconSide : Side; }

// The bit depths a bitmap entry may declare; any other makes the entry unusable in ShapeOf, and
// PickCandidates then keeps the directory's count.
bool IsIconBitCount(unsigned Bits) {
    return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32;
}

// What an entry's image says about itself, and how much of it the file holds.
struct TEntryShape {
    bool Png = false;
    std::string Unusable;  // why its data cannot be laid out; empty when it can
    int Width = 0;
    int Height = 0;
    unsigned Bits = 0;
    // Palette length of an indexed bitmap: biClrUsed capped at 2^Bits, or 2^Bits when it is 0;
    // zero for deeper bitmaps and for PNG entries.
    std::uint64_t PaletteEntries = 0;
    std::uint64_t Needed = 0;        // bytes the image takes: header, palette, rows, mask (PNG: its stream)
    std::uint64_t MaskStart = 0;     // from the image's start (bitmaps)
    std::uint64_t MaskBytes = 0;     // rows padded to 4 bytes
    std::uint64_t MaskUnpadded = 0;  // rows of whole bytes only
    std::uint64_t Present = 0;       // bytes of it before the next image or the end of the file
};

// Every per-entry problem text starts with the entry's label, so a message reads the same
// whichever check made it.
std::string EntryText(int n, const std::string& Reason) { return Message(TMsg::IconNumberLabel, n) + ": " + Reason; }

TEntryShape ShapeOf(const TDirectIcon& Icon, int n) {
    TEntryShape S;
    const TIconDirEntry& E = Icon.DirEntry(n);
    const std::uint64_t Size = Icon.FileBytes().size();
    // A PNG stream missing its header or end is marked unusable, but its size, depth and length
    // are still filled in from what was read.
    if (const TPngStreamInfo* Png = Icon.PngInfo(n)) {
        S.Png = true;
        if (!Png->HasHeader)
            S.Unusable = MessageText(TMsg::CheckPngWithoutHeader);
        else if (!Png->HasEnd)
            S.Unusable = MessageText(TMsg::CheckPngCutShort);
        S.Width = int(std::min<std::uint32_t>(Png->Width, INT_MAX));
        S.Height = int(std::min<std::uint32_t>(Png->Height, INT_MAX));
        S.Bits = PngBitsPerPixel(Png->ColourType, Png->BitDepth);
        S.Needed = Png->StreamBytes;
    } else {
        const TBitmapInfoHeader& B = Icon.BitmapInfo(n);
        // The bitmap checks run in order and only the first failure is kept; an unusable bitmap
        // returns before any size is computed, so its sizes stay 0.
        if (B.biSize < BitmapInfoHeaderSize || B.biSize > MaxBitmapHeaderSize)
            S.Unusable = Message(TMsg::NotABitmapHeaderSize, B.biSize);
        else if (!IsIconBitCount(B.biBitCount))
            S.Unusable = Message(TMsg::BitCountNotSupported, B.biBitCount);
        else if (B.biCompression != 0)
            S.Unusable = Message(TMsg::CompressionNotSupported, B.biCompression);
        else if (B.biWidth < 1 || B.biWidth > LargeIconSide || B.biHeight < 2 || B.biHeight > 2 * LargeIconSide)
            S.Unusable = Message(TMsg::NotAnIconBitmapSize, B.biWidth, B.biHeight);
        else if (B.biBitCount <= 8 && B.biClrUsed > (1u << B.biBitCount))
            S.Unusable = Message(TMsg::CheckPaletteTooLarge, B.biClrUsed, B.biBitCount);
        if (!S.Unusable.empty()) return S;
        S.Width = B.biWidth;
        // An icon bitmap's height counts its colour rows and its mask rows, so the picture is half
        // of biHeight.
        S.Height = B.biHeight / 2;
        S.Bits = B.biBitCount;
        if (S.Bits <= 8)
            S.PaletteEntries = B.biClrUsed != 0 ? std::min<std::uint64_t>(B.biClrUsed, 1u << S.Bits) : 1u << S.Bits;
        const std::uint64_t H = std::uint64_t(S.Height);
        // The mask follows the header, the palette at four bytes a colour, and the padded colour
        // rows. A 32x32 8-bit image with a 40-byte header gives 40 + 1024 + 1024 = 2088, then 128
        // mask bytes, so Needed is 2216.
        S.MaskStart = B.biSize + 4 * S.PaletteEntries + H * IconPaddedRowBytes(std::uint64_t(S.Width), S.Bits);
        S.MaskBytes = H * IconPaddedRowBytes(std::uint64_t(S.Width), 1);
        S.MaskUnpadded = H * IconRowDataBytes(std::uint64_t(S.Width), 1);
        S.Needed = S.MaskStart + S.MaskBytes;
    }
    // The image ends where the next one starts, or at the end of the file.
    std::uint64_t End = Size;
    // The nearest later offset of any other entry bounds this image; entries at the same offset do
    // not count, since the offset must be strictly greater.
    for (int i = 0; i < Icon.ImageCount(); ++i) {
        const std::uint64_t Other = Icon.DirEntry(i).dwImageOffset;
        if (Other > E.dwImageOffset && Other < End) End = Other;
    }
    // An offset at or past the bound leaves nothing present. Present never exceeds Needed, so
    // bytes beyond the image are ignored.
    S.Present = std::min<std::uint64_t>(S.Needed, End > E.dwImageOffset ? End - E.dwImageOffset : 0);
    return S;
}

// The bytes of a file in which every usable entry says what its image is and holds all of it:
// the directory from the images' own headers, each image's data copied as far as the file
// holds it and padded with zeros, unpadded mask rows laid out padded. Checks and repair decode
// the images from it, so that no image reads its neighbour's bytes as its mask. Kept[k] is the
// original number of entry k.
std::vector<std::uint8_t> NormalisedFile(const TDirectIcon& Icon, const std::vector<TEntryShape>& Shapes,
                                         std::vector<int>& Kept) {
    // Only usable entries are kept, in their original order, so k rises with n.
    for (int n = 0; n < int(Shapes.size()); ++n)
        if (Shapes[std::size_t(n)].Unusable.empty()) Kept.push_back(n);
    TMemoryStream Out;
    WriteIconHeader(Out, TIconHeader{0, IconResourceType, std::uint16_t(Kept.size())});
    // Images are laid out back to back after the directory, each taking exactly Needed bytes.
    std::uint64_t Offset = IconDirectoryEnd(Kept.size());
    for (int n : Kept) {
        const TEntryShape& S = Shapes[std::size_t(n)];
        TIconDirEntry E;
        // The directory is built from the shape, not from the original entry, so the decoder never
        // sees a wrong original size, depth or length.
        E.bWidth = std::uint8_t(S.Width);
        E.bHeight = std::uint8_t(S.Height);
        E.wPlanes = 1;
        E.wBitCount = std::uint16_t(S.Bits);
        E.dwBytesInRes = std::uint32_t(S.Needed);
        E.dwImageOffset = std::uint32_t(Offset);
        WriteIconDirEntry(Out, E);
        Offset += S.Needed;
    }
    const std::uint8_t* Data = Icon.FileBytes().data();
    for (int n : Kept) {
        const TEntryShape& S = Shapes[std::size_t(n)];
        const std::uint8_t* Image = Data + Icon.DirEntry(n).dwImageOffset;
        const std::size_t Start = Out.Position();
        // A mask whose rows were stored unpadded is recognised only when the image ends exactly
        // after those rows. For a 16x16 bitmap, MaskUnpadded is 32 and MaskBytes 64, so each
        // 2-byte row gets 2 zero bytes.
        const bool Unpadded = !S.Png && S.MaskBytes != S.MaskUnpadded && S.Present == S.MaskStart + S.MaskUnpadded;
        if (Unpadded) {
            Out.Write(Image, std::size_t(S.MaskStart));
            const std::size_t Row = std::size_t(IconRowDataBytes(std::uint64_t(S.Width), 1));
            const std::size_t Padded = std::size_t(IconPaddedRowBytes(std::uint64_t(S.Width), 1));
            for (int y = 0; y < S.Height; ++y) {
                Out.Write(Image + S.MaskStart + std::size_t(y) * Row, Row);
                Out.WriteZeros(Padded - Row);
            }
        } else {
            // Everything else is copied as far as the file holds it.
            Out.Write(Image, std::size_t(S.Present));
        }
        // Zeros fill whatever is still missing up to Needed. After re-laid mask rows this adds
        // nothing; after a cut-short image it stands in for the absent rows.
        Out.WriteZeros(std::size_t(S.Needed) - (Out.Position() - Start));
    }
    return Out.Bytes();
}

// A decoded image with its mask, as checks and repair see it.
struct TDecoded {
    int Entry = 0;  // the original number
    bool Png = false;
    TBitmap Colour;
    TBitmap Mask;
};

// A set mask bit marks the pixel as hidden (transparent).
bool MaskBit(const TBitmap& Mask, int x, int y) { return RowBit(Mask.ScanLine(y), x) != 0; }

// Alpha counts only in 32-bit images with at least one non-zero alpha. An image whose alpha is all
// zero is judged by its mask instead.
bool HasAlpha(const TBitmap& Image) {
    if (Image.PixelFormat() != pf32bit) return false;
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x)
            if (Image.ScanLine(y)[4 * x + 3] != 0) return true;
    return false;
}

// Pixels whose mask says transparent while the alpha says opaque, or the other way round.
int MaskAlphaDisagreements(const TDecoded& D) {
    // Only fully clear and fully opaque alpha is compared; values from 1 to 254 never count as a
    // disagreement.
    int Count = 0;
    for (int y = 0; y < D.Colour.Height(); ++y)
        for (int x = 0; x < D.Colour.Width(); ++x) {
            const std::uint8_t A = D.Colour.ScanLine(y)[4 * x + 3];
            const bool Hidden = MaskBit(D.Mask, x, y);
            if ((A == 0 && !Hidden) || (A == 255 && Hidden)) ++Count;
        }
    return Count;
}

// Fully transparent pixels whose colour is not black: drawn through the mask they change the
// background (XOR), filtered they bleed into their neighbours.
int ColouredTransparentPixels(const TDecoded& D) {
    // Transparency is judged by alpha when the image has any, otherwise by the mask. Only the low
    // 24 bits of a pixel are compared with black.
    const bool Alpha = HasAlpha(D.Colour);
    int Count = 0;
    for (int y = 0; y < D.Colour.Height(); ++y)
        for (int x = 0; x < D.Colour.Width(); ++x) {
            if (Alpha) {
                const std::uint8_t* P = D.Colour.ScanLine(y) + 4 * x;
                if (P[3] == 0 && (P[0] | P[1] | P[2]) != 0) ++Count;
            } else if (MaskBit(D.Mask, x, y) && (D.Colour.GetPixel(x, y) & 0x00FFFFFF) != clBlack) {
                ++Count;
            }
        }
    return Count;
}

struct TDecodedFile {
    std::vector<TEntryShape> Shapes;
    std::vector<TDecoded> Images;
    std::vector<TIconProblem> Failures;  // entries that cannot be decoded
};

// Every entry gets a shape, usable or not, so F.Shapes stays indexed by original entry number;
// Images and Failures carry original numbers too.
TDecodedFile DecodeAll(const TDirectIcon& Icon) {
    TDecodedFile F;
    for (int n = 0; n < Icon.ImageCount(); ++n) F.Shapes.push_back(ShapeOf(Icon, n));
    std::vector<int> Kept;
    TDirectIcon Normal;
    Normal.LoadFromBytes(NormalisedFile(Icon, F.Shapes, Kept));
    for (int n = 0; n < int(F.Shapes.size()); ++n)
        if (!F.Shapes[std::size_t(n)].Unusable.empty())
            F.Failures.push_back({n, TIconFault::Unreadable, EntryText(n, F.Shapes[std::size_t(n)].Unusable)});
    for (std::size_t k = 0; k < Kept.size(); ++k) {
        TDecoded D;
        D.Entry = Kept[k];
        D.Png = F.Shapes[std::size_t(D.Entry)].Png;
        try {
            Normal.ExtractImage(int(k), &D.Colour, nullptr, &D.Mask);
        } catch (const ETessoraError& E) {
            // The message names the entry by its place in the normalised file; give the reason only.
            std::string Reason = E.what();
            // For example, original entry 3 kept as k = 1 fails with a message starting with the
            // label of 1; that label is cut off and EntryText adds the label of 3.
            const std::string Label = Message(TMsg::IconNumberLabel, k) + ": ";
            if (Reason.rfind(Label, 0) == 0) Reason.erase(0, Label.size());
            F.Failures.push_back({D.Entry, TIconFault::Unreadable, EntryText(D.Entry, Reason)});
            continue;
        }
        F.Images.push_back(std::move(D));
    }
    // Unusable entries were listed before the decode failures, so sorting puts the failures back
    // in entry order; each entry appears at most once.
    std::sort(F.Failures.begin(), F.Failures.end(),
              [](const TIconProblem& A, const TIconProblem& B) { return A.Entry < B.Entry; });
    return F;
}

bool SameBitmap(const TBitmap& A, const TBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat() ||
        A.Palette() != B.Palette())
        return false;
    // Only the row data bytes are compared, so differing bytes in the row padding do not make two
    // bitmaps different.
    const std::size_t Row =
        std::size_t(IconRowDataBytes(std::uint64_t(A.Width()), unsigned(StorageBitsPerPixel(A.PixelFormat()))));
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), Row) != 0) return false;
    return true;
}

// The earlier image that D repeats exactly (pixels, palette and mask), or nullptr: Windows
// shows only the first of two images of one size and depth, and a copy adds nothing.
const TDecoded* EarlierCopy(const TDecoded& D, const std::vector<const TDecoded*>& Earlier) {
    for (const TDecoded* E : Earlier)
        if (E->Png == D.Png && SameBitmap(E->Colour, D.Colour) && SameBitmap(E->Mask, D.Mask)) return E;
    return nullptr;
}

int Area(const TPickCandidate& C) { return C.Width * C.Height; }

// Larger images first, deeper first among equal sizes: ties of the pick rule then go to the
// image that is shrunk rather than enlarged. Stable, so equal images keep their order.
std::vector<int> PreferredOrder(const std::vector<TPickCandidate>& C) {
    std::vector<int> Order(C.size());
    for (std::size_t i = 0; i < C.size(); ++i) Order[i] = int(i);
    std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) {
        const TPickCandidate &A = C[std::size_t(a)], &B = C[std::size_t(b)];
        return Area(A) != Area(B) ? Area(A) > Area(B) : A.Bits > B.Bits;
    });
    return Order;
}

// PickIconEntry breaks ties by the earlier entry, so order matters. Asked for 32, a 16x16 and a
// 48x48 of equal depth both differ by 32; listed in that order, the 16x16 is enlarged where the
// preferred order would shrink the 48x48. Only such cases are reported, each pair of entries once.
void CheckOrder(const std::vector<TPickCandidate>& C, std::vector<TIconProblem>& Problems) {
    const std::vector<int> Order = PreferredOrder(C);
    std::vector<TPickCandidate> Sorted;
    for (int i : Order) Sorted.push_back(C[std::size_t(i)]);
    std::set<std::pair<int, int>> Told;
    for (int Size : PickSizes)
        for (int Depth : PickDepths) {
            const int Now = PickIconEntry(C, Size, Size, Depth);
            const int Better = PickIconEntry(Sorted, Size, Size, Depth);
            if (Now < 0 || Better < 0) continue;
            // Better indexes the sorted list; Order maps it back to the file's entry number.
            const int Other = Order[std::size_t(Better)];
            const TPickCandidate &A = C[std::size_t(Now)], &B = C[std::size_t(Other)];
            // The check is skipped when the current pick already covers the requested size or the
            // other entry is no larger.
            if (Area(A) >= Size * Size || Area(B) <= Area(A) || !Told.insert({Now, Other}).second) continue;
            Problems.push_back({Now, TIconFault::OrderPicksWorse,
                                EntryText(Now, Message(TMsg::CheckOrderPicksWorse, Other, Size, A.Width, A.Height,
                                                       B.Width, B.Height))});
        }
}

// Compares one directory entry with the shape its image describes. Every fault found is added, not
// just the first.
void CheckEntryHeaders(const TDirectIcon& Icon, int n, const TEntryShape& S, std::vector<TIconProblem>& Problems) {
    const TIconDirEntry& E = Icon.DirEntry(n);
    const bool Cursor = Icon.Header()->idType == CursorResourceType;
    const std::uint64_t FileSize = Icon.FileBytes().size();
    auto Add = [&](TIconFault Fault, const std::string& Reason) {
        Problems.push_back({n, Fault, EntryText(n, Reason)});
    };
    // The sum is taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap
    // around.
    if (std::uint64_t(E.dwImageOffset) + E.dwBytesInRes > FileSize)
        Add(TIconFault::DataPastEnd, Message(TMsg::CheckDataPastEnd, E.dwBytesInRes, E.dwImageOffset, FileSize));
    // The checks below need a usable shape; an unusable entry was already reported as unreadable
    // by DecodeAll.
    if (!S.Unusable.empty()) return;
    // A side of LargeIconSide must be stored as 0 in the directory. A non-zero byte there is
    // reported in place of the general size mismatch.
    const bool LargeW = S.Width == LargeIconSide && E.bWidth != 0, LargeH = S.Height == LargeIconSide && E.bHeight != 0;
    if (LargeW || LargeH)
        Add(TIconFault::LargeSideNotZero, Message(TMsg::CheckLargeSideNotZero, LargeW ? E.bWidth : E.bHeight));
    else if (DirSide(E.bWidth) != S.Width || DirSide(E.bHeight) != S.Height)
        Add(TIconFault::SizeDisagrees,
            Message(TMsg::CheckSizeDisagrees, DirSide(E.bWidth), DirSide(E.bHeight), S.Width, S.Height));
    // A cursor's directory holds its hotspot where an icon's holds planes and bit count.
    if (Cursor && (E.wPlanes >= S.Width || E.wBitCount >= S.Height))
        Add(TIconFault::HotspotOutside, Message(TMsg::CheckHotspotOutside, E.wPlanes, E.wBitCount, S.Width, S.Height));
    if (!Cursor && E.wBitCount != S.Bits)
        Add(TIconFault::BitCountDisagrees, Message(TMsg::CheckBitCountDisagrees, E.wBitCount, S.Bits));
    // The directory's colour count should be the palette length below 256, and 0 otherwise,
    // including for 8-bit images with a full palette and for deeper images.
    const unsigned Colours = S.PaletteEntries < 256 ? unsigned(S.PaletteEntries) : 0;
    if (E.bColorCount != Colours)
        Add(TIconFault::ColourCountDisagrees, Message(TMsg::CheckColourCountDisagrees, E.bColorCount, Colours));
    if (E.dwBytesInRes != S.Needed)
        Add(TIconFault::BytesDisagree, Message(TMsg::CheckBytesDisagree, E.dwBytesInRes, S.Needed));
    if (S.Png) {
        const TPngStreamInfo* Png = Icon.PngInfo(n);
        // PNG colour type 6 with depth 8 is 8-bit RGBA; anything else is reported with its bits
        // per pixel.
        if (Png->ColourType != 6 || Png->BitDepth != 8)
            Add(TIconFault::PngNotRgba, Message(TMsg::CheckPngNotRgba, S.Bits));
        return;
    }
    // When the colour rows are incomplete, the mask is not judged.
    if (S.Present < S.MaskStart) {
        Add(TIconFault::DataPastEnd, Message(TMsg::CheckColourRowsShort, S.Present, S.MaskStart));
        return;
    }
    const std::uint64_t MaskPresent = S.Present - S.MaskStart;
    // A mask of exactly the unpadded length is told apart from one simply cut short. A full padded
    // mask raises nothing.
    if (MaskPresent == 0)
        Add(TIconFault::MaskMissing, MessageText(TMsg::CheckMaskMissing));
    else if (MaskPresent < S.MaskBytes && MaskPresent == S.MaskUnpadded)
        Add(TIconFault::MaskUnpadded, Message(TMsg::CheckMaskUnpadded, MaskPresent, S.MaskBytes));
    else if (MaskPresent < S.MaskBytes)
        Add(TIconFault::MaskShort, Message(TMsg::CheckMaskShort, MaskPresent, S.MaskBytes));
}

void CheckPixels(const TDecoded& D, const TEntryShape& S, std::vector<TIconProblem>& Problems) {
    auto Add = [&](TIconFault Fault, const std::string& Reason) {
        Problems.push_back({D.Entry, Fault, EntryText(D.Entry, Reason)});
    };
    // A PNG entry's mask is made from its alpha; a missing mask is told already.
    const bool MaskRead = !D.Png && S.Present > S.MaskStart;
    if (MaskRead && HasAlpha(D.Colour))
        if (const int Count = MaskAlphaDisagreements(D))
            Add(TIconFault::MaskDisagreesWithAlpha, Message(TMsg::CheckMaskDisagreesWithAlpha, Count));
    // A bitmap with neither a read mask nor alpha has nothing to judge transparency by, so it is
    // skipped.
    if (D.Png || MaskRead || HasAlpha(D.Colour))
        if (const int Count = ColouredTransparentPixels(D))
            Add(TIconFault::ColourUnderTransparent, Message(TMsg::CheckColourUnderTransparent, Count));
}

// The palette index of black in Image, made when there is room; nothing when every index is
// in use and none is black.
std::optional<std::uint8_t> BlackIndex(TBitmap& Image) {
    TPalette Palette = Image.Palette();
    for (std::size_t i = 0; i < Palette.size(); ++i)
        if (Palette[i].peRed == 0 && Palette[i].peGreen == 0 && Palette[i].peBlue == 0) return std::uint8_t(i);
    const unsigned Bits = unsigned(StorageBitsPerPixel(Image.PixelFormat()));
    // Used covers every index the format can store, not only those the palette lists.
    std::vector<bool> Used(std::size_t(1) << Bits);
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x) Used[IndexedPixelAt(Image.ScanLine(y), x, Image.PixelFormat())] = true;
    for (std::size_t i = 0; i < Used.size(); ++i) {
        if (Used[i]) continue;
        if (i >= Palette.size()) Palette.resize(i + 1);
        Palette[i] = TPaletteEntry{0, 0, 0, 0};
        Image.SetPalette(Palette);
        return std::uint8_t(i);
    }
    return std::nullopt;
}

// In 4-bit rows the even x holds the high nibble and the odd x the low nibble.
void SetRowIndex(std::uint8_t* Row, int x, TPixelFormat Format, std::uint8_t Index) {
    if (Format == pf1bit)
        SetRowBit(Row, x, Index != 0);
    else if (Format == pf4bit)
        Row[x >> 1] =
            (x & 1) ? std::uint8_t((Row[x >> 1] & 0xF0) | Index) : std::uint8_t((Row[x >> 1] & 0x0F) | (Index << 4));
    else
        Row[x] = Index;
}

// Makes D pass the pixel checks: alpha and mask in step, nothing coloured where nothing shows.
void MendPixels(TDecoded& D) {
    TBitmap& C = D.Colour;
    // 16-bit images become 24-bit, and a PNG entry not in 32 bits becomes 32-bit, so the steps
    // below work on formats they can write.
    if (C.PixelFormat() == pf16bit || (D.Png && C.PixelFormat() != pf32bit)) {
        // 16-bit pixels are written as stored; 24 bits hold them exactly. A PNG entry is RGBA.
        TBitmap Wider(C.Width(), C.Height(), D.Png ? pf32bit : pf24bit);
        Wider.Draw(0, 0, C);
        if (D.Png)
            for (int y = 0; y < C.Height(); ++y)
                for (int x = 0; x < C.Width(); ++x) Wider.ScanLine(y)[4 * x + 3] = MaskBit(D.Mask, x, y) ? 0 : 255;
        C = std::move(Wider);
    }
    if (C.PixelFormat() == pf32bit) {
        const bool Alpha = HasAlpha(C);
        for (int y = 0; y < C.Height(); ++y)
            for (int x = 0; x < C.Width(); ++x) {
                std::uint8_t* P = C.ScanLine(y) + 4 * x;
                // Without alpha, the mask supplies it. A fully clear pixel then becomes all zero,
                // and the mask is rebuilt from the alpha, so alpha 127 hides a pixel and 128 shows
                // it.
                if (!Alpha) P[3] = MaskBit(D.Mask, x, y) ? 0 : 255;
                if (P[3] == 0) std::memset(P, 0, 4);
                SetRowBit(D.Mask.ScanLine(y), x, P[3] < 128);
            }
        return;
    }
    const bool Indexed = StorageBitsPerPixel(C.PixelFormat()) <= 8;
    std::optional<std::uint8_t> Black;
    for (int y = 0; y < C.Height(); ++y)
        for (int x = 0; x < C.Width(); ++x) {
            // Only hidden pixels that are not black are changed.
            if (!MaskBit(D.Mask, x, y) || (C.GetPixel(x, y) & 0x00FFFFFF) == clBlack) continue;
            if (!Indexed) {
                C.SetPixel(x, y, clBlack);
                continue;
            }
            if (!Black) Black = BlackIndex(C);
            // When the palette has no black and no free index, mending stops and the remaining
            // pixels keep their colours.
            if (!Black) return;
            SetRowIndex(C.ScanLine(y), x, C.PixelFormat(), *Black);
        }
}

}  // namespace

// The first pass finds the smallest total side distance and keeps the width and height distances
// of its first entry. The second pass keeps only entries with exactly those distances and picks
// the least depth difference, ties going to the earliest. The result is -1 when Entries is empty.
int PickIconEntry(const std::vector<TPickCandidate>& Entries, int Width, int Height, int Depth) {
    unsigned Total = UINT_MAX, XDiff = 0, YDiff = 0;
    for (const TPickCandidate& C : Entries) {
        const unsigned Dx = unsigned(std::abs(Width - C.Width)), Dy = unsigned(std::abs(Height - C.Height));
        if (Total > Dx + Dy) XDiff = Dx, YDiff = Dy, Total = Dx + Dy;
    }
    int Best = -1;
    unsigned ColourDiff = UINT_MAX;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TPickCandidate& C = Entries[i];
        if (unsigned(std::abs(Width - C.Width)) != XDiff || unsigned(std::abs(Height - C.Height)) != YDiff) continue;
        const unsigned Diff = unsigned(std::abs(Depth - C.Bits));
        if (ColourDiff > Diff) Best = int(i), ColourDiff = Diff;
    }
    return Best;
}

std::vector<TPickCandidate> PickCandidates(const TDirectIcon& Icon) {
    std::vector<TPickCandidate> C;
    for (int n = 0; n < Icon.ImageCount(); ++n) {
        const TIconDirEntry& E = Icon.DirEntry(n);
        // A cursor's directory holds no bit count.
        unsigned Bits = Icon.Header()->idType == CursorResourceType ? 0 : E.wBitCount;
        if (const TPngStreamInfo* Png = Icon.PngInfo(n))
            Bits = Png->HasHeader ? PngBitsPerPixel(Png->ColourType, Png->BitDepth) : Bits;
        else if (IsIconBitCount(Icon.BitmapInfo(n).biBitCount))
            Bits = Icon.BitmapInfo(n).biBitCount;
        // Sides come from the directory, not from the image, since the pick is made from the
        // directory.
        C.push_back({DirSide(E.bWidth), DirSide(E.bHeight), int(Bits)});
    }
    return C;
}

std::vector<TIconPick> IconPickTable(const TDirectIcon& Icon) {
    std::vector<TIconPick> Table;
    // A cursor gets an empty table.
    if (Icon.Header() && Icon.Header()->idType == CursorResourceType) return Table;
    const std::vector<TPickCandidate> C = PickCandidates(Icon);
    for (int Size : PickSizes)
        for (int Depth : PickDepths) {
            TIconPick P{Size, Depth, PickIconEntry(C, Size, Size, Depth), false};
            if (P.Entry >= 0) {
                const TPickCandidate& Picked = C[std::size_t(P.Entry)];
                // ScaledUp is set when the picked entry is narrower or shorter than the requested
                // square.
                P.ScaledUp = Picked.Width < Size || Picked.Height < Size;
            }
            Table.push_back(P);
        }
    return Table;
}

// File-level problems (entry -1) come first, in the order found, followed by the per-entry
// problems.
std::vector<TIconProblem> CheckIcon(const TDirectIcon& Icon, const std::string& LoadError) {
    std::vector<TIconProblem> Problems;
    if (!LoadError.empty()) Problems.push_back({-1, TIconFault::Unreadable, LoadError});
    const TIconHeader* H = Icon.Header();
    // Without a header, only the load error can be reported.
    if (!H) return Problems;
    if (H->idReserved != 0)
        Problems.push_back({-1, TIconFault::HeaderReserved, Message(TMsg::CheckHeaderReserved, H->idReserved)});
    if (H->idType != IconResourceType && H->idType != CursorResourceType)
        Problems.push_back({-1, TIconFault::HeaderType, Message(TMsg::CheckHeaderType, H->idType)});
    if (H->idCount == 0) Problems.push_back({-1, TIconFault::Unreadable, MessageText(TMsg::FileHoldsNoImages)});

    TDecodedFile F = DecodeAll(Icon);
    std::vector<TIconProblem> PerEntry = F.Failures;
    // Every entry is checked, unusable ones included: CheckEntryHeaders still checks their data
    // range before it returns.
    for (int n = 0; n < Icon.ImageCount(); ++n) CheckEntryHeaders(Icon, n, F.Shapes[std::size_t(n)], PerEntry);
    for (const TDecoded& D : F.Images) CheckPixels(D, F.Shapes[std::size_t(D.Entry)], PerEntry);

    std::vector<const TDecoded*> Earlier;
    // Each decoded image is compared only with the decoded images before it in file order; the
    // pointers stay valid because F.Images is not changed afterwards.
    for (const TDecoded& D : F.Images) {
        if (const TDecoded* Copy = EarlierCopy(D, Earlier))
            PerEntry.push_back({D.Entry, TIconFault::Duplicate,
                                EntryText(D.Entry, Message(TMsg::CheckDuplicate, Copy->Entry, D.Colour.Width(),
                                                           D.Colour.Height(), F.Shapes[std::size_t(D.Entry)].Bits))});
        Earlier.push_back(&D);
    }
    const std::vector<TPickCandidate> C = PickCandidates(Icon);
    // A cursor is chosen by another rule.
    if (H->idType != CursorResourceType) CheckOrder(C, PerEntry);
    // The stable sort keeps the order of the checks within one entry.
    std::stable_sort(PerEntry.begin(), PerEntry.end(),
                     [](const TIconProblem& A, const TIconProblem& B) { return A.Entry < B.Entry; });
    Problems.insert(Problems.end(), PerEntry.begin(), PerEntry.end());
    return Problems;
}

TMemoryStream RepairIcon(const TDirectIcon& Icon, std::vector<std::string>& Changes) {
    const TIconHeader* H = Icon.Header();
    if (!H) throw ETessoraError(TMsg::FileTooShortForIconHeader, Icon.FileBytes().size());
    // Entries that the loader could not read cannot be rewritten, so the repair refuses them.
    if (Icon.ImageCount() < H->idCount) throw ETessoraError(TMsg::RepairEntriesUnread, H->idCount - Icon.ImageCount());
    if (Icon.ImageCount() == 0) throw ETessoraError(TMsg::IconFileHasNoReadableImage);
    TDecodedFile F = DecodeAll(Icon);
    // The first failure, in entry order, is given as the reason.
    if (!F.Failures.empty()) throw ETessoraError(Message(TMsg::RepairEntryUnreadable, F.Failures.front().Text));

    // Duplicates and order are left out here because the steps below report what they do about
    // them.
    for (const TIconProblem& P : CheckIcon(Icon))
        if (P.Fault != TIconFault::OrderPicksWorse && P.Fault != TIconFault::Duplicate) Changes.push_back(P.Text);
    // Pixels are mended before copies are looked for, so images that become equal once mended are
    // dropped as copies.
    for (TDecoded& D : F.Images) MendPixels(D);

    // An exact copy of an earlier image is never shown and adds nothing: it goes.
    std::vector<TPickCandidate> C;
    std::vector<const TDecoded*> Images;
    for (const TDecoded& D : F.Images) {
        if (const TDecoded* Copy = EarlierCopy(D, Images)) {
            Changes.push_back(EntryText(D.Entry, Message(TMsg::RepairDroppedDuplicate, Copy->Entry)));
            continue;
        }
        // Depths come from the mended images' storage format, not from the original headers.
        C.push_back({D.Colour.Width(), D.Colour.Height(), StorageBitsPerPixel(D.Colour.PixelFormat())});
        Images.push_back(&D);
    }
    const std::vector<int> Order = PreferredOrder(C);
    std::vector<const TBitmap*> Colours, Masks;
    std::vector<int> MaskIndex;
    TIconWriteOptions Options;
    std::string OldOrder, NewOrder;
    for (std::size_t k = 0; k < Order.size(); ++k) {
        const TDecoded& D = *Images[std::size_t(Order[k])];
        Colours.push_back(&D.Colour);
        Masks.push_back(&D.Mask);
        // Each colour image has its own mask at the same position.
        MaskIndex.push_back(int(k));
        Options.PngImages.push_back(D.Png);
        if (H->idType == CursorResourceType) {
            // A cursor keeps its hotspot, moved into its image where it lay outside.
            const TIconDirEntry& E = Icon.DirEntry(D.Entry);
            // For example, a hotspot x of 40 in a 32-wide image becomes 31.
            Options.Hotspots.push_back({std::uint16_t(std::min<int>(E.wPlanes, D.Colour.Width() - 1)),
                                        std::uint16_t(std::min<int>(E.wBitCount, D.Colour.Height() - 1))});
        }
        // OldOrder lists the kept entries in file order, NewOrder in the order written. For kept
        // entries 0, 2, 3 and Order 2, 0, 1, these are "0, 2, 3" and "3, 0, 2".
        OldOrder += (k ? ", " : "") + std::to_string(Images[k]->Entry);
        NewOrder += (k ? ", " : "") + std::to_string(D.Entry);
    }
    if (OldOrder != NewOrder) Changes.push_back(Message(TMsg::RepairReordered, NewOrder));
    TMemoryStream Out;
    std::string Warning;
    // The callback keeps the last warning. If writing fails without one, a generic run error is
    // thrown instead.
    if (!WriteIcons(
            Colours, Masks, MaskIndex, std::uint16_t(Colours.size()), Out,
            [&](const std::string& Text) { Warning = Text; }, Options))
        throw ETessoraError(Warning.empty() ? MessageText(TMsg::UnknownRunError) : Warning);
    return Out;
}
