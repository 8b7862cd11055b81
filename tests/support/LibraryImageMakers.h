#pragma once
// Test fixtures made with the image libraries themselves (libpng, libjpeg, giflib, libtiff and
// libwebp), so the readers are checked against files written by an independent encoder.
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// A fresh path in the temporary folder; the file is removed when the object goes.
class TTempFile {
public:
    explicit TTempFile(const std::string& Name) {
        static std::mt19937 Random(std::random_device{}());
        FPath = std::filesystem::temp_directory_path() / ("tessora-" + std::to_string(Random()) + "-" + Name);
    }
    ~TTempFile() {
        std::error_code Ignored;
        std::filesystem::remove(FPath, Ignored);
    }
    std::string Path() const { return FPath.string(); }
    Bytes Read() const {
        std::ifstream In(FPath, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    }
    void Write(const Bytes& Data) const {
        std::ofstream Out(FPath, std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    }

private:
    std::filesystem::path FPath;
};

struct TPngSpec {
    int Width = 0, Height = 0, ColorType = PNG_COLOR_TYPE_RGB, BitDepth = 8;
    bool Interlaced = false;
    std::vector<png_color> Palette = {};
    std::vector<png_byte> TransAlpha = {};  // tRNS of an indexed image
    bool HasTransColor = false;
    png_color_16 TransColor{};  // tRNS of a grey or RGB image
};

// Rows are the packed PNG rows (big-endian 16-bit samples), top to bottom.
Bytes MakePng(const TPngSpec& S, const std::vector<Bytes>& Rows);

struct TJpegSpec {
    int Width = 0, Height = 0, Components = 3;
    J_COLOR_SPACE InSpace = JCS_RGB;
    bool Progressive = false;
    bool AdobeMarker = true;  // only matters for CMYK
    int Quality = 95;
    bool Arithmetic = false;  // last, so positional specs elsewhere keep their meaning
};

// Samples are interleaved rows of Components bytes per pixel.
Bytes MakeJpeg(const TJpegSpec& S, const Bytes& Samples);

struct TGifSpec {
    int ScreenWidth = 0, ScreenHeight = 0, Background = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    int TransparentIndex = -1;
    std::vector<GifColorType> Palette = {};  // global colour map; a power of two entries
};

// Pixels are the frame's indexes, row by row in display order.
Bytes MakeGif(const TGifSpec& S, const Bytes& Pixels);

struct TTiffSpec {
    int Width = 0, Height = 0, SamplesPerPixel = 1, BitsPerSample = 8;
    int Photometric = PHOTOMETRIC_MINISBLACK;
    int Compression = COMPRESSION_NONE;
    int ExtraSample = -1;  // EXTRASAMPLE_* of the last sample, when there is one
    bool Tiled = false;
    int RowsPerStrip = 2;
    std::vector<std::uint16_t> Red = {}, Green = {}, Blue = {};  // colour map
};

// Rows are packed TIFF rows in host byte order; a tiled image uses 16 x 16 tiles.
Bytes MakeTiff(const TTiffSpec& S, const std::vector<Bytes>& Rows);

// A still WebP image of Width x Height pixels given as B, G, R, A bytes. Lossy files with
// WithAlpha false drop the alpha bytes.
Bytes MakeWebp(int Width, int Height, const Bytes& Bgra, bool Lossless, bool WithAlpha = true);

// An animated lossless WebP file: one whole canvas of B, G, R, A bytes per frame, 100 ms each.
Bytes MakeWebpAnimation(int Width, int Height, const std::vector<Bytes>& Frames);

}  // namespace fixtures
