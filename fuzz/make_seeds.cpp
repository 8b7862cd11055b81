// Writes small valid files of every format the fuzz targets read, as starting points for the
// fuzzer: own writers (icon, PNG), the tests' fixture makers, and the image libraries' encoders.
// Usage: fuzz_make_seeds OUTPUT_FOLDER   (one sub-folder per fuzz target)
#include "engine/Bitmap.h"
#include "engine/ImageWriters.h"
#include "engine/kbsIcon.h"
#include "engine/srGraphics.h"
#include "support/ByteWriter.h"
#include "support/LibraryImageMakers.h"
#include "support/OwnFormatMakers.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::TRgba;

// The seed picture: odd width (row padding), a few rows (row order), a transparent corner.
constexpr int W = 7, H = 5;
// Colour of the seed picture at (X, Y): red rises 36 per column, green 60 per row, blue falls 30
// per column, and alpha is 0 only at (0, 0). For example, (6, 4) gives R 216, G 240, B 75, A 255,
// so every value stays within a byte for the 7×5 picture.
TRgba Px(int X, int Y) {
    return {std::uint8_t(X * 36), std::uint8_t(Y * 60), std::uint8_t(255 - X * 30),
            std::uint8_t(X == 0 && Y == 0 ? 0 : 255)};
}
// Palette index X + 3Y wrapped to Bits bits. At 1 bit, (2, 1) gives 5 % 2 = 1; at 4 bits, (6, 4)
// gives 18 % 16 = 2.
unsigned Idx(int X, int Y, int Bits) { return unsigned(X + 3 * Y) % (1u << Bits); }
// Palette colour for index I; for large I, the products I*3 and I*7 wrap in the 8-bit casts. The
// fourth field is always 0.
TPaletteEntry Entry(unsigned I) { return {std::uint8_t(I * 3), std::uint8_t(255 - I), std::uint8_t(I * 7), 0}; }
// Grey level (37X + 11Y) mod 256. For example, (6, 4) gives 222 + 44 = 266, which wraps to 10.
std::uint8_t Grey(int X, int Y) { return std::uint8_t((X * 37 + Y * 11) & 0xFF); }
// Bundles the size with the colour, index and palette functions, so each fixture maker draws the
// same picture in its own format.
const fixtures::TPicture Seed{W, H, Px, Idx, Entry};

// Keeps the top five bits of each channel: red in bits 10–14, green in 5–9 and blue in 0–4, with
// bit 15 left 0. For example, (255, 0, 255) becomes 0x7C1F, which matches the masks passed for the
// compression-3 seed.
std::uint16_t Word555(TRgba P) { return std::uint16_t(((P.R >> 3) << 10) | ((P.G >> 3) << 5) | (P.B >> 3)); }

// ---- Windows bitmaps -----------------------------------------------------------------

// RLE8 / RLE4: one encoded run and one absolute run per row, a delta, then the end.
fixtures::TDibSpec RleDib(int Bits) {
    // Starts from the uncompressed indexed header and palette, then replaces only the compression
    // code and the raster.
    fixtures::TDibSpec S = fixtures::IndexedDib(Seed, Bits);
    // Uses code 1 for the 8-bit seed and 2 for the 4-bit seed.
    S.Compression = Bits == 8 ? 1 : 2;
    TWriter Raster;
    // Rows are written from the last to the first, the same bottom-up order as the uncompressed
    // rasters.
    for (int y = H - 1; y >= 0; --y) {
        // The encoded run has count 3 followed by one value and covers columns 0–2. In 4 bits, the
        // value 0x12 packs two indices, 1 and 2, that alternate along the run.
        Raster.U8(3).U8(Bits == 8 ? Idx(0, y, 8) : 0x12);
        // The escape 0 with count 4 opens an absolute run of four pixels for columns 3–6, so each
        // row adds up to 3 + 4 = W.
        Raster.U8(0).U8(4);
        if (Bits == 8) {
            for (int x = 3; x < 7; ++x) Raster.U8(Idx(x, y, 8));
        } else {
            // Four 4-bit indices fit in two bytes. In 8 bits the absolute run is four bytes, so
            // both forms have even length and need no padding byte.
            Raster.U8(0x34).U8(0x56);
        }
        // 0, 0 closes the row.
        Raster.U8(0).U8(0);
    }
    // After the last row come 0, 2, 1, 0, a delta of one pixel right and none up, and then 0, 1,
    // the end of the raster.
    Raster.U8(0).U8(2).U8(1).U8(0).U8(0).U8(1);
    S.Raster = Raster.B;
    return S;
}

