// Filtered shrinking of a photo-sized image to the icon sizes, and decoding through our
// readers next to a plain decode with the library alone.
#include "engine/ImageWriters.h"
#include "engine/Resampler.h"
#include "engine/formats/Readers.h"
#include "engine/srGraphics.h"
#include "support/LibraryImageMakers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// Images here are 1024 by 768, a 4:3 picture; the target sizes below keep that ratio.
constexpr int Width = 1024, Height = 768;

// A smooth picture with some detail, like a photo rather than noise (which codecs hate).
const TBitmap& Photo() {
    // The lambda runs once, on the first call; every benchmark and every encoded file below shares
    // this one bitmap.
    static const TBitmap Image = [] {
        TBitmap B(Width, Height, pf24bit);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                std::uint8_t* P = B.ScanLine(y) + 3 * x;
                // sin runs from -1 to 1, so 128 + 127·sin stays within 1..255; the blue channel
                // below, 128 ± 100, stays within 28..228, and green wraps at 256.
                P[0] = std::uint8_t(128 + 127 * std::sin(x * 0.013 + y * 0.007));
                P[1] = std::uint8_t((x * y / 97) % 256);
                // The cosine of the distance from (500, 380) draws rings around a point near the
                // middle of the picture.
                P[2] = std::uint8_t(128 + 100 * std::cos(std::hypot(x - 500.0, y - 380.0) * 0.05));
            }
        return B;
    }();
    return Image;
}

void BM_ShrinkMitchell(benchmark::State& State) {
    int W = 0, H = 0;
    // The target size is worked out once, outside the loop, so only ResampleBitmap is timed; the
    // label then reports the W by H it chose for each range(0).
    GetShrinkSize(&Photo(), int(State.range(0)), int(State.range(0)), W, H);
    for (auto _ : State) benchmark::DoNotOptimize(ResampleBitmap(Photo(), W, H, sfMitchell));
    State.SetLabel(std::to_string(W) + "x" + std::to_string(H));
}
BENCHMARK(BM_ShrinkMitchell)->Arg(64)->Arg(48)->Arg(32)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond);

// The pipeline's view: copy the source, then shrink it in place.
void BM_ShrinkBitmapToFit32(benchmark::State& State) {
    // The copy is inside the timed loop because the shrink works in place and each pass needs the
    // full-size source again.
    for (auto _ : State) {
        TBitmap Copy;
        CopyBitmap(Photo(), Copy);
        ShrinkBitmapToFit(Copy, 32, 32, sfMitchell);
        benchmark::DoNotOptimize(Copy);
    }
}
BENCHMARK(BM_ShrinkBitmapToFit32)->Unit(benchmark::kMicrosecond);

// The converter's view: what is seen of the source (a key colour hides a few pixels) filtered
// to the five default icon sizes in one pass.
void BM_SeenAtFiveSizes(benchmark::State& State) {
    // Each pair keeps the 4:3 ratio of the source, from 64 by 48 down to 16 by 12.
    const std::vector<TResampleSize> Sizes{{64, 48}, {48, 36}, {32, 24}, {24, 18}, {16, 12}};
    // The key colour is the top-left pixel, so only pixels that share its colour are treated as
    // hidden.
    const TColor Key = Photo().GetPixel(0, 0);
    for (auto _ : State) benchmark::DoNotOptimize(TVisibleResampler(Photo(), Key, sfMitchell).Resample(Sizes));
}
BENCHMARK(BM_SeenAtFiveSizes)->Unit(benchmark::kMicrosecond);

// Components == 1 takes the green byte alone, used as palette indices for the GIF; otherwise the
// three bytes of each pixel are written in reversed order.
std::vector<std::uint8_t> Interleaved(int Components) {
    std::vector<std::uint8_t> S;
    // Reserving the full size up front avoids regrowth: 1024 × 768 × 3 = 2,359,296 bytes for three
    // components.
    S.reserve(std::size_t(Width) * Height * Components);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t* P = Photo().ScanLine(y) + 3 * x;
            if (Components == 1)
                S.push_back(P[1]);
            else
                S.insert(S.end(), {P[2], P[1], P[0]});
        }
    return S;
}

// Each encoded file is built once per process and kept, so encoding never counts towards a decode
// benchmark.
const fixtures::Bytes& PngFile() {
    static const fixtures::Bytes Data = EncodePng(Photo());
    return Data;
}
const fixtures::Bytes& JpegFile() {
    static const fixtures::Bytes Data =
        fixtures::MakeJpeg({Width, Height, 3, JCS_RGB, false, true, 90}, Interleaved(3));
    return Data;
}
const fixtures::Bytes& GifFile() {
    static const fixtures::Bytes Data = [] {
        std::vector<GifColorType> Palette;
        // 256 palette entries mean every green byte from 0 to 255 is a valid colour index.
        for (int i = 0; i < 256; ++i) Palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
        fixtures::TGifSpec Spec{Width, Height, 0, 0, 0, Width, Height, false, -1, Palette};
        return fixtures::MakeGif(Spec, Interleaved(1));
    }();
    return Data;
}
const fixtures::Bytes& TiffFile() {
    static const fixtures::Bytes Data = [] {
        fixtures::TTiffSpec Spec;
        Spec.Width = Width;
        Spec.Height = Height;
        Spec.SamplesPerPixel = 3;
        Spec.Photometric = PHOTOMETRIC_RGB;
        Spec.Compression = COMPRESSION_LZW;
        Spec.RowsPerStrip = 16;
        const std::vector<std::uint8_t> S = Interleaved(3);
        std::vector<fixtures::Bytes> Rows;
        // Row y covers bytes y·3072 up to (y + 1)·3072 of the interleaved data, since 1024 pixels
        // × 3 bytes = 3072.
        for (int y = 0; y < Height; ++y)
            Rows.emplace_back(S.begin() + std::ptrdiff_t(y) * Width * 3, S.begin() + std::ptrdiff_t(y + 1) * Width * 3);
        return fixtures::MakeTiff(Spec, Rows);
    }();
    return Data;
}

