/*
 * Exercises the icon checker and repairer against spoilt copies of a known-good two-image icon
 * file, and tests the rule for picking an entry. Helpers patch little-endian fields in the raw
 * bytes by directory position and build the good file through WriteIcons. They then run CheckIcon
 * on whatever LoadFromBytes makes of the bytes, passing on any load error as text. Each spoilt
 * case must be reported with its fault kind and entry. RepairIcon must then produce a file that
 * checks clean and, where the case only edits the good file, keeps every opaque pixel of both
 * images. A separate test shows repair throwing rather than dropping an unreadable image.
 */
#include "engine/IconCheck.h"

#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"
#include "engine/kbsIcon.h"
#include "support/IconFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Writes V little-endian at byte At; at() throws rather than writing past the end of the buffer.
void PutU16(TBytes& B, std::size_t At, std::uint16_t V) {
    B.at(At) = std::uint8_t(V);
    B.at(At + 1) = std::uint8_t(V >> 8);
}
void PutU32(TBytes& B, std::size_t At, std::uint32_t V) {
    for (int i = 0; i < 4; ++i) B.at(At + std::size_t(i)) = std::uint8_t(V >> (8 * i));
}
// Directory entries are 16 bytes each after the 6-byte header, so entry 0 starts at byte 6 and
// entry 1 at byte 22.
std::size_t EntryAt(int n) { return 6 + 16 * std::size_t(n); }
// Reads the little-endian image offset held 12 bytes into entry n, shifting in from the top byte
// down.
std::size_t OffsetOf(const TBytes& B, int n) {
    std::size_t V = 0;
    for (int i = 3; i >= 0; --i) V = (V << 8) | B.at(EntryAt(n) + 12 + std::size_t(i));
    return V;
}

// A 16-colour square, green with a clear (and black) top-left corner.
void Square4(TBitmap& Image, TBitmap& Mask) {
    Image = TBitmap(16, 16, pf4bit);
    Image.SetBrushColor(RGBToColor(0, 128, 0));
    Image.FillRect({0, 0, 16, 16});
    Mask = TBitmap(16, 16, pf1bit);
    Mask.SetMonochrome(true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The 4 x 4 corner is both painted black and set in the mask, where a set bit marks
            // the pixel transparent.
            const bool Corner = x < 4 && y < 4;
            if (Corner) Image.SetPixel(x, y, clBlack);
            SetRowBit(Mask.ScanLine(y), x, Corner);
        }
}

// Index maps image i to mask i, and the count is the number of images. A failed write is recorded
// as a test failure, but the bytes are still returned.
TBytes Write(const std::vector<const TBitmap*>& Images, const std::vector<const TBitmap*>& Masks,
             const TIconWriteOptions& Options = {}) {
    std::vector<int> Index(Images.size());
    for (std::size_t i = 0; i < Index.size(); ++i) Index[i] = int(i);
    TMemoryStream Stream;
    EXPECT_TRUE(WriteIcons(Images, Masks, Index, std::uint16_t(Images.size()), Stream, {}, Options));
    return Stream.Bytes();
}

// Image 0: 32 x 32 at 32 bits (4264 bytes); image 1: 16 x 16 at 4 bits (296 bytes, its mask
// the last 64).
TBytes GoodFile() {
    // 4264 is 40 header bytes + 32 * 32 * 4 colour bytes + 32 mask rows of 4 bytes. 296 is 40 + 16
    // * 4 palette bytes + 16 rows of 8 + 16 rows of 4.
    TBitmap Big, BigMask, Small, SmallMask;
    DiscImage(32, Big, BigMask);
    Square4(Small, SmallMask);
    return Write({&Big, &Small}, {&BigMask, &SmallMask});
}

std::vector<TIconProblem> Check(const TBytes& Bytes) {
    TDirectIcon Icon;
    std::string Error;
    // A file that fails to load still reaches CheckIcon with the error text, so a load failure
    // shows up as a problem rather than escaping as an exception.
    try {
        Icon.LoadFromBytes(Bytes);
    } catch (const ETessoraError& E) {
        Error = E.what();
    }
    return CheckIcon(Icon, Error);
}

std::string Joined(const std::vector<TIconProblem>& Problems) {
    std::string Text;
    // One problem per line; an empty string means no problems, which is what the tests compare
    // against.
    for (const TIconProblem& P : Problems) Text += P.Text + "\n";
    return Text;
}

