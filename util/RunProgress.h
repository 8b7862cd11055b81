#pragma once
// Run arithmetic shared by the desktop program and the command line: the overall progress
// of a conversion run from one progress report, and the line the progress log gets for it.
#include <cstdint>
#include <iterator>
#include <string>

// Stages of a conversion reported through the progress callback, in the order they occur
// for one file.
enum TConvertStage : std::uint8_t {
    sSTART = 0,             // before a file of the list is looked at
    sSTART_CREATEMAPS = 1,  // before one icon image is made
    sEND_CREATEMAPS = 2,    // after it is made
    sSTART_SAVE = 3,        // before one separate icon file is saved (also when skipped)
    sEND_SAVE = 4,          // after it was written
    sSTART_SAVESINGLE = 5,  // before the icon file with all images is written
    sEND_SAVESINGLE = 6,    // after it was written
    sEND = 7                // after a file that exists has been processed
};

// Name of a stage as the progress log prints it ("sSTART" ...); empty for unknown codes.
inline std::string ConvertStageName(std::uint8_t Stage) {
    static const char* const Names[] = {"sSTART",    "sSTART_CREATEMAPS", "sEND_CREATEMAPS", "sSTART_SAVE",
                                        "sEND_SAVE", "sSTART_SAVESINGLE", "sEND_SAVESINGLE", "sEND"};
    return Stage < std::size(Names) ? Names[Stage] : std::string();
}

// One progress report of the converter, with the two output options of the run.
struct TRunProgressReport {
    std::int32_t FileIndex = 0;
    std::int32_t SizeIndex = 0;
    std::int32_t DepthIndex = 0;
    std::int32_t FileCount = 0;
    std::int32_t SizeCount = 0;
    std::int32_t DepthCount = 0;
    std::uint8_t Stage = sSTART;
    bool SeparateFiles = false;  // one suffixed icon file per image is written
    bool OneFile = false;        // one icon file with all images is written
};

// Progress of the whole run in percent (0 to 100) after the reported stage. Each file has an
// equal share, 80 % of it for making the images and 20 % for writing the icon files.
double RunProgressPercent(const TRunProgressReport& Report);

// Log line of a report (without the line break): the three indexes with at least two digits,
// the progress in hundredths of a percent with at least five digits, four underscores and
// the stage name, e.g. "00_00_00_08000____sEND_CREATEMAPS".
std::string ProgressLogLine(std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex, double Percent,
                            const std::string& StageName);
