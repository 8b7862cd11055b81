/*
 * End-to-end tests of the command-line tool's convert, formats and analyze commands. Each test
 * builds source pictures in the fixture's folder FDir with MakePicture, runs the tool through Run,
 * then checks the exit code, the stdout and stderr text, and the files written. Written files are
 * read back with TDirectIcon and TQuickPixel or, for macOS icons and favicon sets, by a Python
 * script using Pillow. The exit codes the tests expect are 0 for success, 1 when some source was
 * skipped, 2 for a usage error and 3 for an error that ends the run. Several tests repeat a run
 * with one job and with more, then compare the output files or logs to show that parallel work
 * gives the same result.
 */
#include "cli/CliTestSupport.h"
#include "engine/ImageWriters.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsQuickPixel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Every file below Folder with its bytes, by path relative to Folder.
std::map<std::string, std::string> FolderContents(const fs::path& Folder) {
    // An ordered map, so comparing two results compares the sorted set of names and each file's
    // bytes, whatever order the directory walk returned.
    std::map<std::string, std::string> Files;
    // Only regular files get an entry; folders add nothing, so an empty subfolder leaves the map
    // unchanged.
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        if (Entry.is_regular_file()) Files[fs::relative(Entry.path(), Folder).string()] = ReadText(Entry.path());
    return Files;
}

// Opaque mask rows ('0') and transparent ones ('1') of image Index of an icon file.
std::vector<std::string> IconMaskRows(const fs::path& File, int Index) {
    TDirectIcon Icon;
    // The helper does not check that the load succeeded; a missing or broken file shows up later
    // as wrong rows in the calling test's comparison.
    Icon.LoadFromFile(File.string());
    TBitmap Colour, Mask;
    // The second slot is passed as nullptr; only the colour bitmap and the mask are requested.
    Icon.ExtractImage(Index, &Colour, nullptr, &Mask);
    TQuickPixel Bits(Mask);
    std::vector<std::string> Rows;
    for (int y = 0; y < Mask.Height(); ++y) {
        std::string Row;
        // One character per pixel, left to right, so a 16 x 16 image gives 16 strings of 16
        // characters each.
        for (int x = 0; x < Mask.Width(); ++x) Row += Bits.GetBit(x, y) ? '1' : '0';
        Rows.push_back(Row);
    }
    return Rows;
}

// Test fixture; the base TCliTest receives the prefix string and provides FDir, RunCli, ReadText
// and the other helpers used below.
class CliConvert : public TCliTest {
protected:
    CliConvert() : TCliTest("cli-convert-") {}

    // A thin const wrapper, so each test states its arguments inline as Run({...}).
    TCliResult Run(const std::vector<std::string>& Args) const { return RunCli(Args); }

    // A PNG picture: white background with a square of Color in the middle.
    std::string MakePicture(const std::string& Name, int W, int H, TColor Color, TPixelFormat Format = pf24bit) const {
        // Format defaults to 24-bit; callers in this file pass only the name, size and colour.
        TBitmap Bitmap(W, H, Format);
        TQuickPixel Pixels(Bitmap);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The square covers the middle half on each axis. For W = 16 that is x from 4 up
                // to 11, so 8 of 16 columns; for 100 x 80 it is x 25..74 and y 20..59.
                const bool Inside = x >= W / 4 && x < W - W / 4 && y >= H / 4 && y < H - H / 4;
                // Setting the top byte makes every pixel fully opaque (the alpha byte is read as
                // the value shifted right by 24 in the soft-edge test). Any transparency in an
                // icon therefore comes from the tool's own modes.
                Pixels.SetColor(x, y, (Inside ? Color : clWhite) | 0xFF000000u);
            }
        const fs::path File = FDir / Name;
        // Creates subfolders such as "in" or "src/x", so names with a path work.
        fs::create_directories(File.parent_path());
        SavePng(Bitmap, File.string());
        return File.string();
    }
};