// The order of this list matters: main's round-trip seeds take element 5 (32-bit true colour) and
// element 2 (8-bit indexed).
std::vector<TBytes> BmpSeeds() {
    using namespace fixtures;
    TDibSpec Os2 = IndexedDib(Seed, 8);
    // A 12-byte header gives the short core form of the 8-bit indexed bitmap.
    Os2.HeaderSize = 12;
    return {Bmp(Seed, IndexedDib(Seed, 1)),
            Bmp(Seed, IndexedDib(Seed, 4)),
            Bmp(Seed, IndexedDib(Seed, 8)),
            Bmp(Seed, Dib16(Seed, 0, {}, Word555)),
            Bmp(Seed, TrueColourDib(Seed, 24)),
            Bmp(Seed, TrueColourDib(Seed, 32)),
            Bmp(Seed, RleDib(8)),
            Bmp(Seed, RleDib(4)),
            Bmp(Seed, Dib16(Seed, 3, {0x7C00, 0x03E0, 0x001F, 0}, Word555)),
            Bmp(Seed, TrueColourDib(Seed, 24, true)),
            Bmp(Seed, Os2)};
}

// ---- own bitmaps, for the icon writer and the PNG encoder ------------------------------

TBitmap Picture(TPixelFormat Format, int Width = W, int Height = H) {
    // Always draws in 32 bits and then converts, so every format starts from the same pixels. The
    // modulo tiles the 7×5 picture when Width or Height is larger, as for 16×16 and 48×48 icons.
    TBitmap B(Width, Height, pf32bit);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TRgba P = Px(x % W, y % H);
            std::uint8_t* D = B.ScanLine(y) + 4 * x;
            // Each pixel is stored as B, G, R, A.
            D[0] = P.B, D[1] = P.G, D[2] = P.R, D[3] = P.A;
        }
    // The content at 1, 4, 8 and 24 bits is whatever SetPixelFormat's conversion makes of the
    // 32-bit picture.
    if (Format != pf32bit) B.SetPixelFormat(Format);
    return B;
}

TBitmap CornerMask(int Width = W, int Height = H) {
    TBitmap M(Width, Height, pf1bit);
    M.SetMonochrome(true);
    // Clears the whole stride, so the row padding is zero too and not only the Width bits.
    for (int y = 0; y < Height; ++y) std::memset(M.ScanLine(y), 0, M.RowStride());
    // 0x80 is the most significant bit of that first byte, which lines up with the transparent
    // pixel that Px puts at (0, 0).
    M.ScanLine(0)[0] = 0x80;
    return M;
}

// Builds one Side×Side image per requested format. All of them share the single corner mask,
// because every MaskIndex entry is 0.
TBytes Icon(const std::vector<TPixelFormat>& Formats, int Side = 16) {
    std::vector<TBitmap> Images;
    for (TPixelFormat F : Formats) Images.push_back(Picture(F, Side, Side));
    const TBitmap Mask = CornerMask(Side, Side);
    std::vector<const TBitmap*> ImagePointers;
    std::vector<int> MaskIndex;
    // Pointers into Images are taken only after the last push_back, so a reallocation of Images
    // cannot leave them dangling.
    for (const TBitmap& I : Images) ImagePointers.push_back(&I), MaskIndex.push_back(0);
    TMemoryStream Stream;
    // The count passed matches the number of images. A refusal throws, and main's catch then ends
    // the whole run with status 1.
    if (!WriteIcons(ImagePointers, {&Mask}, MaskIndex, std::uint16_t(Images.size()), Stream))
        throw std::runtime_error("the icon writer refused a seed");
    return Stream.Bytes();
}

