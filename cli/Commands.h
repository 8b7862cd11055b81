#pragma once
// The subcommands of tessora-cli. Each takes the arguments after its name and returns the
// process exit status.
#include <string>
#include <vector>

enum TExitCode : int {
    ecSuccess = 0,  // every file converted
    ecSkipped = 1,  // one or more inputs (or outputs) were skipped; each is named on stderr
    ecUsage = 2,    // bad command line
    ecRunError = 3  // the run was ended by an error
};

int RunConvertCommand(const std::vector<std::string>& Args);
int RunAnalyzeCommand(const std::vector<std::string>& Args);
int RunRepairCommand(const std::vector<std::string>& Args);
int RunFormatsCommand(const std::vector<std::string>& Args);

// The usage text of the whole program.
const char* UsageText();
