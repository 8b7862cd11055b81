/*
 * Turns the convert subcommand's arguments into a TConvertOptions: the sources, the converter
 * settings, the job count, the progress-log path and notes about clamped sizes.
 * ParseConvertOptions walks the arguments with TArgCursor, separates each option's name from a
 * value written inline, and hands the value to a small parser per option. Each parser throws
 * EUsageError on a bad value, which ends parsing at once. After the walk, the whole result is
 * checked for at least one file and at least one kind of output.
 */
#include "cli/ConvertOptions.h"

#include "engine/Sharpen.h"

#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

// The largest side accepted as given; a 256 side only exists as the square large icon, which
// ParseSizes maps to LargeIconSide before any side is parsed.
constexpr int MaxSide = 255;
constexpr int MaxJobs = 64;

// Splits on every comma and keeps empty items: "" gives one empty item and "16,,32" gives three,
// so an empty item reaches its parser and is rejected there. When no comma is left, substr with
// npos takes the rest of the text.
std::vector<std::string> SplitList(const std::string& Text) {
    std::vector<std::string> Items;
    std::size_t Start = 0;
    while (true) {
        const std::size_t Comma = Text.find(',', Start);
        Items.push_back(Text.substr(Start, Comma - Start));
        if (Comma == std::string::npos) break;
        Start = Comma + 1;
    }
    return Items;
}

// The whole text must be one decimal integer: "12a" and "+5" fail, "-3" parses and is left to the
// caller's range check, and digits beyond int's range fail with result_out_of_range.
bool ParseInt(const std::string& Text, int& Value) {
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
    return !Text.empty() && Ec == std::errc() && Ptr == End;
}

// The message mentions 256 because ParseSizes handles "256" before calling here.
int ParseSide(const std::string& Text, const std::string& Item) {
    int Side = 0;
    if (!ParseInt(Text, Side) || Side < 1 || Side > MaxSide)
        throw EUsageError("invalid size \"" + Item + "\": each side must be 1 to 255 (or 256 for the 256x256 image)");
    return Side;
}

// A side of a WxH custom size: above 255 it is clamped, as the converter does.
int ParseCustomSide(const std::string& Text, const std::string& Item, bool& Clamped) {
    int Side = 0;
    // Only a well-formed integer above 255 is clamped; "300" gives 255 and sets Clamped, while
    // "0", "-1" or "abc" fall through to ParseSide, which throws. Clamped is only ever set, never
    // cleared.
    if (ParseInt(Text, Side) && Side > MaxSide) {
        Clamped = true;
        return MaxSide;
    }
    return ParseSide(Text, Item);
}

// Items are "asis", one of the 256 forms, a single side for a square, or WxH. For "16,300x20" this
// gives {16,16} and {255,20}, plus one note for the second item.
TSizeArray ParseSizes(const std::string& Text, std::vector<std::string>& Notes) {
    TSizeArray Sizes;
    for (const std::string& Item : SplitList(Text)) {
        if (Item == "asis") {
            Sizes.push_back({SourceSizeWidth, SourceSizeWidth});
            continue;
        }
        if (Item == "256" || Item == "256x256" || Item == "256X256") {
            Sizes.push_back({LargeIconSide, LargeIconSide});
            continue;
        }
        // The first x or X splits the item; in "16x16x2" the height text "16x2" fails ParseInt, so
        // the item throws.
        const std::size_t X = Item.find_first_of("xX");
        if (X == std::string::npos) {
            // Above 255 a square size is clamped with a note, as a custom one is.
            bool Clamped = false;
            const int Side = ParseCustomSide(Item, Item, Clamped);
            if (Clamped)
                Notes.push_back("size \"" + Item + "\" clamped to " + std::to_string(Side) + "x" +
                                std::to_string(Side) + " (each side is at most 255)");
            Sizes.push_back({Side, Side});
        } else {
            bool Clamped = false;
            // Both sides share one Clamped flag, so a single note is added when either side, or
            // both, was clamped.
            const TSize Size{ParseCustomSide(Item.substr(0, X), Item, Clamped),
                             ParseCustomSide(Item.substr(X + 1), Item, Clamped)};
            if (Clamped)
                Notes.push_back("size \"" + Item + "\" clamped to " + std::to_string(Size.Width) + "x" +
                                std::to_string(Size.Height) + " (each side is at most 255)");
            Sizes.push_back(Size);
        }
    }
    return Sizes;
}