// An icon whose only image is PNG-compressed.
TBytes PngIcon() { return fixtures::Ico({EncodePng(Picture(pf32bit, 16, 16))}, 16, 16); }

// ---- portable maps ---------------------------------------------------------------------------

TBytes Pnm(int Kind, int MaxValue = 255) {
    // Kind 1–3 writes plain text and 4–6 writes binary. Kinds 1 and 4 are bitmaps, 2 and 5 are
    // grey, and 3 and 6 are colour.
    TWriter O;
    // The header carries a comment line, so a reader's comment skipping is exercised from the
    // start.
    O.Str("P" + std::to_string(Kind) + "\n# seed\n" + std::to_string(W) + " " + std::to_string(H) + "\n");
    // Bitmaps carry no maximum value.
    if (Kind != 1 && Kind != 4) O.Str(std::to_string(MaxValue) + "\n");
    const bool Plain = Kind <= 3;
    const int Samples = Kind == 3 || Kind == 6 ? 3 : 1;
    for (int y = 0; y < H; ++y) {
        if (Kind == 4) {
            // A binary bitmap row is the seed's packed 1-bit row, so the sample loop below is
            // skipped.
            O.Raw(Seed.PackedRow(y, 1));
            continue;
        }
        for (int x = 0; x < W; ++x)
            for (int s = 0; s < Samples; ++s) {
                const TRgba P = Px(x, y);
                // Bitmaps take the 1-bit index, grey kinds take Grey, and colour kinds take R, G
                // and B in turn.
                unsigned V = Kind == 1 ? Idx(x, y, 1) : Samples == 1 ? Grey(x, y) : s == 0 ? P.R : s == 1 ? P.G : P.B;
                // Scales a 0–255 sample to MaxValue with integer division. For example, 216 with
                // MaxValue 1000 gives 216000 / 255 = 847.
                if (Kind != 1) V = V * unsigned(MaxValue) / 255;
                if (Plain)
                    O.Str(std::to_string(V) + " ");
                else if (MaxValue > 255)
                    O.U16BE(V);
                else
                    O.U8(V);
            }
        if (Plain) O.Str("\n");
    }
    return O.B;
}

// ---- the rarer formats ---------------------------------------------------------------------

TBytes Cut() {
    TWriter O;
    // Writes the width and height as 16-bit little-endian values, followed by a zero word.
    O.U16LE(W).U16LE(H).U16LE(0);
    for (int y = 0; y < H; ++y) {
        TWriter Line;
        // A count byte with the top bit set (count 3) is followed by one value that covers columns
        // 0–2. A plain count 4 is followed by four literal values for columns 3–6.
        Line.U8(0x80 | 3).U8(Grey(0, y)).U8(4);
        for (int x = 3; x < W; ++x) Line.U8(Grey(x, y));
        Line.U8(0);
        // Each line is prefixed by its own length, 3 + 4 + 1 = 8 bytes.
        O.U16LE(unsigned(Line.B.size())).Raw(Line.B);
    }
    return O.B;
}

// A Photo CD file stored turned, so the reader turns it upright.
TBytes TurnedPhotoCd() {
    TBytes File = fixtures::PhotoCd(0x80);
    // Overwrites one byte of the finished fixture, so the fixture's file must be longer than 0xE02
    // bytes.
    File[0xE02] = 1;
    return File;
}

