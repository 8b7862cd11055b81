// The SVG reader: the drawing rendered at any box, aspect kept and centred on transparency,
// compressed files, and drawings that must not reach outside themselves.
#include "support/LibraryImageMakers.h"

#include "engine/Bitmap.h"
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "engine/formats/Readers.h"
#include "engine/formats/SvgLimits.h"
#include "engine/srGraphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

using ::testing::StartsWith;
using namespace fixtures;

namespace {

Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }

TGraphic Load(const Bytes& Data) {
    TGraphic Graphic;
    ReadSvg(Data.data(), Data.size(), Graphic);
    return Graphic;
}

std::string LoadError(const Bytes& Data) {
    try {
        Load(Data);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "no error";
}

Bytes Gzip(const Bytes& Data) {
    z_stream Z{};
    deflateInit2(&Z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes Out(compressBound(uLong(Data.size())) + 32);
    Z.next_in = const_cast<Bytef*>(Data.data());
    Z.avail_in = uInt(Data.size());
    Z.next_out = Out.data();
    Z.avail_out = uInt(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

std::uint8_t Alpha(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }
TColor Colour(const TBitmap& B, int X, int Y) { return B.GetPixel(X, Y) & 0xFFFFFF; }

// 40 x 20: red left half, blue right half.
const std::string TwoHalves = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<rect width="20" height="20" fill="#ff0000"/><rect x="20" width="20" height="20" fill="#0000ff"/></svg>)";

// Threads of this process, and processes started for it that are still there: its children
// and theirs, except the renderers' fork server, which serves every drawing of the program.
struct TLeftovers {
    int Threads = 0;
    int Processes = 0;
};

TLeftovers CountLeftovers() {
    TLeftovers Count;
    for ([[maybe_unused]] const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) ++Count.Threads;
    std::map<std::string, std::string> ParentOf;
    std::set<std::string> Servers;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc")) {
        const std::string Pid = Entry.path().filename().string();
        std::ifstream Status(Entry.path() / "status");
        for (std::string Line; std::getline(Status, Line);)
            if (Line.rfind("PPid:", 0) == 0) ParentOf[Pid] = Line.substr(Line.find_first_not_of(" \t", 5));
        std::ifstream CommandLine(Entry.path() / "cmdline");
        const std::string Arguments((std::istreambuf_iterator<char>(CommandLine)), std::istreambuf_iterator<char>());
        if (Arguments.find("--serve") != std::string::npos) Servers.insert(Pid);
    }
    const std::string Self = std::to_string(getpid());
    for (const auto& [Pid, Parent] : ParentOf) {
        const auto Grandparent = ParentOf.find(Parent);
        const bool Descendant = Parent == Self || (Grandparent != ParentOf.end() && Grandparent->second == Self);
        if (Descendant && !Servers.count(Pid)) ++Count.Processes;
    }
    return Count;
}

// Lowers the drawing limits for one test.
class TLimitsFor {
public:
    explicit TLimitsFor(const TSvgLimits& Limits) : FSaved(SvgLimits()) { SvgLimits() = Limits; }
    ~TLimitsFor() { SvgLimits() = FSaved; }

private:
    TSvgLimits FSaved;
};

// A chain of blurs of the whole box: seconds of work at any size on any machine.
std::string SlowDrawing(int Blurs) {
    std::string Svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="f">)";
    for (int i = 0; i < Blurs; ++i) Svg += R"(<feGaussianBlur stdDeviation="40"/>)";
    return Svg + R"svg(</filter><rect width="2000" height="2000" fill="red" filter="url(#f)"/></svg>)svg";
}

}  // namespace

TEST(SvgReader, RendersAtAnyBoxWithAspectKeptCentredOnTransparency) {
    const TGraphic G = Load(Text(TwoHalves));
    ASSERT_TRUE(G.Vector);
    EXPECT_DOUBLE_EQ(G.Vector->Width(), 40);
    EXPECT_DOUBLE_EQ(G.Vector->Height(), 20);
    ASSERT_EQ(G.Image.PixelFormat(), pf32bit);
    ASSERT_EQ(G.Image.Width(), 40);
    EXPECT_EQ(Colour(G.Image, 5, 10), RGBToColor(255, 0, 0));

    // A 16 x 16 box: the drawing becomes 16 x 8 at rows 4..11.
    const TBitmap Small = G.Vector->Render(16, 16);
    ASSERT_EQ(Small.Width(), 16);
    ASSERT_EQ(Small.Height(), 16);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(Alpha(Small, x, 0), 0) << x;
        EXPECT_EQ(Alpha(Small, x, 3), 0) << x;
        EXPECT_EQ(Alpha(Small, x, 4), 255) << x;
        EXPECT_EQ(Alpha(Small, x, 11), 255) << x;
        EXPECT_EQ(Alpha(Small, x, 12), 0) << x;
    }
    EXPECT_EQ(Colour(Small, 3, 8), RGBToColor(255, 0, 0));
    EXPECT_EQ(Colour(Small, 12, 8), RGBToColor(0, 0, 255));
    // Sharp at the seam: no resampling blur between the halves.
    EXPECT_EQ(Colour(Small, 7, 8), RGBToColor(255, 0, 0));
    EXPECT_EQ(Colour(Small, 8, 8), RGBToColor(0, 0, 255));
}