// The image of a file with the given size and depth, decoded with its mask.
bool FindImage(const TBytes& Bytes, int Side, int Bits, TBitmap& Colour, TBitmap& Mask) {
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    // Candidate i is passed on as image i to ExtractImage, and the first candidate matching both
    // side and depth wins.
    const std::vector<TPickCandidate> C = PickCandidates(Icon);
    for (std::size_t i = 0; i < C.size(); ++i)
        if (C[i].Width == Side && C[i].Bits == Bits) {
            Icon.ExtractImage(int(i), &Colour, nullptr, &Mask);
            return true;
        }
    return false;
}

}  // namespace

TEST(IconCheck, EveryKindOfFaultIsFoundAndRepaired) {
    const TBytes Good = GoodFile();
    ASSERT_EQ("", Joined(Check(Good)));
    // Image 0's data is 40 header bytes, 4096 colour bytes and a 128-byte mask. Big + 40 + 4096 is
    // therefore the mask that the "mask against alpha" case zeroes (making every pixel opaque),
    // and Big + 40 is the blue byte of the bottom-left pixel.
    const std::size_t Big = OffsetOf(Good, 0), Small = OffsetOf(Good, 1);
    // SmallColour + 15 * 8 is the stored row for y = 0; its first byte holds pixels 0 and 1 of the
    // transparent corner, which "colour under mask" sets to index 9.
    const std::size_t SmallColour = Small + 40 + 64;  // 4-bit rows of 8 bytes, bottom row first
    // Cutting trailing bytes only touches image 1 because its data is last in the file. For
    // example, removing the whole 64-byte mask leaves 296 - 64 = 232, and removing 20 bytes leaves
    // 276.
    const auto Cut = [](TBytes& B, std::size_t Bytes, std::uint32_t NewSize) {
        B.resize(B.size() - Bytes);
        PutU32(B, EntryAt(1) + 8, NewSize);
    };
    struct TCase {
        const char* Name;
        std::function<void(TBytes&)> Spoil;
        TIconFault Fault;
        int Entry;
        bool MaskKept;  // the repaired file has the good file's masks
    };
    // Each Spoil edits the copy of the good file it is given, or replaces it outright, to create
    // one fault. Entry is the image the fault must be reported on, or -1 for the file header.
    const std::vector<TCase> Cases = {
        {"reserved", [](TBytes& B) { PutU16(B, 0, 7); }, TIconFault::HeaderReserved, -1, true},
        {"type", [](TBytes& B) { PutU16(B, 2, 3); }, TIconFault::HeaderType, -1, true},
        {"width", [](TBytes& B) { B[EntryAt(1)] = 20; }, TIconFault::SizeDisagrees, 1, true},
        {"bit count 0", [](TBytes& B) { PutU16(B, EntryAt(0) + 6, 0); }, TIconFault::BitCountDisagrees, 0, true},
        {"colour count", [](TBytes& B) { B[EntryAt(1) + 2] = 0; }, TIconFault::ColourCountDisagrees, 1, true},
        {"bytes in res", [](TBytes& B) { PutU32(B, EntryAt(0) + 8, 4264 + 100); }, TIconFault::BytesDisagree, 0, true},
        {"past end", [](TBytes& B) { PutU32(B, EntryAt(1) + 8, 296 + 50); }, TIconFault::DataPastEnd, 1, true},
        {"no mask", [&](TBytes& B) { Cut(B, 64, 232); }, TIconFault::MaskMissing, 1, false},
        {"short mask", [&](TBytes& B) { Cut(B, 20, 276); }, TIconFault::MaskShort, 1, false},
        {"unpadded mask",
         [&](TBytes& B) {
             // Rows of 2 bytes, as some encoders write them.
             for (std::size_t y = 0; y < 16; ++y) {
                 // The mask of image 1 starts 232 bytes in (40 + 64 + 128). Each 4-byte row is
                 // moved to a 2-byte stride, so the 16 rows fill 32 bytes and the last 32 are cut,
                 // leaving 264.
                 B[Small + 232 + 2 * y] = B[Small + 232 + 4 * y];
                 B[Small + 232 + 2 * y + 1] = B[Small + 232 + 4 * y + 1];
             }
             Cut(B, 32, 264);
         },
         TIconFault::MaskUnpadded, 1, true},
        {"mask against alpha", [&](TBytes& B) { std::fill_n(B.begin() + std::ptrdiff_t(Big + 40 + 4096), 128, 0); },
         TIconFault::MaskDisagreesWithAlpha, 0, true},
        {"colour under alpha 0", [&](TBytes& B) { B[Big + 40] = 0x55; }, TIconFault::ColourUnderTransparent, 0, true},
        {"colour under mask", [&](TBytes& B) { B[SmallColour + 15 * 8] = 0x99; }, TIconFault::ColourUnderTransparent, 1,
         true},
        {"256 given as 255",
         [](TBytes& B) {
             // The file becomes one 256-pixel image whose directory sides read 255 where the
             // writer put 0.
             TBitmap Large, LargeMask;
             DiscImage(256, Large, LargeMask);
             B = Write({&Large}, {&LargeMask});
             B[EntryAt(0)] = B[EntryAt(0) + 1] = 255;
         },
         TIconFault::LargeSideNotZero, 0, true},
        {"PNG not RGBA",
         [](TBytes& B) {
             // A 24-bit PNG stream in place of a 32 x 32 image.
             TBitmap Rgb(32, 32, pf24bit);
             Rgb.SetBrushColor(RGBToColor(10, 20, 30));
             Rgb.FillRect({0, 0, 32, 32});
             const TBytes Png = EncodePng(Rgb);
             // Hand-built header and single entry: type 1, count 1, 32 x 32, one plane, 32 bits,
             // the PNG's length, and data at 22, right after the 6 + 16 bytes of header and entry.
             B.assign(6 + 16, 0);
             PutU16(B, 2, 1), PutU16(B, 4, 1);
             B[EntryAt(0)] = B[EntryAt(0) + 1] = 32;
             PutU16(B, EntryAt(0) + 4, 1), PutU16(B, EntryAt(0) + 6, 32);
             PutU32(B, EntryAt(0) + 8, std::uint32_t(Png.size())), PutU32(B, EntryAt(0) + 12, 22);
             B.insert(B.end(), Png.begin(), Png.end());
         },
         TIconFault::PngNotRgba, 0, true},
        {"small before large",
         [](TBytes& B) {
             TBitmap S, SM, L, LM;
             // The smaller image is written first, so it is entry 0.
             DiscImage(16, S, SM), DiscImage(32, L, LM);
             B = Write({&S, &L}, {&SM, &LM});
         },
         TIconFault::OrderPicksWorse, 0, true},
        {"duplicate",
         [](TBytes& B) {
             TBitmap S, SM;
             DiscImage(16, S, SM);
             // The same image and mask written twice; the fault is expected on the second copy,
             // entry 1.
             B = Write({&S, &S}, {&SM, &SM});
         },
         TIconFault::Duplicate, 1, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBytes Bytes = Good;
        // Each case spoils a fresh copy, so faults never add up across cases.
        C.Spoil(Bytes);
        const std::vector<TIconProblem> Problems = Check(Bytes);
        // Other problems may be reported too; only the expected fault at the expected entry is
        // required.
        EXPECT_TRUE(std::any_of(Problems.begin(), Problems.end(), [&](const TIconProblem& P) {
            return P.Fault == C.Fault && P.Entry == C.Entry;
        })) << Joined(Problems);
        // Each text names its image, so a user finds it in the report.
        for (const TIconProblem& P : Problems)
            if (P.Entry >= 0) {
                // rfind from position 0 can only match at the start, so this asserts the text
                // begins with "Icon #n: ".
                EXPECT_EQ(0u, P.Text.rfind("Icon #" + std::to_string(P.Entry) + ": ", 0)) << P.Text;
            }

        TDirectIcon Icon;
        Icon.LoadFromBytes(Bytes);
        std::vector<std::string> Changes;
        // Repair must report at least one change, and its output must check clean.
        const TBytes Repaired = RepairIcon(Icon, Changes).Bytes();
        EXPECT_FALSE(Changes.empty());
        EXPECT_EQ("", Joined(Check(Repaired)));
        // Nothing shown is lost: every image of the good file comes back with its colours
        // where it is opaque (and its mask where the mask was there to keep).
        if (C.Fault == TIconFault::LargeSideNotZero || C.Fault == TIconFault::PngNotRgba ||
            C.Fault == TIconFault::OrderPicksWorse || C.Fault == TIconFault::Duplicate)
            continue;
        for (const auto& [Side, Bits] : {std::pair{32, 32}, std::pair{16, 4}}) {
            TBitmap Want, WantMask, Got, GotMask;
            ASSERT_TRUE(FindImage(Good, Side, Bits, Want, WantMask));
            ASSERT_TRUE(FindImage(Repaired, Side, Bits, Got, GotMask)) << Side;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    // Colours are compared only where the good mask bit is 0, that is opaque;
                    // under transparent pixels the repair may alter the colour.
                    if (!RowBit(WantMask.ScanLine(y), x)) {
                        ASSERT_EQ(Want.GetPixel(x, y), Got.GetPixel(x, y)) << x << "," << y;
                    }
                    // Cases that drop or truncate the mask get a rebuilt one, so only the others
                    // must keep the good mask bit for bit.
                    if (C.MaskKept) {
                        ASSERT_EQ(RowBit(WantMask.ScanLine(y), x), RowBit(GotMask.ScanLine(y), x));
                    }
                }
        }
    }
}

