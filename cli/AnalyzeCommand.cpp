// tessora-cli analyze: prints the icon analyzer's report and can write one image of the
// icon file and its mask as PNG files.
#include "cli/Commands.h"

#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

const char* const AnalyzeUsage = "usage: tessora-cli analyze FILE.ico [--image N --out DIR]\n";

struct TAnalyzeArgs {
    std::string FileName;
    std::optional<int> Image;
    std::string OutFolder;
};

class EAnalyzeUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
        if (Arg == "--image" || Arg == "--out") {
            if (i + 1 >= Args.size()) throw EAnalyzeUsage(Arg + " needs a value");
            const std::string& Value = Args[++i];
            if (Arg == "--image")
                Parsed.Image = ParseImageNumber(Value);
            else
                Parsed.OutFolder = Value;
        } else if (Arg.size() > 1 && Arg[0] == '-') {
            throw EAnalyzeUsage("unknown option \"" + Arg + "\"");
        } else if (Parsed.FileName.empty()) {
            Parsed.FileName = Arg;
        } else {
            throw EAnalyzeUsage("only one icon file can be analysed at a time");
        }
    }
    if (Parsed.FileName.empty()) throw EAnalyzeUsage("no icon file given");
    if (!IsIconFileName(Parsed.FileName)) throw EAnalyzeUsage("\"" + Parsed.FileName + "\" is not an icon file (.ico)");
    if (Parsed.Image.has_value() != !Parsed.OutFolder.empty()) throw EAnalyzeUsage("--image and --out go together");
    return Parsed;
}

// Writes image n and its mask as <name>-<n>.png and <name>-<n>-mask.png into Folder and
// prints the two paths.
void WriteImageFiles(TDirectIcon& Icon, int n, const std::string& Folder) {
    TBitmap Colour, Mask;
    Icon.ExtractImage(n, &Colour, nullptr, &Mask);
    if (Colour.Empty())
        throw ETessoraError("Icon #" + std::to_string(n) +
                            " is empty (its directory entry gives a width or height of 0)");
    namespace fs = std::filesystem;
    const fs::path Dir = fs::u8path(Folder);
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    if (Ec) throw ETessoraError("Cannot create folder \"" + Folder + "\": " + Ec.message());
    const std::string Stem = fs::u8path(Icon.FileName()).stem().string() + "-" + std::to_string(n);
    const std::string ColourFile = (Dir / fs::u8path(Stem + ".png")).string();
    const std::string MaskFile = (Dir / fs::u8path(Stem + "-mask.png")).string();
    SavePng(Colour, ColourFile);
    SavePng(Mask, MaskFile);
    std::cout << "Image #" << n << " written to " << ColourFile << '\n'
              << "Mask #" << n << " written to " << MaskFile << '\n';
}

}  // namespace

int RunAnalyzeCommand(const std::vector<std::string>& Args) {
    TAnalyzeArgs Parsed;
    try {
        Parsed = ParseAnalyzeArgs(Args);
    } catch (const EAnalyzeUsage& E) {
        std::cerr << "tessora-cli analyze: " << E.what() << '\n' << AnalyzeUsage;
        return ecUsage;
    }

    TDirectIcon Icon;
    std::string Failure;
    try {
        Icon.LoadFromFile(Parsed.FileName);
    } catch (const ETessoraError& E) {
        Failure = E.what();
    }
    // Whatever was read before a failure is still reported.
    for (const std::string& Line : BuildIconReport(Icon)) std::cout << Line << '\n';
    std::cout.flush();
    if (!Failure.empty()) {
        std::cerr << "tessora-cli analyze: " << Failure << '\n';
        return ecRunError;
    }
    if (!Parsed.Image) return ecSuccess;
    if (*Parsed.Image >= Icon.ImageCount()) {
        std::cerr << "tessora-cli analyze: there is no image #" << *Parsed.Image << "; the file holds "
                  << Icon.ImageCount() << " image(s), numbered from 0\n";
        return ecUsage;
    }
    try {
        WriteImageFiles(Icon, *Parsed.Image, Parsed.OutFolder);
    } catch (const ETessoraError& E) {
        std::cout.flush();
        std::cerr << "tessora-cli analyze: " << E.what() << '\n';
        return ecRunError;
    }
    return ecSuccess;
}
