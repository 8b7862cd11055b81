/*
 * Turns one converter report into the run's progress and its log line. RunProgressPercent gives
 * each file an equal slice of 100 and places the reported stage inside that slice. The report
 * overload of ProgressLogLine formats that percent together with the stage's name.
 */
#include "engine/ConvertProgress.h"

#include "util/TextUtils.h"

#include <algorithm>
#include <cmath>

double RunProgressPercent(const TConvertReport& R) {
    // A run with no files reports 0 rather than dividing by zero.
    if (R.FileCount <= 0) return 0;
    const double FileShare = 100.0 / R.FileCount;
    const double ImagesShare = 0.8 * FileShare;
    const double WriteShare = 0.2 * FileShare;
    const double Images = double(R.SizeCount) * R.DepthCount;
    const double FilesWritten = (R.SeparateFiles ? Images : 0.0) + (R.OneFile ? 1.0 : 0.0);
    const double PerImage = Images >= 1 ? ImagesShare / Images : 0.0;
    const double PerFile = FilesWritten >= 1 ? WriteShare / FilesWritten : 0.0;
    const double FileStart = R.FileIndex * FileShare;

    double Q = 0;
    switch (R.Stage) {
    case sSTART: Q = FileStart; break;
    case sSTART_CREATEMAPS:
    case sEND_CREATEMAPS:
        // Images are counted size by size, all depths of a size together. With FileCount 2,
        // SizeCount 3 and DepthCount 2, PerImage is 40/6; sEND_CREATEMAPS of file 0 at SizeIndex
        // 1, DepthIndex 0 gives (1*2+0+1)*40/6 = 20.
        Q = FileStart + (double(R.SizeIndex) * R.DepthCount + R.DepthIndex) * PerImage;
        if (R.Stage == sEND_CREATEMAPS) Q += PerImage;
        break;
    case sSTART_SAVE:
    case sEND_SAVE:
        // The separate-file stages move one PerFile per SizeIndex, after the whole image share.
        Q = FileStart + ImagesShare + R.SizeIndex * PerFile;
        if (R.Stage == sEND_SAVE) Q += PerFile;
        break;
    case sSTART_SAVESINGLE:
    case sEND_SAVESINGLE:
        // The single file fills the last write slot of the file's share.
        Q = FileStart + ImagesShare + (FilesWritten - 1) * PerFile;
        if (R.Stage == sEND_SAVESINGLE) Q += PerFile;
        break;
    case sEND: Q = (R.FileIndex + 1) * FileShare; break;
    default: break;
    }
    // Clamping keeps indexes that run past their counts within 0 to 100.
    return std::clamp(Q, 0.0, 100.0);
}

std::string ProgressLogLine(std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex, double Percent,
                            const std::string& StageName) {
    // The small bias keeps values such as 40 % (0.8 x 50) from printing as 03999 through
    // binary rounding of the double.
    const double Hundredths = std::clamp(Percent, 0.0, 100.0) * 100.0 + 1e-7;
    // For example, 12.345 % becomes 1234.5 hundredths, truncated to 1234 and padded to "01234".
    const std::string Progress = IntToPadded(std::int32_t(std::trunc(Hundredths)), '0', 5);
    return IntToPadded(FileIndex, '0', 2) + "_" + IntToPadded(SizeIndex, '0', 2) + "_" +
           IntToPadded(DepthIndex, '0', 2) + "_" + Progress + "____" + StageName;
}

std::string ProgressLogLine(const TConvertReport& Report) {
    return ProgressLogLine(Report.FileIndex, Report.SizeIndex, Report.DepthIndex, RunProgressPercent(Report),
                           ConvertStageName(Report.Stage));
}
