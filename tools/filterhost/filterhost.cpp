// filterhost: runs a filter library over raw 32-bit BGRA frames (what
// ffmpeg -f rawvideo -pix_fmt bgra writes) and writes the result the same way,
// loading and driving the library the way the host does.
//
//   filterhost [options] FILTER.vdf WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra
//
// Frames are streamed one at a time. A raw frame is stored top-down; by default
// the filter gets it as VirtualDub hands frames over, its row 0 the picture's
// bottom row: the address of the buffer's last row and a negative pitch, with
// no copy. The frames go to OUTPUT.partial, marked for deletion until every
// frame is written, so that no failure, interruption or crash can leave a
// cut-off output or lose an existing one.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"
#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"
#include "tools/driver/script_line.h"

static const char kUsage[] =
    "usage: filterhost [options] FILTER.vdf WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra\n"
    "  --config LINE        replay a saved script line first, e.g. --config \"Config(100)\"\n"
    "                       (may be given more than once; replayed in order)\n"
    "  --rows ORDER         bottom-up (default: the filter's row 0 is the bottom of the\n"
    "                       picture, as VirtualDub hands frames over) or top-down\n"
    "  --buffer ORDER       how the frames are stored in memory: top-down (default, as\n"
    "                       the file holds them) or bottom-up (as a Windows bitmap)\n"
    "  --modulo BYTES       pad each row of both frames by BYTES (a multiple of 4)\n"
    "  --bench              time the filter against a plain copy of each frame\n"
    "  --repeat N           with --bench: run each frame N times (default 1)\n"
    "  --bench-format FMT   with --bench: text (default) or json (one line)\n";

enum { kMaxConfigLines = 16 };

struct Options {
    const char* configLines[kMaxConfigLines];
    int configCount;
    int64_t modulo;
    bool filterBottomUp;
    bool bufferBottomUp;
    bool bench;
    bool benchJson;
    bool benchFormatGiven;
    int64_t repeat;
    bool repeatGiven;
    const char* filterPath;
    const char* size;
    const char* inputPath;
    const char* outputPath;
};

// Running figures of one timed operation: the sum for the mean, and the best
// (least) single time, which a busy shared machine disturbs far less.
struct Timing {
    double sum;
    double best;
};

struct Run {
    HostFilter host;
    HostInstance instance;
    FrameLayout layout;
    size_t frameBytes;       // one frame as the file holds it
    HANDLE input;
    HANDLE output;
    bool direct;             // the output is a device, written directly
    std::wstring outputPath;
    std::wstring partialPath;
    unsigned char* packed;   // one frame as the file holds it; null when src and dst hold it so
    unsigned char* src;      // the frames the filter sees
    unsigned char* dst;
    int64_t totalFrames;     // -1 for a pipe
    int64_t frames;
    LARGE_INTEGER frequency;
    Timing filterTime;
    Timing copyTime;
};