// Each comma item must match a name exactly; any other item, including an empty one, throws.
TDstPixels ParseDepths(const std::string& Text) {
    static const std::pair<const char*, TDstPixel> Names[] = {{"asis", dpAsItIs}, {"1", dp1bit}, {"4", dp4bit},
                                                              {"gray", dpGray},   {"8", dp8bit}, {"24", dp24bit},
                                                              {"32", dp32bit}};
    TDstPixels Depths;
    for (const std::string& Item : SplitList(Text)) {
        bool Known = false;
        for (const auto& [Name, Depth] : Names)
            if (Item == Name) {
                Depths.Include(Depth);
                Known = true;
            }
        if (!Known) throw EUsageError("invalid depth \"" + Item + "\" (use asis, 1, 4, gray, 8, 24, 32)");
    }
    return Depths;
}

// Accepts exactly "#" plus six hex digits in either case. For "#ff8000" Value is 0xFF8000, so red
// 0xFF, green 0x80 and blue 0x00.
bool ParseHexColor(const std::string& Text, TColor& Color) {
    if (Text.size() != 7 || Text[0] != '#') return false;
    std::uint32_t Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Ec] = std::from_chars(Text.data() + 1, End, Value, 16);
    if (Ec != std::errc() || Ptr != End) return false;
    Color = RGBToColor(std::uint8_t(Value >> 16), std::uint8_t(Value >> 8), std::uint8_t(Value));
    return true;
}

// Named modes come first and carry clBlack as a color they do not use; only a text that matches
// none of them is tried as a fixed color.
TTransparencySettings ParseTransparency(const std::string& Text) {
    static const std::pair<const char*, TTransparencyMode> Modes[] = {
        {"lefttop", tmLeftTop},         {"righttop", tmRightTop}, {"leftbottom", tmLeftBottom},
        {"rightbottom", tmRightBottom}, {"asis", tmAsIs},         {"none", tmNone}};
    for (const auto& [Name, Mode] : Modes)
        if (Text == Name) return {Mode, clBlack};
    TColor Color = clBlack;
    if (ParseHexColor(Text, Color)) return {tmFixedColor, Color};
    throw EUsageError("invalid transparency \"" + Text +
                      "\" (use lefttop, righttop, leftbottom, rightbottom, asis, none or #RRGGBB)");
}

// The filter is the position in Names, so Names must stay in the order of TStretchFilter: "box" is
// 0 and "none" is 7.
TStretchFilter ParseFilter(const std::string& Text) {
    static const char* const Names[] = {"box", "triangle", "hermite", "bell", "spline", "lanczos3", "mitchell", "none"};
    for (std::size_t i = 0; i < std::size(Names); ++i)
        if (Text == Names[i]) return TStretchFilter(i);
    throw EUsageError("invalid filter \"" + Text +
                      "\" (use box, triangle, hermite, bell, spline, lanczos3, mitchell or none)");
}

int ParseJobs(const std::string& Text) {
    int Jobs = 0;
    if (!ParseInt(Text, Jobs) || Jobs < 1 || Jobs > MaxJobs)
        throw EUsageError("invalid job count \"" + Text + "\" (use 1 to " + std::to_string(MaxJobs) + ")");
    return Jobs;
}

