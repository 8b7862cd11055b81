// Image operations around the readers and the resampler: registry look-ups and dialog
// filters, loading with its error texts, drawing icons, copying, centring and fitting.
#include "support/LibraryImageMakers.h"

#include "engine/Bitmap.h"
#include "engine/ImageWriters.h"
#include "engine/srGraphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace fixtures;

namespace {

// Look-ups ignore case and an optional leading dot, and unknown or empty extensions give null.
// RegisteredExtensions keeps registration order, which is not alphabetical: ged comes after wmf.
TEST(FormatRegistry, LooksUpExtensionsInAnyCaseWithOrWithoutTheDot) {
    ASSERT_NE(FindFileFormat("JPG"), nullptr);
    EXPECT_EQ(FindFileFormat(".Jpg"), FindFileFormat("jpg"));
    EXPECT_EQ(FindFileFormat("tiff")->ClassDescription, "Tagged image file format images");
    EXPECT_EQ(FindFileFormat("txt"), nullptr);
    EXPECT_EQ(FindFileFormat(""), nullptr);
    const std::vector<std::string> Extensions = RegisteredExtensions();
    ASSERT_EQ(Extensions.size(), 47u);
    EXPECT_EQ(Extensions.front(), "bmp");
    EXPECT_EQ(Extensions[2], "wmf");
    EXPECT_EQ(Extensions[43], "ged");
    EXPECT_EQ(Extensions[44], "webp");
    EXPECT_EQ(Extensions[45], "svg");
    EXPECT_EQ(Extensions[46], "svgz");
    EXPECT_EQ(FindFileFormat("WEBP")->DisplayDescription(), "WebP Image");
    EXPECT_EQ(FindFileFormat("svgz")->DisplayDescription(), "Compressed SVG Image");
}

TEST(FormatRegistry, OpenDialogFilterHasAllImagesFirstThenOneEntryPerExtension) {
    const std::vector<TFileFilterEntry> Entries = OpenDialogFilterEntries();
    ASSERT_EQ(Entries.size(), 44u);  // psp, pfr, tub and ged have no reader and are not offered
    EXPECT_EQ(Entries[0].Description, "All images");
    const std::vector<std::string>& All = Entries[0].Extensions;
    // 43 is the 47 registered extensions less the four without a reader. This combined list is
    // sorted alphabetically, while the entries after it keep registration order.
    ASSERT_EQ(All.size(), 43u);
    EXPECT_EQ(std::vector<std::string>(All.begin(), All.begin() + 10),
              std::vector<std::string>({"bmp", "bw", "cel", "cut", "dib", "emf", "eps", "fax", "gif", "icb"}));
    for (const char* Unreadable : {"psp", "pfr", "tub", "ged"})
        EXPECT_EQ(std::find(All.begin(), All.end(), Unreadable), All.end()) << Unreadable;
    EXPECT_TRUE(std::is_sorted(All.begin(), All.end()));
    using E = std::pair<std::string, std::vector<std::string>>;
    std::vector<E> Got;
    for (const TFileFilterEntry& Entry : Entries) Got.push_back({Entry.Description, Entry.Extensions});
    // Registration order, each format with its own description and extension.
    EXPECT_EQ(Got[1], E("Windows bitmaps", {"bmp"}));
    EXPECT_EQ(Got[4], E("Windows enhanced meta files", {"emf"}));
    EXPECT_EQ(Got[5], E("JFIF images", {"jfif"}));
    // Counted from the end, png is fourth, webp third and svgz last.
    EXPECT_EQ(Got[Got.size() - 4], E("Portable network graphic images", {"png"}));
    EXPECT_EQ(Got[Got.size() - 3], E("WebP Image", {"webp"}));
    EXPECT_EQ(Got.back(), E("Compressed SVG Image", {"svgz"}));
}

TEST(FormatRegistry, CompactFilterHasOneSortedEntryPerClass) {
    const std::vector<TFileFilterEntry> Classes = CompactFilterEntries();
    // There are 21 classes, each with its own extensions sorted, and their lists add up to the
    // number of registered extensions.
    ASSERT_EQ(Classes.size(), 21u);
    using Strings = std::vector<std::string>;
    EXPECT_EQ(Classes[0].Description, "Windows bitmaps");
    EXPECT_EQ(Classes[0].Extensions, Strings({"bmp", "dib", "msk", "rle"}));
    EXPECT_EQ(Classes[3].Description, "JPG images");
    EXPECT_EQ(Classes[3].Extensions, Strings({"jfif", "jpe", "jpeg", "jpg"}));
    EXPECT_EQ(Classes[9].Description, "SGI images");
    EXPECT_EQ(Classes[9].Extensions, Strings({"bw", "rgb", "rgba", "sgi"}));
    EXPECT_EQ(Classes.back().Extensions, Strings({"svg", "svgz"}));
    std::size_t Extensions = 0;
    for (const TFileFilterEntry& Class : Classes) Extensions += Class.Extensions.size();
    EXPECT_EQ(Extensions, RegisteredExtensions().size());
}

// Gives each test a private temporary folder, filled through Write and removed whole in TearDown.
class ImageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the run's random seed and the current test's name, so tests do not share
        // a folder.
        Folder = std::filesystem::temp_directory_path() /
                 ("tessora-srgraphics-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    // Writes Data unchanged, in binary mode, under Folder and returns the full path for the loader
    // calls.
    std::string Write(const std::string& Name, const Bytes& Data) const {
        const std::string Path = (Folder / Name).string();
        std::ofstream(Path, std::ios::binary)
            .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
        return Path;
    }
    std::filesystem::path Folder;
};

// An 8 x 8 three-channel RGB JPEG with every sample 200.
Bytes SmallJpeg() { return MakeJpeg({8, 8, 3, JCS_RGB}, Bytes(8 * 8 * 3, 200)); }

TEST_F(ImageFolder, LoadsByExtensionWithoutRegardToCase) {
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckName = [&](const char* Name) {
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        ASSERT_TRUE(LoadGraphicFile(Write(Name, SmallJpeg()), Graphic, Error)) << Name << ": " << Error;
        ASSERT_NE(Graphic, nullptr);
        EXPECT_EQ(Graphic->Image.Width(), 8);
        // A three-channel JPEG loads as 24 bits per pixel.
        EXPECT_EQ(Graphic->Image.PixelFormat(), pf24bit);
    };
    // The names differ only in the extension's case; each file holds the same JPEG.
    for (const char* Name : {"photo.JPG", "photo.jpg", "photo.Jpeg"}) {
        SCOPED_TRACE(Name);
        CheckName(Name);
    }
}

TEST_F(ImageFolder, LoadFailuresGiveTheirTextAndNoObject) {
    struct TCase {
        std::string Path, Error;
    };
    // Each case fails: wrong extension, missing file, a folder, and no extension at all. A valid
    // JPEG without an extension is still refused, so the extension and not the content picks the
    // reader. The last two cases have bytes that do not match their extension.
    const TCase Cases[] = {
        {Write("notes.txt", Bytes{'h', 'i'}), "Unsupported file format"},
        {(Folder / "missing.png").string(), "File do not exist"},
        {Folder.string(), "This is a folder, not an image file."},
        {Write("noextension", SmallJpeg()), "Unsupported file format"},
        {Write("broken.png", Bytes(100, 0x42)), "PNG: the file is not a PNG image."},
        {Write("empty.gif", Bytes()), "GIF: the file is not a GIF image."},
    };
    for (const TCase& Case : Cases) {
        // Graphic starts non-null so the check below shows that a failed load resets it to null.
        auto Graphic = std::make_unique<TGraphic>();
        std::string Error;
        EXPECT_FALSE(LoadGraphicFile(Case.Path, Graphic, Error)) << Case.Path;
        EXPECT_EQ(Error, Case.Error) << Case.Path;
        EXPECT_EQ(Graphic, nullptr) << Case.Path;
        TBitmap Target;
        // The bitmap loader fails on the same inputs; it gives no error text to check.
        EXPECT_FALSE(LoadImageAsBitmap(Case.Path, Target));
    }
}

TEST_F(ImageFolder, LoadImageAsBitmapAndLoadingFromAStream) {
    // Only pixel (5, 3) is set. The PNG round trip must keep both the 8-bit format and that red.
    TBitmap Source(6, 4, pf8bit);
    Source.SetPixel(5, 3, RGBToColor(255, 0, 0));
    const Bytes Png = EncodePng(Source);
    TBitmap Target;
    ASSERT_TRUE(LoadImageAsBitmap(Write("a.png", Png), Target));
    EXPECT_EQ(Target.PixelFormat(), pf8bit);
    EXPECT_EQ(Target.GetPixel(5, 3), RGBToColor(255, 0, 0));

    TMemoryStream Stream(Png);
    std::unique_ptr<TGraphic> Graphic;
    std::string Error;
    // The extension is given with a dot and in upper case, as in file names.
    EXPECT_TRUE(LoadGraphicFromStream(Stream, ".PNG", Graphic, Error));
    // An unsupported extension fails with the same text as the file loader gives.
    EXPECT_FALSE(LoadGraphicFromStream(Stream, ".txt", Graphic, Error));
    EXPECT_EQ(Error, "Unsupported file format");
}

TEST(GraphicToBitmap, DrawsIconsOverWhiteWithTheirMask) {
    TGraphic Icon;
    Icon.Kind = TGraphic::TKind::Icon;
    Icon.Image = TBitmap(3, 2, pf32bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* P = Icon.Image.ScanLine(y) + 4 * x;
            P[0] = 0, P[1] = 0, P[2] = 255, P[3] = 255;  // opaque red
        }
    // Byte 3 of pixel (2, 1) is its alpha.
    Icon.Image.ScanLine(1)[4 * 2 + 3] = 128;  // half-transparent red
    Icon.Mask = TBitmap(3, 2, pf1bit);
    for (int y = 0; y < 2; ++y) Icon.Mask.ScanLine(y)[0] = 0;  // every pixel opaque
    // In a 1-bit row the top bit is x = 0, so 0x40 marks only x = 1 as transparent.
    Icon.Mask.ScanLine(0)[0] = 0x40;                           // but (1, 0)

    TBitmap Target;
    ASSERT_TRUE(GraphicToBitmap(&Icon, Target));
    ASSERT_EQ(Target.Width(), 3);
    EXPECT_EQ(Target.GetPixel(0, 0), RGBToColor(255, 0, 0));
    // The masked pixel shows the white background.
    EXPECT_EQ(Target.GetPixel(1, 0), clWhite);
    // Alpha 128 over white: green and blue each become 255 * (255 - 128) / 255 = 127, while red
    // stays 255.
    EXPECT_EQ(Target.GetPixel(2, 1), RGBToColor(255, 127, 127));

    // Without any alpha the colours are taken as they are.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) Icon.Image.ScanLine(y)[4 * x + 3] = 0;
    // Pixel (2, 1) now has alpha 0 yet comes out pure red, so all-zero alpha is ignored rather
    // than read as fully transparent.
    ASSERT_TRUE(GraphicToBitmap(&Icon, Target));
    EXPECT_EQ(Target.GetPixel(2, 1), RGBToColor(255, 0, 0));
}

TEST(GraphicToBitmap, CopiesRasterImagesAndRefusesMetafilesAndNothing) {
    TGraphic Raster;
    Raster.Image = TBitmap(4, 4, pf8bit);
    TPalette Palette(256, TPaletteEntry{1, 2, 3, 0});
    Raster.Image.SetPalette(Palette);
    Raster.Image.SetTransparentColor(RGBToColor(9, 8, 7));
    TBitmap Target;
    ASSERT_TRUE(GraphicToBitmap(&Raster, Target));
    EXPECT_EQ(Target.PixelFormat(), pf8bit);
    EXPECT_EQ(Target.Palette(), Palette);
    // Only the low 24 bits, the colour itself, are compared.
    EXPECT_EQ(Target.TransparentColor() & 0xFFFFFF, RGBToColor(9, 8, 7));

    TGraphic Metafile;
    Metafile.Kind = TGraphic::TKind::Metafile;
    // A metafile and a null graphic both give false.
    EXPECT_FALSE(GraphicToBitmap(&Metafile, Target));
    EXPECT_FALSE(GraphicToBitmap(nullptr, Target));
}

TEST(DrawCentered, RoundsHalvesToEvenAndClipsLargerSources) {
    struct TCase {
        int Source, Target, Offset;
    };
    // The offset is (Target - Source) / 2 with halves rounded to even: 8.5 gives 8, 7.5 gives 8,
    // -0.5 gives 0, -1.5 gives -2 and 1.5 gives 2. A negative offset clips the source's top and
    // left.
    for (const TCase& Case :
         {TCase{15, 32, 8}, TCase{17, 32, 8}, TCase{33, 32, 0}, TCase{35, 32, -2}, TCase{1, 4, 2}}) {
        TBitmap Source(Case.Source, Case.Source, pf24bit), Target(Case.Target, Case.Target, pf24bit);
        Source.SetBrushColor(clBlack);
        Source.FillRect({0, 0, Case.Source, Case.Source});
        // At (2, 2) the marker stays inside the target even when two columns are clipped; a
        // 1-pixel source can only hold it at (0, 0).
        const int Marker = Case.Source > 2 ? 2 : 0;
        Source.SetPixel(Marker, Marker, RGBToColor(255, 0, 0));
        DrawCentered(Source, Target);
        const int At = Case.Offset + Marker;
        EXPECT_EQ(Target.GetPixel(At, At), RGBToColor(255, 0, 0)) << Case.Source << " on " << Case.Target;
        // With room to spare, the pixels just left and right of the source are the white fill.
        // When the source covers the target, its black reaches the far corner.
        if (Case.Offset > 0) {
            EXPECT_EQ(Target.GetPixel(Case.Offset - 1, Case.Offset), clWhite);
            EXPECT_EQ(Target.GetPixel(Case.Offset + Case.Source, Case.Offset), clWhite);
        } else {
            EXPECT_EQ(Target.GetPixel(Case.Target - 1, Case.Target - 1), clBlack);
        }
    }
}

TEST(Fitting, ShrinkSizes) {
    struct TCase {
        int W, H, BoxW, BoxH;
        bool Needed;
        int NewW, NewH;
    };
    // 100 x 50 into 32 gives 32 x 16. For 33 x 32, 32 * 32 / 33 = 31.03 becomes 31. For 1000 x 10,
    // 0.32 rows is held at 1. 30 x 20 and 32 x 32 already fit, so no shrink is needed.
    const TCase Cases[] = {{100, 50, 32, 32, true, 32, 16}, {1000, 10, 32, 32, true, 32, 1},
                           {30, 20, 32, 32, false, 0, 0},   {32, 32, 32, 32, false, 0, 0},
                           {50, 100, 48, 48, true, 24, 48}, {33, 32, 32, 32, true, 32, 31},
                           {10, 1000, 16, 16, true, 1, 16}};
    for (const TCase& C : Cases) {
        const TBitmap B(C.W, C.H, pf24bit);
        int W = 0, H = 0;
        EXPECT_EQ(GetShrinkSize(&B, C.BoxW, C.BoxH, W, H), C.Needed) << C.W << "x" << C.H;
        if (C.Needed) {
            EXPECT_EQ(std::make_pair(W, H), std::make_pair(C.NewW, C.NewH)) << C.W << "x" << C.H;
        }
    }
    int W = 0, H = 0;
    // A null or empty bitmap gives false.
    EXPECT_FALSE(GetShrinkSize(nullptr, 32, 32, W, H));
    const TBitmap Empty;
    EXPECT_FALSE(GetShrinkSize(&Empty, 32, 32, W, H));
}

TEST(Fitting, ZoomAndShrinkSizesAndFormats) {
    TBitmap Small(10, 5, pf8bit);
    // Zooming enlarges 10 x 5 to the box width with aspect kept, and the filter leaves 32 bits.
    ZoomBitmapToFit(Small, 32, 32, sfMitchell);
    EXPECT_EQ(std::make_pair(Small.Width(), Small.Height()), std::make_pair(32, 16));
    EXPECT_EQ(Small.PixelFormat(), pf32bit);

    TBitmap Wide(40, 10, pf8bit);
    // An image wider than the box is left unchanged, pixel format included.
    ZoomBitmapToFit(Wide, 32, 32, sfMitchell);
    EXPECT_EQ(std::make_pair(Wide.Width(), Wide.Height()), std::make_pair(40, 10));
    EXPECT_EQ(Wide.PixelFormat(), pf8bit);

    // No filter keeps the pixel format and palette; a filter gives 32 bits with alpha 0.
    TBitmap Indexed(40, 20, pf8bit);
    Indexed.SetBrushColor(RGBToColor(255, 0, 0));
    Indexed.FillRect({0, 0, 10, 10});
    // 40 x 20 into 16 x 16 gives 16 x 8. Without a filter the 8-bit format stays and the red
    // corner survives.
    ShrinkBitmapToFit(Indexed, 16, 16, sfNONE);
    EXPECT_EQ(std::make_pair(Indexed.Width(), Indexed.Height()), std::make_pair(16, 8));
    EXPECT_EQ(Indexed.PixelFormat(), pf8bit);
    EXPECT_EQ(Indexed.GetPixel(0, 0), RGBToColor(255, 0, 0));

    TBitmap Filtered(40, 20, pf8bit);
    ShrinkBitmapToFit(Filtered, 16, 16, sfLanczos3);
    ASSERT_EQ(Filtered.PixelFormat(), pf32bit);
    // Every alpha byte of the filtered result is 0.
    for (int y = 0; y < Filtered.Height(); ++y)
        for (int x = 0; x < Filtered.Width(); ++x) ASSERT_EQ(Filtered.ScanLine(y)[4 * x + 3], 0);

    // A reduction to one row is filtered like any other.
    TBitmap Strip(1000, 10, pf8bit);
    // 32 / 1000 * 10 is 0.32 rows, held at one row, and the result is still filtered to 32 bits.
    ShrinkBitmapToFit(Strip, 32, 32, sfMitchell);
    EXPECT_EQ(std::make_pair(Strip.Width(), Strip.Height()), std::make_pair(32, 1));
    EXPECT_EQ(Strip.PixelFormat(), pf32bit);
}

TEST(Fitting, StretchGraphicOfRasterAndIcon) {
    TGraphic Raster;
    Raster.Image = TBitmap(8, 8, pf4bit);
    TBitmap Target;
    // Stretching a raster keeps its 4-bit format without a filter and gives 32 bits with one.
    StretchGraphic(4, 4, sfNONE, Target, Raster);
    EXPECT_EQ(Target.PixelFormat(), pf4bit);
    StretchGraphic(4, 4, sfBox, Target, Raster);
    EXPECT_EQ(Target.PixelFormat(), pf32bit);

    TGraphic Icon;
    Icon.Kind = TGraphic::TKind::Icon;
    Icon.Image = TBitmap(8, 8, pf4bit);
    // An icon comes out at 24 bits even without a filter.
    StretchGraphic(16, 16, sfNONE, Target, Icon);
    EXPECT_EQ(Target.PixelFormat(), pf24bit);
    EXPECT_EQ(Target.Width(), 16);
}

TEST(CopyBitmap, TakesSizeFormatPaletteFlagsAndPixels) {
    TBitmap Source(5, 3, pf1bit);
    Source.SetPixel(4, 2, clBlack);
    Source.SetTransparentColor(clBlack);
    TBitmap Target(9, 9, pf24bit);
    // The target's own 9 x 9, 24-bit state is replaced by the source's size, format, monochrome
    // flag, declared transparent colour and pixels.
    CopyBitmap(Source, Target);
    EXPECT_EQ(Target.Width(), 5);
    EXPECT_EQ(Target.PixelFormat(), pf1bit);
    EXPECT_TRUE(Target.Monochrome());
    EXPECT_TRUE(Target.HasDeclaredTransparentColor());
    EXPECT_EQ(Target.GetPixel(4, 2), clBlack);
    // A pixel never set in the 1-bit source reads as white.
    EXPECT_EQ(Target.GetPixel(3, 2), clWhite);
}

}  // namespace
