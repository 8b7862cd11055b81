/*
 * Reads icon and cursor files into memory and lays out their structure: the header, the directory,
 * and for each entry a bitmap info header plus, when a PNG signature sits at the entry's offset, a
 * summary of that PNG stream. Every load goes through Clear and then ReadStructure, so
 * FDirEntries, FBitmapInfos and FPngInfos stay parallel and index n in each describes the same
 * image. The report functions turn that structure into text lines, and ExtractImage decodes one
 * image into a colour bitmap and a 1-bit mask, either from stored rows or through the registered
 * PNG reader. FStream's position follows each read and shows up in the calc report.
 */
#include "engine/kbsDirectIcon.h"

#include "engine/TessoraError.h"
#include "engine/formats/ByteReader.h"
#include "engine/formats/PngHeader.h"
#include "engine/gTessoraTypes.h"
#include "engine/srGraphics.h"
#include "util/FileUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Icons describe their size in a byte (0 standing for 256), so no bitmap row of an icon
// can hold more pixels than this; wider headers are not icon images.
constexpr std::int32_t MaxIconSide = 256;

// "Icon #n: reason".
[[noreturn]] void FailImageWith(int n, const std::string& Reason) {
    // The message is the IconNumberLabel text for n, then ": ", then the reason.
    throw ETessoraError(Message(TMsg::IconNumberLabel, n) + ": " + Reason);
}

// Formats Id with its arguments and raises it against image n, so every per-image failure carries
// the image number.
template <class... TArgs> [[noreturn]] void FailImage(int n, TMsg Id, const TArgs&... Args) {
    FailImageWith(n, Message(Id, Args...));
}

// Any bit count other than 1, 4, 8, 16, 24 or 32 gives pfCustom, which DecodeBitmapImage refuses.
TPixelFormat PixelFormatForBitCount(std::uint16_t Bits) {
    switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
    }
}

// A stored 16-bit pixel is 5-5-5 (bit 15 unused); the bitmap's 16-bit format is 5-6-5.
void Convert555RowTo565(const std::uint8_t* Source, std::uint8_t* Target, std::size_t Pixels) {
    for (std::size_t x = 0; x < Pixels; ++x) {
        // Each stored pixel is two bytes, low byte first.
        const unsigned v = unsigned(Source[2 * x]) | (unsigned(Source[2 * x + 1]) << 8);
        const unsigned r = (v >> 10) & 0x1F, g5 = (v >> 5) & 0x1F, b = v & 0x1F;
        // Five green bits become six by repeating the top bit as the new low bit, so the ends of
        // the range still meet: 31 gives 62 | 1 = 63, 16 gives 32 | 1 = 33, and 0 stays 0.
        const unsigned g6 = (g5 << 1) | (g5 >> 4);
        const unsigned w = (r << 11) | (g6 << 5) | b;
        // The pixel is written back low byte first; red and blue keep their five bits unchanged.
        Target[2 * x] = std::uint8_t(w);
        Target[2 * x + 1] = std::uint8_t(w >> 8);
    }
}

// The mask of a PNG entry: transparent where the alpha byte is 0, else where the pixel has
// the declared transparent colour; opaque everywhere when the image says neither.
TBitmap MaskFromImage(const TBitmap& Image) {
    TBitmap Mask(Image.Width(), Image.Height(), pf1bit);
    Mask.SetMonochrome(true);
    const bool UseAlpha = Image.PixelFormat() == pf32bit;
    // The declared colour is used only when there is no alpha channel to go by.
    const bool UseColour = !UseAlpha && Image.HasDeclaredTransparentColor();
    // The top byte is cleared so that only the colour bits take part in the comparison with
    // GetPixel.
    const TColor Transparent = Image.TransparentColor() & 0x00FFFFFF;
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Row = Mask.ScanLine(y);
        // The whole row, padding included, starts at 0 (opaque), and only transparent pixels get
        // their bit set.
        std::memset(Row, 0, Mask.RowStride());
        const std::uint8_t* Pixels = Image.ScanLine(y);
        for (int x = 0; x < Image.Width(); ++x) {
            // Only alpha 0 counts as transparent, so partly transparent pixels stay opaque in the
            // mask.
            const bool IsTransparent = UseAlpha    ? Pixels[4 * x + 3] == 0
                                       : UseColour ? Image.GetPixel(x, y) == Transparent
                                                   : false;
            if (IsTransparent) SetRowBit(Row, x, true);
        }
    }
    return Mask;
}

