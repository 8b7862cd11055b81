// One image reader, chosen at build time by FUZZ_EXTENSION, fed through the registry the way
// the program loads a file with that extension.
#include "fuzz/FuzzSupport.h"

#ifndef FUZZ_EXTENSION
#error "FUZZ_EXTENSION names the file extension whose reader this target exercises"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::LoadAsProgramDoes(Data, Size, FUZZ_EXTENSION);
    return 0;
}