TBytes Wmf() {
    TWriter O;
    // These fields take 22 bytes in front of the 18-byte header written on the next line.
    O.U32LE(0x9AC6CDD7).U16LE(0).U16LE(0).U16LE(0).U16LE(100).U16LE(100).U16LE(1440).U32LE(0).U16LE(0);
    // The 9 is that 18-byte header counted in 16-bit words. The 12 counts that header plus the
    // 6-byte end record, 24 bytes, in words. The 3 is the end record's length in words.
    O.U16LE(1).U16LE(9).U16LE(0x0300).U32LE(12).U16LE(0).U32LE(3).U16LE(0);
    O.U32LE(3).U16LE(0);  // end record
    return O.B;
}

TBytes Emf() {
    TWriter O;
    // The fields before the padding take 56 bytes, so Zeros(32) brings the first record to the 88
    // bytes its size field states. The 108 is those 88 bytes plus the 20-byte end record, and the
    // 2 is the record count.
    O.U32LE(1).U32LE(88).Zeros(32).U32LE(0x464D4520).U32LE(0x10000).U32LE(108).U32LE(2).Zeros(88 - 56);
    // The end record is five 32-bit values, which gives the 20 bytes its size field states.
    O.U32LE(14).U32LE(20).U32LE(0).U32LE(16).U32LE(20);  // end record
    return O.B;
}

// ---- the image libraries ---------------------------------------------------------------------

std::vector<fixtures::Bytes> RgbRows(int Bytes, bool Alpha, int Width = W, int Height = H) {
    std::vector<fixtures::Bytes> Rows;
    for (int y = 0; y < Height; ++y) {
        fixtures::Bytes Row;
        for (int x = 0; x < Width; ++x) {
            const TRgba P = Px(x % W, y % H);
            const std::uint8_t Samples[4] = {P.R, P.G, P.B, P.A};
            for (int s = 0; s < (Alpha ? 4 : 3); ++s)
                for (int b = 0; b < Bytes; ++b) Row.push_back(Samples[s]);
        }
        Rows.push_back(Row);
    }
    return Rows;
}

// Below 8 bits, the rows are the seed's packed rows from Seed.PackedRow, not Grey levels. At 16
// bits each grey byte is written twice.
std::vector<fixtures::Bytes> GreyRows(int Bits) {
    std::vector<fixtures::Bytes> Rows;
    for (int y = 0; y < H; ++y) {
        if (Bits < 8) {
            Rows.push_back(Seed.PackedRow(y, Bits));
            continue;
        }
        fixtures::Bytes Row;
        for (int x = 0; x < W; ++x)
            for (int b = 0; b < Bits / 8; ++b) Row.push_back(Grey(x, y));
        Rows.push_back(Row);
    }
    return Rows;
}

// The order matters: main's round-trip seeds take element 4 (32-bit) and element 1 (4-bit).
std::vector<TBytes> PngSeeds() {
    using fixtures::TPngSpec;
    std::vector<TBytes> Seeds;
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) Seeds.push_back(EncodePng(Picture(F)));
    TPngSpec Grey16{W, H, PNG_COLOR_TYPE_GRAY, 16};
    Seeds.push_back(fixtures::MakePng(Grey16, GreyRows(16)));
    TPngSpec Grey2{W, H, PNG_COLOR_TYPE_GRAY, 2};
    Seeds.push_back(fixtures::MakePng(Grey2, GreyRows(2)));
    TPngSpec GreyAlpha{W, H, PNG_COLOR_TYPE_GRAY_ALPHA, 8};
    // GreyRows(16) supplies two equal bytes per pixel, which exactly fills the grey and alpha
    // bytes of 8-bit grey with alpha.
    Seeds.push_back(fixtures::MakePng(GreyAlpha, GreyRows(16)));
    TPngSpec Rgba16{W, H, PNG_COLOR_TYPE_RGBA, 16, true};
    Seeds.push_back(fixtures::MakePng(Rgba16, RgbRows(2, true)));
    TPngSpec Trns{W, H, PNG_COLOR_TYPE_RGB, 8};
    Trns.HasTransColor = true;
    // Pure blue equals Px(0, 0) once its alpha is dropped (R 0, G 0, B 255), so the transparent
    // colour hits the same top-left pixel the seed makes transparent.
    Trns.TransColor.red = 0, Trns.TransColor.green = 0, Trns.TransColor.blue = 255;
    Seeds.push_back(fixtures::MakePng(Trns, RgbRows(1, false)));
    TPngSpec Indexed{W, H, PNG_COLOR_TYPE_PALETTE, 4};
    // 16 entries cover every 4-bit index that Idx can give.
    for (int i = 0; i < 16; ++i) Indexed.Palette.push_back(png_color{png_byte(i * 16), png_byte(255 - i), png_byte(i)});
    // Index 0 gets alpha 0 and index 1 gets alpha 128. The other entries have no alpha value and
    // are therefore opaque in PNG.
    Indexed.TransAlpha = {0, 128};
    Seeds.push_back(fixtures::MakePng(Indexed, [] {
        std::vector<fixtures::Bytes> Rows;
        for (int y = 0; y < H; ++y) Rows.push_back(Seed.PackedRow(y, 4));
        return Rows;
    }()));
    Seeds.push_back(fixtures::StoredPng(Seed));  // deflate in stored blocks
    return Seeds;
}

