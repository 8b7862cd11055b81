// tessora-cli analyze: prints the icon analyzer's report and can write one image of the
// icon file and its mask as PNG files.
#include "cli/Commands.h"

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
    if (Parsed.Image.has_value() != !Parsed.OutFolder.empty())
        throw EAnalyzeUsage("--image and --out go together");
    return Parsed;
}

} // namespace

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
    std::cerr << "tessora-cli analyze: writing images is not available in this build\n";
    return ecRunError;
}
