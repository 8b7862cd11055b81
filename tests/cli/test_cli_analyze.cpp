/*
 * Drives the analyze subcommand of the tessora-cli binary through TCliTest, which runs the binary
 * in a shell and returns its exit code and both output streams. Each test builds its icon files in
 * memory with WriteIcons, saves them to its own folder and often patches single bytes of the saved
 * file to cause one fault. Expected stdout comes from BuildIconReport applied in-process to a
 * TDirectIcon loaded from the same file, so the binary and the library must agree line for line.
 * The exit codes follow one scheme: 0 for success, 1 for faults found by --check, 2 for usage
 * errors and 3 for unreadable or empty input.
 */
#include "cli/CliTestSupport.h"
#include "engine/ImageWriters.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsIcon.h"
#include "engine/srGraphics.h"
#include "support/IconFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
    // Each test folder name starts with cli-analyze- followed by the test name.
    CliAnalyze() : TCliTest("cli-analyze-") {}

    // Puts the analyze subcommand first, so Args holds only that subcommand's own words.
    TCliResult Run(const std::vector<std::string>& Args) const {
        std::vector<std::string> Words{"analyze"};
        Words.insert(Words.end(), Args.begin(), Args.end());
        return RunCli(Words);
    }

    // A two-image icon file (32-bit and 4-bit) saved in the test folder.
    std::string WriteSampleIcon(const std::string& Name, std::vector<std::uint8_t>* Bytes = nullptr) const {
        // A diagonal of red pixels on a 16x16 32-bit image plus a 32x32 4-bit image; the 16x16
        // mask gets a black row at y = 3.
        TBitmap True32(16, 16, pf32bit), Four(32, 32, pf4bit);
        for (int y = 0; y < 16; ++y) True32.SetPixel(y, y, RGBToColor(200, 10, 10));
        TBitmap Mask16(16, 16, pf1bit), Mask32(32, 32, pf1bit);
        for (int x = 0; x < 16; ++x) Mask16.SetPixel(x, 3, clBlack);
        TMemoryStream Stream;
        EXPECT_TRUE(WriteIcons({&True32, &Four}, {&Mask16, &Mask32}, {0, 1}, 2, Stream));
        // Bytes receives the file's bytes so that a test can patch them and save them again over
        // Path.
        if (Bytes) *Bytes = Stream.Bytes();
        const std::string Path = (FDir / Name).string();
        Stream.SaveToFile(Path);
        return Path;
    }

    // Ends every line with a newline, the last one included, to match the binary's stdout.
    static std::string Joined(const std::vector<std::string>& Lines) {
        std::string Text;
        for (const std::string& L : Lines) Text += L + "\n";
        return Text;
    }
};

}  // namespace

TEST_F(CliAnalyze, PrintsTheReportLineByLine) {
    // The run succeeds, so the upper-case extension is still accepted as an icon file.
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
    // 6 + 16 is where image 1's 16-byte directory entry starts, and bytes 12 to 15 of that entry
    // hold the offset; setting the lowest byte to 0xFF and the highest to 0x7F makes the offset
    // far larger than the file.
    Bytes[6 + 16 + 15] = 0x7F;
    TMemoryStream(Bytes).SaveToFile(Path);
    TDirectIcon Icon;
    // Loading throws after image 0 has been read, so the in-process report covers one image only.
    EXPECT_ANY_THROW(Icon.LoadFromFile(Path));
    ASSERT_EQ(1, Icon.ImageCount());

    const TCliResult R = Run({Path});
    EXPECT_EQ(3, R.ExitCode);
    // The binary prints that partial report on stdout, names the bad offset on stderr and exits
    // with 3.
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
    // The colour and mask images of image 0, decoded in-process, are the reference for the PNG
    // files.
    Icon.ExtractImage(0, &Colour, nullptr, &Mask);

    // The output folder does not exist yet and has a space in its name; the successful run creates
    // it.
    const fs::path Out = FDir / "new folder";
    const TCliResult R = Run({Path, "--image", "0", "--out", Out.string()});
    ASSERT_EQ(0, R.ExitCode) << R.Err;
    EXPECT_THAT(R.Out, HasSubstr(Report));
    // Output files are named after the icon's stem and the image number, with -mask added for the
    // mask.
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
    // SCOPED_TRACE labels any failure with the file it concerns.
    for (const TPair& P : {TPair{"two-0.png", &Colour}, TPair{"two-0-mask.png", &Mask}}) {
        SCOPED_TRACE(P.File);
        CheckFile(P);
    }

    Bytes[6 + 16] = 0;  // image 1's directory width 0: nothing to write
    TMemoryStream(Bytes).SaveToFile(Path);
    const TCliResult Empty = Run({Path, "--image=1", "--out=" + Out.string()});  // the convert style of values
    // An empty image is a fault of the file, not of the command line, so the exit code is 3.
    EXPECT_EQ(3, Empty.ExitCode);
    EXPECT_THAT(Empty.Err, HasSubstr("Icon #1 is empty"));
}

