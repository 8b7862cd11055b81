#include "cli/CliTestSupport.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsIcon.h"
#include "engine/srGraphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class CliAnalyze : public TCliTest {
protected:
    CliAnalyze() : TCliTest("cli-analyze-") {}

    TCliResult Run(const std::vector<std::string>& Args) const {
        std::vector<std::string> Words{"analyze"};
        Words.insert(Words.end(), Args.begin(), Args.end());
        return RunCli(Words);
    }

    // A two-image icon file (32-bit and 4-bit) saved in the test folder.
    std::string WriteSampleIcon(const std::string& Name, std::vector<std::uint8_t>* Bytes = nullptr) const {
        TBitmap True32(16, 16, pf32bit), Four(32, 32, pf4bit);
        for (int y = 0; y < 16; ++y) True32.SetPixel(y, y, RGBToColor(200, 10, 10));
        TBitmap Mask16(16, 16, pf1bit), Mask32(32, 32, pf1bit);
        for (int x = 0; x < 16; ++x) Mask16.SetPixel(x, 3, clBlack);
        TMemoryStream Stream;
        EXPECT_TRUE(WriteIcons({&True32, &Four}, {&Mask16, &Mask32}, {0, 1}, 2, Stream));
        if (Bytes) *Bytes = Stream.Bytes();
        const std::string Path = (FDir / Name).string();
        Stream.SaveToFile(Path);
        return Path;
    }

    static std::string Joined(const std::vector<std::string>& Lines) {
        std::string Text;
        for (const std::string& L : Lines) Text += L + "\n";
        return Text;
    }
};

}  // namespace

TEST_F(CliAnalyze, PrintsTheReportLineByLine) {
    const std::string Path = WriteSampleIcon("Sample.ICO");
    TDirectIcon Icon;
    Icon.LoadFromFile(Path);
    const TCliResult R = Run({Path});
    EXPECT_EQ(0, R.ExitCode) << R.Err;
    EXPECT_EQ(Joined(BuildIconReport(Icon)), R.Out);
    EXPECT_EQ("", R.Err);
}

TEST_F(CliAnalyze, DamagedFilePrintsWhatWasReadThenFails) {
    std::vector<std::uint8_t> Bytes;
    const std::string Path = WriteSampleIcon("damaged.ico", &Bytes);
    Bytes[6 + 16 + 12] = 0xFF;  // image 1's offset: 0x...FF beyond the end
    Bytes[6 + 16 + 15] = 0x7F;
    TMemoryStream(Bytes).SaveToFile(Path);
    TDirectIcon Icon;
    EXPECT_ANY_THROW(Icon.LoadFromFile(Path));
    ASSERT_EQ(1, Icon.ImageCount());

    const TCliResult R = Run({Path});
    EXPECT_EQ(3, R.ExitCode);
    EXPECT_EQ(Joined(BuildIconReport(Icon)), R.Out);
    EXPECT_THAT(R.Err, HasSubstr("Icon #1: image offset"));
    EXPECT_THAT(R.Err, HasSubstr("lies beyond the end of the file (" + std::to_string(Bytes.size()) + " bytes)"));
}

TEST_F(CliAnalyze, WritesOneImageAndItsMaskAsPng) {
    std::vector<std::uint8_t> Bytes;
    const std::string Path = WriteSampleIcon("two.ico", &Bytes);
    TDirectIcon Icon;
    Icon.LoadFromFile(Path);
    const std::string Report = Joined(BuildIconReport(Icon));  // before decoding moves the stream
    TBitmap Colour, Mask;
    Icon.ExtractImage(0, &Colour, nullptr, &Mask);

    const fs::path Out = FDir / "new folder";
    const TCliResult R = Run({Path, "--image", "0", "--out", Out.string()});
    ASSERT_EQ(0, R.ExitCode) << R.Err;
    EXPECT_THAT(R.Out, HasSubstr(Report));
    EXPECT_THAT(R.Out, HasSubstr((Out / "two-0-mask.png").string()));
    struct TPair {
        const char* File;
        const TBitmap* Expected;
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFile = [&](const TPair& P) {
        TBitmap Written;
        ASSERT_TRUE(LoadImageAsBitmap((Out / P.File).string(), Written));
        ASSERT_EQ(P.Expected->Width(), Written.Width());
        ASSERT_EQ(P.Expected->Height(), Written.Height());
        for (int y = 0; y < Written.Height(); ++y)
            for (int x = 0; x < Written.Width(); ++x)
                ASSERT_EQ(P.Expected->GetPixel(x, y), Written.GetPixel(x, y)) << x << "," << y;
    };
    for (const TPair& P : {TPair{"two-0.png", &Colour}, TPair{"two-0-mask.png", &Mask}}) {
        SCOPED_TRACE(P.File);
        CheckFile(P);
    }

    Bytes[6 + 16] = 0;  // image 1's directory width 0: nothing to write
    TMemoryStream(Bytes).SaveToFile(Path);
    const TCliResult Empty = Run({Path, "--image=1", "--out=" + Out.string()});  // the convert style of values
    EXPECT_EQ(3, Empty.ExitCode);
    EXPECT_THAT(Empty.Err, HasSubstr("Icon #1 is empty"));
}

TEST_F(CliAnalyze, UsageErrors) {
    const std::string Path = WriteSampleIcon("sample.ico");
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const std::vector<TCase> Cases = {
        {{}, "no icon file given"},
        {{(FDir / "picture.png").string()}, "is not an icon file"},
        {{Path, Path}, "only one icon file"},
        {{Path, "--image", "0"}, "--image and --out go together"},
        {{Path, "--image", "x", "--out", FDir.string()}, "invalid image number"},
        {{Path, "--image=", "--out", FDir.string()}, "invalid image number"},
        {{Path, "--bogus"}, "unknown option"},
        {{Path, "--image", "2", "--out", FDir.string()}, "there is no image #2"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        const TCliResult R = Run(C.Args);
        EXPECT_EQ(2, R.ExitCode);
        EXPECT_THAT(R.Err, HasSubstr(C.Message));
    }
}

TEST_F(CliAnalyze, AnIconWithNoImagesIsAFaultOfTheFile) {
    const std::string Path = (FDir / "none.ico").string();
    std::ofstream(Path, std::ios::binary).write("\0\0\1\0\0\0", 6);
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{Path}, std::vector<std::string>{Path, "--image=0", "--out", FDir.string()}}) {
        const TCliResult R = Run(Args);
        EXPECT_EQ(3, R.ExitCode) << Args.size();
        EXPECT_THAT(R.Out, HasSubstr("idCount : 0"));
        EXPECT_THAT(R.Err, HasSubstr("none.ico\" holds no images"));
    }
}

TEST_F(CliAnalyze, MissingFileFails) {
    const TCliResult R = Run({(FDir / "missing.ico").string()});
    EXPECT_EQ(3, R.ExitCode);
    EXPECT_EQ("", R.Out);
    EXPECT_THAT(R.Err, HasSubstr("missing.ico"));
}