TEST(SvgReader, SizeComesFromTheViewBoxWhenWidthAndHeightAreMissingAndCompressedFilesLoad) {
    const std::string ViewBoxOnly =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 60"><rect width="30" height="60" fill="#00ff00"/></svg>)";
    const TGraphic G = Load(Gzip(Text(ViewBoxOnly)));
    ASSERT_TRUE(G.Vector);
    EXPECT_DOUBLE_EQ(G.Vector->Width(), 30);
    EXPECT_DOUBLE_EQ(G.Vector->Height(), 60);
    EXPECT_EQ(Colour(G.Image, 15, 30), RGBToColor(0, 255, 0));
    // Half-transparent fills come out straight, not premultiplied.
    const TGraphic Faint = Load(Text(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#ff8000" fill-opacity="0.5"/></svg>)"));
    EXPECT_NEAR(Alpha(Faint.Image, 1, 1), 128, 1);
    EXPECT_NEAR(int(Faint.Image.ScanLine(1)[4 + 2]), 255, 2);
    EXPECT_NEAR(int(Faint.Image.ScanLine(1)[4 + 1]), 128, 2);
}

TEST(SvgReader, LoadsNothingFromOutsideTheDrawing) {
    // A red picture beside the drawing, named relatively, absolutely, as a URL and by XInclude.
    TTempFile Red("red.png");
    Red.Write(MakePng({8, 8}, std::vector<Bytes>(8, [] {
                          Bytes Row;
                          for (int i = 0; i < 8; ++i) Row.insert(Row.end(), {255, 0, 0});
                          return Row;
                      }())));
    const std::string Name = std::filesystem::path(Red.Path()).filename().string();
    const std::string Svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        xmlns:xi="http://www.w3.org/2001/XInclude" width="8" height="8">
      <image xlink:href=")" +
                            Name + R"(" width="8" height="8"/>
      <image xlink:href="file://)" +
                            Red.Path() + R"(" width="8" height="8"/>
      <image href=")" + Red.Path() +
                            R"(" width="8" height="8"/>
      <image xlink:href="http://127.0.0.1:9/red.png" width="8" height="8"/>
      <text x="0" y="8" font-size="8"><xi:include href=")" +
                            Red.Path() + R"(" parse="text"/></text></svg>)";
    const TGraphic G = Load(Text(Svg));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Alpha(G.Image, x, y), 0) << x << "," << y;
}

TEST(SvgReader, DamagedNestedAndOversizedDrawingsFail) {
    EXPECT_THAT(LoadError(Text("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")), StartsWith("SVG:"));
    EXPECT_THAT(LoadError(Text("not a drawing")), StartsWith("SVG:"));
    EXPECT_THAT(LoadError(Bytes{0x1F, 0x8B, 8, 0, 1, 2, 3}), StartsWith("SVG:"));
    std::string Deep = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">";
    for (int i = 0; i < 2000; ++i) Deep += "<g>";
    for (int i = 0; i < 2000; ++i) Deep += "</g>";
    EXPECT_THAT(LoadError(Text(Deep + "</svg>")), StartsWith("SVG:"));
    // Compressed to a few hundred kilobytes, far more than any drawing once inflated.
    const std::string Head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><desc>";
    Bytes Huge = Text(Head);
    Huge.resize(Huge.size() + (33u << 20), ' ');
    EXPECT_EQ(LoadError(Gzip(Huge)), "SVG: the drawing is larger than 32 MB.");
}

