/*
 * Encodes image fixtures with the image libraries themselves (libpng, libjpeg, giflib, libtiff,
 * libwebp), from a spec struct plus raw samples, and returns the encoded file as bytes. PNG, GIF
 * and TIFF are written to a TTempFile and read back after the writer is closed, so the whole file
 * is flushed; JPEG and WebP are encoded straight into library-allocated memory and then copied
 * out. The caller must supply samples that match the spec's dimensions and layout, since the
 * functions index them by width, height and sample size without checking. Several functions turn
 * failures the library reports into std::runtime_error.
 */
#include "support/LibraryImageMakers.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace fixtures {

// Rows holds one packed row per image line, in the layout that BitDepth and ColorType imply;
// png_write_image reads Height rows through Pointers.
Bytes MakePng(const TPngSpec& S, const std::vector<Bytes>& Rows) {
    TTempFile File("fixture.png");
    std::FILE* F = std::fopen(File.Path().c_str(), "wb");
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // libpng jumps back here on any write error, which becomes an exception instead of a return.
    if (setjmp(png_jmpbuf(Png))) throw std::runtime_error("libpng failed to write the fixture");
    png_init_io(Png, F);
    png_set_IHDR(Png, Info, png_uint_32(S.Width), png_uint_32(S.Height), S.BitDepth, S.ColorType,
                 S.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette is set only when one is given. TransAlpha gives one alpha per palette entry, while
    // TransColor marks a single transparent grey or RGB value.
    if (!S.Palette.empty()) png_set_PLTE(Png, Info, S.Palette.data(), int(S.Palette.size()));
    if (!S.TransAlpha.empty()) png_set_tRNS(Png, Info, S.TransAlpha.data(), int(S.TransAlpha.size()), nullptr);
    if (S.HasTransColor) png_set_tRNS(Png, Info, nullptr, 0, const_cast<png_color_16*>(&S.TransColor));
    // png_write_info must follow the PLTE and tRNS calls, because it emits those chunks along with
    // the header.
    png_write_info(Png, Info);
    std::vector<png_bytep> Pointers;
    for (const Bytes& Row : Rows) Pointers.push_back(const_cast<png_bytep>(Row.data()));
    png_write_image(Png, Pointers.data());
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    std::fclose(F);
    // The read comes after fclose, so every byte libpng wrote is on disk.
    return File.Read();
}

Bytes MakeJpeg(const TJpegSpec& S, const Bytes& Samples) {
    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&Info);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    // With jpeg_mem_dest, libjpeg allocates Out itself and sets OutSize when compression finishes;
    // the buffer is released with free after it has been copied.
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = JDIMENSION(S.Width);
    Info.image_height = JDIMENSION(S.Height);
    Info.input_components = S.Components;
    Info.in_color_space = S.InSpace;
    // jpeg_set_defaults depends on in_color_space, so it comes after that line. Quality,
    // progression and arithmetic coding come after it, because the defaults would overwrite them.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, S.Quality, TRUE);
    if (S.Progressive) jpeg_simple_progression(&Info);
    Info.arith_code = S.Arithmetic ? TRUE : FALSE;
    if (!S.AdobeMarker) Info.write_Adobe_marker = FALSE;
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        // Samples are interleaved, Width*Components bytes per row. For example, with width 10 and
        // 3 components, row 2 starts at byte 60.
        JSAMPROW Row = const_cast<JSAMPROW>(Samples.data() + std::size_t(Info.next_scanline) * S.Width * S.Components);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    Bytes Result(Out, Out + OutSize);
    std::free(Out);
    return Result;
}