TEST(IconCheck, RepairRefusesWhatWouldLoseAnImage) {
    TBytes Bytes = GoodFile();
    // Offset 16 in the 40-byte image header is the compression field; a 1 there makes image 1
    // unreadable.
    PutU32(Bytes, OffsetOf(Bytes, 1) + 16, 1);  // image 1 says it is run-length coded
    const std::vector<TIconProblem> Problems = Check(Bytes);
    ASSERT_FALSE(Problems.empty());
    EXPECT_EQ(TIconFault::Unreadable, Problems.front().Fault);
    EXPECT_EQ(1, Problems.front().Entry);
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    std::vector<std::string> Changes;
    // Repair must throw an error naming the image rather than write a file without it.
    try {
        RepairIcon(Icon, Changes);
        FAIL() << "repaired";
    } catch (const ETessoraError& E) {
        EXPECT_NE(std::string::npos, std::string(E.what()).find("Icon #1: compression 1 is not supported")) << E.what();
    }
}

TEST(IconCheck, WindowsPickRule) {
    using TC = std::vector<TPickCandidate>;
    struct TCase {
        const char* Name;
        TC Entries;
        int Size, Depth, Expected;
    };
    // Each candidate is width, height and bits. For "a 256 entry", 200 is 56 from 256 and 152 from
    // 48, so entry 0 wins.
    const std::vector<TCase> Cases = {
        {"exact size", {{48, 48, 32}, {32, 32, 32}, {16, 16, 32}}, 32, 32, 1},
        {"nearest size", {{48, 48, 32}, {16, 16, 32}}, 40, 32, 0},
        // 24 is 8 from both: the earlier entry wins, be it smaller or larger.
        {"tie goes to the earlier, small first", {{16, 16, 32}, {32, 32, 32}}, 24, 32, 0},
        {"tie goes to the earlier, large first", {{32, 32, 32}, {16, 16, 32}}, 24, 32, 0},
        {"depth nearest the display", {{32, 32, 4}, {32, 32, 32}, {32, 32, 8}}, 32, 8, 2},
        {"depth tie goes to the earlier", {{32, 32, 24}, {32, 32, 8}}, 16, 16, 0},
        {"a 256 entry", {{256, 256, 32}, {48, 48, 32}}, 200, 32, 0},
        // Both are 16 off; only entries off by the first one's own width and height compete.
        {"width and height count together", {{32, 16, 32}, {24, 24, 32}}, 32, 32, 0},
        {"no entry", {}, 32, 32, -1},
    };
    // Size is passed as both width and height; Expected is the chosen candidate's index, or -1
    // when there are none.
    for (const TCase& C : Cases) EXPECT_EQ(C.Expected, PickIconEntry(C.Entries, C.Size, C.Size, C.Depth)) << C.Name;
}

TEST(IconCheck, PickTableMarksEnlargedImages) {
    TBitmap S, SM, L, LM;
    DiscImage(16, S, SM), DiscImage(48, L, LM);
    TDirectIcon Icon;
    // The 48 is written before the 16, so entry 0 is the 48 and entry 1 the 16.
    Icon.LoadFromBytes(Write({&L, &S}, {&LM, &SM}));
    const std::vector<TIconPick> Table = IconPickTable(Icon);
    // One row per pair of pick size and pick depth.
    ASSERT_EQ(std::size(PickSizes) * std::size(PickDepths), Table.size());
    for (const TIconPick& P : Table) {
        SCOPED_TRACE(P.Size);
        // Up to 32 the 16 is nearer (32 is a tie, which goes to the 48 written first).
        const int Expected = P.Size < 32 ? 1 : 0;
        EXPECT_EQ(Expected, P.Entry);
        // ScaledUp holds when the requested size exceeds the chosen image's side; for example, 24
        // picks the 16 and is scaled up.
        EXPECT_EQ(P.Size > (Expected ? 16 : 48), P.ScaledUp);
    }
}