std::vector<TBytes> JpegSeeds() {
    std::vector<TBytes> Seeds;
    const auto Interleaved = [](int Components) {
        TBytes S;
        // Each JPEG seed is 16×16, tiled from the 7×5 picture by the modulo.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const TRgba P = Px(x % W, y % H);
                const std::uint8_t V[4] = {P.R, P.G, P.B, P.A};
                // With one component the sample is Grey. With four components, R, G, B and A are
                // used as the four CMYK samples.
                for (int c = 0; c < Components; ++c) S.push_back(Components == 1 ? Grey(x, y) : V[c]);
            }
        return S;
    };
    fixtures::TJpegSpec Rgb;
    Rgb.Width = 16, Rgb.Height = 16, Rgb.Components = 3, Rgb.InSpace = JCS_RGB, Rgb.Quality = 50;
    Seeds.push_back(fixtures::MakeJpeg(Rgb, Interleaved(3)));
    // Each variant copies Rgb and changes only the progressive flag or the colour space.
    fixtures::TJpegSpec Progressive = Rgb;
    Progressive.Progressive = true;
    Seeds.push_back(fixtures::MakeJpeg(Progressive, Interleaved(3)));
    fixtures::TJpegSpec GreyJ = Rgb;
    GreyJ.Components = 1, GreyJ.InSpace = JCS_GRAYSCALE;
    Seeds.push_back(fixtures::MakeJpeg(GreyJ, Interleaved(1)));
    fixtures::TJpegSpec Cmyk = Rgb;
    Cmyk.Components = 4, Cmyk.InSpace = JCS_CMYK;
    Seeds.push_back(fixtures::MakeJpeg(Cmyk, Interleaved(4)));
    return Seeds;
}

std::vector<TBytes> GifSeeds() {
    std::vector<TBytes> Seeds;
    fixtures::TGifSpec S;
    // The logical screen is 9×6 and the image sits at (1, 1). It ends at column 8 and row 6, so it
    // touches the bottom edge of the screen.
    S.ScreenWidth = W + 2, S.ScreenHeight = H + 1, S.Left = 1, S.Top = 1, S.Width = W, S.Height = H;
    // 16 colours cover every 4-bit index that Idx gives.
    for (int i = 0; i < 16; ++i)
        S.Palette.push_back(GifColorType{GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType(i)});
    TBytes Pixels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Pixels.push_back(std::uint8_t(Idx(x, y, 4)));
    Seeds.push_back(fixtures::MakeGif(S, Pixels));
    // The second seed uses the same pixels, now interlaced and with index 3 transparent. main's
    // round-trip seed takes this one.
    S.Interlaced = true, S.TransparentIndex = 3;
    Seeds.push_back(fixtures::MakeGif(S, Pixels));
    return Seeds;
}

