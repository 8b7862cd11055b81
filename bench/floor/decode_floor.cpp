// Decode-only floor of the whole-run benchmark: decodes every file given on the command
// line to 8-bit RGBA in memory with the usual libraries (libjpeg-turbo, libpng, giflib,
// libtiff; BMP read directly) and does nothing else. No converter can finish a corpus
// faster than this, so bench/run_cli_bench.sh divides tessora-cli's time by it.
// The checksum of all decoded pixels is printed so that no decode can be optimised away.
// Build: g++ -O2 -std=c++20 decode_floor.cpp -ljpeg -lpng -lgif -ltiff
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <setjmp.h>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// One decoded picture; Pixels holds Width × Height × 4 bytes once a decoder succeeds.
struct Rgba {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;  // RGBA, rows top-down
};

// --- JPEG -----------------------------------------------------------------------------
struct JpegError {
    // Mgr is the first member, so the jpeg_error_mgr pointer libjpeg passes around can be cast
    // back to the whole JpegError.
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};

// libjpeg's default error_exit ends the process; this one jumps back to the setjmp in decodeJpeg
// so a bad file counts as a failure instead.
void jpegFail(j_common_ptr Info) { longjmp(reinterpret_cast<JpegError*>(Info->err)->Jump, 1); }

bool decodeJpeg(const char* Path, Rgba& Out) {
    FILE* F = std::fopen(Path, "rb");
    if (!F) return false;
    jpeg_decompress_struct Info;
    JpegError Err;
    Info.err = jpeg_std_error(&Err.Mgr);
    Err.Mgr.error_exit = jpegFail;
    // setjmp returns 0 when first called; it returns 1 only after jpegFail jumps here, and then
    // the decoder and file are released.
    if (setjmp(Err.Jump)) {
        jpeg_destroy_decompress(&Info);
        std::fclose(F);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, F);
    jpeg_read_header(&Info, TRUE);
    // JCS_EXT_RGBA is a libjpeg-turbo extension that writes four bytes per pixel, matching the
    // Rgba layout.
    Info.out_color_space = JCS_EXT_RGBA;  // full size, default DCT, as a converter decodes
    jpeg_start_decompress(&Info);
    Out.Width = int(Info.output_width);
    Out.Height = int(Info.output_height);
    // Four bytes per pixel, so a 640 by 480 picture takes 1,228,800 bytes.
    Out.Pixels.resize(std::size_t(Out.Width) * Out.Height * 4);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Out.Pixels.data() + std::size_t(Info.output_scanline) * Out.Width * 4;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    std::fclose(F);
    return true;
}

// --- PNG (palette, grey and 16-bit expanded to 8-bit RGBA by libpng) ------------------------
bool decodePng(const char* Path, Rgba& Out) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, Path)) return false;
    // The format must be set before PNG_IMAGE_SIZE below, because the buffer size it gives depends
    // on the format.
    Image.format = PNG_FORMAT_RGBA;
    Out.Width = int(Image.width);
    Out.Height = int(Image.height);
    Out.Pixels.resize(PNG_IMAGE_SIZE(Image));
    const bool Ok = png_image_finish_read(&Image, nullptr, Out.Pixels.data(), 0, nullptr);
    png_image_free(&Image);
    return Ok;
}

