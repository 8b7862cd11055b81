// tessora-cli analyze: prints the icon analyzer's report and can write one image of the
// icon file and its mask as PNG files; --check lists what readers trip over in any number of
// icon files, --pick which image Windows shows at each size.
#include "cli/Commands.h"
#include "cli/PrintableText.h"

#include "engine/IconCheck.h"
#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace {

// Printed after every command-line error, below the error line.
const char* const AnalyzeUsage = "usage: tessora-cli analyze FILE.ico|FILE.cur [--image N --out DIR]\n"
                                 "       tessora-cli analyze --check|--pick FILE.ico|FILE.cur...\n";

// Image and OutFolder are only ever both set or both unset; Check and Pick select survey mode,
// which takes several files.
struct TAnalyzeArgs {
    std::vector<std::string> FileNames;
    std::optional<int> Image;
    std::string OutFolder;
    bool Check = false;
    bool Pick = false;
};

// A separate exception type lets RunAnalyzeCommand tell command-line mistakes, answered with the
// usage text and ecUsage, from failures while running.
class EAnalyzeUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// from_chars must consume the whole text: "3" gives 3, "3x" fails because Ptr stops short, ""
// fails, "-1" parses but is refused as negative, and out-of-range values fail with an error code.
int ParseImageNumber(const std::string& Text) {
    int Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Ec != std::errc() || Ptr != End || Value < 0)
        throw EAnalyzeUsage("invalid image number \"" + Text + "\"");
    return Value;
}

TAnalyzeArgs ParseAnalyzeArgs(const std::vector<std::string>& Args) {
    TAnalyzeArgs Parsed;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& Arg = Args[i];
        // "--image N" and "--image=N" alike, as convert takes its options.
        const std::size_t Eq = Arg.rfind("--", 0) == 0 ? Arg.find('=') : std::string::npos;
        const std::string Name = Arg.substr(0, Eq);
        if (Name == "--image" || Name == "--out") {
            if (Eq == std::string::npos && i + 1 >= Args.size()) throw EAnalyzeUsage(Name + " needs a value");
            // In the spaced form the next argument is taken as the value even if it starts with
            // '-'.
            const std::string Value = Eq == std::string::npos ? Args[++i] : Arg.substr(Eq + 1);
            if (Name == "--image")
                Parsed.Image = ParseImageNumber(Value);
            else
                Parsed.OutFolder = Value;
        } else if (Arg == "--check" || Arg == "--pick") {
            (Arg == "--check" ? Parsed.Check : Parsed.Pick) = true;
        } else if (Arg.size() > 1 && Arg[0] == '-') {
            throw EAnalyzeUsage("unknown option \"" + Arg + "\"");
        } else {
            Parsed.FileNames.push_back(Arg);
        }
    }
    // The checks below run in order: a file is given, one file unless surveying, icon extensions,
    // option pairing, no extraction in survey mode.
    const bool Survey = Parsed.Check || Parsed.Pick;
    if (Parsed.FileNames.empty()) throw EAnalyzeUsage("no icon file given");
    if (Parsed.FileNames.size() > 1 && !Survey)
        throw EAnalyzeUsage("only one icon file can be analysed at a time (--check and --pick take several)");
    for (const std::string& Name : Parsed.FileNames)
        if (!IsIconFileName(Name)) throw EAnalyzeUsage("\"" + Name + "\" is not an icon or cursor file (.ico, .cur)");
    // True when exactly one of the two is given, e.g. "--image 2" without --out; an empty "--out="
    // counts as not given.
    if (Parsed.Image.has_value() != !Parsed.OutFolder.empty())
        throw EAnalyzeUsage("--image and --out go together, each with a value");
    if (Parsed.Image && Survey) throw EAnalyzeUsage("--image and --out do not go with --check or --pick");
    return Parsed;
}

// Writes image n and its mask as <name>-<n>.png and <name>-<n>-mask.png into Folder and
// prints the two paths.
void WriteImageFiles(TDirectIcon& Icon, int n, const std::string& Folder) {
    TBitmap Colour, Mask;
    // The colour image and the mask are drawn out together; the slot passed as nullptr is not
    // needed here.
    Icon.ExtractImage(n, &Colour, nullptr, &Mask);
    if (Colour.Empty())
        throw ETessoraError("Icon #" + std::to_string(n) +
                            " is empty (its directory entry gives a width or height of 0)");
    namespace fs = std::filesystem;
    const fs::path Dir = fs::u8path(Folder);
    std::error_code Ec;
    // create_directories does not fail when the folder already exists, so writing into an existing
    // folder works.
    fs::create_directories(Dir, Ec);
    if (Ec) throw ETessoraError("Cannot create folder \"" + Folder + "\": " + Ec.message());
    // For "app.ico" and n = 2 the stem is "app-2", giving "app-2.png" and "app-2-mask.png".
    const std::string Stem = fs::u8path(Icon.FileName()).stem().string() + "-" + std::to_string(n);
    const std::string ColourFile = (Dir / fs::u8path(Stem + ".png")).string();
    const std::string MaskFile = (Dir / fs::u8path(Stem + "-mask.png")).string();
    SavePng(Colour, ColourFile);
    SavePng(Mask, MaskFile);
    PrintLine(std::cout, "Image #" + std::to_string(n) + " written to " + ColourFile);
    PrintLine(std::cout, "Mask #" + std::to_string(n) + " written to " + MaskFile);
}

