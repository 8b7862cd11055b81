#include "cli/Commands.h"
#include "cli/ConvertOptions.h"
#include "cli/ProgressDisplay.h"

#include "engine/ConvertProgress.h"
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "util/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Outcome of one source file.
struct TFileResult {
    bool Finished = false;                // the converter is done with it (also after an error)
    std::optional<TSkippedFile> Skipped;  // missing or not readable as an image
    std::vector<std::string> Warnings;
    std::vector<std::string> LogLines;  // progress-log lines, written once the file is finished
};

// The first error that ended the run, by file position, so that the message does not
// depend on the number of jobs.
struct TRunError {
    std::size_t FileIndex = 0;
    std::string Message;
};

// The paths a source's output base is known by: the base itself and, when it ends like a
// suffixed icon name ("_32x32x256"), the base it could be the suffixed output of. Sources
// sharing any of these paths could write the same icon file (a.png and a.jpg, or a.png with
// --separate and a_16x16x32b.bmp), so they are converted one after the other, in list order.
std::vector<std::string> CollisionKeys(const std::string& Base) {
    std::error_code ec;
    fs::path Path = fs::weakly_canonical(fs::u8path(Base), ec);
    if (ec) Path = fs::absolute(fs::u8path(Base), ec).lexically_normal();
    std::string Key = Path.string();
#ifdef _WIN32
    std::transform(Key.begin(), Key.end(), Key.begin(), [](unsigned char C) { return char(std::tolower(C)); });
#endif
    std::vector<std::string> Keys{Key};
    if (std::optional<std::string> SuffixedFrom = BaseOfSeparateName(Key)) Keys.push_back(*SuffixedFrom);
    return Keys;
}

// Groups of file positions (each in list order, groups in order of their first file) such
// that no two groups can write the same icon file.
std::vector<std::vector<std::size_t>> GroupByOutputs(const std::vector<std::vector<std::string>>& KeysOfFile) {
    std::vector<std::size_t> Parent(KeysOfFile.size());
    for (std::size_t i = 0; i < Parent.size(); ++i) Parent[i] = i;
    auto Root = [&](std::size_t i) {
        while (Parent[i] != i) i = Parent[i] = Parent[Parent[i]];
        return i;
    };
    std::map<std::string, std::size_t> FirstFileOfKey;
    for (std::size_t i = 0; i < KeysOfFile.size(); ++i)
        for (const std::string& Key : KeysOfFile[i]) {
            const auto [It, Added] = FirstFileOfKey.emplace(Key, i);
            if (!Added) {
                const std::size_t A = Root(It->second), B = Root(i);
                Parent[std::max(A, B)] = std::min(A, B);  // the root stays the earliest file
            }
        }
    std::map<std::size_t, std::size_t> GroupOfRoot;
    std::vector<std::vector<std::size_t>> Groups;
    for (std::size_t i = 0; i < KeysOfFile.size(); ++i) {
        const auto [It, Added] = GroupOfRoot.emplace(Root(i), Groups.size());
        if (Added) Groups.emplace_back();
        Groups[It->second].push_back(i);
    }
    return Groups;
}

class TConvertRun {
public:
    explicit TConvertRun(const TConvertOptions& Options)
        : FOptions(Options), FResults(Options.Files.size()), FDisplay(!Options.Quiet, Options.Files.size()) {}

    int Execute() {
        const std::vector<std::vector<std::size_t>> Groups = GroupFiles();
        std::atomic<std::size_t> NextGroup{0};
        auto Worker = [&] {
            for (std::size_t g = NextGroup++; g < Groups.size() && !FStop; g = NextGroup++)
                for (std::size_t File : Groups[g]) {
                    if (FStop) break;
                    ConvertOne(File);
                }
        };
        const std::size_t JobCount = std::min<std::size_t>(std::size_t(FOptions.Jobs), Groups.size());
        std::vector<std::thread> Threads;
        try {
            for (std::size_t j = 1; j < JobCount; ++j) Threads.emplace_back(Worker);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the ones running and this one share the work.
        }
        Worker();
        for (std::thread& T : Threads) T.join();
        WriteFinishedLogs(true);
        FDisplay.Finish();
        return ReportOutcome();
    }

private:
    std::vector<std::vector<std::size_t>> GroupFiles() const {
        std::vector<std::vector<std::string>> Keys;
        for (const std::string& File : FOptions.Files)
            Keys.push_back(CollisionKeys(GetOutputBase(File, FOptions.Settings.OutputFolder)));
        return GroupByOutputs(Keys);
    }

