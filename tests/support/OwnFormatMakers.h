#pragma once
// Small files of the formats the engine decodes with its own code, written field by field from
// one picture, for the reader tests and the fuzz seeds. Every maker writes a valid file; the
// tests damage copies of them where they need broken ones.
#include "engine/Bitmap.h"
#include "support/ByteWriter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

struct TRgba {
    std::uint8_t R, G, B, A;
};

// What the makers write: the size, each pixel's colour, each pixel's palette index for a given
// number of bits, and the palette those indexes point into.
struct TPicture {
    int Width = 0, Height = 0;
    std::function<TRgba(int X, int Y)> Pixel;
    std::function<unsigned(int X, int Y, int Bits)> Index;
    std::function<TPaletteEntry(unsigned I)> Entry;

    TPalette Palette(int Count) const;
    // The row's indexes packed most significant first, unpadded.
    TBytes PackedRow(int Y, int Bits) const;
};

// ---- Windows bitmaps and icons --------------------------------------------------------------

// Writes the pixel at (X, Y) of a 16-, 24- or 32-bit raster.
using TPixelWriter = std::function<void(TWriter&, int X, int Y)>;
TPixelWriter BgrWriter(const TPicture& P);   // blue, green, red
TPixelWriter BgraWriter(const TPicture& P);  // blue, green, red, alpha

// DIB raster in file order (bottom-up unless TopDown), rows padded to 4 bytes; indexed depths
// take the picture's indexes, deeper ones the Pixel writer.
TBytes DibRaster(const TPicture& P, int Bits, bool TopDown = false, const TPixelWriter& Pixel = {});

struct TDibSpec {
    int Bits = 24;
    std::uint32_t Compression = 0;
    TPalette Palette;
    TBytes Raster;
    std::uint32_t HeaderSize = 40;  // 12: OS/2 core header; 52 and more: with the four masks
    bool TopDown = false;
    std::array<std::uint32_t, 4> Masks{};
    int HeightFactor = 1;  // 2 for icon images
};
TDibSpec IndexedDib(const TPicture& P, int Bits);
TDibSpec TrueColourDib(const TPicture& P, int Bits, bool TopDown = false);
// 16 bits per pixel packed by Pack; Compression 3 stores the masks.
TDibSpec Dib16(const TPicture& P, std::uint32_t Compression, std::array<std::uint32_t, 4> Masks,
               const std::function<std::uint16_t(TRgba)>& Pack);
TBytes DibHeaderAndPalette(const TPicture& P, const TDibSpec& S);
TBytes Bmp(const TPicture& P, const TDibSpec& S);

// An icon image: the DIB with its height doubled and the AND mask rows after the raster.
TBytes IconDib(const TPicture& P, TDibSpec S, const TBytes& Mask);
// AND mask rows (bottom-up, padded to 4 bytes) with only the pixel at (Tx, Ty) transparent.
TBytes AndMask(const TPicture& P, int Tx, int Ty);
// An icon file of whole image blobs (icon DIBs or PNG streams), each listed as Width x Height.
TBytes Ico(const std::vector<TBytes>& Images, int Width, int Height);

// A PNG of the picture in 8-bit RGBA, deflated in stored blocks: no compressor involved.
TBytes StoredPng(const TPicture& P);
// The PNG signature, and one chunk (length, type, data, checksum) appended to O.
TBytes PngSignature();
void PngChunk(TWriter& O, const char* Type, const TBytes& Data);

// ---- other raster formats ---------------------------------------------------------------------

// Targa: ImageType 1/2/3, or 9/10/11 for run-length data; 8-bit grey takes the red samples.
TBytes Targa(const TPicture& P, int ImageType, int Bits, bool TopOrigin, const TPalette& Map = {}, int MapFirst = 0);
// PCX of the given bits and planes, the header palette given, lines padded beyond the need.
TBytes Pcx(const TPicture& P, int Bits, int Planes, const TPalette& HeaderPalette, bool Rle = true);
// The 256-colour palette a PCX file may carry at its end.
TBytes WithPcxTrailer(TBytes File, const TPalette& Palette);
// Photoshop: mode 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK; Channels may add an alpha channel.
TBytes Psd(const TPicture& P, int Mode, int Channels, int Depth, bool Rle);
// SGI: 1-4 channels of 1 or 2 bytes, raw or run-length coded.
TBytes Sgi(const TPicture& P, int Channels, int BytesPerChannel, bool Rle);
// Autodesk animator cel: 8-bit indexes and a 6-bit palette.
TBytes Cel(const TPicture& P);
// RLA with colour channels and mattes, each channel of a line as one literal run.
TBytes Rla(const TPicture& P, int Channels = 3, int Mattes = 1);
// Binary EPS header in front of PostScript text and a TIFF preview.
TBytes EpsWithPreview(const std::string& PostScript, const TBytes& Tiff);
// A Photo CD file of the base image's size, every sample Fill, with its signature.
TBytes PhotoCd(std::uint8_t Fill);

}  // namespace fixtures
