// The icon analyzer: load an icon file from memory, build the whole report and decode every
// image it lists, as the analyzer and `tessora-cli analyze` do.
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TDirectIcon Icon;
    try {
        Icon.LoadFromBytes(std::vector<std::uint8_t>(Data, Data + Size));
    } catch (const ETessoraError&) {
        // The analyzer still reports whatever was read before the error.
    }
    const std::vector<std::string> Report = BuildIconReport(Icon);
    fuzz::Check(Icon.Header() != nullptr || Icon.ImageCount() == 0, "images without a header");
    for (int i = 0; i < Icon.ImageCount(); ++i) {
        TBitmap Colour, Mask;
        TGraphic Graphic;
        try {
            Icon.ExtractImage(i, &Colour, &Graphic, &Mask);
        } catch (const ETessoraError&) {
            continue;
        }
        fuzz::TouchBitmap(Colour);
        fuzz::TouchBitmap(Mask);
        fuzz::Check(Mask.Empty() || (Mask.Width() == Colour.Width() && Mask.Height() == Colour.Height()),
                    "mask and image differ in size");
    }
    return 0;
}
