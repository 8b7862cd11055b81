/*
 * Tests of the run progress arithmetic and of the progress log line format. The results show that
 * each file gets an equal slice of 100 %, 80 % of the slice goes to making images and 20 % to
 * writing icon files, and the write share is split between separate files and the multi-image
 * file. ProgressLogLine writes file, size and depth as two-digit fields, the percent as five
 * digits in hundredths, four underscores and the stage name.
 */
#include "engine/ConvertProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fields that change from report to report; FileCount and the two output flags are the same
// for the whole run, so LogLines supplies them.
struct TReportStep {
    std::int32_t FileIndex, SizeIndex, DepthIndex, SizeCount, DepthCount;
    std::uint8_t Stage;
};

// Log lines of a sequence of reports, as the progress log receives them.
std::vector<std::string> LogLines(const std::vector<TReportStep>& Steps, std::int32_t FileCount, bool Separate,
                                  bool OneFile) {
    std::vector<std::string> Lines;
    for (const TReportStep& S : Steps) {
        const TConvertReport R{S.FileIndex,  S.SizeIndex, S.DepthIndex, FileCount, S.SizeCount,
                               S.DepthCount, S.Stage,     Separate,     OneFile,   ""};
        // Each report is turned into a percent and then a log line, the way the progress log
        // receives them.
        Lines.push_back(
            ProgressLogLine(S.FileIndex, S.SizeIndex, S.DepthIndex, RunProgressPercent(R), ConvertStageName(S.Stage)));
    }
    return Lines;
}

// One file, one image, one output: making the image ends at 80 % (08000), and writing the single
// icon ends at 100 %.
TEST(RunProgress, OneFileOneImageIntoOneIconFile) {
    const std::vector<TReportStep> Steps = {{0, 0, 0, 0, 0, sSTART},          {0, 0, 0, 1, 1, sSTART_CREATEMAPS},
                                            {0, 0, 0, 1, 1, sEND_CREATEMAPS}, {0, 0, 0, 1, 1, sSTART_SAVESINGLE},
                                            {0, 0, 0, 1, 1, sEND_SAVESINGLE}, {0, 0, 0, 0, 0, sEND}};
    EXPECT_EQ(LogLines(Steps, 1, false, true),
              (std::vector<std::string>{"00_00_00_00000____sSTART", "00_00_00_00000____sSTART_CREATEMAPS",
                                        "00_00_00_08000____sEND_CREATEMAPS", "00_00_00_08000____sSTART_SAVESINGLE",
                                        "00_00_00_10000____sEND_SAVESINGLE", "00_00_00_10000____sEND"}));
}

TEST(RunProgress, TwoFilesWithBothOutputsShareTheWriteSlice) {
    // N = 1 separate file + 1 multi-image file: each write is half of the 20 % share.
    const std::vector<TReportStep> Steps = {{0, 0, 0, 0, 0, sSTART},          {0, 0, 0, 1, 1, sSTART_CREATEMAPS},
                                            {0, 0, 0, 1, 1, sEND_CREATEMAPS}, {0, 0, 1, 1, 1, sSTART_SAVE},
                                            {0, 0, 1, 1, 1, sEND_SAVE},       {0, 0, 0, 1, 1, sSTART_SAVESINGLE},
                                            {0, 0, 0, 1, 1, sEND_SAVESINGLE}, {0, 0, 0, 0, 0, sEND},
                                            {1, 0, 0, 0, 0, sSTART}};
    std::vector<std::string> Progress;
    // Characters 9 to 13 are the five percent digits after "00_00_00_".
    for (const std::string& Line : LogLines(Steps, 2, true, true)) Progress.push_back(Line.substr(9, 5));
    // With two files each slice is 50 %: making the image takes it to 40 %, then each of the two
    // writes adds half of the remaining 10 %.
    EXPECT_EQ(Progress, (std::vector<std::string>{"00000", "00000", "04000", "04000", "04500", "04500", "05000",
                                                  "05000", "05000"}));
}

TEST(RunProgress, ImagesOfSeveralSizesAndDepthsAdvanceInOrder) {
    // 2 sizes x 3 depths of the second of four files: each image is 80 % / 4 / 6.
    auto Percent = [](std::int32_t Size, std::int32_t Depth, std::uint8_t Stage) {
        // File 1 of 4 starts at 25 %; its 20 % image share is split over 2 x 3 images, so image
        // index 5 (size 1, depth 2) starts at 25 + 5 x 20/6.
        return RunProgressPercent({1, Size, Depth, 4, 2, 3, Stage, false, true, ""});
    };
    const double Image = 20.0 / 6;
    EXPECT_DOUBLE_EQ(Percent(0, 0, sSTART_CREATEMAPS), 25.0);
    EXPECT_DOUBLE_EQ(Percent(1, 2, sSTART_CREATEMAPS), 25.0 + 5 * Image);
    EXPECT_DOUBLE_EQ(Percent(1, 2, sEND_CREATEMAPS), 45.0);
    // With only separate files, the whole 5 % write share is split over 6 saves, so save 5 starts
    // at 45 + 5 x 5/6 and sEND reaches 50 %.
    EXPECT_DOUBLE_EQ(RunProgressPercent({1, 5, 2, 4, 2, 3, sSTART_SAVE, true, false, ""}), 45.0 + 5 * 5.0 / 6);
    EXPECT_DOUBLE_EQ(RunProgressPercent({1, 0, 0, 4, 2, 3, sEND, true, false, ""}), 50.0);
}

TEST(RunProgress, DegenerateCountsGiveNoShareInsteadOfDividingByZero) {
    // No depths, no outputs and no files: the shares are 0, never infinite or NaN.
    EXPECT_DOUBLE_EQ(RunProgressPercent({0, 0, 0, 1, 1, 0, sSTART_CREATEMAPS, false, false, ""}), 0.0);
    // No depths and no outputs: the image share is 0, and the single-save stage stands at the 80 %
    // mark.
    EXPECT_DOUBLE_EQ(RunProgressPercent({0, 0, 0, 1, 1, 0, sSTART_SAVESINGLE, false, false, ""}), 80.0);
    // With a FileCount of 0 the result is 0, not a division by zero.
    EXPECT_DOUBLE_EQ(RunProgressPercent({0, 0, 0, 0, 0, 0, sEND, true, true, ""}), 0.0);
}

TEST(RunProgress, LogFieldsGrowBeyondTheirMinimumWidth) {
    // 99.5 % prints as 09950, and a file index of three digits widens its field.
    EXPECT_EQ(ProgressLogLine(119, 3, 12, 99.5, "sSTART"), "119_03_12_09950____sSTART");
    EXPECT_EQ(ProgressLogLine(100, 0, 0, 100.0, "sEND"), "100_00_00_10000____sEND");
    // Values whose double is a hair below the decimal (0.29 x 100) still print as meant.
    EXPECT_EQ(ProgressLogLine(0, 0, 0, 0.29, "sSTART"), "00_00_00_00029____sSTART");
}

TEST(RunProgress, StageNames) {
    EXPECT_EQ(ConvertStageName(sSTART), "sSTART");
    EXPECT_EQ(ConvertStageName(sSTART_SAVE), "sSTART_SAVE");
    EXPECT_EQ(ConvertStageName(sEND), "sEND");
    // A stage value with no name gives an empty string.
    EXPECT_EQ(ConvertStageName(8), "");
}

}  // namespace