// Checks --version and --help output, then a list of malformed command lines that must each be
// refused as usage errors.
TEST_F(CliConvert, HelpVersionAndUsageErrors) {
    const TCliResult Version = Run({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_EQ(Version.Out, std::string("tessora-cli ") + TESSORA_VERSION + "\n");
    const TCliResult Help = Run({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_THAT(Help.Out, HasSubstr("--progress-log FILE"));

    const std::string Pic = MakePicture("p.png", 8, 8, clBlack);
    // Each entry is one full argument list. Cases include empty and repeated size lists, zero or
    // negative numbers, unknown names and a colour with a non-hex digit, as well as options that
    // take no value given one, options missing their value, and an extra argument to formats.
    const std::vector<std::vector<std::string>> Bad = {
        {},
        {"frobnicate"},
        {"convert"},
        {"convert", "-s", "0", Pic},
        {"convert", "--sizes=0x16", Pic},
        {"convert", "-s", "32,,16", Pic},
        {"convert", "-d", "7", Pic},
        {"convert", "-t", "purple", Pic},
        {"convert", "-t", "#12345G", Pic},
        {"convert", "-f", "cubic", Pic},
        {"convert", "-j", "0", Pic},
        {"convert", "--max-pixels", "0", Pic},
        {"convert", "--max-pixels=269", Pic},
        {"convert", "-o"},
        {"convert", "--no-one-file", Pic},
        {"convert", "--separate=yes", Pic},
        {"convert", "--colour", Pic},
        {"convert", "--hotspot", "3", Pic},
        {"convert", "--hotspot=-1,2", Pic},
        {"convert", "--hotspot", "1,x", Pic},
        {"convert", "--cursor=yes", Pic},
        {"convert", "--sharpen=5", Pic},
        {"convert", "--sharpen=x", Pic},
        {"convert", "--sharpen=", Pic},
        {"formats", "extra"},
    };
    for (const auto& Args : Bad) {
        const TCliResult R = Run(Args);
        // Exit code 2 and a non-empty stderr are required for every case; the printed arguments
        // name the failing row.
        EXPECT_EQ(R.ExitCode, 2) << ::testing::PrintToString(Args);
        EXPECT_FALSE(R.Err.empty()) << ::testing::PrintToString(Args);
    }
    // No refused command may have produced an icon for the picture.
    EXPECT_FALSE(fs::exists(FDir / "p.ico"));
}

TEST_F(CliConvert, MaxPixelsRaisesOrLowersTheSourceLimit) {
    // 1500 x 1000 is 1,500,000 pixels, reported as 1.5 megapixels, so the option's value counts
    // megapixels.
    const std::string Pic = MakePicture("wide.png", 1500, 1000, clBlack);  // 1.5 megapixels
    const TCliResult Refused = Run({"convert", "-q", "--max-pixels", "1", Pic});
    EXPECT_EQ(Refused.ExitCode, 1);
    EXPECT_THAT(Refused.Err, HasSubstr("The image is 1.5 megapixels; the limit is 1 (see --max-pixels)"));
    EXPECT_FALSE(fs::exists(FDir / "wide.ico"));
    // A limit of 2 is above 1.5, so the same picture now converts.
    EXPECT_EQ(Run({"convert", "-q", "--max-pixels=2", Pic}).ExitCode, 0);
    EXPECT_TRUE(fs::exists(FDir / "wide.ico"));
}

// The formats command prints one line per reader: the name padded to a fixed column, then a
// description.
TEST_F(CliConvert, FormatsListsTheRegistry) {
    const TCliResult R = Run({"formats"});
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_THAT(R.Out, HasSubstr("png   Portable network graphic images\n"));
    EXPECT_THAT(R.Out, HasSubstr("jpeg  JPEG images\n"));
}

TEST_F(CliConvert, DefaultsAndChosenSizesDepthsAndOutputs) {
    const std::string Pic = MakePicture("in/photo.png", 100, 80, RGBToColor(0, 0, 255));
    // With no options, one icon of five 32-bit images, 64 down to 16, is written next to the
    // source.
    ASSERT_EQ(Run({"convert", Pic}).ExitCode, 0);
    TDirectIcon Icon;
    Icon.LoadFromFile((FDir / "in/photo.ico").string());
    ASSERT_EQ(Icon.ImageCount(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Icon.DirEntry(k).bWidth, (std::vector<int>{64, 48, 32, 24, 16})[std::size_t(k)]);
        EXPECT_EQ(Icon.DirEntry(k).wBitCount, 32);
    }

    // Two sizes times two depths with --separate and --no-one-file give exactly four files and no
    // combined icon. "asis" keeps the source size of 100 x 80, and depth 8 appears in the name as
    // "256".
    const TCliResult R = Run({"convert", "-q", "--sizes", "asis,20x10", "-d", "8,32", "--separate", "--no-one-file",
                              "-o", (FDir / "out/deep").string(), "--filter=none", Pic});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    std::vector<std::string> Names;
    // The map's key order yields the names in sorted order, which the expected list matches.
    for (const auto& [Name, Bytes] : FolderContents(FDir / "out")) Names.push_back(Name);
    EXPECT_EQ(Names, (std::vector<std::string>{"deep/photo_100x80x256.ico", "deep/photo_100x80x32b.ico",
                                               "deep/photo_20x10x256.ico", "deep/photo_20x10x32b.ico"}));
}

// Without --quiet a run ends with one line that sums it up.
TEST_F(CliConvert, ARunEndsWithASummaryLine) {
    const std::string Good = MakePicture("good.png", 20, 20, RGBToColor(0, 0, 255));
    const std::string Other = MakePicture("other.png", 20, 20, RGBToColor(0, 255, 0));
    // Only the first four bytes of a PNG signature, so this source fails to load and counts as
    // skipped.
    std::ofstream(FDir / "broken.png", std::ios::binary) << "\x89PNG";
    const TCliResult R = Run({"convert", "-s", "32,16", Good, Other, (FDir / "broken.png").string()});
    EXPECT_EQ(R.ExitCode, 1) << R.Err;
    // The search starts at size - 2 to pass over the final newline. For Err "a\nb\n" (size 4),
    // rfind('\n', 2) is 1 and the substring is "b\n".
    const std::string Last = R.Err.substr(R.Err.rfind('\n', R.Err.size() - 2) + 1);
    // Two good sources each give one icon and the broken one is skipped, so the counts are 2, 1
    // and 2, followed by the elapsed time.
    EXPECT_TRUE(Last.starts_with("tessora-cli: 2 converted, 1 skipped, 2 icons written in ")) << R.Err;
    EXPECT_TRUE(Last.ends_with(" s\n")) << R.Err;
    // With -q the summary line is suppressed and a clean run leaves stderr empty.
    EXPECT_EQ(Run({"convert", "-q", Good}).Err, "");
}

// A square size above 255 is clamped like a custom one, not refused.
TEST_F(CliConvert, SidesAbove255AreClampedWithANote) {
    const std::string Pic = MakePicture("wide.png", 40, 20, RGBToColor(0, 0, 255));
    // Each side is capped separately: 300x100 becomes 255x100, 20x999 becomes 20x255 and 300
    // becomes 255x255, while 16 needs no note. The entries keep the order of the list.
    const TCliResult R = Run({"convert", "-q", "-s", "300x100,20x999,16,300", Pic});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err, "tessora-cli convert: size \"300x100\" clamped to 255x100 (each side is at most 255)\n"
                     "tessora-cli convert: size \"20x999\" clamped to 20x255 (each side is at most 255)\n"
                     "tessora-cli convert: size \"300\" clamped to 255x255 (each side is at most 255)\n");
    TDirectIcon Icon;
    Icon.LoadFromFile((FDir / "wide.ico").string());
    // Entry 2 is the untouched 16 x 16 image, so only entries 0, 1 and 3 are checked.
    ASSERT_EQ(Icon.ImageCount(), 4);
    EXPECT_EQ(Icon.DirEntry(3).bWidth, 255);
    EXPECT_EQ(Icon.DirEntry(3).bHeight, 255);
    EXPECT_EQ(Icon.DirEntry(0).bWidth, 255);
    EXPECT_EQ(Icon.DirEntry(0).bHeight, 100);
    EXPECT_EQ(Icon.DirEntry(1).bWidth, 20);
    EXPECT_EQ(Icon.DirEntry(1).bHeight, 255);
}

TEST_F(CliConvert, LargeImagesArePngOnlyAt32BitsAndWhenAsked) {
    const std::string Pic = MakePicture("big.png", 300, 200, RGBToColor(0, 128, 255));
    // Same order as the -d list, so entry 5 + i has depth Depths[i].
    const std::vector<int> Depths{32, 24, 8, 4, 1};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckCoding = [&](bool Png) {
        std::vector<std::string> Args{
            "convert", "-q", "-s", "16,256", "-d", "32,24,8,4,1", "-o", (FDir / "out").string(), Pic};
        // Inserted straight after "convert", so the flag comes before the output path and the
        // source.
        if (Png) Args.insert(Args.begin() + 1, "--png256");
        const TCliResult R = Run(Args);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string File = (FDir / "out/big.ico").string();
        TDirectIcon Icon;
        Icon.LoadFromFile(File);
        // Two sizes times five depths make 10 entries. Entries 0..4 are the 16 px images and 5..9
        // the 256 px images.
        ASSERT_EQ(Icon.ImageCount(), 10);
        std::ifstream In(File, std::ios::binary);
        // The whole icon file, read so a PNG entry's header can be inspected at its directory
        // offset.
        const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        for (int k = 5; k < 10; ++k) {
            SCOPED_TRACE("depth " + std::to_string(Depths[std::size_t(k - 5)]));
            // In the ICO directory a width or height byte of 0 stands for 256.
            EXPECT_EQ(Icon.DirEntry(k).bWidth, 0);
            EXPECT_EQ(Icon.DirEntry(k).bHeight, 0);
            // Windows draws only 32-bit RGBA right as a PNG entry; every other depth is a bitmap.
            const bool PngEntry = Png && k == 5;
            // 40 is the size of a BITMAPINFOHEADER, which starts every bitmap entry; a PNG entry
            // starts with the PNG signature instead.
            EXPECT_EQ(Icon.BitmapInfo(k).biSize == 40, !PngEntry);
            if (PngEntry) {
                const std::size_t Offset = Icon.DirEntry(k).dwImageOffset;
                // Guards the reads at Offset + 24 and Offset + 25 below.
                ASSERT_LT(Offset + 25, Bytes.size());
                EXPECT_EQ(std::string(Bytes.data() + Offset + 1, 3), "PNG");
                // In a PNG file, byte 24 is the IHDR bit depth and byte 25 its colour type: 8-byte
                // signature, 4-byte length, 4-byte type, 4-byte width and 4-byte height come
                // first.
                EXPECT_EQ(int(Bytes[Offset + 24]), 8) << "bit depth";
                EXPECT_EQ(int(Bytes[Offset + 25]), 6) << "colour type RGBA";
            }
            TBitmap Colour, Mask;
            Icon.ExtractImage(k, &Colour, nullptr, &Mask);
            ASSERT_EQ(Colour.Width(), 256);
            ASSERT_EQ(Mask.Height(), 256);
            // Only entry 5, the first depth in the list (32), has its centre colour compared.
            if (k == 5) {
                EXPECT_EQ(Colour.GetPixel(128, 128) & 0xFFFFFF, RGBToColor(0, 128, 255));
            }
            // 300 x 200 shrunk to 256 x 171: transparent bands above and below.
            EXPECT_TRUE((Mask.ScanLine(0)[0] & 0x80) != 0);
            EXPECT_FALSE((Mask.ScanLine(128)[16] & 0x80) != 0);
        }
        // Checked once after the loop: entry 0 is a 16 px image.
        EXPECT_EQ(Icon.DirEntry(0).bWidth, 16);
    };
    // Runs the same checks without and with --png256; SCOPED_TRACE labels any failure with the
    // variant.
    for (bool Png : {false, true}) {
        SCOPED_TRACE(Png ? "with --png256" : "without --png256");
        CheckCoding(Png);
    }
}

TEST_F(CliConvert, TransparencyModes) {
    // White background, a black square in the middle of a 16 x 16 picture.
    const std::string Pic = MakePicture("t.png", 16, 16, clBlack);
    // Expected mask for a white background made transparent: '1' outside the 8 x 8 black square,
    // '0' inside.
    const std::vector<std::string> Framed = {
        "1111111111111111", "1111111111111111", "1111111111111111", "1111111111111111",
        "1111000000001111", "1111000000001111", "1111000000001111", "1111000000001111",
        "1111000000001111", "1111000000001111", "1111000000001111", "1111000000001111",
        "1111111111111111", "1111111111111111", "1111111111111111", "1111111111111111"};
    // Swapping every character gives the mask where the black square is transparent and the white
    // frame opaque.
    std::vector<std::string> Inverse = Framed;
    for (std::string& Row : Inverse)
        for (char& C : Row) C = C == '1' ? '0' : '1';
    // Expected when nothing becomes transparent; every source pixel is opaque, so "asis" gives the
    // same result.
    const std::vector<std::string> Opaque(16, std::string(16, '0'));

    // The picture's corner pixels are white, so "lefttop" and "rightbottom" give the same mask as
    // "#FFFFFF".
    const std::vector<std::pair<std::string, std::vector<std::string>>> Cases = {
        {"lefttop", Framed},  {"rightbottom", Framed}, {"#FFFFFF", Framed},
        {"#000000", Inverse}, {"none", Opaque},        {"asis", Opaque}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckMode = [&](const std::string& Mode, const std::vector<std::string>& Rows) {
        // Each case writes over t.ico, so the mask is read right after its own run.
        ASSERT_EQ(Run({"convert", "-s", "16", "-t", Mode, Pic}).ExitCode, 0);
        EXPECT_EQ(IconMaskRows(FDir / "t.ico", 0), Rows);
    };
    for (const auto& [Mode, Rows] : Cases) {
        SCOPED_TRACE(Mode);
        CheckMode(Mode, Rows);
    }
}

// Each kind of unreadable source must be named with its reason while the good source still
// converts, and the run must end with exit code 1.
TEST_F(CliConvert, SkippedInputsAreNamedWithTheirReasonAndGiveExitCode1) {
    const std::string Good = MakePicture("good.png", 8, 8, clBlack);
    std::ofstream(FDir / "broken.png") << "not a picture";
    fs::create_directory(FDir / "folder.png");
    // The link's target is its own name, so opening it never reaches a file.
    fs::create_symlink("loop.png", FDir / "loop.png");
    // A name that would drive the terminal, with a byte that is not UTF-8 and a direction override.
    const std::string Hostile = (FDir / "a\x1b[31mb\xff\xe2\x80\xae.png").string();
    const TCliResult R = Run({"convert", (FDir / "missing.png").string(), (FDir / "broken.png").string(),
                              (FDir / "folder.png").string(), (FDir / "loop.png").string(), Hostile, Good});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_THAT(R.Err, HasSubstr("missing.png\": No such file.\n"));
    EXPECT_THAT(R.Err, HasSubstr("broken.png\": PNG: the file is not a PNG image.\n"));
    EXPECT_THAT(R.Err, HasSubstr("folder.png\": This is a folder, not an image file.\n"));
    EXPECT_THAT(R.Err, HasSubstr("loop.png\": Too many levels of symbolic links.\n"));
    // The escape byte, the invalid byte and the U+202E sequence are printed as escapes, so no raw
    // control byte reaches the terminal.
    EXPECT_THAT(R.Err, HasSubstr("/a\\x1B[31mb\\xFF\\u{202E}.png\": No such file.\n"));
    EXPECT_THAT(R.Err, Not(HasSubstr("\x1b")));
    // A source that converts is not named in stderr.
    EXPECT_THAT(R.Err, Not(HasSubstr("good.png")));
    EXPECT_TRUE(fs::exists(FDir / "good.ico"));
}

// Makes x.ico first, then tries runs where an output path would land on a file that is itself a
// source of the run. Each must skip, exit 1 and leave x.ico's bytes unchanged.
TEST_F(CliConvert, NoSourceOfTheRunIsWrittenOver) {
    MakePicture("x.png", 8, 8, clBlack);
    ASSERT_EQ(Run({"convert", "-q", (FDir / "x.png").string()}).ExitCode, 0);
    const std::string Icon = (FDir / "x.ico").string(), Picture = (FDir / "x.png").string();
    const std::string Before = ReadText(Icon);
    fs::create_directory(FDir / "out");
    // A relative link out/x.ico pointing to ../x.ico, so writing to out/x.ico would reach x.ico
    // through the link.
    fs::create_symlink("../x.ico", FDir / "out/x.ico");
    const std::string Linked = (FDir / "out/x.ico").string();

    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    };
    // Each case's args are appended after "convert -q"; its Err is the exact stderr expected. Skip
    // notes still appear with -q.
    const std::vector<TCase> Cases = {
        // An icon converted next to itself, overwriting on.
        {{Icon}, "tessora-cli: skipped \"" + Icon + "\" for \"" + Icon + "\": it is a source of this run\n"},
        // x.png's icon would replace the queued x.ico, whichever comes first or runs at once.
        {{"-j", "2", Picture, Icon},
         "tessora-cli: skipped \"" + Icon + "\" for \"" + Picture + "\": it is a source of this run\n" +
             "tessora-cli: skipped \"" + Icon + "\" for \"" + Icon + "\": it is a source of this run\n"},
        {{"-o", (FDir / "out").string(), Picture, Icon},
         "tessora-cli: skipped \"" + Linked + "\" for \"" + Picture + "\": it is a source of this run\n" +
             "tessora-cli: skipped \"" + Linked + "\" for \"" + Icon + "\": it is a source of this run\n"},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Args = {"convert", "-q"};
        Args.insert(Args.end(), C.Args.begin(), C.Args.end());
        const TCliResult R = Run(Args);
        EXPECT_EQ(R.ExitCode, 1) << C.Err;
        EXPECT_EQ(R.Err, C.Err);
        // The source icon must keep the bytes it had before any of the cases ran.
        EXPECT_EQ(ReadText(Icon), Before) << C.Err;
    }
}

// Two sources named a.png in different folders both map to out/a.ico.
TEST_F(CliConvert, OutputsOfSeveralSourcesAndExistingOnesAreNamed) {
    const std::string First = MakePicture("src/a.png", 8, 8, clBlack),
                      Later = MakePicture("src/x/a.png", 8, 8, clBlack);
    const std::string Out = (FDir / "out").string(), Icon = (FDir / "out/a.ico").string();
    // The same note for one and two jobs shows that list order, not finish time, decides which
    // file replaces which.
    for (const char* Jobs : {"1", "2"}) {
        const TCliResult R = Run({"convert", "-q", "-j", Jobs, "-o", Out, First, Later});
        EXPECT_EQ(R.ExitCode, 0) << Jobs;
        EXPECT_EQ(R.Err, "tessora-cli: \"" + Icon + "\" made from \"" + Later + "\" replaced the one made from \"" +
                             First + "\"\n");
    }
    // Overwriting off: both outputs exist now, so both are kept, named, and the run succeeds.
    const TCliResult Kept = Run({"convert", "-q", "--no-overwrite", "-o", Out, First, Later});
    EXPECT_EQ(Kept.ExitCode, 0);
    EXPECT_EQ(Kept.Err, "tessora-cli: skipped \"" + Icon + "\" for \"" + First +
                            "\": the file exists (--no-overwrite)\n" + "tessora-cli: skipped \"" + Icon + "\" for \"" +
                            Later + "\": the file exists (--no-overwrite)\n");
}

TEST_F(CliConvert, RunErrorEndsTheRunWithExitCode3) {
    const std::string First = MakePicture("a.png", 8, 8, clBlack);
    const std::string Second = MakePicture("b.png", 8, 8, clBlack);
    // A regular file named blocker, so the output folder blocker/icons cannot be created.
    std::ofstream(FDir / "blocker") << "x";
    for (const char* Jobs : {"1", "2"}) {
        // Both job counts must end the whole run with code 3.
        const TCliResult R = Run({"convert", "-j", Jobs, "-o", (FDir / "blocker/icons").string(), First, Second});
        EXPECT_EQ(R.ExitCode, 3) << Jobs;
        EXPECT_THAT(R.Err, HasSubstr("Cannot create the output folder")) << Jobs;
    }
}

// An icon file that cannot be written is that source's trouble alone: it is named with the
// reason and the run converts the others.
TEST_F(CliConvert, AnUnwritableIconSkipsItsSourceAndTheRunGoesOn) {
    const std::string First = MakePicture("a.png", 8, 8, clBlack);
    const std::string Second = MakePicture("b.png", 8, 8, clBlack);
    const fs::path Out = FDir / "out";
    // A folder sits at out/a.ico, so writing the first source's icon fails.
    fs::create_directories(Out / "a.ico");  // a folder where the icon would go
    for (const char* Jobs : {"1", "2"}) {
        // Removed before each run, so the check below proves this run wrote b.ico.
        fs::remove(Out / "b.ico");
        const TCliResult R = Run({"convert", "-q", "-j", Jobs, "-o", Out.string(), First, Second});
        EXPECT_EQ(R.ExitCode, 1) << Jobs;
        EXPECT_THAT(R.Err,
                    HasSubstr("skipped \"" + First + "\": Cannot replace file \"" + (Out / "a.ico").string() + "\": "))
            << R.Err;
        // The failure of a.png does not stop b.png from being written.
        EXPECT_TRUE(fs::exists(Out / "b.ico")) << Jobs;
    }
}

TEST_F(CliConvert, ParallelRunWritesTheSameBytes) {
    // Into one output folder, src/a.png and src/x/a.png both write a.ico, and the one icon of
    // a_16x16x32b.png has the name of their separate 16 x 16 icons: list order decides which
    // one stays. The first source is large (slow) so that a wrong split over the workers would
    // let the later, quick sources finish first and lose.
    const std::vector<std::string> Files = {
        MakePicture("src/a.png", 700, 500, RGBToColor(255, 0, 0)),
        MakePicture("src/a_16x16x32b.png", 20, 20, RGBToColor(0, 255, 0)),
        MakePicture("src/x/a.png", 8, 8, RGBToColor(0, 0, 255)),
        MakePicture("src/p0.png", 50, 40, RGBToColor(9, 9, 9)),
        MakePicture("src/p1.png", 51, 40, RGBToColor(9, 99, 9)),
        MakePicture("src/p2.png", 52, 40, RGBToColor(99, 9, 9)),
        (FDir / "src/x/../p0.png").string(),
    };
    // Each job count writes to its own folder, out1 or out3.
    for (const char* Jobs : {"1", "3"}) {
        std::vector<std::string> Args = {"convert", "-q",    "--separate",
                                         "-s",      "32,16", "-j",
                                         Jobs,      "-o",    (FDir / ("out" + std::string(Jobs))).string()};
        Args.insert(Args.end(), Files.begin(), Files.end());
        const TCliResult R = Run(Args);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
    }
    const auto One = FolderContents(FDir / "out1"), Three = FolderContents(FDir / "out3");
    // Default depth 32 with --separate gives each source one combined icon plus one file per size.
    // The three a-sources share 5 names: a.ico, a_32x32x32b.ico, a_16x16x32b.ico, and
    // a_16x16x32b's own two per-size files. Each p source adds 3, and the repeated p0 adds none,
    // so the total is 5 + 9 = 14.
    EXPECT_EQ(One.size(), 5u + 3 * 3);
    // The same names and bytes for 1 and 3 jobs.
    EXPECT_TRUE(One == Three);
    // The last writer of the colliding names is src/x/a.png (8 x 8 centred in 16 x 16).
    EXPECT_EQ(IconMaskRows(FDir / "out1/a_16x16x32b.ico", 0)[4], "1111000000001111");
}

TEST_F(CliConvert, ProgressLogLines) {
    const std::string Pic = MakePicture("log.png", 8, 8, clBlack);
    const std::string Log = (FDir / "run.log").string();
    // The first run converts one source at one size and writes its lines to the log.
    ASSERT_EQ(Run({"convert", "-s", "16", "--progress-log", Log, Pic}).ExitCode, 0);
    // The second run appends to the same log; the missing source adds only a START line, as the
    // expected text shows.
    ASSERT_EQ(Run({"convert", "-s", "16", "--progress-log=" + Log, (FDir / "gone.png").string()}).ExitCode, 1);
    // A log that cannot be written stops the run before anything is converted.
    const std::string Other = MakePicture("other.png", 8, 8, clBlack);
    // The log's folder does not exist, so opening the log fails before any source is read.
    const TCliResult Unwritable = Run({"convert", "--progress-log", (FDir / "no/such/folder.log").string(), Other});
    EXPECT_EQ(Unwritable.ExitCode, 3);
    EXPECT_THAT(Unwritable.Err, HasSubstr("cannot write the progress log \"" + (FDir / "no/such/folder.log").string() +
                                          "\": No such file or directory"));
    EXPECT_FALSE(fs::exists(FDir / "other.ico"));
    // Lines end with CRLF. The six lines of the first run are followed by the second run's single
    // line, so the file is appended to and not replaced.
    EXPECT_EQ(ReadText(Log), "00_00_00_00000____sSTART\r\n"
                             "00_00_00_00000____sSTART_CREATEMAPS\r\n"
                             "00_00_00_08000____sEND_CREATEMAPS\r\n"
                             "00_00_00_08000____sSTART_SAVESINGLE\r\n"
                             "00_00_00_10000____sEND_SAVESINGLE\r\n"
                             "00_00_00_10000____sEND\r\n"
                             "00_00_00_00000____sSTART\r\n");

    // Several jobs give the same log: each file's lines together, in list order.
    const std::vector<std::string> Files = {MakePicture("big.png", 900, 700, clBlack), Pic,
                                            (FDir / "gone.png").string(), MakePicture("small.png", 4, 4, clBlack)};
    // The same four sources with one job and with three jobs, each writing its own log.
    for (const char* Jobs : {"1", "3"}) {
        std::vector<std::string> Args = {"convert",
                                         "-j",
                                         Jobs,
                                         "--separate",
                                         "--progress-log",
                                         (FDir / ("jobs" + std::string(Jobs) + ".log")).string()};
        Args.insert(Args.end(), Files.begin(), Files.end());
        EXPECT_EQ(Run(Args).ExitCode, 1);
    }
    const std::string One = ReadText(FDir / "jobs1.log");
    // Each of the three sources that convert at the default five sizes with --separate writes 24
    // lines, and the missing gone.png writes one, so the count is 3 × 24 + 1 = 73.
    EXPECT_EQ(std::count(One.begin(), One.end(), '\n'), 3 * (2 + 5 * 2 + 5 * 2 + 2) + 1);
    // The three-job log must match byte for byte, with each file's lines kept together in list
    // order.
    EXPECT_EQ(ReadText(FDir / "jobs3.log"), One);
}

}  // namespace

namespace {

TEST_F(CliConvert, SoftEdgesAreKeptByDefaultAndCutWithHardAlpha) {
    // A disc whose outline fades over four pixels, as an anti-aliased logo has.
    TBitmap Disc(64, 64, pf32bit);
    TQuickPixel Pixels(Disc);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Distance from the centre (32, 32) to the middle of pixel (x, y).
            const double Distance = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            // Alpha is 1 up to a distance of 24, falls linearly to 0 at 28, and stays 0 beyond.
            // For example, a distance of 26 gives 0.5, which is 128 after rounding.
            const double Alpha = std::clamp((28 - Distance) / 4, 0.0, 1.0);
            // The shift binds tighter than |, so the alpha value lands in the top byte above the
            // colour's RGB.
            Pixels.SetColor(x, y, TColor(std::lround(255 * Alpha)) << 24 | RGBToColor(0, 90, 200));
        }
    SavePng(Disc, (FDir / "disc.png").string());
    // Per 16 x 16 result: the number of pixels with alpha strictly between 0 and 255, and the
    // number whose mask bit does not match alpha < 128.
    struct TCounts {
        int Partial = 0, MaskDisagrees = 0;
    };
    // Converts the disc to a single 16 px 32-bit image with the given extra options and counts its
    // pixels.
    const auto Convert = [&](const std::vector<std::string>& Options) {
        std::vector<std::string> Args = {"convert", "-s", "16", "-d", "32", "-q"};
        Args.insert(Args.end(), Options.begin(), Options.end());
        Args.push_back((FDir / "disc.png").string());
        EXPECT_EQ(Run(Args).ExitCode, 0);
        TDirectIcon Icon;
        Icon.LoadFromFile((FDir / "disc.ico").string());
        TBitmap Colour, Mask;
        Icon.ExtractImage(0, &Colour, nullptr, &Mask);
        TQuickPixel Image(Colour), Bits(Mask);
        TCounts Counts;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The top byte of the raw pixel is its alpha.
                const unsigned Alpha = Image.GetRawColor(x, y) >> 24;
                Counts.Partial += Alpha != 0 && Alpha != 255;
                // A set mask bit (transparent) must match alpha below 128, and a clear bit must
                // match 128 or more.
                Counts.MaskDisagrees += Bits.GetBit(x, y) != (Alpha < 128);
            }
        return Counts;
    };
    // Default, --soft-alpha and --hard-alpha each write over disc.ico in turn, and each result is
    // counted right after its run.
    const TCounts Default = Convert({}), Soft = Convert({"--soft-alpha"}), Hard = Convert({"--hard-alpha"});
    EXPECT_GE(Default.Partial, 16) << "the outline keeps its soft edge";
    EXPECT_EQ(Soft.Partial, Default.Partial);
    EXPECT_EQ(Hard.Partial, 0);
    // In all three modes the 1-bit mask follows the alpha channel with a threshold at 128.
    for (const TCounts& C : {Default, Soft, Hard}) EXPECT_EQ(C.MaskDisagrees, 0);
}

}  // namespace

