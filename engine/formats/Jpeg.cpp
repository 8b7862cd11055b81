// JPEG reader over libjpeg(-turbo). libjpeg's fatal-error handler would end the process; ours
// jumps back into the two small decoding steps below, which hold no C++ objects, and the
// error becomes an ETessoraError once the jump has left the library.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

const char* const FormatName = "JPEG";
// Progressive files can hold any number of scans; far more than real encoders write means
// a hostile file that would keep the decoder busy for a very long time.
constexpr int MaxScans = 1000;
// libjpeg's own working memory (the coefficient buffer of a progressive or multi-scan file
// is the big one). Beyond it the library would need a backing store, which fails cleanly.
constexpr long MaxLibraryMemory = 512L << 20;

struct TJpegErrors {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = "";
    std::optional<TMsg> Reason;  // the engine's own, when it stopped the library
};

[[noreturn]] void OnJpegError(j_common_ptr Info) {
    auto* Errors = reinterpret_cast<TJpegErrors*>(Info->err);
    if (Info->err->msg_code == JERR_NO_BACKING_STORE)
        Errors->Reason = TMsg::DecodeNeedsTooMuchMemory;
    else
        Info->err->format_message(Info, Errors->Message);
    std::longjmp(Errors->Jump, 1);
}

// Warnings are silent, except the end of data inside the image: a truncated file fails
// rather than giving an image that is grey from the cut on.
void OnJpegMessage(j_common_ptr Info, int Level) {
    if (Level < 0 && Info->err->msg_code == JWRN_JPEG_EOF) OnJpegError(Info);
}

void OnJpegProgress(j_common_ptr Info) {
    if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > MaxScans) {
        auto* Errors = reinterpret_cast<TJpegErrors*>(Info->err);
        Errors->Reason = TMsg::TooManyScans;
        std::longjmp(Errors->Jump, 1);
    }
}

struct TJpegContext {
    jpeg_decompress_struct Info;
    TJpegErrors Errors;
    jpeg_progress_mgr Progress;
    bool Created = false;
    ~TJpegContext() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

[[noreturn]] void FailAfterLibrary(const TJpegErrors& Errors) {
    if (Errors.Reason) Fail(*Errors.Reason);
    FailWithLibraryText(FormatName, Errors.Message);
}

bool ReadHeader(TJpegContext& C, const std::uint8_t* Data, std::size_t Size) {
    if (setjmp(C.Errors.Jump)) return false;
    jpeg_create_decompress(&C.Info);
    C.Created = true;
    C.Info.progress = &C.Progress;
    C.Info.mem->max_memory_to_use = MaxLibraryMemory;
    jpeg_mem_src(&C.Info, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(&C.Info, TRUE);
    return true;
}

// CMYK to RGB. Adobe applications store the inks inverted (255 = no ink).
void CmykRowToBgr(const JSAMPLE* In, std::uint8_t* Out, JDIMENSION Width, bool Inverted) {
    for (JDIMENSION x = 0; x < Width; ++x, In += 4, Out += 3) {
        unsigned C = In[0], M = In[1], Y = In[2], K = In[3];
        if (!Inverted) C = 255 - C, M = 255 - M, Y = 255 - Y, K = 255 - K;
        Out[0] = std::uint8_t((Y * K + 127) / 255);
        Out[1] = std::uint8_t((M * K + 127) / 255);
        Out[2] = std::uint8_t((C * K + 127) / 255);
    }
}

// Decodes every row into Rows; CMYK rows pass through CmykRow and are converted.
bool ReadRows(TJpegContext& C, std::uint8_t** Rows, JSAMPLE* CmykRow, bool Inverted) {
    if (setjmp(C.Errors.Jump)) return false;
    jpeg_start_decompress(&C.Info);
    const bool Cmyk = C.Info.out_color_space == JCS_CMYK;
    while (C.Info.output_scanline < C.Info.output_height) {
        const JDIMENSION y = C.Info.output_scanline;
        JSAMPROW Row = Cmyk ? CmykRow : Rows[y];
        if (jpeg_read_scanlines(&C.Info, &Row, 1) != 1) ERREXIT(&C.Info, JERR_INPUT_EOF);
        if (Cmyk) CmykRowToBgr(CmykRow, Rows[y], C.Info.output_width, Inverted);
    }
    return true;
}

}  // namespace

void ReadJpeg(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    if (Size < 3 || Data[0] != 0xFF || Data[1] != 0xD8) Fail(TMsg::NotJpegImage);
    TJpegContext C;
    std::memset(&C.Progress, 0, sizeof C.Progress);
    C.Progress.progress_monitor = OnJpegProgress;
    C.Info.err = jpeg_std_error(&C.Errors.Base);
    C.Errors.Base.error_exit = OnJpegError;
    C.Errors.Base.emit_message = OnJpegMessage;
    if (!ReadHeader(C, Data, Size)) FailAfterLibrary(C.Errors);

    const std::int64_t Width = C.Info.image_width, Height = C.Info.image_height;
    CheckBitmapLimits(Width, Height, FormatName);
    // Huffman coding spends at least one bit on every 8 x 8 block of a full-size component.
    // Arithmetic coding can spend less, but a file that small is a few bytes stretched over a
    // huge frame (decoding it takes seconds and gigabytes), so it gets the same check.
    CheckDataCanHold(std::uint64_t((Width + 7) / 8) * std::uint64_t((Height + 7) / 8), Size, 8, FormatName);
    TPixelFormat Format = pf24bit;
    switch (C.Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        C.Info.out_color_space = JCS_GRAYSCALE;
        Format = pf8bit;
        break;
    case JCS_CMYK:
    case JCS_YCCK: C.Info.out_color_space = JCS_CMYK; break;
    default: C.Info.out_color_space = JCS_EXT_BGR; break;
    }
    TBitmap Image = ReaderSupport::MakeBitmap(Width, Height, Format, FormatName);
    std::vector<std::uint8_t*> Rows(static_cast<std::size_t>(Height));
    for (int y = 0; y < Image.Height(); ++y) Rows[std::size_t(y)] = Image.ScanLine(y);
    std::vector<JSAMPLE> CmykRow(C.Info.out_color_space == JCS_CMYK ? std::size_t(Width) * 4 : 0);
    if (!ReadRows(C, Rows.data(), CmykRow.data(), C.Info.saw_Adobe_marker)) FailAfterLibrary(C.Errors);
    if (Format == pf8bit) ReaderSupport::AssignPalette(Image, ReaderSupport::GreyPalette(256));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