// Icon PNGs hold a handful of chunks; the walk stops after this many, so a file whose many
// entries point into one long chain of empty chunks is still read quickly.
constexpr int MaxPngChunksWalked = 4096;

// The IHDR and chunk length of the PNG stream at Offset, or nothing when no PNG signature is
// there. Reads only inside Data.
std::optional<TPngStreamInfo> ReadPngStreamInfo(const std::uint8_t* Data, std::size_t Size, std::size_t Offset) {
    // Offset equal to Size passes on an empty remainder; a larger Offset is refused first because
    // Size - Offset would wrap.
    if (Offset > Size || !HasPngSignature(Data + Offset, Size - Offset)) return std::nullopt;
    TPngStreamInfo Info;
    TPngHeader Header;
    // A failed IHDR peek still returns an info with HasHeader false, so the entry is still handled
    // as a PNG stream.
    if (PeekPngHeader(Data + Offset, Size - Offset, Header) == TPngHeaderPeek::Ok) {
        Info.HasHeader = true;
        Info.Width = Header.Width;
        Info.Height = Header.Height;
        Info.BitDepth = std::uint8_t(Header.BitDepth);
        Info.ColourType = std::uint8_t(Header.ColourType);
        Info.Interlace = std::uint8_t(Header.Interlace);
    }
    TByteReader R(Data + Offset, Size - Offset, "PNG");
    R.Skip(sizeof(PngSignature));
    // StreamBytes starts at the signature length, so a stream without one whole chunk reports just
    // the signature.
    Info.StreamBytes = std::uint32_t(R.Position());
    // Each chunk: length, type, data, CRC. A chunk running past the file ends the walk.
    for (int Chunk = 0; Chunk < MaxPngChunksWalked && R.Has(12); ++Chunk) {
        const std::uint32_t Length = R.U32BE();
        const std::uint8_t* Type = R.Bytes(4);
        // The sum is done in 64 bits, so a declared length near 2^32 cannot wrap into a small
        // skip.
        if (!R.Has(std::uint64_t(Length) + 4)) break;
        R.Skip(std::uint64_t(Length) + 4);
        // Counts from the stream's start to the end of the last whole chunk: an 8-byte signature,
        // a 25-byte IHDR chunk (4 + 4 + 13 + 4) and a 12-byte IEND give 45.
        Info.StreamBytes = std::uint32_t(std::min<std::size_t>(R.Position(), UINT32_MAX));
        // The walk ends at IEND, so bytes after it are not counted in StreamBytes.
        if (std::memcmp(Type, "IEND", 4) == 0) {
            Info.HasEnd = true;
            break;
        }
    }
    return Info;
}

// Names the colour type codes of the PNG standard; any other code is shown as "unknown".
std::string PngColourTypeName(std::uint8_t ColourType) {
    switch (ColourType) {
    case 0: return "grey";
    case 2: return "RGB";
    case 3: return "palette";
    case 4: return "grey and alpha";
    case 6: return "RGBA";
    default: return "unknown";
    }
}

// A side of 0 in the directory stands for 256 only when the bitmap header says 256 (the
// large icon, whose sides do not fit the directory's bytes); otherwise it stays 0.
int EntryWidth(const TIconDirEntry& E, const TBitmapInfoHeader& B) {
    // With bWidth 0, a biWidth of 256 gives 256 and a biWidth of 200 gives 0.
    return E.bWidth != 0 ? E.bWidth : B.biWidth == LargeIconSide ? LargeIconSide : 0;
}
int EntryHeight(const TIconDirEntry& E, const TBitmapInfoHeader& B) {
    // biHeight covers the colour rows and the mask rows, twice the image height, so the large icon
    // shows 512 there.
    return E.bHeight != 0 ? E.bHeight : B.biHeight == 2 * LargeIconSide ? LargeIconSide : 0;
}

}  // namespace

bool IsIconFileName(const std::string& FileName) {
    const std::string Extension = LowerFileExtension(FileName);
    // Judged by the lower-cased extension only; the file's content is not looked at.
    return Extension == ".ico" || Extension == ".cur";
}