TEST_F(CliConvert, CursorFilesCarryTheHotspotScaledToEachSize) {
    const std::string Pic = MakePicture("arrow.png", 64, 64, clBlack);
    // Three sizes times two depths give six cursor entries; an .ico is also written because
    // one-file output is left on.
    const TCliResult R = Run({"convert", "-q", "--cursor", "--hotspot", "10,20", "-s", "48,32,16", "-d", "32,4", Pic});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(fs::exists(FDir / "arrow.ico"));
    TDirectIcon Cursor;
    Cursor.LoadFromFile((FDir / "arrow.cur").string());
    // idType 2 marks a cursor file; an icon file has 1.
    ASSERT_EQ(Cursor.Header()->idType, 2);
    ASSERT_EQ(Cursor.ImageCount(), 6);
    // The middle of source pixel 10 at 3/4, 1/2 and 1/4 of the size; both depths alike.
    const int Want[][2] = {{7, 15}, {7, 15}, {5, 10}, {5, 10}, {2, 5}, {2, 5}};
    // In a cursor directory the wPlanes and wBitCount fields hold the hotspot's x and y. Hotspot
    // (10, 20) is the middle of pixel (10.5, 20.5). At 48/64 that is 7.875 and 15.375, giving 7
    // and 15; at 32 it is 5 and 10; at 16 it is 2.625 and 5.125, giving 2 and 5.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Cursor.DirEntry(i).wPlanes, Want[i][0]) << i;
        EXPECT_EQ(Cursor.DirEntry(i).wBitCount, Want[i][1]) << i;
    }
    // analyze prints the header type and the last entry's hotspot, 2, 5 for the 16 px images.
    const TCliResult Report = Run({"analyze", (FDir / "arrow.cur").string()});
    EXPECT_EQ(Report.ExitCode, 0);
    EXPECT_THAT(Report.Out, HasSubstr("idType : 2\n"));
    EXPECT_THAT(Report.Out, HasSubstr("Hotspot       : 2, 5\n"));
    // --check finds nothing wrong with the cursor it reads, giving exit code 0.
    EXPECT_EQ(Run({"analyze", "--check", (FDir / "arrow.cur").string()}).ExitCode, 0);

    // Without a hotspot the centre; a cursor alone is something to write.
    fs::remove(FDir / "arrow.ico");
    // With --no-one-file only the cursor is written; the .ico stays deleted.
    ASSERT_EQ(Run({"convert", "-q", "--cursor", "--no-one-file", "-s", "32", Pic}).ExitCode, 0);
    EXPECT_FALSE(fs::exists(FDir / "arrow.ico"));
    Cursor.LoadFromFile((FDir / "arrow.cur").string());
    // With no --hotspot the hotspot is the middle of the 32 px image, 16, 16.
    EXPECT_EQ(Cursor.DirEntry(0).wPlanes, 16);
    EXPECT_EQ(Cursor.DirEntry(0).wBitCount, 16);

    // A queued cursor of that name is a source: it is not written over.
    const std::string Before = ReadText(FDir / "arrow.cur");
    // arrow.cur is listed as a source, so the cursor made from Pic would overwrite it and is
    // skipped instead.
    const TCliResult Again = Run({"convert", "-q", "--cursor", Pic, (FDir / "arrow.cur").string()});
    EXPECT_EQ(Again.ExitCode, 1);
    EXPECT_THAT(Again.Err, HasSubstr("arrow.cur\" for \"" + Pic + "\": it is a source of this run"));
    EXPECT_TRUE(ReadText(FDir / "arrow.cur") == Before);
}