// --max-pixels takes megapixels, up to what any bitmap may hold.
std::uint64_t ParseMaxPixels(const std::string& Text) {
    // Most is MaxBitmapPixels in whole megapixels, rounded down, so the limit returned never
    // exceeds MaxBitmapPixels. "40" returns 40,000,000, multiplied in 64 bits.
    const int Most = int(MaxBitmapPixels / 1'000'000);
    int Megapixels = 0;
    if (!ParseInt(Text, Megapixels) || Megapixels < 1 || Megapixels > Most)
        throw EUsageError("invalid pixel limit \"" + Text + "\" (use 1 to " + std::to_string(Most) + " megapixels)");
    return std::uint64_t(Megapixels) * 1'000'000;
}

// The amount of --sharpen=AMOUNT: a number from 0 (off) to the largest amount.
double ParseSharpen(const std::string& Text) {
    double Amount = 0;
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Amount);
    // The negated range test also rejects a NaN that from_chars may parse, since every comparison
    // with NaN is false.
    if (Text.empty() || Ec != std::errc() || Ptr != End || !(Amount >= 0 && Amount <= MaxSharpenAmount))
        throw EUsageError("invalid sharpening amount \"" + Text + "\" (0 to " + std::to_string(int(MaxSharpenAmount)) +
                          ", 1 by default)");
    return Amount;
}

// "X,Y": the cursor's hotspot in the source's pixels.
void ParseHotspot(const std::string& Text, TConvertSettings& Settings) {
    // Exactly two comma items are required: "10,20" sets HotspotX 10 and HotspotY 20, while "10"
    // or "10,20,30" throw.
    const std::vector<std::string> Parts = SplitList(Text);
    int X = 0, Y = 0;
    if (Parts.size() != 2 || !ParseInt(Parts[0], X) || !ParseInt(Parts[1], Y) || X < 0 || Y < 0 || X > 65535 ||
        Y > 65535)
        throw EUsageError("invalid hotspot \"" + Text + "\" (X,Y in the source's pixels, each 0 to 65535)");
    Settings.HotspotX = X;
    Settings.HotspotY = Y;
}

// Walks the arguments, handing out option values given as "--name VALUE", "--name=VALUE",
// "-x VALUE" or "-xVALUE".
class TArgCursor {
public:
    // Keeps a reference, so the argument vector must outlive the cursor.
    explicit TArgCursor(const std::vector<std::string>& Args) : FArgs(Args) {}
    bool AtEnd() const { return FIndex >= FArgs.size(); }
    const std::string& Next() { return FArgs[FIndex++]; }
    // An inline value wins even when empty ("--output=" gives ""), which is why some callers check
    // for empty text. Otherwise the next argument is taken whatever it looks like, so in "-o -q"
    // the folder is "-q".
    std::string Value(const std::string& Option, const std::string& Inline, bool HasInline) {
        if (HasInline) return Inline;
        if (AtEnd()) throw EUsageError("option " + Option + " needs a value");
        return Next();
    }

private:
    const std::vector<std::string>& FArgs;
    std::size_t FIndex = 0;
};

}  // namespace