// --- GIF: the first frame on a transparent canvas -------------------------------------------
bool decodeGif(const char* Path, Rgba& Out) {
    int Error = 0;
    GifFileType* Gif = DGifOpenFileName(Path, &Error);
    if (!Gif) return false;
    Out.Width = Gif->SWidth;
    Out.Height = Gif->SHeight;
    // The canvas starts all zero, so any pixel the first frame does not cover stays transparent.
    Out.Pixels.assign(std::size_t(Out.Width) * Out.Height * 4, 0);
    int Transparent = -1;
    bool Ok = false;
    GifRecordType Type;
    // The loop ends after the first frame decodes, on any read error, or at the terminator record.
    while (!Ok && DGifGetRecordType(Gif, &Type) == GIF_OK && Type != TERMINATE_RECORD_TYPE) {
        if (Type == EXTENSION_RECORD_TYPE) {
            int Code;
            GifByteType* Ext;
            if (DGifGetExtension(Gif, &Code, &Ext) != GIF_OK) break;
            while (Ext) {
                // In a graphics control block, Ext[0] is the block length, bit 0 of Ext[1] flags
                // transparency and Ext[4] is the transparent index; it stays set for the frame
                // that follows.
                if (Code == GRAPHICS_EXT_FUNC_CODE && Ext[0] >= 4 && (Ext[1] & 1)) Transparent = Ext[4];
                if (DGifGetExtensionNext(Gif, &Ext) != GIF_OK) Ext = nullptr;
            }
        } else if (Type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(Gif) != GIF_OK) break;
            const GifImageDesc& D = Gif->Image;
            // The frame's own colour map wins over the global one; with neither, no pixel is
            // drawn.
            const ColorMapObject* Map = D.ColorMap ? D.ColorMap : Gif->SColorMap;
            std::vector<GifPixelType> Line(std::size_t(D.Width));
            // Interlaced frames store rows in four passes; for a height of 10 the rows arrive in
            // the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            static const int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
            std::vector<int> Rows;
            if (D.Interlace) {
                for (int Pass = 0; Pass < 4; ++Pass)
                    for (int Y = Start[Pass]; Y < D.Height; Y += Step[Pass]) Rows.push_back(Y);
            } else {
                for (int Y = 0; Y < D.Height; ++Y) Rows.push_back(Y);
            }
            // Ok is set before the rows are read and cleared if a line fails, so a frame cut short
            // reports failure.
            Ok = true;
            for (int Y : Rows) {
                if (DGifGetLine(Gif, Line.data(), D.Width) != GIF_OK) {
                    Ok = false;
                    break;
                }
                // The frame is placed at its Top and Left on the screen; rows and columns outside
                // the screen, transparent indices and indices past the map's size are skipped.
                const int DestY = D.Top + Y;
                if (DestY < 0 || DestY >= Out.Height) continue;
                for (int X = 0; X < D.Width; ++X) {
                    const int DestX = D.Left + X;
                    if (DestX < 0 || DestX >= Out.Width || Line[X] == Transparent || !Map || Line[X] >= Map->ColorCount)
                        continue;
                    std::uint8_t* P = &Out.Pixels[(std::size_t(DestY) * Out.Width + DestX) * 4];
                    const GifColorType& C = Map->Colors[Line[X]];
                    P[0] = C.Red;
                    P[1] = C.Green;
                    P[2] = C.Blue;
                    P[3] = 255;
                }
            }
        } else if (Type == UNDEFINED_RECORD_TYPE || Type == SCREEN_DESC_RECORD_TYPE) {
            break;
        }
    }
    DGifCloseFile(Gif, &Error);
    return Ok;
}

// --- BMP: uncompressed 24- and 32-bit bottom-up or top-down ----------------------------------
std::uint32_t le32(const std::uint8_t* P) { return P[0] | P[1] << 8 | P[2] << 16 | std::uint32_t(P[3]) << 24; }
// Both read little-endian fields; le32 widens the top byte before shifting it by 24 so a byte of
// 0x80 or more does not land in a signed int's sign bit.
std::uint16_t le16(const std::uint8_t* P) { return std::uint16_t(P[0] | P[1] << 8); }

bool decodeBmp(const char* Path, Rgba& Out) {
    FILE* F = std::fopen(Path, "rb");
    if (!F) return false;
    std::vector<std::uint8_t> File;
    // The whole file is read into memory 64 KiB at a time.
    std::uint8_t Buf[1 << 16];
    std::size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0) File.insert(File.end(), Buf, Buf + N);
    std::fclose(F);
    // 54 bytes cover the 14-byte file header and the 40-byte info header, whose fields are read at
    // the fixed offsets below.
    if (File.size() < 54 || File[0] != 'B' || File[1] != 'M') return false;
    const std::uint32_t Offset = le32(&File[10]);
    const int Width = int(le32(&File[18]));
    const int RawHeight = int(le32(&File[22]));
    const int Bits = le16(&File[28]);
    const std::uint32_t Compression = le32(&File[30]);
    // A negative height marks rows stored top-down; the stored value's sign still picks the row
    // order below.
    const int Height = RawHeight < 0 ? -RawHeight : RawHeight;
    if ((Bits != 24 && Bits != 32) || (Compression != 0 && Compression != 3) || Width <= 0) return false;
    // Rows are padded to a multiple of four bytes: a width of 3 at 24 bits gives 9 bytes, rounded
    // up to 12.
    const std::size_t Stride = (std::size_t(Width) * Bits / 8 + 3) & ~std::size_t(3);
    // The pixel data must fit inside the file before any row is read.
    if (Offset + Stride * Height > File.size()) return false;
    Out.Width = Width;
    Out.Height = Height;
    Out.Pixels.resize(std::size_t(Width) * Height * 4);
    for (int Y = 0; Y < Height; ++Y) {
        // Bottom-up files store the last row first, so output row Y comes from stored row Height -
        // 1 - Y.
        const std::uint8_t* Src = &File[Offset + Stride * (RawHeight < 0 ? Y : Height - 1 - Y)];
        std::uint8_t* Dst = &Out.Pixels[std::size_t(Y) * Width * 4];
        for (int X = 0; X < Width; ++X, Src += Bits / 8, Dst += 4) {
            // Pixels are stored blue, green, red; these swap them into RGBA order.
            Dst[0] = Src[2];
            Dst[1] = Src[1];
            Dst[2] = Src[0];
            Dst[3] = Bits == 32 ? Src[3] : 255;
        }
    }
    return true;
}