TEST_F(CliConvert, SharpenChangesOnlySmallImagesAndTakesAnAmount) {
    const std::string Pic = MakePicture("ring.png", 90, 90, RGBToColor(200, 30, 30));
    const auto Images = [&](const std::vector<std::string>& Options) {
        // -t none keeps every pixel opaque; the loop below compares colours only.
        std::vector<std::string> Args{"convert", "-q", "-s", "64,16", "-t", "none", "-o", (FDir / "out").string()};
        Args.insert(Args.end(), Options.begin(), Options.end());
        Args.push_back(Pic);
        EXPECT_EQ(Run(Args).ExitCode, 0);
        TDirectIcon Icon;
        Icon.LoadFromFile((FDir / "out" / "ring.ico").string());
        // Two lists: all pixels of image 0 (64 px) and of image 1 (16 px), row by row.
        std::vector<std::vector<TColor>> Pixels(2);
        for (int i = 0; i < 2; ++i) {
            TBitmap Colour;
            Icon.ExtractImage(i, &Colour);
            for (int y = 0; y < Colour.Height(); ++y)
                for (int x = 0; x < Colour.Width(); ++x) Pixels[std::size_t(i)].push_back(Colour.GetPixel(x, y));
        }
        return Pixels;
    };
    // Four runs over the same output: no option, --sharpen with its default amount, amount 3 and
    // amount 0.
    const auto Plain = Images({}), Sharp = Images({"--sharpen"}), Strong = Images({"--sharpen=3"}),
               Off = Images({"--sharpen=0"});
    // Sharpening leaves the 64 px image unchanged and changes the 16 px one; a different amount
    // gives a different result, and amount 0 is the same as no sharpening.
    EXPECT_EQ(Plain[0], Sharp[0]);  // 64 px
    EXPECT_NE(Plain[1], Sharp[1]);  // 16 px
    EXPECT_NE(Sharp[1], Strong[1]);
    EXPECT_EQ(Plain, Off);
}