Bytes MakeGif(const TGifSpec& S, const Bytes& Pixels) {
    TTempFile File("fixture.gif");
    int Error = 0;
    // The false argument means no existence test, so the temp file is created or overwritten.
    GifFileType* Gif = EGifOpenFileName(File.Path().c_str(), false, &Error);
    if (!Gif) throw std::runtime_error("giflib failed to create the fixture");
    // giflib builds a colour map only for a power-of-two entry count, so the palette size must be
    // 2, 4, …, 256.
    ColorMapObject* Map = GifMakeMapObject(int(S.Palette.size()), S.Palette.data());
    // This selects GIF89, which the graphics control extension below requires.
    EGifSetGifVersion(Gif, true);
    EGifPutScreenDesc(Gif, S.ScreenWidth, S.ScreenHeight, 8, S.Background, Map);
    // A negative TransparentIndex means no graphics control block is written, so the image has no
    // transparent colour.
    if (S.TransparentIndex >= 0) {
        GraphicsControlBlock Control{};
        Control.TransparentColor = S.TransparentIndex;
        GifByteType Extension[4];
        const std::size_t Length = EGifGCBToExtension(&Control, Extension);
        EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(Length), Extension);
    }
    // Left and Top place the image inside the logical screen. The null map makes it use the global
    // palette.
    EGifPutImageDesc(Gif, S.Left, S.Top, S.Width, S.Height, S.Interlaced, nullptr);
    const auto Put = [&](int y) {
        EGifPutLine(Gif, const_cast<GifPixelType*>(Pixels.data() + std::size_t(y) * S.Width), S.Width);
    };
    if (S.Interlaced) {
        // giflib takes lines in stored order, so interlaced rows are fed in the four GIF passes.
        // For height 8 the order is 0; then 4; then 2, 6; then 1, 3, 5, 7.
        static const int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
        for (int Pass = 0; Pass < 4; ++Pass)
            for (int y = Start[Pass]; y < S.Height; y += Step[Pass]) Put(y);
    } else {
        for (int y = 0; y < S.Height; ++y) Put(y);
    }
    EGifCloseFile(Gif, &Error);
    GifFreeMapObject(Map);
    return File.Read();
}