std::vector<TBytes> TiffSeeds() {
    using fixtures::TTiffSpec;
    // The order matters: the EPS seeds take elements 0 and 2, and the round-trip seed takes
    // element 1.
    std::vector<TBytes> Seeds;
    TTiffSpec Grey8{W, H, 1, 8};
    Seeds.push_back(fixtures::MakeTiff(Grey8, GreyRows(8)));
    TTiffSpec Bilevel{W, H, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS};
    Seeds.push_back(fixtures::MakeTiff(Bilevel, GreyRows(1)));
    TTiffSpec Rgb{W, H, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    Seeds.push_back(fixtures::MakeTiff(Rgb, RgbRows(1, false)));
    TTiffSpec Rgba{W, H, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA};
    Seeds.push_back(fixtures::MakeTiff(Rgba, RgbRows(1, true)));
    TTiffSpec Rgb16{W, H, 3, 16, PHOTOMETRIC_RGB};
    Seeds.push_back(fixtures::MakeTiff(Rgb16, RgbRows(2, false)));
    // The tiled seed is 20×18, larger than the picture, so RgbRows tiles it to fill the size given
    // here.
    TTiffSpec Tiled{20, 18, 3, 8, PHOTOMETRIC_RGB};
    Tiled.Tiled = true;
    Seeds.push_back(fixtures::MakeTiff(Tiled, RgbRows(1, false, 20, 18)));
    TTiffSpec Palette{W, H, 1, 4, PHOTOMETRIC_PALETTE};
    for (int i = 0; i < 16; ++i) {
        // The TIFF palette uses 16-bit channels. The largest entry, 15 × 4000 = 60000, still fits.
        Palette.Red.push_back(std::uint16_t(i * 4000));
        Palette.Green.push_back(std::uint16_t(65535 - i * 4000));
        Palette.Blue.push_back(std::uint16_t(i * 1000));
    }
    Seeds.push_back(fixtures::MakeTiff(Palette, [] {
        std::vector<fixtures::Bytes> Rows;
        for (int y = 0; y < H; ++y) Rows.push_back(Seed.PackedRow(y, 4));
        return Rows;
    }()));
    return Seeds;
}

std::vector<TBytes> WebpSeeds() {
    TBytes Bgra, Shifted;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TRgba P = Px(x, y);
            Bgra.insert(Bgra.end(), {P.B, P.G, P.R, P.A});
            // Puts R, B and G into the slots read as B, G and R, and forces alpha to 255, so the
            // second animation frame differs from the first.
            Shifted.insert(Shifted.end(), {P.R, P.B, P.G, 255});
        }
    // main's round-trip seed takes element 0.
    return {fixtures::MakeWebp(W, H, Bgra, true), fixtures::MakeWebp(W, H, Bgra, false, false),
            fixtures::MakeWebp(W, H, Bgra, false, true), fixtures::MakeWebpAnimation(W, H, {Bgra, Shifted})};
}