// Returns 0 when the options parse, else the exit code (usage printed).
static int ParseOptions(int argc, char** argv, Options* options) {
    memset(options, 0, sizeof(*options));
    options->repeat = 1;
    options->filterBottomUp = true;
    const char* positional[4];
    int positionalCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(kUsage, stdout);
            exit(0);
        } else if (strcmp(arg, "--bench") == 0) {
            options->bench = true;
        } else if (strcmp(arg, "--config") == 0 && hasValue) {
            if (options->configCount == kMaxConfigLines)
                return Fail("too many --config lines (at most %d)", kMaxConfigLines);
            options->configLines[options->configCount++] = argv[++i];
        } else if ((strcmp(arg, "--rows") == 0 || strcmp(arg, "--buffer") == 0) && hasValue) {
            const char* value = argv[++i];
            if (strcmp(value, "bottom-up") != 0 && strcmp(value, "top-down") != 0)
                return Fail("%s is bottom-up or top-down, not \"%s\"", arg, value);
            const bool bottomUp = strcmp(value, "bottom-up") == 0;
            (strcmp(arg, "--rows") == 0 ? options->filterBottomUp : options->bufferBottomUp) = bottomUp;
        } else if (strcmp(arg, "--modulo") == 0 && hasValue) {
            const char* value = argv[++i];
            if (!ParseCount(value, 1 << 20, &options->modulo) || options->modulo % 4 != 0)
                return Fail("--modulo must be a multiple of 4 from 0 to 1048576, not \"%s\"", value);
        } else if (strcmp(arg, "--repeat") == 0 && hasValue) {
            const char* value = argv[++i];
            if (!ParseCount(value, 1000000, &options->repeat) || options->repeat < 1)
                return Fail("--repeat must be a whole number from 1 to 1000000, not \"%s\"", value);
            options->repeatGiven = true;
        } else if (strcmp(arg, "--bench-format") == 0 && hasValue) {
            const char* value = argv[++i];
            if (strcmp(value, "text") != 0 && strcmp(value, "json") != 0)
                return Fail("--bench-format is text or json, not \"%s\"", value);
            options->benchJson = strcmp(value, "json") == 0;
            options->benchFormatGiven = true;
        } else if (arg[0] == '-' && arg[1] == '-') {
            fputs(kUsage, stderr);
            return Fail(hasValue ? "unknown option %s" : "unknown option or missing value: %s", arg);
        } else if (positionalCount < 4) {
            positional[positionalCount++] = arg;
        } else {
            fputs(kUsage, stderr);
            return Fail("unexpected argument \"%s\"", arg);
        }
    }
    if (positionalCount != 4) {
        fputs(kUsage, stderr);
        return Fail("expected FILTER.vdf WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra");
    }
    if (options->repeatGiven && !options->bench)
        return Fail("--repeat only applies with --bench");
    if (options->benchFormatGiven && !options->bench)
        return Fail("--bench-format only applies with --bench");
    options->filterPath = positional[0];
    options->size = positional[1];
    options->inputPath = positional[2];
    options->outputPath = positional[3];
    return 0;
}