TDirectIcon::TDirectIcon() = default;
TDirectIcon::~TDirectIcon() = default;

// Resets everything a previous load read, so the per-image vectors never mix entries of two files;
// FFileName is set by the loaders instead.
void TDirectIcon::Clear() {
    FHeader.reset();
    FDirEntries.clear();
    FBitmapInfos.clear();
    FPngInfos.clear();
    FIconInfo = TIconInfo{};
    FStream = TMemoryStream();
}

void TDirectIcon::LoadFromFile(const std::string& FileName) {
    Clear();
    FFileName = FileName;
    // Devices and pipes could be read without end; a missing file is reported by the loader.
    namespace fs = std::filesystem;
    // The name is taken as UTF-8.
    const fs::path Path = fs::u8path(FileName);
    std::error_code Ec;
    // Errors of these checks are left in Ec and ignored, so a missing path falls through to
    // FStream.LoadFromFile.
    if (fs::exists(Path, Ec) && !fs::is_regular_file(Path, Ec))
        throw ETessoraError(TMsg::NamedFileNotRegular, FileName);
    // When the size cannot be read, Ec is set and the size limit is not applied.
    const std::uintmax_t Size = fs::file_size(Path, Ec);
    if (!Ec && Size > MaxIconFileSize)
        throw ETessoraError(TMsg::IconFileTooLargeToAnalyse, FileName, Size, MaxIconFileSize / (1024 * 1024));
    FStream.LoadFromFile(FileName);
    FStream.Seek(0);
    ReadStructure();
}

void TDirectIcon::LoadFromBytes(std::vector<std::uint8_t> Bytes) {
    Clear();
    FFileName.clear();
    FStream = TMemoryStream(std::move(Bytes));
    ReadStructure();
}

// Goes through LoadFromBytes, so the stored file name is cleared as for raw bytes.
void TDirectIcon::LoadFromStream(const TMemoryStream& Stream) { LoadFromBytes(Stream.Bytes()); }

void TDirectIcon::ReadStructure() {
    const std::size_t Size = FStream.Size();
    TByteReader R(FStream.Data(), Size, "Icon");
    // Checked before the header is read, so a short file gets a message naming its size.
    if (Size < IconHeaderSize) throw ETessoraError(TMsg::FileTooShortForIconHeader, Size);
    const TIconHeader Header = ReadIconHeader(R);
    // The header is kept before the directory is checked, so Header() still returns it if a later
    // step throws.
    FHeader = std::make_unique<TIconHeader>(Header);
    FStream.Seek(R.Position());

    // The end of the whole directory must lie inside the file before any entry is read, so the
    // entry loop cannot run past the data.
    const std::uint64_t DirEnd = IconDirectoryEnd(Header.idCount);
    if (DirEnd > Size) throw ETessoraError(TMsg::IconDirectoryBeyondEnd, Header.idCount, Size);
    std::vector<TIconDirEntry> Entries;
    Entries.reserve(Header.idCount);
    for (unsigned i = 0; i < Header.idCount; ++i) Entries.push_back(ReadIconDirEntry(R));
    FDirEntries = std::move(Entries);
    FStream.Seek(R.Position());

    FBitmapInfos.reserve(FDirEntries.size());
    FPngInfos.reserve(FDirEntries.size());
    for (std::size_t i = 0; i < FDirEntries.size(); ++i) {
        const std::uint32_t Offset = FDirEntries[i].dwImageOffset;
        if (Offset > Size) FailImage(int(i), TMsg::ImageOffsetBeyondEnd, Offset, Size);
        // Every entry, PNG or not, needs room for a bitmap info header at its offset, because one
        // is read for each.
        if (std::uint64_t(Offset) + BitmapInfoHeaderSize > Size)
            FailImage(int(i), TMsg::BitmapHeaderCutOff, Offset, Size);
        R.Seek(Offset);
        // Both summaries are read from the same offset; for a PNG entry the bitmap header fields
        // hold PNG bytes, and decoding and reports use only the PNG info.
        FPngInfos.push_back(ReadPngStreamInfo(FStream.Data(), Size, Offset));
        FBitmapInfos.push_back(ReadBitmapInfoHeader(R));
        // FStream follows the reader, so after the loop it stands just past the last header read.
        FStream.Seek(R.Position());
    }
}