    // One converter per file, so that files can run on several threads; the reports are
    // translated to the file's position in the whole run.
    void ConvertOne(std::size_t File) {
        const std::vector<std::string> Files{FOptions.Files[File]};
        const std::int32_t FileCount = std::int32_t(FOptions.Files.size());
        TFileResult& Result = FResults[File];
        TTessoraConverter Converter(
            Files,
            [&](const TConvertReport& Report) {
                TConvertReport InRun = Report;
                InRun.FileIndex = std::int32_t(File);
                InRun.FileCount = FileCount;
                OnProgress(InRun, Result);
            },
            FOptions.Settings);
        Converter.SetOnWarning([&](const std::string& Message) { Result.Warnings.push_back(Message); });
        try {
            Converter.Run();
            if (!Converter.SkippedFiles().empty()) Result.Skipped = Converter.SkippedFiles().front();
        } catch (const std::exception& E) {
            std::lock_guard Lock(FMutex);
            if (!FError || File < FError->FileIndex) FError = TRunError{File, E.what()};
            FStop = true;
        }
        std::lock_guard Lock(FMutex);
        Result.Finished = true;
        WriteFinishedLogs();
        FDisplay.FileFinished();
    }

    // Result belongs to the calling worker until it is marked finished.
    void OnProgress(const TConvertReport& Report, TFileResult& Result) {
        if (!FOptions.ProgressLog.empty()) Result.LogLines.push_back(ProgressLogLine(Report));
        if (Report.Stage == sSTART) {
            std::lock_guard Lock(FMutex);
            FDisplay.FileStarted(Report.FileName);
        }
    }

    // The log gets the lines of each file in list order, whatever the number of jobs; called
    // under FMutex. Files finished after a gap (a run ended by an error) come last.
    void WriteFinishedLogs(bool IncludeAfterGaps = false) {
        for (std::size_t i = FNextLogFile; i < FResults.size(); ++i) {
            TFileResult& R = FResults[i];
            if (!R.Finished) {
                if (!IncludeAfterGaps) return;
                continue;
            }
            for (const std::string& Line : R.LogLines) AppendLineToFile(Line, FOptions.ProgressLog);
            R.LogLines.clear();
            if (i == FNextLogFile) ++FNextLogFile;
        }
    }

    int ReportOutcome() const {
        bool Incomplete = false;
        for (std::size_t i = 0; i < FResults.size(); ++i) {
            const TFileResult& R = FResults[i];
            const std::string& Name = FOptions.Files[i];
            if (R.Skipped) {
                std::cerr << "tessora-cli: skipped \"" << Name << "\": ";
                if (R.Skipped->Missing)
                    std::cerr << "no such file\n";
                else
                    std::cerr << "not a readable image (" << R.Skipped->Reason << ")\n";
            }
            for (const std::string& W : R.Warnings)
                std::cerr << "tessora-cli: \"" << Name << "\": icon not written: " << W << '\n';
            Incomplete = Incomplete || R.Skipped || !R.Warnings.empty();
        }
        if (FError) {
            std::cerr << "tessora-cli: " << FError->Message << '\n';
            return ecRunError;
        }
        return Incomplete ? ecSkipped : ecSuccess;
    }

    const TConvertOptions& FOptions;
    std::vector<TFileResult> FResults;
    TProgressDisplay FDisplay;
    std::mutex FMutex;
    std::size_t FNextLogFile = 0;
    std::atomic<bool> FStop{false};
    std::optional<TRunError> FError;
};

}  // namespace

int RunConvertCommand(const std::vector<std::string>& Args) {
    TConvertOptions Options;
    try {
        Options = ParseConvertOptions(Args);
    } catch (const EUsageError& E) {
        std::cerr << "tessora-cli convert: " << E.what() << "\nRun \"tessora-cli --help\" for the options.\n";
        return ecUsage;
    }
    for (const std::string& Note : Options.Notes) std::cerr << "tessora-cli convert: " << Note << "\n";
    return TConvertRun(Options).Execute();
}