// Writes a line to stderr without the C library, whose locks a thread
// stopped anywhere may hold.
static void WriteErrorLine(const char* text) {
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

// Ctrl-C, Ctrl-Break, a closed console, logoff or shutdown: the partial
// output is marked for deletion, so ending the process removes it.
static BOOL WINAPI OnConsoleEvent(DWORD event) {
    char line[160];
    snprintf(line, sizeof line, "filterhost: interrupted (console event %lu); no output written\n",
             static_cast<unsigned long>(event));
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

// A crash in the filter (or here) ends the run with a message and exit code
// 1, not a debugger; ending the process removes the partial output.
static LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    char line[200];
    snprintf(line, sizeof line, "filterhost: the run crashed (exception 0x%08lX at %p); no output written\n",
             static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
             exception->ExceptionRecord->ExceptionAddress);
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

static bool SameFileInfo(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    return GetFileInformationByHandle(a, &infoA) && GetFileInformationByHandle(b, &infoB) &&
           infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
           infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// Opens an existing name only to look at it; INVALID_HANDLE_VALUE if none.
static HANDLE OpenToInspect(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Opens the input and learns its frame count, before anything is loaded or
// written, so that bad input never touches an existing output.
static int OpenInput(const Options& options, Run* run) {
    const std::wstring path = Widen(options.inputPath);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("input \"%s\" is a folder, not a file", options.inputPath);
    run->input = path.empty() ? INVALID_HANDLE_VALUE
                              : CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (run->input == INVALID_HANDLE_VALUE) {
        run->input = nullptr;
        return Fail("cannot open input \"%s\"", options.inputPath);
    }
    run->totalFrames = -1;
    LARGE_INTEGER length;
    if (GetFileType(run->input) != FILE_TYPE_DISK || !GetFileSizeEx(run->input, &length))
        return 0;  // a pipe: the count shows at the end
    const uint64_t bytes = static_cast<uint64_t>(length.QuadPart);
    if (bytes == 0)
        return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
    if (bytes % run->frameBytes != 0)
        return Fail("input \"%s\" is %llu bytes, not a whole number of %s frames of %llu bytes (wrong size?)",
                    options.inputPath, static_cast<unsigned long long>(bytes), options.size,
                    static_cast<unsigned long long>(run->frameBytes));
    run->totalFrames = static_cast<int64_t>(bytes / run->frameBytes);
    return 0;
}

// Loads the filter, creates its instance, replays the script lines and shows
// what the host would show of it.
static int LoadFilter(const Options& options, Run* run) {
    char error[1024];
    if (!LoadFilterLibrary(options.filterPath, &run->host, error, sizeof error))
        return Fail("%s", error);
    const FilterDefinition& definition = run->host.definition;
    if (!definition.runProc)
        return Fail("%s registers a filter without a run proc", options.filterPath);
    const int32_t init = CreateInstance(&run->host, &run->instance);
    if (init == kInstanceNotCreated)
        return Fail("not enough memory for the filter's instance data (%ld bytes)",
                    static_cast<long>(definition.instanceDataSize));
    if (init != 0)
        return Fail("the filter's init proc failed");
    for (int i = 0; i < options.configCount; ++i)
        if (!ReplayScriptLine(&run->host, &run->instance, options.configLines[i], error, sizeof error))
            return Fail("%s", error);

    FilterActivation* fa = &run->instance.activation.record;
    printf("filter:      %s\n", definition.name ? definition.name : "(no name)");
    if (definition.stringProc) {
        char text[1024] = "";
        definition.stringProc(fa, &run->host.callbacks.table, text);
        text[sizeof text - 1] = '\0';
        printf("list text:   %s%s\n", definition.name ? definition.name : "", text);
    }
    if (definition.scriptStringProc) {
        char line[1024] = "";
        const bool written =
            definition.scriptStringProc(fa, &run->host.callbacks.table, line, static_cast<int32_t>(sizeof line));
        line[sizeof line - 1] = '\0';
        printf("script line: %s\n", written ? line : "(none: the filter reported failure)");
    }
    fflush(stdout);
    return 0;
}

// The two frame buffers, and the bitmaps that hand them to the filter.
static int PrepareFrames(const Options& options, Run* run) {
    const FrameLayout& layout = run->layout;
    const bool packedInPlace = layout.stride == layout.rowBytes && !options.bufferBottomUp;
    if (!packedInPlace)
        run->packed = static_cast<unsigned char*>(malloc(run->frameBytes));
    run->src = static_cast<unsigned char*>(calloc(1, layout.bufferBytes));
    run->dst = static_cast<unsigned char*>(calloc(1, layout.bufferBytes));
    if ((!packedInPlace && !run->packed) || !run->src || !run->dst) {
        char error[128];
        NoMemoryMessage(layout.width, layout.height, error, sizeof error);
        return Fail("%s", error);
    }
    SetBitmap(&run->instance.src, reinterpret_cast<uint32_t*>(run->src + layout.filterRow0), layout.width,
              layout.height, layout.modulo);
    SetBitmap(&run->instance.dst, reinterpret_cast<uint32_t*>(run->dst + layout.filterRow0), layout.width,
              layout.height, layout.modulo);
    run->instance.activation.record.x2 = layout.width;
    run->instance.activation.record.y2 = layout.height;
    return 0;
}

// Opens where the frames go: a device directly, a file by way of
// OUTPUT.partial, which is marked for deletion until every frame is in it.
static int OpenOutput(const Options& options, Run* run) {
    run->outputPath = Widen(options.outputPath);
    const std::wstring& path = run->outputPath;
    if (path.empty())
        return Fail("cannot write output \"%s\" (the name is not UTF-8 text)", options.outputPath);
    HANDLE existing = OpenToInspect(path);
    if (existing != INVALID_HANDLE_VALUE) {
        const bool same = SameFileInfo(run->input, existing);
        run->direct = GetFileType(existing) != FILE_TYPE_DISK;
        CloseHandle(existing);
        if (same)
            return Fail("output \"%s\" is the input file; choose another name", options.outputPath);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!run->direct && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("output \"%s\" is a folder, not a file", options.outputPath);
    if (run->direct) {
        run->output = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (run->output == INVALID_HANDLE_VALUE) {
            run->output = nullptr;
            return Fail("cannot write output \"%s\"", options.outputPath);
        }
        return 0;
    }
    run->partialPath = path + L".partial";
    HANDLE leftOver = OpenToInspect(run->partialPath);
    if (leftOver != INVALID_HANDLE_VALUE) {
        const bool same = SameFileInfo(run->input, leftOver);
        CloseHandle(leftOver);
        if (same)
            return Fail("input \"%s\" is %s.partial, which this run would write; rename it first",
                        options.inputPath, options.outputPath);
    }
    run->output = CreateFileW(run->partialPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (run->output == INVALID_HANDLE_VALUE) {
        run->output = nullptr;
        return Fail("cannot write output \"%s\" (cannot create %s.partial)", options.outputPath,
                    options.outputPath);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(run->output, FileDispositionInfo, &disposition, sizeof disposition))
        return Fail("cannot write output \"%s\" (cannot mark %s.partial for deletion)", options.outputPath,
                    options.outputPath);
    return 0;
}

// Reads bytes, through every short read of a pipe. Returns the bytes read:
// fewer at the end of the input; -1 for a read error.
static int64_t ReadBytes(HANDLE file, unsigned char* to, size_t bytes) {
    size_t got = 0;
    while (got < bytes) {
        const DWORD chunk = static_cast<DWORD>(bytes - got < (1u << 30) ? bytes - got : (1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, to + got, chunk, &read, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? static_cast<int64_t>(got) : -1;
        if (read == 0)
            break;
        got += read;
    }
    return static_cast<int64_t>(got);
}

static bool WriteBytes(HANDLE file, const unsigned char* from, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const DWORD chunk = static_cast<DWORD>(bytes - done < (1u << 30) ? bytes - done : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, from + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

static double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

static void AddTime(Timing* timing, double seconds) {
    timing->sum += seconds;
    if (timing->best < 0 || seconds < timing->best)
        timing->best = seconds;
}

// The plain copy the filter is measured against, walking the rows as the
// filter does: every source byte read once, every destination byte written once.
static void CopyFrameAsFilter(const Run* run) {
    const FrameLayout& layout = run->layout;
    CopyRows(run->src + layout.filterRow0, layout.pitch, run->dst + layout.filterRow0, layout.pitch,
             layout.rowBytes, layout.height);
}

// Runs the filter on the frame in src. With --bench, the filter and the copy
// are timed in turns, so both see the same machine load, and each takes its
// turn first, so neither always finds the caches the other left warm.
static void FilterFrame(const Options& options, Run* run) {
    const FilterActivation* fa = &run->instance.activation.record;
    const FilterRunProc runProc = run->host.definition.runProc;
    if (!options.bench) {
        runProc(fa, &run->host.callbacks.table);
        return;
    }
    for (int64_t r = 0; r < options.repeat; ++r) {
        const bool copyFirst = ((run->frames + r) & 1) == 0;
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        if (copyFirst)
            CopyFrameAsFilter(run);
        else
            runProc(fa, &run->host.callbacks.table);
        QueryPerformanceCounter(&t1);
        if (copyFirst)
            runProc(fa, &run->host.callbacks.table);
        else
            CopyFrameAsFilter(run);
        QueryPerformanceCounter(&t2);
        AddTime(copyFirst ? &run->copyTime : &run->filterTime, Seconds(t0, t1, run->frequency));
        AddTime(copyFirst ? &run->filterTime : &run->copyTime, Seconds(t1, t2, run->frequency));
    }
    // The frame written out is the filter's: when the copy ran last, run the
    // filter once more, untimed.
    if (((run->frames + options.repeat - 1) & 1) != 0)
        runProc(fa, &run->host.callbacks.table);
}

// Reads, filters and writes every frame, showing progress each second.
static int ProcessFrames(const Options& options, Run* run) {
    const FrameLayout& layout = run->layout;
    unsigned char* fileFrameIn = run->packed ? run->packed : run->src;
    const unsigned char* fileFrameOut = run->packed ? run->packed : run->dst;
    LARGE_INTEGER lastProgress, now;
    QueryPerformanceCounter(&lastProgress);
    for (;;) {
        const int64_t got = ReadBytes(run->input, fileFrameIn, run->frameBytes);
        if (got < 0)
            return Fail("cannot read input \"%s\"", options.inputPath);
        if (got == 0)
            break;
        if (static_cast<uint64_t>(got) != run->frameBytes)
            return Fail("input ends inside frame %lld: not a whole number of frames (wrong size?)",
                        static_cast<long long>(run->frames + 1));
        if (run->packed)
            CopyRows(run->packed, static_cast<ptrdiff_t>(layout.rowBytes), run->src + layout.pictureRow0,
                     layout.picturePitch, layout.rowBytes, layout.height);
        FilterFrame(options, run);
        if (run->packed)
            CopyRows(run->dst + layout.pictureRow0, layout.picturePitch, run->packed,
                     static_cast<ptrdiff_t>(layout.rowBytes), layout.rowBytes, layout.height);
        if (!WriteBytes(run->output, fileFrameOut, run->frameBytes))
            return Fail("cannot write output \"%s\" (disk full?)", options.outputPath);
        ++run->frames;
        QueryPerformanceCounter(&now);
        if (Seconds(lastProgress, now, run->frequency) >= 1.0) {
            lastProgress = now;
            if (run->totalFrames > 0)
                fprintf(stderr, "frame %lld of %lld\n", static_cast<long long>(run->frames),
                        static_cast<long long>(run->totalFrames));
            else
                fprintf(stderr, "frame %lld\n", static_cast<long long>(run->frames));
        }
    }
    if (run->frames == 0)
        return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
    return 0;
}

// Puts the output in place once the partial file is known to hold every
// frame on disk; until then an existing output stays as it was.
static int FinishOutput(const Options& options, Run* run) {
    if (!FlushFileBuffers(run->output) && !run->direct)
        return Fail("cannot write output \"%s\" (disk full?)", options.outputPath);
    if (run->direct)
        return 0;
    const uint64_t expected = static_cast<uint64_t>(run->frames) * run->frameBytes;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(run->output, &size))
        return Fail("cannot write output \"%s\" (cannot read the size of %s.partial)", options.outputPath,
                    options.outputPath);
    if (static_cast<uint64_t>(size.QuadPart) != expected)
        return Fail("cannot write output \"%s\": %s.partial holds %lld bytes, not the %llu of %lld frames",
                    options.outputPath, options.outputPath, static_cast<long long>(size.QuadPart),
                    static_cast<unsigned long long>(expected), static_cast<long long>(run->frames));
    FILE_DISPOSITION_INFO disposition = {FALSE};
    if (!SetFileInformationByHandle(run->output, FileDispositionInfo, &disposition, sizeof disposition))
        return Fail("cannot write output \"%s\" (cannot keep %s.partial)", options.outputPath, options.outputPath);
    const bool closed = CloseHandle(run->output) != 0;
    run->output = nullptr;
    if (!closed || !MoveFileExW(run->partialPath.c_str(), run->outputPath.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(run->partialPath.c_str());
        return Fail("cannot write output \"%s\" (cannot replace it with %s.partial)", options.outputPath,
                    options.outputPath);
    }
    return 0;
}

static void PrintReport(const Options& options, const Run* run, double elapsed) {
    printf("frames:      %lld of %s in %.3f s, %.1f frames per second\n", static_cast<long long>(run->frames),
           options.size, elapsed, elapsed > 0 ? static_cast<double>(run->frames) / elapsed : 0.0);
    if (!options.bench)
        return;
    const double runs = static_cast<double>(run->frames) * static_cast<double>(options.repeat);
    const double filterMs = 1000.0 * run->filterTime.sum / runs;
    const double copyMs = 1000.0 * run->copyTime.sum / runs;
    const double bestFilterMs = 1000.0 * run->filterTime.best;
    const double bestCopyMs = 1000.0 * run->copyTime.best;
    const double ratio = copyMs > 0 ? filterMs / copyMs : 0.0;
    const double bestRatio = bestCopyMs > 0 ? bestFilterMs / bestCopyMs : 0.0;
    if (options.benchJson) {
        printf("{\"tool\": \"filterhost\", \"width\": %d, \"height\": %d, \"frames\": %lld, \"repeat\": %lld, "
               "\"filter_ms\": %.6f, \"copy_ms\": %.6f, \"ratio\": %.6f, \"best_filter_ms\": %.6f, "
               "\"best_copy_ms\": %.6f, \"best_ratio\": %.6f}\n",
               static_cast<int>(run->layout.width), static_cast<int>(run->layout.height),
               static_cast<long long>(run->frames), static_cast<long long>(options.repeat), filterMs, copyMs,
               ratio, bestFilterMs, bestCopyMs, bestRatio);
        return;
    }
    printf("bench:       filter %.4f ms/frame, copy %.4f ms/frame, ratio filter/copy %.2f "
           "(mean of %lld frames x %lld repeats)\n",
           filterMs, copyMs, ratio, static_cast<long long>(run->frames), static_cast<long long>(options.repeat));
    printf("bench best:  filter %.4f ms/frame, copy %.4f ms/frame, ratio filter/copy %.2f "
           "(least single time of each)\n",
           bestFilterMs, bestCopyMs, bestRatio);
}

static int RunFrames(const Options& options, Run* run) {
    char error[256];
    int32_t width, height;
    if (!ParseSize(options.size, &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, static_cast<uint64_t>(options.modulo), error, sizeof error))
        return Fail("%s", error);
    SetFrameLayout(&run->layout, width, height, static_cast<size_t>(options.modulo), options.filterBottomUp,
                   options.bufferBottomUp);
    run->frameBytes = run->layout.rowBytes * static_cast<size_t>(height);
    run->filterTime.best = run->copyTime.best = -1;
    QueryPerformanceFrequency(&run->frequency);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    int result = OpenInput(options, run);
    if (result == 0)
        result = LoadFilter(options, run);
    if (result == 0)
        result = PrepareFrames(options, run);
    if (result == 0)
        result = OpenOutput(options, run);
    if (result == 0 && run->totalFrames > 0) {
        printf("input:       %lld frames of %s\n", static_cast<long long>(run->totalFrames), options.size);
        fflush(stdout);
    }
    if (result == 0)
        result = ProcessFrames(options, run);
    if (result == 0)
        result = FinishOutput(options, run);
    if (result != 0)
        return result;
    QueryPerformanceCounter(&end);
    PrintReport(options, run, Seconds(start, end, run->frequency));
    return 0;
}

// Closes everything; a partial output not put in place goes with its handle.
static void ReleaseRun(Run* run) {
    if (run->input)
        CloseHandle(run->input);
    if (run->output)
        CloseHandle(run->output);
    free(run->packed);
    free(run->src);
    free(run->dst);
    if (run->instance.data)
        DestroyInstance(&run->instance);
    UnloadFilterLibrary(&run->host);
}

int main() {
    SetToolName("filterhost");
    // No system message boxes for a library or file that cannot be opened, or
    // for a crash.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
    int argc = 0;
    char** argv = nullptr;
    if (!Utf8Arguments(&argc, &argv))
        return Fail("cannot read the command line");
    Options options;
    int result = ParseOptions(argc, argv, &options);
    if (result != 0)
        return result;
    static Run run;  // large records; zeroed as a static
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    result = RunFrames(options, &run);
    ReleaseRun(&run);
    return result;
}
