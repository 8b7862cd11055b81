/*
 * Tests how a cursor's hotspot follows a source point as the fit scales or centres the source, and
 * that writing a cursor stores each image's hotspot in its directory entry. Two helpers build a
 * fully opaque 32-bit image and a 1-bit mask. The second test writes a two-image cursor and reads
 * it back. It then changes one hotspot byte to drive the check and repair, and finally gives too
 * few hotspots so the write fails with a warning.
 */
#include "engine/IconCheck.h"
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "engine/kbsIcon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Sets byte 3 of every 4-byte pixel, the alpha, to 255 so no pixel is transparent.
TBitmap Opaque(int W, int H) {
    TBitmap Image(W, H, pf32bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Image.ScanLine(y)[4 * x + 3] = 255;
    return Image;
}

// Filled black throughout, so every mask bit is zero.
TBitmap ClearMask(int W, int H) {
    TBitmap Mask(W, H, pf1bit);
    Mask.SetBrushColor(clBlack);
    Mask.FillRect({0, 0, W, H});
    return Mask;
}

}  // namespace

TEST(CursorHotspot, FollowsTheSourceAsTheFitPlacesIt) {
    const TBitmap Wide = Opaque(64, 32), Small = Opaque(8, 8);
    TConvertSettings Fit, Keep;
    // Keep turns off both shrinking and zooming so the source stays at its own size, while Fit
    // keeps the defaults.
    Keep.ShrinkToFit = Keep.ZoomToFit = false;
    struct TCase {
        const char* Name;
        const TBitmap& Source;
        const TConvertSettings& Settings;
        TSize Target;
        int X, Y;
        int WantX, WantY;
    };
    // In the fit case a source point scales by 32/64 = 0.5, so 63, 31 lands on 31, 15 and moves 8
    // rows down to 31, 23.
    const TCase Cases[] = {
        // Shrunk to 32 x 16 and centred 8 rows down.
        {"centre", Wide, Fit, {32, 32}, -1, -1, 16, 16},
        {"top-left pixel", Wide, Fit, {32, 32}, 0, 0, 0, 8},
        {"bottom-right pixel", Wide, Fit, {32, 32}, 63, 31, 31, 23},
        // Zoomed four times: the middle of source pixel 1 is image pixel 6.
        {"zoomed", Small, Fit, {32, 32}, 1, 1, 6, 6},
        // Kept at its size and centred: cut 16 columns on each side; a point cut away is
        // kept on the image's edge.
        {"unscaled", Wide, Keep, {32, 32}, 20, 5, 4, 5},
        {"cut away", Wide, Keep, {32, 32}, 3, 5, 0, 5},
        {"beyond the source", Small, Fit, {16, 16}, 500, 500, 15, 15},
    };
    // Each case streams its name on failure so a broken case can be told apart.
    for (const TCase& C : Cases) {
        const THotspot H = SourcePointOnImage(C.Source, C.Settings, C.Target, C.X, C.Y);
        EXPECT_EQ(C.WantX, H.X) << C.Name;
        EXPECT_EQ(C.WantY, H.Y) << C.Name;
    }
}

TEST(CursorFile, IsTypeTwoWithTheHotspotsInTheDirectoryAndPassesTheChecks) {
    const TBitmap A = Opaque(32, 32), B = Opaque(16, 16), MA = ClearMask(32, 32), MB = ClearMask(16, 16);
    TIconWriteOptions Options;
    Options.Hotspots = {{5, 30}, {2, 15}};
    TMemoryStream Stream;
    ASSERT_TRUE(WriteIcons({&A, &B}, {&MA, &MB}, {0, 1}, 2, Stream, {}, Options));
    TDirectIcon Cursor;
    Cursor.LoadFromStream(Stream);
    EXPECT_EQ(CursorResourceType, Cursor.Header()->idType);
    // In a cursor the planes and bit-count fields carry the hotspot's x and y, so image 0's 5, 30
    // shows up here.
    EXPECT_EQ(5, Cursor.DirEntry(0).wPlanes);
    EXPECT_EQ(30, Cursor.DirEntry(0).wBitCount);
    EXPECT_EQ(15, Cursor.DirEntry(1).wBitCount);
    // The image's own bitmap header still records its real 32-bit depth.
    EXPECT_EQ(32, Cursor.BitmapInfo(0).biBitCount);
    const std::vector<std::string> Report = BuildIconReport(Cursor);
    EXPECT_NE(std::find(Report.begin(), Report.end(), "Hotspot       : 2, 15"), Report.end());
    EXPECT_TRUE(CheckIcon(Cursor).empty());
    EXPECT_TRUE(IconPickTable(Cursor).empty());

    // A hotspot off the image is named, and the repair moves it onto the image's edge.
    std::vector<std::uint8_t> Bytes = Stream.Bytes();
    // The 6-byte header is followed by 16-byte directory entries, and wBitCount sits 6 bytes into
    // an entry, so byte 28 is the low byte of image 1's y.
    Bytes[6 + 16 + 6] = 40;  // image 1's y: 40 in a 16 x 16 image
    TDirectIcon Off;
    Off.LoadFromBytes(Bytes);
    const std::vector<TIconProblem> Problems = CheckIcon(Off);
    ASSERT_EQ(1u, Problems.size());
    EXPECT_EQ(TIconFault::HotspotOutside, Problems[0].Fault);
    EXPECT_EQ("Icon #1: its hotspot 2, 40 lies outside its 16 x 16 image", Problems[0].Text);
    std::vector<std::string> Changes;
    TDirectIcon Repaired;
    // The repaired stream is loaded again, so the checks run on the rewritten bytes and show the
    // cursor type and untouched hotspot survive.
    Repaired.LoadFromStream(RepairIcon(Off, Changes));
    EXPECT_TRUE(CheckIcon(Repaired).empty());
    EXPECT_EQ(CursorResourceType, Repaired.Header()->idType);
    EXPECT_EQ(5, Repaired.DirEntry(0).wPlanes);
    EXPECT_EQ(15, Repaired.DirEntry(1).wBitCount);

    // With one hotspot for two images the write is refused and the reason goes to the warning
    // callback.
    Options.Hotspots.pop_back();
    std::string Warning;
    EXPECT_FALSE(WriteIcons(
        {&A, &B}, {&MA, &MB}, {0, 1}, 2, Stream, [&](const std::string& W) { Warning = W; }, Options));
    EXPECT_EQ("The cursor should hold 2 images but only 1 hotspots were given", Warning);
}