// The SVG library stops its process when an internal assertion of it fails. Each of these
// drawings trips one (text placed at 1e30, a zero-sized tile, a tile moved far away); the
// reader reports them as unreadable, leaves no thread or process behind, and drawings read
// afterwards still render.
TEST(SvgReader, DrawingsThatBreakTheSvgLibraryFailWithoutEndingTheProgram) {
    const TLeftovers Before = CountLeftovers();
    const std::string Head = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)svg";
    const std::string TileFilter = R"svg(<rect width="50" height="50" filter="url(#f)"/></svg>)svg";
    const std::string Breaking[] = {
        Head + R"svg(<text x="1e30" y="1e30" font-size="1e30" letter-spacing="1e30">Hi</text></svg>)svg",
        Head + R"svg(<filter id="f"><feFlood x="0" y="0" width="0" height="0"/><feTile/></filter>)svg" + TileFilter,
        Head + R"svg(<filter id="f"><feOffset dx="1e9" dy="1e9" x="1e9" width="1"/><feTile/></filter>)svg" + TileFilter,
    };
    for (const std::string& Svg : Breaking)
        EXPECT_EQ(LoadError(Text(Svg)), "SVG: the drawing could not be rendered.") << Svg;
    const TLeftovers After = CountLeftovers();
    EXPECT_EQ(After.Threads, Before.Threads);
    EXPECT_EQ(After.Processes, Before.Processes);
    const TGraphic Later = Load(Text(TwoHalves));
    EXPECT_EQ(Colour(Later.Image, 5, 10), RGBToColor(255, 0, 0));
    EXPECT_EQ(Colour(Later.Image, 35, 5), RGBToColor(0, 0, 255));
}

// One budget covers reading a drawing and every render of it; past it, the renderer is gone
// and every further render fails at once with the same reason.
TEST(SvgReader, ADrawingThatPassesItsTimeBudgetIsStoppedAndNothingIsLeftRunning) {
    const TLeftovers Before = CountLeftovers();
    {
        const TLimitsFor Short({std::chrono::milliseconds(300)});
        EXPECT_EQ(LoadError(Text(SlowDrawing(200))), "SVG: the drawing took longer than 0.3 s to render.");
    }
    {
        // Quick at its own small size, slow at 2000 x 2000.
        const TLimitsFor Short({std::chrono::milliseconds(1000)});
        std::string Small = SlowDrawing(200);
        Small.replace(Small.find(R"(width="2000" height="2000">)"), 27,
                      R"(width="4" height="4" viewBox="0 0 2000 2000">)");
        const TGraphic G = Load(Text(Small));
        ASSERT_TRUE(G.Vector);
        for (int Attempt = 0; Attempt < 2; ++Attempt) {
            try {
                G.Vector->Render(2000, 2000);
                ADD_FAILURE() << "rendered";
            } catch (const ETessoraError& E) {
                EXPECT_STREQ(E.what(), "SVG: the drawing took longer than 1 s to render.");
            }
        }
    }
    const TLeftovers After = CountLeftovers();
    EXPECT_EQ(After.Threads, Before.Threads);
    EXPECT_EQ(After.Processes, Before.Processes);
}

TEST(SvgReader, DrawingsBeyondTheMemoryOrElementLimitsAreRefusedWithTheReason) {
    {
        const TLimitsFor Small({std::chrono::milliseconds(5000), 400});
        // A 16000 x 16000 box alone needs a gigabyte.
        const TGraphic G = Load(Text(TwoHalves));
        try {
            G.Vector->Render(16000, 16000);
            ADD_FAILURE() << "rendered";
        } catch (const ETessoraError& E) {
            EXPECT_STREQ(E.what(), "SVG: the drawing needs more memory than allowed.");
        }
    }
    std::string Many = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)";
    for (int i = 0; i < 1000; ++i) Many += "<g/>";
    Many += "</svg>";
    {
        const TLimitsFor Few({std::chrono::milliseconds(5000), 1024, 1000});
        EXPECT_EQ(LoadError(Text(Many)), "SVG: the drawing has more than 1000 elements.");
    }
    EXPECT_EQ(LoadError(Text(Many)), "no error");
}