const TIconDirEntry& TDirectIcon::DirEntry(int n) const {
    CheckImageNumber(n);
    return FDirEntries[std::size_t(n)];
}

const TBitmapInfoHeader& TDirectIcon::BitmapInfo(int n) const {
    CheckImageNumber(n);
    return FBitmapInfos[std::size_t(n)];
}

// Null for stored-bitmap entries; the pointer refers into FPngInfos and holds only until the next
// load or Clear.
const TPngStreamInfo* TDirectIcon::PngInfo(int n) const {
    CheckImageNumber(n);
    const auto& Info = FPngInfos[std::size_t(n)];
    return Info ? &*Info : nullptr;
}

void TDirectIcon::CheckImageNumber(int n) const {
    if (n < 0 || n >= ImageCount()) throw ETessoraError(TMsg::IconNotRead, n);
}

void TDirectIcon::AddDirEntryReport(std::vector<std::string>& Lines, int n) const {
    // Fails through CheckImageNumber when n is outside the directory.
    const TIconDirEntry& E = DirEntry(n);
    const std::string N = std::to_string(n);
    Lines.insert(Lines.end(), {
                                  " ",
                                  "[Icon #" + N + " DirEntry]",
                                  "Icon number   : " + N,
                                  "Width         : " + std::to_string(E.bWidth),
                                  "Height        : " + std::to_string(E.bHeight),
                                  "Color Count   : " + std::to_string(E.bColorCount),
                                  "Reserved      : " + std::to_string(E.bReserved),
                                  "Planes        : " + std::to_string(E.wPlanes),
                                  "Bit Count     : " + std::to_string(E.wBitCount),
                              });
    // A cursor keeps its hotspot where an icon keeps planes and bit count.
    if (FHeader && FHeader->idType == CursorResourceType)
        Lines.push_back("Hotspot       : " + std::to_string(E.wPlanes) + ", " + std::to_string(E.wBitCount));
    Lines.insert(Lines.end(), {
                                  "Bytes in Res  : " + std::to_string(E.dwBytesInRes),
                                  "Image OffSet  : " + std::to_string(E.dwImageOffset),
                                  " ",
                              });
}

void TDirectIcon::AddBitmapInfoReport(std::vector<std::string>& Lines, int n) const {
    const TBitmapInfoHeader& B = BitmapInfo(n);
    Lines.insert(Lines.end(), {
                                  " ",
                                  "[Icon #" + std::to_string(n) + " BitMapInfo]",
                                  "Size           : " + std::to_string(B.biSize),
                                  "Width          : " + std::to_string(B.biWidth),
                                  "Height x 2     : " + std::to_string(B.biHeight),
                                  "Planes         : " + std::to_string(B.biPlanes),
                                  "Pixel Bit Count: " + std::to_string(B.biBitCount),
                                  "Compression    : " + std::to_string(B.biCompression),
                                  "Size Image     : " + std::to_string(B.biSizeImage),
                                  "PPM x          : " + std::to_string(B.biXPelsPerMeter),
                                  "PPM y          : " + std::to_string(B.biYPelsPerMeter),
                                  "Colors used    : " + std::to_string(B.biClrUsed),
                                  "Important Clrs : " + std::to_string(B.biClrImportant),
                                  " ",
                              });
}

void TDirectIcon::AddPngInfoReport(std::vector<std::string>& Lines, int n) const {
    const TPngStreamInfo* Png = PngInfo(n);
    if (!Png) throw ETessoraError(TMsg::IconNotPngStream, n);
    Lines.insert(Lines.end(), {" ", "[Icon #" + std::to_string(n) + " PNG]"});
    if (Png->HasHeader) {
        Lines.insert(
            Lines.end(),
            {
                "Format         : PNG stream",
                "Width          : " + std::to_string(Png->Width),
                "Height         : " + std::to_string(Png->Height),
                "Bit Depth      : " + std::to_string(Png->BitDepth),
                "Color Type     : " + std::to_string(Png->ColourType) + " (" + PngColourTypeName(Png->ColourType) + ")",
                "Interlace      : " + std::to_string(Png->Interlace),
                "Pixel Bit Count: " + std::to_string(PngBitsPerPixel(Png->ColourType, Png->BitDepth)),
            });
    } else {
        Lines.push_back("Format         : PNG stream without an IHDR chunk");
    }
    Lines.push_back("Stream Bytes   : " + std::to_string(Png->StreamBytes) +
                    (Png->HasEnd ? std::string() : std::string(" (no IEND chunk within the file)")));
    Lines.push_back(" ");
}