// "#3 32x32 8-bit", with " (enlarged)" when Windows scales it up.
std::string PickText(const TIconPick& Pick, const std::vector<TPickCandidate>& Candidates) {
    // A negative Entry means no image is shown for that size and depth, printed as "-".
    if (Pick.Entry < 0) return "-";
    const TPickCandidate& C = Candidates[std::size_t(Pick.Entry)];
    return "#" + std::to_string(Pick.Entry) + " " + std::to_string(C.Width) + "x" + std::to_string(C.Height) + " " +
           std::to_string(C.Bits) + "-bit" + (Pick.ScaledUp ? " (enlarged)" : "");
}

void PrintPickTable(const std::string& FileName, const TDirectIcon& Icon) {
    const std::vector<TIconPick> Table = IconPickTable(Icon);
    if (Table.empty()) {
        PrintLine(std::cout, FileName + ": a cursor; Windows picks its image by another rule");
        return;
    }
    PrintLine(std::cout, FileName + ": the image Windows shows");
    const std::vector<TPickCandidate> Candidates = PickCandidates(Icon);
    std::string Head = "  size";
    for (int Depth : PickDepths) {
        std::string Column = "  " + std::to_string(Depth) + "-bit display";
        // Each column is padded to 30 characters so the table lines up; the trailing spaces are
        // cut off before printing.
        Head += Column + std::string(Column.size() < 30 ? 30 - Column.size() : 0, ' ');
    }
    PrintLine(std::cout, Head.substr(0, Head.find_last_not_of(' ') + 1));
    // The table holds one entry per size and display depth, the depths of each size side by side,
    // so each row steps i by the number of depths and reads its size from the first.
    for (std::size_t i = 0; i < Table.size(); i += std::size(PickDepths)) {
        std::string Row = std::to_string(Table[i].Size);
        // Sizes are right-aligned in four characters after a two-space indent, so 16 prints as "
        // 16".
        Row = "  " + std::string(4 - std::min<std::size_t>(4, Row.size()), ' ') + Row;
        for (std::size_t d = 0; d < std::size(PickDepths); ++d) {
            const std::string Cell = "  " + PickText(Table[i + d], Candidates);
            Row += Cell + std::string(Cell.size() < 30 ? 30 - Cell.size() : 0, ' ');
        }
        PrintLine(std::cout, Row.substr(0, Row.find_last_not_of(' ') + 1));
    }
}

// --check and --pick over every file: 0 when all are clean, 1 when a check found problems,
// 3 when a file could not be read at all.
int RunSurvey(const TAnalyzeArgs& Parsed) {
    // ecSkipped is only set while Result is still ecSuccess, so a file that could not be read
    // keeps ecRunError even when a later file has problems.
    int Result = ecSuccess;
    for (const std::string& FileName : Parsed.FileNames) {
        TDirectIcon Icon;
        const std::string Failure = LoadIconFile(Icon, FileName);
        // No header means nothing usable was read; a file with a header but a non-empty Failure is
        // still checked, and the failure is passed on to CheckIcon.
        if (!Icon.Header()) {
            PrintLine(std::cerr, "tessora-cli analyze: " + FileName + ": " + Failure);
            Result = ecRunError;
            continue;
        }
        if (Parsed.Check) {
            const std::vector<TIconProblem> Problems = CheckIcon(Icon, Failure);
            for (const TIconProblem& P : Problems) PrintLine(std::cout, FileName + ": " + P.Text);
            if (Problems.empty()) PrintLine(std::cout, FileName + ": no problems found");
            if (!Problems.empty() && Result == ecSuccess) Result = ecSkipped;
        }
        if (Parsed.Pick) PrintPickTable(FileName, Icon);
    }
    return Result;
}

}  // namespace

int RunAnalyzeCommand(const std::vector<std::string>& Args) {
    TAnalyzeArgs Parsed;
    try {
        Parsed = ParseAnalyzeArgs(Args);
    } catch (const EAnalyzeUsage& E) {
        PrintLine(std::cerr, std::string("tessora-cli analyze: ") + E.what());
        std::cerr << AnalyzeUsage;
        return ecUsage;
    }

    if (Parsed.Check || Parsed.Pick) return RunSurvey(Parsed);
    const std::string& FileName = Parsed.FileNames.front();
    TDirectIcon Icon;
    const std::string Failure = LoadIconFile(Icon, FileName);
    // Whatever was read before a failure is still reported.
    for (const std::string& Line : BuildIconReport(Icon)) PrintLine(std::cout, Line);
    // Standard output is flushed before any error line goes to standard error, so the two streams
    // come out in order.
    std::cout.flush();
    const auto Fail = [](const std::string& Message, int ExitCode) {
        PrintLine(std::cerr, "tessora-cli analyze: " + Message);
        return ExitCode;
    };
    if (!Failure.empty()) return Fail(Failure, ecRunError);
    // Nothing to show is a fault of the file, not of the command line.
    if (Icon.ImageCount() == 0) return Fail("\"" + FileName + "\" holds no images", ecRunError);
    if (!Parsed.Image) return ecSuccess;
    // A missing image number is a mistake on the command line, so it returns ecUsage and tells the
    // valid range, numbered from 0.
    if (*Parsed.Image >= Icon.ImageCount())
        return Fail("there is no image #" + std::to_string(*Parsed.Image) + "; the file holds " +
                        std::to_string(Icon.ImageCount()) + " image(s), numbered from 0",
                    ecUsage);
    try {
        WriteImageFiles(Icon, *Parsed.Image, Parsed.OutFolder);
    } catch (const ETessoraError& E) {
        // Whatever was already printed is flushed before the error message, keeping the output in
        // order.
        std::cout.flush();
        return Fail(E.what(), ecRunError);
    }
    return ecSuccess;
}