std::vector<TBytes> SvgSeeds() {
    // Adjacent raw literals join into one string per drawing. The first is 7×5 like the seed; the
    // second adds a gradient, a referenced path, text, a transformed group and a blur filter.
    const std::vector<std::string> Drawings = {
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"><rect width="4" height="5" fill="red"/>)svg"
        R"svg(<circle cx="5" cy="2" r="2" fill="#00f" fill-opacity=".5"/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 8 4">)svg"
        R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#00f"/>)svg"
        R"svg(</linearGradient><path id="p" d="M0 0 L4 4 L0 4Z"/></defs><use xlink:href="#p" fill="url(#g)"/>)svg"
        R"svg(<text x="4" y="3" font-size="3">A</text><g opacity=".5" transform="rotate(10)"><rect width="2" height="2"/>)svg"
        R"svg(</g><filter id="f"><feGaussianBlur stdDeviation="1"/></filter><rect x="5" width="3" height="3" filter="url(#f)"/></svg>)svg"};
    std::vector<TBytes> Seeds;
    // Only the characters are copied, with no terminating zero.
    for (const std::string& D : Drawings) Seeds.emplace_back(D.begin(), D.end());
    return Seeds;
}

// Round-trip inputs start with a byte that picks the extension among the readable ones.
TBytes ForRoundTrip(const std::string& Extension, const TBytes& File) {
    // The first byte is the extension's position among the readable formats, in FileFormats()
    // order. For example, if "bmp" is the third readable extension, the first byte is 2, so these
    // seeds follow that order. An extension that is absent throws and ends the run.
    std::vector<std::string> Readable;
    for (const TFileFormat& F : FileFormats())
        if (F.Reader) Readable.push_back(F.Extension);
    for (std::size_t i = 0; i < Readable.size(); ++i)
        if (Readable[i] == Extension) {
            TBytes Input{std::uint8_t(i)};
            Input.insert(Input.end(), File.begin(), File.end());
            return Input;
        }
    throw std::runtime_error("no reader for the round-trip seed extension " + Extension);
}

// Seeds that a reader refuses would only start the fuzzer in the error paths: say so.
void WarnAboutRefusedSeeds(const std::string& Target, const std::vector<TBytes>& Seeds) {
    // Maps a target folder to the extension used for the test load. Targets that are missing here,
    // such as direct_icon, svg and round_trip, are not checked.
    static const std::map<std::string, std::string> Extensions = {
        {"bmp", "bmp"},      {"ico", "ico"}, {"targa", "tga"}, {"pcx", "pcx"}, {"pnm", "ppm"},  {"psd", "psd"},
        {"sgi", "sgi"},      {"eps", "eps"}, {"cut", "cut"},   {"cel", "cel"}, {"rla", "rla"},  {"pcd", "pcd"},
        {"metafile", "wmf"}, {"png", "png"}, {"jpeg", "jpg"},  {"gif", "gif"}, {"tiff", "tif"}, {"webp", "webp"}};
    const auto Ext = Extensions.find(Target);
    if (Ext == Extensions.end()) return;
    for (std::size_t i = 0; i < Seeds.size(); ++i) {
        // Each seed goes through the program's own loader. A refusal only prints a warning and the
        // seed is still written.
        TMemoryStream Stream(Seeds[i]);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        if (!LoadGraphicFromStream(Stream, Ext->second, Graphic, Error))
            std::fprintf(stderr, "warning: seed %zu of %s is refused: %s\n", i, Target.c_str(), Error.c_str());
    }
}

// Writes one folder per target with files seed-0, seed-1 and so on. create_directories accepts an
// existing folder, and files from an earlier run with higher numbers remain.
void WriteSeeds(const std::filesystem::path& Folder, const std::string& Target, const std::vector<TBytes>& Seeds) {
    WarnAboutRefusedSeeds(Target, Seeds);
    const std::filesystem::path Dir = Folder / Target;
    std::filesystem::create_directories(Dir);
    for (std::size_t i = 0; i < Seeds.size(); ++i) {
        std::ofstream Out(Dir / ("seed-" + std::to_string(i)), std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Seeds[i].data()), std::streamsize(Seeds[i].size()));
        // The stream state also reflects a failed open, so an unwritable file throws here as well.
        if (!Out) throw std::runtime_error("cannot write seeds into " + Dir.string());
    }
}

}  // namespace