// The expected size of a stored bitmap entry: header, bColorCount palette entries of 4 bytes,
// colour pixels and a 1-bit mask, without row padding; 32 x 32 at 4 bits with 16 colours and a
// 40-byte header gives 40 + 64 + 512 + 128 = 744. Files with padded rows come out larger than
// this.
std::uint32_t CalculatedIconBytes(const TIconDirEntry& Entry, const TBitmapInfoHeader& Info) {
    const std::uint32_t Pixels = std::uint32_t(EntryWidth(Entry, Info)) * std::uint32_t(EntryHeight(Entry, Info));
    return Info.biSize + 4u * Entry.bColorCount + Pixels * Info.biBitCount / 8u + Pixels / 8u;
}

void TDirectIcon::AddCalcReport(std::vector<std::string>& Lines, int n) const {
    const TIconDirEntry& E = DirEntry(n);
    // A PNG stream's own length stands against the directory's byte count.
    const TPngStreamInfo* Png = PngInfo(n);
    // PNG entries are measured by their walked stream length, all others by the formula above.
    const std::uint32_t C = Png ? Png->StreamBytes : CalculatedIconBytes(E, BitmapInfo(n));
    // The directory is always read whole, so the next entry exists unless n is the last.
    const bool Last = std::size_t(n) + 1 >= FDirEntries.size();
    // "Calculated Pos" is the offset plus the size, cut to 32 bits, so it can wrap.
    Lines.insert(Lines.end(),
                 {
                     " ",
                     "[Icon #" + std::to_string(n) + " Calc]",
                     "Bytes in Res  :  " + std::to_string(E.dwBytesInRes),
                     "Calculated    :  " + std::to_string(C),
                     Last ? std::string("No following Icon")
                          : "Pos Next Icon  :  " + std::to_string(FDirEntries[std::size_t(n) + 1].dwImageOffset),
                     "Calculated Pos :  " + std::to_string(std::uint32_t(C + E.dwImageOffset)),
                     "Current File Pos : " + std::to_string(FStream.Position()),
                     " ",
                 });
}

