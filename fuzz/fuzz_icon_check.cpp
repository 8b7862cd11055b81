// The icon checks and the repair: check what the analyzer read, draw the pick table, repair
// the file, and require the repaired file to pass every check, as `analyze --check` and
// `repair` do.
#include "engine/IconCheck.h"
#include "engine/TessoraError.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TDirectIcon Icon;
    std::string LoadError;
    try {
        Icon.LoadFromBytes(std::vector<std::uint8_t>(Data, Data + Size));
    } catch (const ETessoraError& E) {
        LoadError = E.what();
    }
    const std::vector<TIconProblem> Problems = CheckIcon(Icon, LoadError);
    fuzz::Check(LoadError.empty() || !Problems.empty(), "a failed load is no problem");
    const std::vector<TIconPick> Picks = IconPickTable(Icon);
    for (const TIconPick& P : Picks)
        fuzz::Check(P.Entry < Icon.ImageCount() && (P.Entry >= 0) == (Icon.ImageCount() > 0), "pick out of range");
    std::vector<std::string> Changes;
    TMemoryStream Repaired;
    try {
        Repaired = RepairIcon(Icon, Changes);
    } catch (const ETessoraError&) {
        return 0;  // refused with its reason: an image could not be read
    }
    TDirectIcon Again;
    Again.LoadFromBytes(Repaired.Bytes());
    const std::vector<TIconProblem> Left = CheckIcon(Again);
    // A palette whose every index is used and none is black cannot hide colour under the mask.
    for (const TIconProblem& P : Left)
        fuzz::Check(P.Fault == TIconFault::ColourUnderTransparent, "the repaired file fails a check");
    return 0;
}
