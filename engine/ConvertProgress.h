#pragma once
// Run arithmetic of the converter's reports, shared by the desktop program and the command
// line: the overall progress of a run after one report, and the line the progress log gets.
#include "engine/gTessoraTypes.h"

#include <cstdint>
#include <string>

// Progress of the whole run in percent (0 to 100) after the reported stage. Each file has an
// equal share, 80 % of it for making the images and 20 % for writing the icon files.
double RunProgressPercent(const TConvertReport& Report);

// Log line of a report (without the line break): the three indexes with at least two digits,
// the progress in hundredths of a percent with at least five digits, four underscores and
// the stage name, e.g. "00_00_00_08000____sEND_CREATEMAPS".
std::string ProgressLogLine(std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex, double Percent,
                            const std::string& StageName);
// The log line of a report at its own progress.
std::string ProgressLogLine(const TConvertReport& Report);