TEST(SvgReader, IconsOfADrawingAreRenderedAtTheirSizeNotResampled) {
    // 40 x 20 into 16 x 16: the halves meet at column 8 of rows 4..11. Resampling the raster
    // blends the columns beside the seam; rendering at 16 x 8 keeps them pure.
    TTempFile Source("halves.svg");
    {
        std::ofstream Out(Source.Path(), std::ios::binary);
        Out << TwoHalves;
    }
    const std::string IconName = Source.Path().substr(0, Source.Path().size() - 4) + ".ico";
    TConvertSettings Settings;
    Settings.Sizes = {{16, 16}};
    Settings.Depths = TDstPixels{dp32bit};
    Settings.Transparency.Mode = tmAsIs;
    TTessoraConverter Converter({Source.Path()}, {}, Settings);
    Converter.Run();
    ASSERT_TRUE(Converter.SkippedFiles().empty());

    std::unique_ptr<TGraphic> Icon;
    std::string Error;
    const bool Loaded = LoadGraphicFile(IconName, Icon, Error);
    std::filesystem::remove(IconName);
    ASSERT_TRUE(Loaded) << Error;
    ASSERT_EQ(Icon->Image.Width(), 16);
    EXPECT_EQ(Colour(Icon->Image, 7, 8), RGBToColor(255, 0, 0));
    EXPECT_EQ(Colour(Icon->Image, 8, 8), RGBToColor(0, 0, 255));
    EXPECT_EQ(Colour(Icon->Image, 0, 4), RGBToColor(255, 0, 0));
    EXPECT_EQ(Colour(Icon->Image, 15, 11), RGBToColor(0, 0, 255));

    // The same pixels come out of the image maker for the 24-bit depth, which fits differently.
    const TGraphic G = Load(Text(TwoHalves));
    Settings.Depths = TDstPixels{dp24bit};
    const TIconImages Made = MakeIconImages(G.Image, Settings, {}, G.Vector.get());
    ASSERT_EQ(Made.Images.size(), 1u);
    for (int y = 4; y < 12; ++y) {
        EXPECT_EQ(Colour(Made.Images[0], 7, y), RGBToColor(255, 0, 0)) << y;
        EXPECT_EQ(Colour(Made.Images[0], 8, y), RGBToColor(0, 0, 255)) << y;
    }
}

TEST(SvgIcons, ADrawingAndItsLargeRasterHideTheSamePixels) {
    // At 16 px the square covers 80 % of its edge pixels and 64 % of its corners, so all of
    // them show; the faint line covers 30 % of its row and is hidden on both routes.
    const TGraphic G = Load(Text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">
        <rect x="2.2" y="2.2" width="11.6" height="11.6" fill="#208040"/>
        <rect x="2" y="15.35" width="12" height="0.3" fill="#208040"/></svg>)"));
    const TBitmap Raster = G.Vector->Render(256, 256);
    TConvertSettings Settings;
    Settings.Sizes = {{16, 16}};
    Settings.Depths = TDstPixels{dp32bit, dp8bit};
    Settings.Transparency.Mode = tmAsIs;
    const auto Shown = [](const TBitmap& Mask) {
        int Count = 0;
        for (int y = 0; y < Mask.Height(); ++y)
            for (int x = 0; x < Mask.Width(); ++x) Count += !RowBit(Mask.ScanLine(y), x);
        return Count;
    };
    for (const bool Soft : {false, true}) {
        Settings.SoftAlpha = Soft;
        const TIconImages Drawn = MakeIconImages(G.Image, Settings, {}, G.Vector.get());
        const TIconImages Resampled = MakeIconImages(Raster, Settings);
        for (std::size_t k = 0; k < Drawn.Images.size(); ++k) {
            SCOPED_TRACE(std::string(Soft ? "soft" : "hard") + " alpha, image " + std::to_string(k));
            EXPECT_EQ(Shown(Drawn.Masks[std::size_t(Drawn.MaskIndex[k])]), 144);
            EXPECT_EQ(Shown(Resampled.Masks[std::size_t(Resampled.MaskIndex[k])]), 144);
        }
    }
}
