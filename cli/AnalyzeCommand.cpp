#include "cli/Commands.h"

#include <iostream>

int RunAnalyzeCommand(const std::vector<std::string>& Args) {
    (void)Args;
    std::cerr << "tessora-cli analyze: not yet available\n";
    return ecRunError;
}