// Exits with 2 on wrong usage, 1 on any thrown error, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        using namespace fixtures;
        // These lists are built once because the round-trip and EPS seeds reuse some of their
        // elements by position.
        const std::vector<TBytes> Bmps = BmpSeeds();
        const std::vector<TBytes> Icons = {Icon({pf32bit, pf8bit}), Icon({pf1bit, pf4bit}, 32), Icon({pf24bit}, 48),
                                           PngIcon()};
        // The bounding box matches the 7×5 seed. EpsWithPreview pairs this text with a TIFF seed.
        const std::string PostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 7 5\n";
        const std::vector<TBytes> Pngs = PngSeeds(), Jpegs = JpegSeeds(), Gifs = GifSeeds(), Tiffs = TiffSeeds(),
                                  Webps = WebpSeeds();
        // Each key is both the target name and its folder name, and std::map writes the targets in
        // key order.
        const std::map<std::string, std::vector<TBytes>> Seeds = {
            {"bmp", Bmps},
            {"ico", Icons},
            {"direct_icon", Icons},
            {"targa",
             {Targa(Seed, 1, 8, false, Seed.Palette(256)), Targa(Seed, 2, 16, true), Targa(Seed, 2, 24, false),
              Targa(Seed, 2, 32, true), Targa(Seed, 3, 8, false), Targa(Seed, 9, 8, true, Seed.Palette(256)),
              Targa(Seed, 10, 24, false), Targa(Seed, 10, 32, true), Targa(Seed, 11, 8, false)}},
            {"pcx",
             {Pcx(Seed, 1, 1, {}), Pcx(Seed, 1, 4, Seed.Palette(16)), Pcx(Seed, 2, 1, Seed.Palette(4), false),
              Pcx(Seed, 4, 1, Seed.Palette(16)), WithPcxTrailer(Pcx(Seed, 8, 1, {}), Seed.Palette(256)),
              Pcx(Seed, 8, 3, {}), Pcx(Seed, 8, 4, {}, false)}},
            {"pnm", {Pnm(1), Pnm(2), Pnm(3), Pnm(4), Pnm(5), Pnm(6), Pnm(5, 65535), Pnm(6, 1000)}},
            {"psd",
             {Psd(Seed, 0, 1, 1, false), Psd(Seed, 1, 1, 8, true), Psd(Seed, 1, 2, 16, false), Psd(Seed, 2, 1, 8, true),
              Psd(Seed, 3, 3, 8, false), Psd(Seed, 3, 4, 8, true), Psd(Seed, 3, 3, 16, true),
              Psd(Seed, 4, 4, 8, false)}},
            {"sgi",
             {Sgi(Seed, 1, 1, false), Sgi(Seed, 1, 1, true), Sgi(Seed, 3, 1, true), Sgi(Seed, 4, 1, false),
              Sgi(Seed, 3, 2, true), Sgi(Seed, 4, 2, false)}},
            {"eps", {EpsWithPreview(PostScript, Tiffs[0]), EpsWithPreview(PostScript, Tiffs[2])}},
            {"cut", {Cut()}},
            {"cel", {Cel(Seed)}},
            {"rla", {Rla(Seed, 3, 1), Rla(Seed, 1, 0), Rla(Seed, 3, 0)}},
            {"pcd", {TurnedPhotoCd()}},
            {"metafile", {Wmf(), Emf()}},
            {"png", Pngs},
            {"jpeg", Jpegs},
            {"gif", Gifs},
            {"tiff", Tiffs},
            {"webp", Webps},
            {"svg", SvgSeeds()},
            {"round_trip",
             {ForRoundTrip("bmp", Bmps[5]), ForRoundTrip("bmp", Bmps[2]), ForRoundTrip("png", Pngs[4]),
              ForRoundTrip("png", Pngs[1]), ForRoundTrip("gif", Gifs[1]), ForRoundTrip("ico", Icons[0]),
              ForRoundTrip("tga", Targa(Seed, 2, 32, true)), ForRoundTrip("jpg", Jpegs[0]),
              ForRoundTrip("pcx", Pcx(Seed, 1, 1, {})), ForRoundTrip("tif", Tiffs[1]),
              ForRoundTrip("psd", Psd(Seed, 3, 4, 8, true)), ForRoundTrip("webp", Webps[0])}},
        };
        for (const auto& [Target, Files] : Seeds) WriteSeeds(argv[1], Target, Files);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", Error.what());
        return 1;
    }
    return 0;
}
