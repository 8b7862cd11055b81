// Runs a fuzz target over stored inputs outside libFuzzer, so the kept corpus and every
// reproducer of a past finding run as an ordinary test. Arguments are files or folders
// (folders are read in name order, one level deep); a missing folder counts as empty.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& Argument) {
    std::error_code Ignored;
    if (std::filesystem::is_regular_file(Argument, Ignored)) return {Argument};
    std::vector<std::filesystem::path> Files;
    if (!std::filesystem::is_directory(Argument, Ignored)) return Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Argument))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    return Files;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t Count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::filesystem::path& File : InputsOf(argv[i])) {
            std::ifstream In(File, std::ios::binary);
            if (!In) {
                std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
                return 1;
            }
            const std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                                  std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
            ++Count;
        }
    }
    std::printf("replayed %zu inputs\n", Count);
    // No input at all means the corpus went missing: that must not pass as a clean run.
    return Count > 0 ? 0 : 1;
}
