// filterhost's command line.
#include "tools/filterhost/options.h"

#include "tools/cli/arguments.h"
#include "tools/cli/files.h"

// Turns the command line into an Options record. ReadOptions builds a table whose entries point at
// fields of options or at three local indexes, and ReadArguments fills those in as it parses. Only
// after a successful read are the indexes turned into flags and the four positional arguments
// copied over, so on any other status the paths and report stay null.
enum { kMaxConfigLines = 16 };

// The position in the list is the value stored, and ReadOptions compares it with 0 for bottom-up,
// so reordering these names would swap the meaning of both --rows and --buffer.
static const char* const kOrders[] = {"bottom-up", "top-down", nullptr};
static const char* const kBenchFormats[] = {"text", "json", nullptr};

int ReadOptions(int argc, char** argv, Options* options) {
    *options = Options();
    // Options() has zeroed every plain field, which suits modulo and the flags, but 0 lies below
    // the 1 that --repeat accepts.
    options->repeat = 1;
    int rows = 0, buffer = 1, format = 0;  // bottom-up, top-down, text
    const OptionSpec table[] = {
        ListOption("--config", "LINE", &options->configLines, kMaxConfigLines,
                   "replay a saved script line first, e.g. --config \"Config(100)\"\n"
                   "or a saved script's whole line, as\n"
                   "VirtualDub.video.filters.instance[0].Config(100);\n"
                   "(may be given more than once; replayed in order)"),
        ChoiceOption("--rows", "ORDER", kOrders, &rows,
                     "bottom-up (default: the filter's row 0 is the bottom of the\n"
                     "picture, as VirtualDub hands frames over) or top-down"),
        ChoiceOption("--buffer", "ORDER", kOrders, &buffer,
                     "how the frames are stored in memory: top-down (default, as\n"
                     "the file holds them) or bottom-up (as a Windows bitmap)"),
        CountOption("--modulo", "BYTES", &options->modulo, 0, 1 << 20, 4,
                    "pad each row of both frames by BYTES (a multiple of 4)"),
        FlagOption("--raw-input", &options->rawInput,
                   "take the input as raw frames even where its first bytes are\n"
                   "a video's, a picture's or a program's"),
        FlagOption("--bench", &options->bench, "time the filter against a plain copy of each frame"),
        Needing(CountOption("--repeat", "N", &options->repeat, 1, 1000000, 1,
                            "with --bench: run each frame N times (default 1)"),
                "--bench"),
        Needing(ChoiceOption("--bench-format", "FMT", kBenchFormats, &format,
                             "with --bench: text (default) or json (one line)"),
                "--bench"),
    };
    const ProgramSpec program = {
        // "-" is standard input or output.
        "filterhost", "FILTER.vdf WIDTHxHEIGHT INPUT.bgra|- OUTPUT.bgra|-", 4, 4, table,
        sizeof table / sizeof table[0], nullptr, nullptr, 1,
    };
    ParsedArguments arguments;
    const int read = ReadArguments(program, argc, argv, &arguments);
    if (read != kArgumentsRead)
        return read;
    // With neither order given, rows is 0 and buffer is 1, so filterBottomUp becomes true and
    // bufferBottomUp false.
    options->filterBottomUp = rows == 0;
    options->bufferBottomUp = buffer == 0;
    options->benchJson = format == 1;
    options->filterPath = arguments.positional[0];
    options->size = arguments.positional[1];
    options->inputPath = arguments.positional[2];
    options->outputPath = arguments.positional[3];
    // Needs outputPath set just above.
    options->report = IsStandardStream(options->outputPath) ? stderr : stdout;
    return kArgumentsRead;
}