// A fresh TGraphic is used on every pass so each decode starts empty; the bytes processed are the
// encoded file size, so throughput is measured in file bytes.
void Ours(benchmark::State& State, TGraphicReader Reader, const fixtures::Bytes& Data) {
    for (auto _ : State) {
        TGraphic Graphic;
        Reader(Data.data(), Data.size(), Graphic);
        benchmark::DoNotOptimize(Graphic.Image.ScanLine(0));
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Data.size()));
}

void BM_ReadPng(benchmark::State& State) { Ours(State, ReadPng, PngFile()); }
void BM_ReadJpeg(benchmark::State& State) { Ours(State, ReadJpeg, JpegFile()); }
void BM_ReadGif(benchmark::State& State) { Ours(State, ReadGif, GifFile()); }
void BM_ReadTiff(benchmark::State& State) { Ours(State, ReadTiff, TiffFile()); }

void BM_LibraryPng(benchmark::State& State) {
    // The output buffer is allocated once outside the loop so the library benchmarks time
    // decoding, not allocation.
    std::vector<std::uint8_t> Out(std::size_t(Width) * Height * 3);
    for (auto _ : State) {
        png_image Image;
        // libpng's simplified API requires a zeroed png_image with version set before any
        // begin_read call.
        std::memset(&Image, 0, sizeof Image);
        Image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&Image, PngFile().data(), PngFile().size());
        Image.format = PNG_FORMAT_BGR;
        // A row stride of 0 lets libpng work out the stride from the width and format.
        png_image_finish_read(&Image, nullptr, Out.data(), 0, nullptr);
        benchmark::DoNotOptimize(Out.data());
    }
}

void BM_LibraryJpeg(benchmark::State& State) {
    std::vector<std::uint8_t> Out(std::size_t(Width) * Height * 3);
    for (auto _ : State) {
        jpeg_decompress_struct Info;
        jpeg_error_mgr Errors;
        Info.err = jpeg_std_error(&Errors);
        jpeg_create_decompress(&Info);
        jpeg_mem_src(&Info, JpegFile().data(), static_cast<unsigned long>(JpegFile().size()));
        jpeg_read_header(&Info, TRUE);
        // JCS_EXT_BGR is a libjpeg-turbo extension that writes three bytes per pixel in blue,
        // green, red order.
        Info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&Info);
        while (Info.output_scanline < Info.output_height) {
            // output_scanline is the next row to be written, so row 10 lands at byte 10 × 1024 × 3
            // = 30720.
            JSAMPROW Row = Out.data() + std::size_t(Info.output_scanline) * Width * 3;
            jpeg_read_scanlines(&Info, &Row, 1);
        }
        jpeg_finish_decompress(&Info);
        jpeg_destroy_decompress(&Info);
        benchmark::DoNotOptimize(Out.data());
    }
}

// A read cursor over an in-memory file, handed to giflib as its user data.
struct TMemory {
    const fixtures::Bytes* Data;
    std::size_t Position;
};

int ReadGifMemory(GifFileType* Gif, GifByteType* Out, int Count) {
    auto* M = static_cast<TMemory*>(Gif->UserData);
    // At most the bytes left after Position are copied, so a read at the end returns 0 rather than
    // reading past the data.
    const std::size_t n = std::min(std::size_t(Count), M->Data->size() - M->Position);
    std::memcpy(Out, M->Data->data() + M->Position, n);
    M->Position += n;
    return int(n);
}

void BM_LibraryGif(benchmark::State& State) {
    for (auto _ : State) {
        TMemory M{&GifFile(), 0};
        int Error = 0;
        GifFileType* Gif = DGifOpen(&M, ReadGifMemory, &Error);
        DGifSlurp(Gif);
        benchmark::DoNotOptimize(Gif->SavedImages);
        DGifCloseFile(Gif, &Error);
    }
}

void BM_LibraryTiff(benchmark::State& State) {
    // The file is written once before the loop because TIFFOpen reads from a path; each pass
    // reopens it.
    fixtures::TTempFile File("bench.tif");
    File.Write(TiffFile());
    std::vector<std::uint8_t> Line(std::size_t(Width) * 3);
    for (auto _ : State) {
        TIFF* Tiff = TIFFOpen(File.Path().c_str(), "r");
        // Every row is read into the one reused Line buffer, so only decoding is measured.
        for (int y = 0; y < Height; ++y) TIFFReadScanline(Tiff, Line.data(), std::uint32_t(y), 0);
        benchmark::DoNotOptimize(Line.data());
        TIFFClose(Tiff);
    }
}

// Each format is registered twice in a row, our reader and then the library alone, so the two
// times sit next to each other.
BENCHMARK(BM_ReadPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadGif)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryGif)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTiff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryTiff)->Unit(benchmark::kMicrosecond);

}  // namespace