Bytes MakeTiff(const TTiffSpec& S, const std::vector<Bytes>& Rows) {
    TTempFile File("fixture.tif");
    TIFF* Tiff = TIFFOpen(File.Path().c_str(), "w");
    if (!Tiff) throw std::runtime_error("libtiff failed to create the fixture");
    TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, S.Width);
    TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, S.Height);
    TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, S.SamplesPerPixel);
    TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, S.BitsPerSample);
    TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, S.Photometric);
    TIFFSetField(Tiff, TIFFTAG_COMPRESSION, S.Compression);
    // Contiguous planar configuration matches Rows, where each pixel's samples are interleaved.
    TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (S.Compression == COMPRESSION_JPEG) {
        TIFFSetField(Tiff, TIFFTAG_JPEGQUALITY, 95);
        // With JPEGCOLORMODE_RGB, libtiff takes RGB rows and converts them to YCbCr itself.
        if (S.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(Tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (S.ExtraSample >= 0) {
        const std::uint16_t Extra = std::uint16_t(S.ExtraSample);
        TIFFSetField(Tiff, TIFFTAG_EXTRASAMPLES, 1, &Extra);
    }
    if (!S.Red.empty()) TIFFSetField(Tiff, TIFFTAG_COLORMAP, S.Red.data(), S.Green.data(), S.Blue.data());
    if (S.Tiled) {
        const int Tile = 16;
        TIFFSetField(Tiff, TIFFTAG_TILEWIDTH, Tile);
        TIFFSetField(Tiff, TIFFTAG_TILELENGTH, Tile);
        // This assumes whole bytes per pixel. For example, 3 samples of 8 bits give 3 bytes, so
        // one 16×16 tile buffer is 768 bytes.
        const std::size_t PixelBytes = std::size_t(S.SamplesPerPixel) * S.BitsPerSample / 8;
        Bytes Buffer(std::size_t(Tile) * Tile * PixelBytes);
        for (int ty = 0; ty < S.Height; ty += Tile)
            for (int tx = 0; tx < S.Width; tx += Tile) {
                // TIFF tiles are always full size, so the buffer is cleared first; the parts of
                // edge tiles that lie beyond the image stay zero.
                std::fill(Buffer.begin(), Buffer.end(), 0);
                for (int y = 0; y < Tile && ty + y < S.Height; ++y)
                    for (int x = 0; x < Tile && tx + x < S.Width; ++x)
                        for (std::size_t b = 0; b < PixelBytes; ++b)
                            Buffer[(std::size_t(y) * Tile + x) * PixelBytes + b] =
                                Rows[std::size_t(ty + y)][std::size_t(tx + x) * PixelBytes + b];
                // A tile is addressed by the pixel coordinates of its top-left corner.
                TIFFWriteTile(Tiff, Buffer.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, S.RowsPerStrip);
        for (int y = 0; y < S.Height; ++y) {
            Bytes Row = Rows[std::size_t(y)];
            TIFFWriteScanline(Tiff, Row.data(), std::uint32_t(y), 0);
        }
    }
    TIFFClose(Tiff);
    return File.Read();
}

// Bgra has a stride of Width*4. The lossy path without alpha first drops every fourth byte, so the
// encoder gets BGR and writes no alpha. Both lossy paths use quality 90.
Bytes MakeWebp(int Width, int Height, const Bytes& Bgra, bool Lossless, bool WithAlpha) {
    std::uint8_t* Out = nullptr;
    std::size_t Size = 0;
    if (Lossless) {
        Size = WebPEncodeLosslessBGRA(Bgra.data(), Width, Height, Width * 4, &Out);
    } else if (WithAlpha) {
        Size = WebPEncodeBGRA(Bgra.data(), Width, Height, Width * 4, 90, &Out);
    } else {
        Bytes Bgr;
        for (std::size_t i = 0; i < Bgra.size(); i += 4)
            Bgr.insert(Bgr.end(), Bgra.begin() + long(i), Bgra.begin() + long(i) + 3);
        Size = WebPEncodeBGR(Bgr.data(), Width, Height, Width * 3, 90, &Out);
    }
    if (!Size) throw std::runtime_error("libwebp failed to write the fixture");
    Bytes File(Out, Out + Size);
    // The buffer came from libwebp, so it is freed with WebPFree after the copy.
    WebPFree(Out);
    return File;
}

Bytes MakeWebpAnimation(int Width, int Height, const std::vector<Bytes>& Frames) {
    WebPAnimEncoderOptions Options;
    WebPConfig Config;
    if (!WebPAnimEncoderOptionsInit(&Options) || !WebPConfigInit(&Config))
        throw std::runtime_error("libwebp version mismatch");
    Config.lossless = 1;
    WebPAnimEncoder* Encoder = WebPAnimEncoderNew(Width, Height, &Options);
    int Timestamp = 0;
    for (const Bytes& Frame : Frames) {
        WebPPicture Picture;
        WebPPictureInit(&Picture);
        // WebPPictureImportBGRA needs the ARGB representation, so use_argb is set before
        // importing.
        Picture.use_argb = 1;
        Picture.width = Width;
        Picture.height = Height;
        WebPPictureImportBGRA(&Picture, Frame.data(), Width * 4);
        const bool Added = WebPAnimEncoderAdd(Encoder, &Picture, Timestamp, &Config);
        WebPPictureFree(&Picture);
        if (!Added) throw std::runtime_error("libwebp failed to add a frame");
        // Each frame starts 100 ms after the previous one.
        Timestamp += 100;
    }
    // Adding a null frame ends the stream and gives the last frame its end timestamp; assembling
    // fails without it.
    WebPAnimEncoderAdd(Encoder, nullptr, Timestamp, nullptr);
    WebPData Data;
    WebPDataInit(&Data);
    if (!WebPAnimEncoderAssemble(Encoder, &Data)) throw std::runtime_error("libwebp failed to write the animation");
    Bytes File(Data.bytes, Data.bytes + Data.size);
    WebPDataClear(&Data);
    WebPAnimEncoderDelete(Encoder);
    return File;
}

}  // namespace fixtures
