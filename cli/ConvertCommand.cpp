#include "cli/Commands.h"
#include "cli/ConvertOptions.h"
#include "cli/PrintableText.h"
#include "cli/ProgressDisplay.h"

#include "engine/ConvertProgress.h"
#include "engine/DecodeMemory.h"
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "util/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Outcome of one source file.
struct TFileResult {
    bool Finished = false;              // the converter is done with it (also after an error)
    std::vector<TSkippedFile> Skipped;  // the source itself, or outputs that are sources
    std::vector<TOutputFile> Written;
    std::vector<TOutputFile> Kept;  // existing outputs left alone (--no-overwrite)
    std::vector<std::string> Warnings;
    std::vector<std::string> LogLines;  // progress-log lines, written once the file is finished
};

// The --progress-log file, opened for appending before the run so that a path that cannot be
// written stops the run before anything is converted. Lines are those of the window's log.
class TProgressLogFile {
public:
    // Empty FileName: no log.
    explicit TProgressLogFile(const std::string& FileName) : FFileName(FileName) {
        if (FFileName.empty()) return;
        FFile.open(Utf8ToPath(FFileName), std::ios::binary | std::ios::app);
        if (!FFile) FFailure = std::strerror(errno);
    }
    bool Wanted() const { return !FFileName.empty(); }
    // The reason the log cannot be written (or could not be, part-way), else empty.
    const std::string& Failure() const { return FFailure; }
    const std::string& FileName() const { return FFileName; }

    void Append(const std::vector<std::string>& Lines) {
        if (!FFailure.empty() || Lines.empty()) return;
        for (const std::string& Line : Lines) FFile << Line << "\r\n";
        if (!FFile.flush()) FFailure = std::strerror(errno);
    }

private:
    std::string FFileName;
    std::ofstream FFile;
    std::string FFailure;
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
    const std::string Key = PathKey(Base);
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
        : FOptions(Options), FResults(Options.Files.size()), FDisplay(!Options.Quiet, Options.Files.size()),
          FSources(std::make_shared<const TRunSources>(Options.Files)), FLog(Options.ProgressLog) {}