TEST_F(CliAnalyze, UsageErrors) {
    const std::string Path = WriteSampleIcon("sample.ico");
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    // Every case is rejected with exit code 2 before anything is read or written. picture.png does
    // not even exist, yet the error concerns its kind rather than its absence, which a missing
    // .ico reports with code 3. The sample icon holds only images 0 and 1, so #2 is out of range.
    const std::vector<TCase> Cases = {
        {{}, "no icon file given"},
        {{(FDir / "picture.png").string()}, "is not an icon or cursor file"},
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
    // These six bytes form an icon header whose image count is zero, as the idCount line checked
    // below shows.
    std::ofstream(Path, std::ios::binary).write("\0\0\1\0\0\0", 6);
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{Path}, std::vector<std::string>{Path, "--image=0", "--out", FDir.string()}}) {
        const TCliResult R = Run(Args);
        // Args.size() tells the two runs apart in a failure message.
        EXPECT_EQ(3, R.ExitCode) << Args.size();
        EXPECT_THAT(R.Out, HasSubstr("idCount : 0"));
        EXPECT_THAT(R.Err, HasSubstr("none.ico\" holds no images"));
    }
}

TEST_F(CliAnalyze, MissingFileFails) {
    const TCliResult R = Run({(FDir / "missing.ico").string()});
    EXPECT_EQ(3, R.ExitCode);
    // Nothing is printed on stdout when the file cannot be opened.
    EXPECT_EQ("", R.Out);
    EXPECT_THAT(R.Err, HasSubstr("missing.ico"));
}

TEST_F(CliAnalyze, CheckPassesOnEveryIconTessoraWrites) {
    TBitmap Disc, DiscMask;
    // A 300-pixel disc image saved as PNG is the source for every conversion.
    DiscImage(300, Disc, DiscMask);
    const std::string Source = (FDir / "disc.png").string();
    SavePng(Disc, Source);
    // Each run converts with a different set of sizes, depths and options into the out folder.
    const std::vector<std::vector<std::string>> Runs = {
        {"-s", "256,64,48,32,24,20,16", "-d", "32,24,8,gray,4,1"},
        {"-s", "256,48,16", "-d", "32,8", "--png256", "--hard-alpha", "-f", "lanczos3"},
        {"-s", "asis,48", "-d", "asis", "-t", "none", "--linear", "--separate"},
    };
    for (const std::vector<std::string>& Options : Runs) {
        // Options[1] is the size list, which names each run in failure messages.
        SCOPED_TRACE(Options[1]);
        std::vector<std::string> Args{"convert", "-q", "-o", (FDir / "out").string()};
        Args.insert(Args.end(), Options.begin(), Options.end());
        Args.push_back(Source);
        ASSERT_EQ(0, RunCli(Args).ExitCode);
        std::vector<std::string> Check{"--check"};
        // Every file the conversion wrote is checked in a single --check call.
        for (const auto& File : fs::directory_iterator(FDir / "out")) Check.push_back(File.path().string());
        const TCliResult R = Run(Check);
        EXPECT_EQ(0, R.ExitCode) << R.Out << R.Err;
        // --check prints exactly one stdout line per checked file.
        EXPECT_EQ(Check.size() - 1, std::size_t(std::count(R.Out.begin(), R.Out.end(), '\n'))) << R.Out;
        EXPECT_THAT(R.Out, HasSubstr("disc.ico: no problems found"));
        // The out folder is removed so that the next run checks only its own files.
        fs::remove_all(FDir / "out");
    }
}

