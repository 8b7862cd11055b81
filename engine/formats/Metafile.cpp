// Windows metafiles are registered so that dialogs offer them, but they hold drawing
// commands, not pixels: the reader only recognises the file, and turning it into a bitmap
// fails.
#include "engine/TessoraError.h"
#include "engine/formats/ByteReader.h"
#include "engine/formats/Readers.h"

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;  // header in front of a placeable metafile
constexpr std::uint32_t EmfHeaderRecord = 1;
constexpr std::uint32_t EmfSignature = 0x464D4520;  // " EMF"

bool IsEnhancedMetafile(TByteReader& R) {
    if (!R.Has(44)) return false;
    const std::uint32_t Type = R.U32LE();
    const std::uint32_t RecordSize = R.U32LE();
    R.Seek(40);
    return Type == EmfHeaderRecord && RecordSize >= 88 && R.U32LE() == EmfSignature;
}

bool IsWindowsMetafile(TByteReader& R) {
    R.Seek(0);
    if (R.Has(4) && R.U32LE() == PlaceableKey) {
        if (!R.Has(18)) return false;
        R.Seek(22);  // the placeable header is 22 bytes long
    } else {
        R.Seek(0);
    }
    if (!R.Has(18)) return false;
    const std::uint16_t Type = R.U16LE();         // 1 = in memory, 2 = on disk
    const std::uint16_t HeaderWords = R.U16LE();  // always 9
    const std::uint16_t Version = R.U16LE();
    return (Type == 1 || Type == 2) && HeaderWords == 9 && (Version == 0x0100 || Version == 0x0300);
}

}  // namespace

void ReadMetafile(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Metafile");
    if (!IsEnhancedMetafile(R) && !IsWindowsMetafile(R)) R.Fail(TMsg::NotWindowsMetafile);
    Graphic.Kind = TGraphic::TKind::Metafile;
    Graphic.Image = TBitmap();
    Graphic.Mask = TBitmap();
}