    int Execute() {
        const auto Started = std::chrono::steady_clock::now();
        if (!FLog.Failure().empty()) {
            PrintLine(std::cerr, "tessora-cli convert: cannot write the progress log \"" + FLog.FileName() +
                                     "\": " + FLog.Failure());
            return ecRunError;
        }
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
        const int Outcome = ReportOutcome();
        PrintFaviconLinks();
        if (!FOptions.Quiet)
            PrintLine(std::cerr, "tessora-cli: " + Summary(std::chrono::steady_clock::now() - Started));
        return Outcome;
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
                OnProgress(InRun, Report, Result);
            },
            FOptions.Settings);
        Converter.SetOnWarning([&](const std::string& Message) { Result.Warnings.push_back(Message); });
        Converter.SetRunSources(FSources);
        Converter.SetMemoryGate(&FMemoryGate);
        try {
            Converter.Run();
            Result.Skipped = Converter.SkippedFiles();
            Result.Written = Converter.WrittenFiles();
            Result.Kept = Converter.KeptFiles();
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
    // FileReport: the same report within its file alone (index 0 of 1).
    void OnProgress(const TConvertReport& Report, const TConvertReport& FileReport, TFileResult& Result) {
        if (FLog.Wanted()) Result.LogLines.push_back(ProgressLogLine(Report));
        if (Report.Stage == sSTART)
            FDisplay.FileStarted(Report.FileName);
        else
            FDisplay.FileProgress(RunProgressPercent(FileReport) / 100.0);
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
            FLog.Append(R.LogLines);
            R.LogLines.clear();
            if (i == FNextLogFile) ++FNextLogFile;
        }
    }

    int ReportOutcome() const {
        bool Incomplete = false;
        // Which source last wrote each icon file, so that a later source of the run writing
        // the same file is told (list order is the order they were written in).
        std::map<std::string, std::size_t> WriterOf;
        for (std::size_t i = 0; i < FResults.size(); ++i) {
            const TFileResult& R = FResults[i];
            const std::string& Name = FOptions.Files[i];
            for (const TSkippedFile& S : R.Skipped) {
                if (S.Kind == skOutputIsSource)
                    Say("skipped \"" + S.OutputName + "\" for \"" + Name + "\": it is a source of this run");
                else
                    Say("skipped \"" + Name + "\": " + S.Reason);
            }
            for (const TOutputFile& K : R.Kept)
                Say("skipped \"" + K.Name + "\" for \"" + Name + "\": the file exists (--no-overwrite)");
            for (const TOutputFile& W : R.Written) {
                const auto [It, First] = WriterOf.try_emplace(PathKey(W.Name), i);
                if (!First && It->second != i)
                    Say("\"" + W.Name + "\" made from \"" + Name + "\" replaced the one made from \"" +
                        FOptions.Files[It->second] + "\"");
                It->second = i;
            }
            for (const std::string& W : R.Warnings) Say("\"" + Name + "\": icon not written: " + W);
            Incomplete = Incomplete || !R.Skipped.empty() || !R.Warnings.empty();
        }
        if (FError) {
            Say(FError->Message);
            return ecRunError;
        }
        if (!FLog.Failure().empty()) {
            Say("the progress log \"" + FLog.FileName() + "\" could not be written completely: " + FLog.Failure());
            return ecRunError;
        }
        return Incomplete ? ecSkipped : ecSuccess;
    }

    // For every favicon set written, where it is and the lines to paste into a page's head.
    void PrintFaviconLinks() const {
        for (const TFileResult& R : FResults) {
            const auto Written = [&](const char* File) {
                return std::any_of(R.Written.begin(), R.Written.end(), [&](const TOutputFile& W) {
                    return W.Name.size() >= std::strlen(File) &&
                           W.Name.compare(W.Name.size() - std::strlen(File), std::string::npos, File) == 0;
                });
            };
            if (R.Written.empty() || !Written(FaviconManifestName)) continue;
            const std::string Folder = FaviconFolderOf(R.Written.front().SourceFile, FOptions.Settings);
            PrintLine(std::cout, "Favicon set in " + Folder +
                                     "; put its files at the site's root and these lines "
                                     "into each page's <head>:");
            for (const std::string& Line : FaviconLinks(Written(FaviconSvgName))) PrintLine(std::cout, "  " + Line);
        }
    }

    // "N converted, M skipped, K icons written in T s": sources whose icons were made, sources
    // that were not, and the icon files written.
    std::string Summary(std::chrono::steady_clock::duration Took) const {
        std::size_t Converted = 0, Skipped = 0, Icons = 0;
        for (const TFileResult& R : FResults) {
            const bool SourceSkipped = std::any_of(R.Skipped.begin(), R.Skipped.end(),
                                                   [](const TSkippedFile& S) { return S.Kind != skOutputIsSource; });
            if (SourceSkipped || !R.Finished)
                ++Skipped;
            else
                ++Converted;
            Icons += R.Written.size();
        }
        char Seconds[32];
        std::snprintf(Seconds, sizeof Seconds, "%.1f", std::chrono::duration<double>(Took).count());
        return std::to_string(Converted) + " converted, " + std::to_string(Skipped) + " skipped, " +
               std::to_string(Icons) + (Icons == 1 ? " icon" : " icons") + " written in " + Seconds + " s";
    }

    static void Say(const std::string& Message) { PrintLine(std::cerr, "tessora-cli: " + Message); }

    const TConvertOptions& FOptions;
    std::vector<TFileResult> FResults;
    TProgressDisplay FDisplay;
    std::shared_ptr<const TRunSources> FSources;
    TDecodeMemoryGate FMemoryGate;
    TProgressLogFile FLog;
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
        PrintLine(std::cerr, std::string("tessora-cli convert: ") + E.what());
        std::cerr << "Run \"tessora-cli --help\" for the options.\n";
        return ecUsage;
    }
    for (const std::string& Note : Options.Notes) PrintLine(std::cerr, "tessora-cli convert: " + Note);
    return TConvertRun(Options).Execute();
}