TEST_F(CliAnalyze, CheckNamesTheFaultsAndRepairMendsThem) {
    // Small before large, and a mask that hides nothing: two faults readers trip over.
    TBitmap Small, SmallMask, Large, LargeMask;
    DiscImage(16, Small, SmallMask);
    DiscImage(32, Large, LargeMask);
    // Every byte of each mask row is zeroed, stride padding included, so the mask no longer agrees
    // with the image's alpha channel.
    for (int y = 0; y < 32; ++y) std::memset(LargeMask.ScanLine(y), 0, LargeMask.RowStride());
    TMemoryStream Stream;
    ASSERT_TRUE(WriteIcons({&Small, &Large}, {&SmallMask, &LargeMask}, {0, 1}, 2, Stream));
    const std::string Faulty = (FDir / "faulty.ico").string();
    Stream.SaveToFile(Faulty);
    TBitmap GoodLarge, GoodLargeMask;
    DiscImage(32, GoodLarge, GoodLargeMask);
    TMemoryStream CleanStream;
    // The clean file holds the same kinds of images with the larger first, and the large image
    // keeps its own mask.
    ASSERT_TRUE(WriteIcons({&GoodLarge, &Small}, {&GoodLargeMask, &SmallMask}, {0, 1}, 2, CleanStream));
    const std::string Clean = (FDir / "clean.ico").string();
    CleanStream.SaveToFile(Clean);

    const TCliResult Checked = Run({"--check", Faulty, Clean});
    // One faulty file among those checked makes --check exit with 1, while each file still gets
    // its own lines.
    EXPECT_EQ(1, Checked.ExitCode);
    EXPECT_THAT(Checked.Out, HasSubstr(Faulty + ": Icon #0: it comes before icon #1: for 24 px Windows enlarges"));
    EXPECT_THAT(Checked.Out, HasSubstr(Faulty + ": Icon #1: its AND mask disagrees with its alpha channel at"));
    EXPECT_THAT(Checked.Out, HasSubstr(Clean + ": no problems found"));

    const TCliResult Picked = Run({"--pick", Faulty});
    EXPECT_EQ(0, Picked.ExitCode);
    // --pick shows which image serves each size: for 24 px the 16x16 image #0 is enlarged.
    EXPECT_THAT(Picked.Out, HasSubstr("    24  #0 16x16 32-bit (enlarged)"));
    EXPECT_THAT(Picked.Out, HasSubstr("    32  #1 32x32 32-bit"));

    const std::string Before = ReadText(Faulty);
    const std::string Mended = (FDir / "mended.ico").string();
    const TCliResult Repaired = RunCli({"repair", Faulty, Mended});
    EXPECT_EQ(0, Repaired.ExitCode) << Repaired.Err;
    EXPECT_THAT(Repaired.Out, HasSubstr("Fixed: Icon #1: its AND mask disagrees"));
    EXPECT_THAT(Repaired.Out, HasSubstr("Fixed: images put larger first"));
    // Repairing into a new file leaves the source bytes unchanged.
    EXPECT_TRUE(Before == ReadText(Faulty));
    EXPECT_EQ(0, Run({"--check", Mended}).ExitCode);

    // Never over the file itself unless asked.
    const TCliResult Same = RunCli({"repair", Faulty, (FDir / "." / "faulty.ico").string()});
    // The path through "." names the faulty file itself, and the refusal is a usage error with
    // exit code 2.
    EXPECT_EQ(2, Same.ExitCode);
    EXPECT_THAT(Same.Err, HasSubstr("replaced only with --in-place"));
    std::filesystem::create_symlink(Faulty, FDir / "link.ico");  // nor through a link to it
    // A symbolic link to the source is refused in the same way.
    EXPECT_EQ(2, RunCli({"repair", Faulty, (FDir / "link.ico").string()}).ExitCode);
    EXPECT_TRUE(Before == ReadText(Faulty));
    EXPECT_EQ(0, RunCli({"repair", "--in-place", Faulty}).ExitCode);
    // --in-place produces the same bytes as the repair into mended.ico.
    EXPECT_TRUE(ReadText(Mended) == ReadText(Faulty));

    // A clean file is copied as it is.
    const TCliResult Copied = RunCli({"repair", Clean, (FDir / "copy.ico").string()});
    EXPECT_EQ(0, Copied.ExitCode);
    EXPECT_THAT(Copied.Out, HasSubstr("nothing to repair"));
    EXPECT_TRUE(ReadText(Clean) == ReadText(FDir / "copy.ico"));
}

TEST_F(CliAnalyze, RepairOfAnUnreadableFileWritesNothing) {
    std::vector<std::uint8_t> Bytes;
    const std::string Path = WriteSampleIcon("broken.ico", &Bytes);
    Bytes[6 + 16 + 12] = 0xFF;  // image 1 beyond the end
    Bytes[6 + 16 + 15] = 0x7F;
    TMemoryStream(Bytes).SaveToFile(Path);
    const TCliResult Checked = Run({"--check", Path});
    EXPECT_EQ(1, Checked.ExitCode);
    EXPECT_THAT(Checked.Out, HasSubstr("Icon #1: image offset"));
    // --check reports the offset fault with exit code 1, but repair refuses with 3 and creates no
    // output file.
    const TCliResult R = RunCli({"repair", Path, (FDir / "out.ico").string()});
    EXPECT_EQ(3, R.ExitCode);
    EXPECT_THAT(R.Err, HasSubstr("cannot be read; repairing it would lose them"));
    EXPECT_FALSE(fs::exists(FDir / "out.ico"));
    // A missing file given to --check gives exit code 3, not the 1 used for faults found.
    EXPECT_EQ(3, Run({"--check", (FDir / "missing.ico").string()}).ExitCode);
}
