// tessora-cli repair: rewrites an icon file so that every check of analyze --check passes,
// into a new file (over the old one only with --in-place), and says what it changed.
#include "cli/Commands.h"
#include "cli/PrintableText.h"

#include "engine/IconCheck.h"
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "engine/kbsDirectIcon.h"

#include "util/FileUtils.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char* const RepairUsage = "usage: tessora-cli repair IN.ico OUT.ico\n"
                                "       tessora-cli repair --in-place FILE.ico\n";

int Fail(const std::string& Message, int ExitCode) {
    PrintLine(std::cerr, "tessora-cli repair: " + Message);
    if (ExitCode == ecUsage) std::cerr << RepairUsage;
    return ExitCode;
}

}  // namespace

int RunRepairCommand(const std::vector<std::string>& Args) {
    bool InPlace = false;
    std::vector<std::string> Files;
    for (const std::string& Arg : Args) {
        if (Arg == "--in-place")
            InPlace = true;
        else if (Arg.size() > 1 && Arg[0] == '-')
            return Fail("unknown option \"" + Arg + "\"", ecUsage);
        else
            Files.push_back(Arg);
    }
    if (Files.size() != (InPlace ? 1u : 2u))
        return Fail(InPlace ? "--in-place takes one icon file" : "give the icon file and the file to write", ecUsage);
    const std::string& In = Files[0];
    const std::string& Out = InPlace ? Files[0] : Files[1];
    // The same file by another name too (a link): writing it would replace the icon to repair.
    std::error_code Ignored;
    if (!InPlace &&
        (PathKey(In) == PathKey(Out) || std::filesystem::equivalent(Utf8ToPath(In), Utf8ToPath(Out), Ignored)))
        return Fail("\"" + Out + "\" is the file to repair; it is replaced only with --in-place", ecUsage);

    TDirectIcon Icon;
    const std::string LoadError = LoadIconFile(Icon, In);
    if (!Icon.Header()) return Fail(In + ": " + LoadError, ecRunError);
    if (CheckIcon(Icon, LoadError).empty()) {
        PrintLine(std::cout, In + ": no problems found; nothing to repair");
        if (InPlace) return ecSuccess;
        try {
            TMemoryStream(Icon.FileBytes()).SaveToFile(Out);
        } catch (const ETessoraError& E) {
            return Fail(E.what(), ecRunError);
        }
        PrintLine(std::cout, "Copied unchanged to " + Out);
        return ecSuccess;
    }

    std::vector<std::string> Changes;
    TMemoryStream Repaired;
    try {
        Repaired = RepairIcon(Icon, Changes);
        Repaired.SaveToFile(Out);
    } catch (const ETessoraError& E) {
        return Fail(In + ": " + E.what(), ecRunError);
    }
    for (const std::string& Change : Changes) PrintLine(std::cout, "Fixed: " + Change);
    PrintLine(std::cout, "Written to " + Out);

    // What the repair could not mend is said, not hidden.
    TDirectIcon Written;
    Written.LoadFromBytes(Repaired.Bytes());
    const std::vector<TIconProblem> Left = CheckIcon(Written);
    for (const TIconProblem& P : Left) PrintLine(std::cerr, "tessora-cli repair: still: " + P.Text);
    return Left.empty() ? ecSuccess : ecSkipped;
}
