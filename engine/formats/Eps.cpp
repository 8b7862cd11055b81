// Encapsulated PostScript: PostScript itself is not rendered; the TIFF preview that the
// binary EPS header may carry is shown instead.
#include "engine/formats/ByteReader.h"
#include "engine/formats/Readers.h"

namespace {

constexpr std::uint32_t EpsBinaryMagic = 0xC6D3D0C5;  // C5 D0 D3 C6 in the file
constexpr std::size_t EpsHeaderSize = 30;

}  // namespace

void ReadEps(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "EPS");
    if (Size < 4 || TByteReader(Data, Size, "EPS").U32LE() != EpsBinaryMagic) R.Fail(TMsg::NoPreviewImage);
    if (Size < EpsHeaderSize) R.Fail(TMsg::FileTruncated);
    R.Skip(4 + 4 * 4);  // magic, PostScript and metafile sections
    const std::uint32_t TiffStart = R.U32LE();
    const std::uint32_t TiffLength = R.U32LE();
    if (TiffStart == 0 || TiffLength == 0) R.Fail(TMsg::NoTiffPreview);
    if (std::uint64_t(TiffStart) + TiffLength > Size) R.Fail(TMsg::TiffPreviewOutsideFile);
    ReadTiff(Data + TiffStart, TiffLength, Graphic);
}