namespace {

// Runs Pillow (Debian's python3) on Script with the given arguments; false when it is missing.
bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

}  // namespace

// Pillow, a reader of its own, opens every type of the macOS icon; its 16 px image is the
// icon's 32-bit 16 px image, so both come from one pipeline.
TEST_F(CliConvert, MacIconsHoldEverySizeAsPngReadableByPillow) {
    // HavePillow returns true only when python3 can import PIL; otherwise the test is skipped.
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
    const std::string Pic = MakePicture("logo.png", 100, 60, RGBToColor(20, 120, 220));
    // --icns adds logo.icns next to logo.ico, which holds the single 16 px 32-bit image.
    const TCliResult R = Run({"convert", "-q", "--icns", "-s", "16", "-d", "32", Pic});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // Prints, for each sorted entry of the .icns, its size times scale, the decoded width and
    // height and the mode. It then compares the 16 px image's RGBA bytes with the .ico's.
    const std::string Script = R"(
import sys
from PIL import Image, IcnsImagePlugin
icns = IcnsImagePlugin.IcnsFile(open(sys.argv[1], "rb"))
for s in sorted(icns.itersizes()):
    im = icns.getimage(s)
    print(s[0] * s[2], im.size[0], im.size[1], im.mode)
ico = Image.open(sys.argv[2]).convert("RGBA")
print("same16", icns.getimage((16, 16, 1)).tobytes() == ico.tobytes())
)";
    std::ofstream(FDir / "read.py") << Script;
    // Each path is quoted because the command line goes through a shell.
    const TCliResult Read =
        RunCommand("/usr/bin/python3 " + Quote((FDir / "read.py").string()) + " " +
                   Quote((FDir / "logo.icns").string()) + " " + Quote((FDir / "logo.ico").string()));
    // Eleven entries from 16 to 1024 pixels, all RGBA, and the 16 px image matches the .ico
    // exactly.
    EXPECT_EQ(Read.Out, "16 16 16 RGBA\n32 32 32 RGBA\n32 32 32 RGBA\n64 64 64 RGBA\n64 64 64 RGBA\n"
                        "128 128 128 RGBA\n256 256 256 RGBA\n256 256 256 RGBA\n512 512 512 RGBA\n"
                        "512 512 512 RGBA\n1024 1024 1024 RGBA\nsame16 True\n")
        << Read.Err;

    // A drawing is rendered at 1024 pixels, not enlarged: its square's edge stays one pixel wide.
    std::ofstream(FDir / "square.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                                       << R"(<rect x="25" y="25" width="50" height="50" fill="#c03020"/></svg>)";
    // With no -s, the .icns from an SVG source includes the 1024 px image.
    ASSERT_EQ(Run({"convert", "-q", "--icns", "--no-one-file", (FDir / "square.svg").string()}).ExitCode, 0);
    // Reads the 1024 px entry (512 at scale 2) and takes the alpha of every pixel in row 512.
    std::ofstream(FDir / "edge.py") << R"(
import sys
from PIL import IcnsImagePlugin
im = IcnsImagePlugin.IcnsFile(open(sys.argv[1], "rb")).getimage((512, 512, 2))
row = [im.getpixel((x, 512))[3] for x in range(1024)]
print(sum(1 for a in row if 0 < a < 255), row[200], row[512])
)";
    const TCliResult Edge = RunCommand("/usr/bin/python3 " + Quote((FDir / "edge.py").string()) + " " +
                                       Quote((FDir / "square.icns").string()));
    // The square spans 25..75 of 100 units, so 256..768 at 1024 px: no pixel in the row has
    // partial alpha, pixel 200 lies outside (alpha 0) and pixel 512 inside (alpha 255).
    EXPECT_EQ(Edge.Out, "0 0 255\n") << Edge.Err;

    // A queued file of that name is a source of the run: it is not written over.
    std::ofstream(FDir / "logo.icns", std::ios::trunc) << "mine";
    const TCliResult Again = Run({"convert", "-q", "--icns", Pic, (FDir / "logo.icns").string()});
    EXPECT_EQ(Again.ExitCode, 1);
    // logo.icns is listed as a source, so the .icns made from Pic is skipped and the run exits
    // with code 1.
    EXPECT_EQ(ReadText(FDir / "logo.icns"), "mine");
}

