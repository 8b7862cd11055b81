// tessora-cli: the command-line front end over the conversion engine.
#include "cli/Commands.h"
#include "cli/PrintableText.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The same text goes to stdout for help and to stderr after a usage error or an unknown command.
const char* UsageText() {
    return R"(Usage:
  tessora-cli convert [options] FILE...
  tessora-cli analyze FILE.ico|FILE.cur [--image N --out DIR]
  tessora-cli analyze --check|--pick FILE.ico|FILE.cur...
  tessora-cli repair IN.ico OUT.ico | --in-place FILE.ico
  tessora-cli formats
  tessora-cli --help | --version

convert options:
  -s, --sizes LIST        comma-separated, in the order to produce: asis, 256, 64, 48, 32,
                          24, 16, N or WxH for a custom size, each side clamped to 255
                          (default: 64,48,32,24,16)
  -d, --depths LIST       comma-separated set of: asis, 1, 4, gray, 8, 24, 32 (default: 32);
                          images are always ordered from the highest depth down
  -t, --transparency M    lefttop (default) | righttop | leftbottom | rightbottom | asis |
                          none | #RRGGBB (a fixed colour)
  -f, --filter NAME       box | triangle | hermite | bell | spline | lanczos3 | mitchell
                          (default) | none
      --no-shrink         do not shrink larger sources to fit
      --no-zoom           do not enlarge smaller sources to fit
  -o, --output DIR        write icons into DIR, created when missing
                          (default: next to each source)
      --separate          also write one suffixed icon file per image
      --no-one-file       do not write the multi-image icon file
      --no-overwrite      skip output files that exist (named on stderr)
      --soft-alpha        32-bit images keep soft, partly transparent edges (default);
                          the mask is set where alpha < 128
      --hard-alpha        32-bit images are opaque or transparent only (cut at alpha 128)
      --linear            resample in linear light (sRGB decoded before filtering)
      --png256            store the 32-bit 256x256 image as PNG (smaller; GNOME's image
                          loader cannot read it); other depths stay bitmaps
      --sharpen[=AMOUNT]  sharpen images of 48 px and below after resampling, more at 16 than
                          at 48 (AMOUNT 0 to 4, default 1; off without the option)
      --favicon DIR       also write a favicon set into DIR (a folder per picture when there
                          are several): favicon.ico (48, 32, 16), apple-touch-icon.png (180),
                          icon-192.png, icon-512.png, icon.svg for an SVG source,
                          site.webmanifest and head-links.html; prints the <link> lines
      --icns              also write a macOS icon file (.icns): 16 to 1024 pixels (icp4,
                          icp5, icp6, ic07 to ic14) as PNG streams, from the same settings
      --cursor            also write all images of a source as a cursor file (.cur)
      --hotspot X,Y       the cursor's hotspot in the source's pixels, scaled to each size
                          (default: the source's centre)
      --max-pixels N      read sources of up to N megapixels (default 128; larger ones are
                          refused before they are decoded)
      --progress-log FILE append the progress-log lines of the run to FILE
  -j, --jobs N            convert N files at once (default: 1)
  -q, --quiet             no progress display and no summary line

analyze prints the header, directory entries and bitmap headers of an icon file; with
--image N --out DIR it also writes image N and its mask as PNG files into DIR.
analyze --check names, entry by entry, what readers trip over: headers that disagree with
the image, a missing or short AND mask, a mask that disagrees with alpha, colour under
transparent pixels, PNG entries that are not RGBA, 256-pixel sides not given as 0, duplicate
images, an order that makes Windows enlarge a smaller image (exit status 1 when it finds any).
analyze --pick shows which image Windows picks at 16 to 256 px on 8- and 32-bit displays.
repair rewrites such an icon so that every check passes and says what it changed; it writes
over the file only with --in-place.
formats lists the registered file extensions and their descriptions.

An icon or cursor file that would replace one of the run's own sources is never written.

Exit status: 0 every file converted; 1 one or more files were skipped, or an icon file was
not written because it is a source or cannot be written (each named on stderr with the
reason); 2 usage error; 3 the run was ended by an error (the output folder cannot be made),
the progress log cannot be written, or the icon file to analyze is damaged or holds no
images.
)";
}

namespace {

// A batch run allocates and frees an image-sized block per file. glibc's adaptive thresholds
// put the first of them in fresh pages and later ones in a heap that fragments around them;
// fixed thresholds keep every block up to 32 MiB in the heap for the next file to reuse
// (measured on the benchmark corpus: 25 instead of 29 MiB peak, and fewer page faults), while
// larger images still go straight back to the system.
void KeepImageBlocksForReuse() {
#ifdef __GLIBC__
    // Blocks of 32 MiB or more get their own mapping and go back to the system on free; setting
    // the threshold by hand also stops glibc from moving it as blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The top of the heap is given back only when more than 64 MiB lies free there, so freeing one
    // image's block does not release pages the next file would fault in again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

// With no arguments, usage goes to stderr and the result is ecUsage; otherwise the first argument
// picks the command and the rest go to it.
int main(int argc, char** argv) {
    // Called first, so the thresholds are in place before any command allocates an image block.
    KeepImageBlocksForReuse();
    // argv[0], the program name, is left out; Args holds only what the user typed.
    const std::vector<std::string> Args(argv + 1, argv + argc);
    if (Args.empty()) {
        std::cerr << UsageText();
        return ecUsage;
    }
    const std::string& Command = Args.front();
    // Each command sees only the words after its name; "repair --in-place a.ico" gives Rest
    // {"--in-place", "a.ico"}.
    const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
    // Help and version are recognised only as the first word, so "convert --help" reaches the
    // convert parser instead.
    if (Command == "--help" || Command == "-h" || Command == "help") {
        std::cout << UsageText();
        return ecSuccess;
    }
    if (Command == "--version") {
        std::cout << "tessora-cli " << TESSORA_VERSION << '\n';
        return ecSuccess;
    }
    // Names match exactly and case-sensitively; each command's exit status becomes the process's
    // exit status unchanged.
    if (Command == "convert") return RunConvertCommand(Rest);
    if (Command == "analyze") return RunAnalyzeCommand(Rest);
    if (Command == "repair") return RunRepairCommand(Rest);
    if (Command == "formats") return RunFormatsCommand(Rest);
    // The unknown word comes straight from the command line, so PrintLine escapes control
    // characters and invalid UTF-8 before it reaches the terminal.
    PrintLine(std::cerr, "tessora-cli: unknown command \"" + Command + "\"");
    // A blank line separates the error from the full usage text, both on stderr.
    std::cerr << '\n' << UsageText();
    return ecUsage;
}