TConvertOptions ParseConvertOptions(const std::vector<std::string>& Args) {
    TConvertOptions O;
    TArgCursor Cursor(Args);
    bool OptionsEnded = false;
    while (!Cursor.AtEnd()) {
        const std::string Arg = Cursor.Next();
        // After "--", and for an empty argument, one not starting with '-' or a lone "-", the
        // argument is a file.
        if (OptionsEnded || Arg.empty() || Arg[0] != '-' || Arg == "-") {
            O.Files.push_back(Arg);
            continue;
        }
        if (Arg == "--") {
            OptionsEnded = true;
            continue;
        }
        std::string Name = Arg, Inline;
        bool HasInline = false;
        // A long option splits at its first '=', so "--sizes=16" has the inline value "16". A
        // short option longer than two characters is split after them: "-s16" becomes "-s" with
        // "16", and "-qx" becomes "-q" with "x", which Flag then rejects.
        if (Arg.rfind("--", 0) == 0) {
            const std::size_t Eq = Arg.find('=');
            if (Eq != std::string::npos) {
                Name = Arg.substr(0, Eq);
                Inline = Arg.substr(Eq + 1);
                HasInline = true;
            }
        } else if (Arg.size() > 2) {
            Name = Arg.substr(0, 2);
            Inline = Arg.substr(2);
            HasInline = true;
        }
        auto Value = [&] { return Cursor.Value(Name, Inline, HasInline); };
        // Flags reject any inline value, so "--quiet=1" is a usage error.
        auto Flag = [&](bool& Field, bool Set) {
            if (HasInline) throw EUsageError("option " + Name + " takes no value");
            Field = Set;
        };

        // A repeated option replaces its earlier value. --sharpen reads its amount only inline:
        // bare --sharpen gives DefaultSharpenAmount, and in "--sharpen 2" the "2" becomes a file.
        if (Name == "-s" || Name == "--sizes")
            O.Settings.Sizes = ParseSizes(Value(), O.Notes);
        else if (Name == "-d" || Name == "--depths")
            O.Settings.Depths = ParseDepths(Value());
        else if (Name == "-t" || Name == "--transparency")
            O.Settings.Transparency = ParseTransparency(Value());
        else if (Name == "-f" || Name == "--filter")
            O.Settings.Filter = ParseFilter(Value());
        else if (Name == "-o" || Name == "--output") {
            O.Settings.OutputFolder = Value();
            if (O.Settings.OutputFolder.empty()) throw EUsageError("option " + Name + " needs a folder");
        } else if (Name == "--progress-log") {
            O.ProgressLog = Value();
            if (O.ProgressLog.empty()) throw EUsageError("option --progress-log needs a file name");
        } else if (Name == "-j" || Name == "--jobs")
            O.Jobs = ParseJobs(Value());
        else if (Name == "--max-pixels")
            O.Settings.MaxSourcePixels = ParseMaxPixels(Value());
        else if (Name == "--no-shrink")
            Flag(O.Settings.ShrinkToFit, false);
        else if (Name == "--no-zoom")
            Flag(O.Settings.ZoomToFit, false);
        else if (Name == "--separate")
            Flag(O.Settings.SeparateFiles, true);
        else if (Name == "--no-one-file")
            Flag(O.Settings.OneFile, false);
        else if (Name == "--no-overwrite")
            Flag(O.Settings.Overwrite, false);
        else if (Name == "--soft-alpha")
            Flag(O.Settings.SoftAlpha, true);
        else if (Name == "--hard-alpha")
            Flag(O.Settings.SoftAlpha, false);
        else if (Name == "--linear")
            Flag(O.Settings.LinearLight, true);
        else if (Name == "--png256")
            Flag(O.Settings.PngLargeImages, true);
        else if (Name == "--sharpen")
            O.Settings.Sharpen = HasInline ? ParseSharpen(Inline) : DefaultSharpenAmount;
        else if (Name == "--favicon") {
            // FaviconSet is switched on whatever the folder text is; an empty folder then throws.
            O.Settings.FaviconFolder = Value();
            O.Settings.FaviconSet = true;
            if (O.Settings.FaviconFolder.empty()) throw EUsageError("option --favicon needs a folder");
        } else if (Name == "--icns")
            Flag(O.Settings.IcnsFile, true);
        else if (Name == "--cursor")
            Flag(O.Settings.CursorFile, true);
        else if (Name == "--hotspot")
            ParseHotspot(Value(), O.Settings);
        else if (Name == "-q" || Name == "--quiet")
            Flag(O.Quiet, true);
        else
            throw EUsageError("unknown option \"" + Arg + "\"");
    }
    // Checked only after every argument is read, so a run with options and no files fails here.
    if (O.Files.empty()) throw EUsageError("no input files");
    // Fails only when every kind of output is switched off together.
    if (!O.Settings.OneFile && !O.Settings.SeparateFiles && !O.Settings.CursorFile && !O.Settings.IcnsFile &&
        !O.Settings.FaviconSet)
        throw EUsageError("nothing would be written: --no-one-file needs --separate, --cursor, --icns or --favicon");
    // Several pictures' sets cannot share one folder.
    O.Settings.FaviconPerSource = O.Files.size() > 1;
    return O;
}