// Every file of a favicon set, read back by Pillow and Python's JSON reader.
TEST_F(CliConvert, FaviconSetsHoldEveryFileAndPrintTheirLinks) {
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
    const std::string Svg = (FDir / "mark.svg").string();
    std::ofstream(Svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
                       << R"(<circle cx="32" cy="32" r="28" fill="#2060c0"/></svg>)";
    const std::string Pic = MakePicture("photo.png", 80, 60, RGBToColor(200, 40, 40));
    const fs::path Site = FDir / "site";
    // One SVG with --favicon writes the set into Site and, since one-file output is on, mark.ico
    // next to the source.
    const TCliResult One = Run({"convert", "-q", "--favicon", Site.string(), Svg});
    ASSERT_EQ(One.ExitCode, 0) << One.Err;
    // The link lines printed to stdout, with the set's folder named first.
    EXPECT_EQ(One.Out, "Favicon set in " + Site.string() +
                           "; put its files at the site's root and these lines into each page's <head>:\n"
                           "  <link rel=\"icon\" href=\"/favicon.ico\" sizes=\"32x32\">\n"
                           "  <link rel=\"icon\" href=\"/icon.svg\" type=\"image/svg+xml\">\n"
                           "  <link rel=\"apple-touch-icon\" href=\"/apple-touch-icon.png\">\n"
                           "  <link rel=\"manifest\" href=\"/site.webmanifest\">\n");
    EXPECT_TRUE(fs::exists(FDir / "mark.ico"));
    // Prints the .ico sizes, the size, mode and centre alpha of each PNG, the manifest's name and
    // icons, and the sorted file list of the folder given.
    std::ofstream(FDir / "read.py") << R"(
import json, os, sys
from PIL import Image
d = sys.argv[1]
ico = Image.open(os.path.join(d, "favicon.ico"))
print("ico", sorted(ico.info["sizes"]))
for name in ("apple-touch-icon.png", "icon-192.png", "icon-512.png"):
    im = Image.open(os.path.join(d, name))
    print(name, im.size, im.mode, im.getpixel((im.width // 2, im.height // 2))[3])
m = json.load(open(os.path.join(d, "site.webmanifest")))
print(m["name"], [(i["src"], i["sizes"]) for i in m["icons"]])
print(sorted(os.listdir(d)))
)";
    // Runs read.py on one favicon folder.
    const auto Read = [&](const fs::path& Folder) {
        return RunCommand("/usr/bin/python3 " + Quote((FDir / "read.py").string()) + " " + Quote(Folder.string()));
    };
    const TCliResult Files = Read(Site);
    // The manifest name is the source's stem, "mark". head-links.html sits in the folder beside
    // the images and the manifest.
    EXPECT_EQ(Files.Out, "ico [(16, 16), (32, 32), (48, 48)]\n"
                         "apple-touch-icon.png (180, 180) RGBA 255\n"
                         "icon-192.png (192, 192) RGBA 255\n"
                         "icon-512.png (512, 512) RGBA 255\n"
                         "mark [('/icon-192.png', '192x192'), ('/icon-512.png', '512x512')]\n"
                         "['apple-touch-icon.png', 'favicon.ico', 'head-links.html', 'icon-192.png', 'icon-512.png', "
                         "'icon.svg', 'site.webmanifest']\n")
        << Files.Err;
    // The SVG source is copied into the set byte for byte as icon.svg.
    EXPECT_EQ(ReadText(Site / "icon.svg"), ReadText(Svg));
    EXPECT_EQ(Run({"analyze", "--check", (Site / "favicon.ico").string()}).ExitCode, 0);

    // Several pictures: a folder each, and no SVG for a raster picture.
    const TCliResult Two = Run({"convert", "-q", "--no-one-file", "--favicon", Site.string(), Svg, Pic});
    ASSERT_EQ(Two.ExitCode, 0) << Two.Err;
    // The raster picture's folder lists every file except icon.svg.
    EXPECT_THAT(Two.Out, HasSubstr("Favicon set in " + (Site / "photo").string()));
    EXPECT_THAT(Read(Site / "photo").Out, HasSubstr("['apple-touch-icon.png', 'favicon.ico', 'head-links.html', "
                                                    "'icon-192.png', 'icon-512.png', 'site.webmanifest']"));
    EXPECT_TRUE(fs::exists(Site / "mark" / "icon.svg"));
}