// Returns an empty string on success and the error text otherwise; exceptions of other types pass
// through.
std::string LoadIconFile(TDirectIcon& Icon, const std::string& FileName) {
    try {
        Icon.LoadFromFile(FileName);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return {};
}

std::vector<std::string> BuildIconReport(const TDirectIcon& Icon) {
    std::vector<std::string> Lines;
    const TIconHeader* H = Icon.Header();
    // No header means nothing was read, and the report stays empty.
    if (!H) return Lines;
    Lines.insert(Lines.end(), {
                                  "Icons in file : " + std::to_string(H->idCount),
                                  "",
                                  "[ICON HEADER]",
                                  "idReserved : " + std::to_string(H->idReserved),
                                  "idType : " + std::to_string(H->idType),
                                  "idCount : " + std::to_string(H->idCount),
                                  "",
                              });
    const std::string Stars(26, '*');
    for (int n = 0; n < Icon.ImageCount(); ++n) {
        Lines.insert(Lines.end(), {"", Stars, "** ICON #" + std::to_string(n), Stars});
        Icon.AddDirEntryReport(Lines, n);
        // PNG entries show their stream summary instead of the bitmap header, which for them holds
        // PNG bytes.
        if (Icon.PngInfo(n))
            Icon.AddPngInfoReport(Lines, n);
        else
            Icon.AddBitmapInfoReport(Lines, n);
        Icon.AddCalcReport(Lines, n);
    }
    return Lines;
}

void TDirectIcon::ExtractImage(int Index, TBitmap* Colour, TGraphic* Icon, TBitmap* Mask) {
    if (ImageCount() == 0) throw ETessoraError(TMsg::IconFileHasNoReadableImage);
    // An Index outside the directory falls back to image 0; only an empty directory fails.
    const int n = Index >= 0 && Index < ImageCount() ? Index : 0;

    TBitmap Image, ImageMask;
    if (FPngInfos[std::size_t(n)])
        DecodePngImage(n, Image, ImageMask);
    else
        DecodeBitmapImage(n, Image, ImageMask);

    // FIconInfo keeps its own copy of the pair, and the graphic gets further clones taken from it.
    if (Icon) {
        FIconInfo.fIcon = true;
        FIconInfo.xHotspot = 0;
        FIconInfo.yHotspot = 0;
        FIconInfo.hbmMask = ImageMask.Clone();
        FIconInfo.hbmColor = Image.Clone();
        Icon->Kind = TGraphic::TKind::Icon;
        Icon->Image = FIconInfo.hbmColor.Clone();
        Icon->Mask = FIconInfo.hbmMask.Clone();
    }
    // Colour and Mask are moved only after the clones for Icon have been taken from Image and
    // ImageMask.
    if (Colour) *Colour = std::move(Image);
    if (Mask) *Mask = std::move(ImageMask);
}

void TDirectIcon::DecodeBitmapImage(int n, TBitmap& Colour, TBitmap& Mask) {
    const TIconDirEntry& E = FDirEntries[std::size_t(n)];
    const TBitmapInfoHeader& B = FBitmapInfos[std::size_t(n)];
    const std::size_t Size = FStream.Size();

    // Headers larger than BitmapInfoHeaderSize are allowed; their extra bytes are skipped by
    // DataStart.
    if (B.biSize < BitmapInfoHeaderSize) FailImage(n, TMsg::NotABitmapHeaderSize, B.biSize);
    const TPixelFormat Format = PixelFormatForBitCount(B.biBitCount);
    if (Format == pfCustom) FailImage(n, TMsg::BitCountNotSupported, B.biBitCount);
    // Only compression 0, plain uncompressed rows, is read.
    if (B.biCompression != 0) FailImage(n, TMsg::CompressionNotSupported, B.biCompression);
    // biHeight covers colour and mask rows, so it may reach twice MaxIconSide.
    if (B.biWidth < 1 || B.biWidth > MaxIconSide || B.biHeight < 1 || B.biHeight > 2 * MaxIconSide)
        FailImage(n, TMsg::NotAnIconBitmapSize, B.biWidth, B.biHeight);

    TByteReader R(FStream.Data(), Size, "Icon");
    // The palette and rows start after the header's own declared size, computed in 64 bits.
    const std::uint64_t DataStart = std::uint64_t(E.dwImageOffset) + B.biSize;
    if (DataStart > Size) FailImage(n, TMsg::ImageDataBeyondEnd, DataStart, Size);
    R.Seek(DataStart);

    TPalette Palette;
    if (B.biBitCount <= 8) {
        // A biClrUsed of 0 means the full table: a 4-bit image then has 16 entries, 64 bytes.
        const std::uint64_t Entries = B.biClrUsed != 0 ? B.biClrUsed : (1ull << B.biBitCount);
        if (!R.Has(Entries * 4)) FailImage(n, TMsg::PaletteRunsPastEnd, Entries, Size);
        // Every entry is read (the rows follow them), but an index cannot reach beyond 2^bits.
        const std::uint64_t Kept = std::min<std::uint64_t>(Entries, 1ull << B.biBitCount);
        for (std::uint64_t i = 0; i < Entries; ++i) {
            TPaletteEntry P;
            P.peBlue = R.U8();
            P.peGreen = R.U8();
            P.peRed = R.U8();
            P.peFlags = R.U8();
            if (i < Kept) Palette.push_back(P);
        }
    }

    // A zero in the directory's width or height leaves nothing to read: the image is empty,
    // unless the bitmap header gives 256 for that side (the large icon, whose sides do not
    // fit the directory's bytes).
    const int DirWidth = EntryWidth(E, B), DirHeight = EntryHeight(E, B);
    // If either directory side is 0 the image gets no rows at all; otherwise its width comes from
    // biWidth.
    const int Width = DirWidth == 0 || DirHeight == 0 ? 0 : B.biWidth;
    const int Height = Width == 0 ? 0 : DirHeight;
    // File rows are measured with the directory width, which may differ from the bitmap's biWidth.
    const std::uint64_t XorRowData = IconRowDataBytes(std::uint64_t(DirWidth), B.biBitCount);
    const std::uint64_t XorRowStride = IconPaddedRowBytes(std::uint64_t(DirWidth), B.biBitCount);
    // The last row needs only its data, not its padding, so the check is stride times Height - 1
    // plus one row of data.
    if (Height > 0 && !R.Has(XorRowStride * std::uint64_t(Height - 1) + XorRowData))
        FailImage(n, TMsg::ColourRowsRunPastEnd, Size);

    Colour = TBitmap(Width, Height, Format);
    if (B.biBitCount <= 8) Colour.SetPalette(Palette);
    const std::size_t ColourRowBytes = std::size_t(IconRowDataBytes(std::uint64_t(Width), B.biBitCount));
    // Copying the smaller of the file row and the bitmap row keeps both in bounds when the two
    // widths differ.
    const std::size_t CopiedColourBytes = std::min<std::size_t>(std::size_t(XorRowData), ColourRowBytes);
    // Rows are stored bottom-up, so the first row in the file fills the last scan line.
    for (int Row = Height - 1; Row >= 0; --Row) {
        const std::size_t RowStart = R.Position();
        const std::uint8_t* Source = R.Bytes(XorRowData);
        if (Format == pf16bit)
            Convert555RowTo565(Source, Colour.ScanLine(Row), CopiedColourBytes / 2);
        else
            std::memcpy(Colour.ScanLine(Row), Source, CopiedColourBytes);
        // Skips the row padding, clamped to Size, so a final row without its padding does not seek
        // past the end.
        R.Seek(std::min<std::uint64_t>(RowStart + XorRowStride, Size));
    }

    Mask = TBitmap(Width, Height, pf1bit);
    Mask.SetMonochrome(true);
    // A mask cut short by the end of the file keeps its unread rows as they are.
    const std::uint64_t AndRowData = IconRowDataBytes(std::uint64_t(DirWidth), 1);
    const std::uint64_t AndRowStride = IconPaddedRowBytes(std::uint64_t(DirWidth), 1);
    const std::size_t CopiedMaskBytes =
        std::min<std::size_t>(std::size_t(AndRowData), std::size_t(IconRowDataBytes(std::uint64_t(Width), 1)));
    // Stops at the first incomplete mask row instead of failing.
    for (int Row = Height - 1; Row >= 0 && R.Has(AndRowData); --Row) {
        const std::size_t RowStart = R.Position();
        std::memcpy(Mask.ScanLine(Row), R.Bytes(AndRowData), CopiedMaskBytes);
        R.Seek(std::min<std::uint64_t>(RowStart + AndRowStride, Size));
    }
    // FStream is left just after the last mask row read, which the calc report shows as the
    // current position.
    FStream.Seek(R.Position());
}

void TDirectIcon::DecodePngImage(int n, TBitmap& Colour, TBitmap& Mask) {
    const TIconDirEntry& E = FDirEntries[std::size_t(n)];
    const std::size_t Size = FStream.Size();
    // The 64-bit sum keeps offset plus length from wrapping past the check.
    if (std::uint64_t(E.dwImageOffset) + E.dwBytesInRes > Size)
        FailImage(n, TMsg::PngDataRunsPastEnd, E.dwBytesInRes, E.dwImageOffset, Size);
    // The PNG reader is looked up among the registered file formats on each call.
    const TFileFormat* Png = FindFileFormat("png");
    if (!Png || !Png->Reader) FailImage(n, TMsg::NoPngReader);
    TGraphic Graphic;
    try {
        Png->Reader(FStream.Data() + E.dwImageOffset, E.dwBytesInRes, Graphic);
    } catch (const ETessoraError& Error) {
        // The reader's error text is raised again with the image number in front.
        FailImageWith(n, Error.what());
    }
    // A mask made by the reader is used when there is one; otherwise it is derived from the image
    // before the image is moved out.
    Mask = Graphic.Mask.Empty() ? MaskFromImage(Graphic.Image) : std::move(Graphic.Mask);
    Colour = std::move(Graphic.Image);
    // FStream is left at the end of the PNG data as the directory's byte count gives it.
    FStream.Seek(std::size_t(E.dwImageOffset) + E.dwBytesInRes);
}