// --- TIFF: 8-bit contiguous RGB(A) read by strips, anything else through libtiff's RGBA path --
bool decodeTiff(const char* Path, Rgba& Out) {
    // A null warning handler silences libtiff's warnings so only the checksum line is printed.
    TIFFSetWarningHandler(nullptr);
    TIFF* Tif = TIFFOpen(Path, "r");
    if (!Tif) return false;
    std::uint32_t Width = 0, Height = 0;
    // Planar starts as contiguous, and Photometric stays 0 when the tag is missing, which sends
    // such files down the general RGBA path.
    std::uint16_t Bits = 0, Samples = 0, Photometric = 0, Planar = PLANARCONFIG_CONTIG;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &Samples);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &Planar);
    TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
    Out.Width = int(Width);
    Out.Height = int(Height);
    Out.Pixels.resize(std::size_t(Width) * Height * 4);
    bool Ok = true;
    // Only 8-bit contiguous, untiled RGB or RGBA is copied by scanline directly; every other
    // layout goes through libtiff's RGBA reader.
    if (Bits == 8 && (Samples == 3 || Samples == 4) && Photometric == PHOTOMETRIC_RGB &&
        Planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(Tif)) {
        // TIFFScanlineSize gives the bytes in one decoded row, e.g. 1024 × 3 = 3072 for 8-bit RGB.
        std::vector<std::uint8_t> Line(TIFFScanlineSize(Tif));
        for (std::uint32_t Y = 0; Y < Height && Ok; ++Y) {
            Ok = TIFFReadScanline(Tif, Line.data(), Y) >= 0;
            std::uint8_t* Dst = &Out.Pixels[std::size_t(Y) * Width * 4];
            const std::uint8_t* Src = Line.data();
            for (std::uint32_t X = 0; X < Width; ++X, Src += Samples, Dst += 4) {
                Dst[0] = Src[0];
                Dst[1] = Src[1];
                Dst[2] = Src[2];
                Dst[3] = Samples == 4 ? Src[3] : 255;
            }
        }
    } else {
        // ORIENTATION_TOPLEFT makes libtiff write rows top-down, matching the other decoders; the
        // final 0 means do not stop at the first error.
        Ok = TIFFReadRGBAImageOriented(Tif, Width, Height, reinterpret_cast<std::uint32_t*>(Out.Pixels.data()),
                                       ORIENTATION_TOPLEFT, 0) != 0;
    }
    TIFFClose(Tif);
    return Ok;
}

// The check ignores the case of Path only, so "PHOTO.JPG" matches ".jpg" while Suffix itself must
// be given in lower case.
bool endsWith(const std::string& S, const char* Suffix) {
    const std::size_t N = std::strlen(Suffix);
    if (S.size() < N) return false;
    for (std::size_t I = 0; I < N; ++I)
        if (std::tolower(static_cast<unsigned char>(S[S.size() - N + I])) != Suffix[I]) return false;
    return true;
}

}  // namespace

int main(int Argc, char** Argv) {
    // With no files there is nothing to time, so usage is printed and the exit code is 2.
    if (Argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", Argv[0]);
        return 2;
    }
    std::uint64_t Checksum = 0, PixelCount = 0;
    int Failed = 0;
    for (int I = 1; I < Argc; ++I) {
        const std::string Path = Argv[I];
        Rgba Image;
        bool Ok = false;
        // A file whose extension matches none of these keeps Ok false and is counted as failed.
        if (endsWith(Path, ".jpg") || endsWith(Path, ".jpeg"))
            Ok = decodeJpeg(Argv[I], Image);
        else if (endsWith(Path, ".png"))
            Ok = decodePng(Argv[I], Image);
        else if (endsWith(Path, ".gif"))
            Ok = decodeGif(Argv[I], Image);
        else if (endsWith(Path, ".bmp"))
            Ok = decodeBmp(Argv[I], Image);
        else if (endsWith(Path, ".tif") || endsWith(Path, ".tiff"))
            Ok = decodeTiff(Argv[I], Image);
        if (!Ok) {
            std::fprintf(stderr, "cannot decode %s\n", Argv[I]);
            ++Failed;
            continue;
        }
        // Reading every byte back keeps the decoders' output alive.
        std::uint64_t Sum = 0;
        for (std::uint8_t B : Image.Pixels) Sum += B;
        // Each file's sum is folded into a running value that is multiplied first, so the checksum
        // also depends on file order; unsigned arithmetic wraps at 2^64.
        Checksum = Checksum * 1099511628211ULL + Sum;
        PixelCount += std::uint64_t(Image.Width) * Image.Height;
    }
    // The file count excludes the files that failed to decode.
    std::printf("%d files, %llu pixels, checksum %016llx\n", Argc - 1 - Failed,
                static_cast<unsigned long long>(PixelCount), static_cast<unsigned long long>(Checksum));
    // The exit code is 1 if any file could not be decoded, 0 otherwise.
    return Failed ? 1 : 0;
}
