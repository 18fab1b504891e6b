// filterhost: runs a filter library over raw 32-bit BGRA frames (what
// ffmpeg -f rawvideo -pix_fmt bgra writes) and writes the result the same way,
// loading and driving the library the way the host does.
//
//   filterhost [options] FILTER.vdf WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra
//
// Frames are streamed one at a time. The rows of a raw frame are top-down and
// are handed to the filter as they are: the host numbers rows from the pixel
// data address, and nothing in the filter depends on which way up they are.
#include <windows.h>

#include <io.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "tools/host/command_line.h"
#include "tools/host/filter_host.h"

static const char kUsage[] =
    "usage: filterhost [options] FILTER.vdf WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra\n"
    "  --config LINE    replay a saved script line first, e.g. --config \"Config(100)\"\n"
    "                   (may be given more than once; replayed in order)\n"
    "  --modulo BYTES   pad each row of both frames by BYTES (a multiple of 4)\n"
    "  --bench          time the filter against a plain copy of each frame\n"
    "  --repeat N       with --bench: run each frame N times (default 1)\n";

enum { kMaxConfigLines = 16 };
// Large frames are fine; this keeps every size and offset far from overflow in
// a 32-bit process.
static const uint64_t kMaxFrameBytes = UINT64_C(1) << 30;

struct Options {
    const char* configLines[kMaxConfigLines];
    int configCount;
    int64_t modulo;
    bool bench;
    int64_t repeat;
    bool repeatGiven;
    const char* filterPath;
    const char* size;
    const char* inputPath;
    const char* outputPath;
};

// Prints "filterhost: " and the message on stderr; returns the exit code 1.
static int Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("filterhost: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
    return 1;
}

// Returns 0 when the options parse, else the exit code (usage printed).
static int ParseOptions(int argc, char** argv, Options* options) {
    memset(options, 0, sizeof(*options));
    options->repeat = 1;
    const char* positional[4];
    int positionalCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(kUsage, stdout);
            exit(0);
        } else if (strcmp(arg, "--bench") == 0) {
            options->bench = true;
        } else if (strcmp(arg, "--config") == 0 && hasValue) {
            if (options->configCount == kMaxConfigLines)
                return Fail("too many --config lines (at most %d)", kMaxConfigLines);
            options->configLines[options->configCount++] = argv[++i];
        } else if (strcmp(arg, "--modulo") == 0 && hasValue) {
            const char* value = argv[++i];
            if (!ParseCount(value, 1 << 20, &options->modulo) || options->modulo % 4 != 0)
                return Fail("--modulo must be a multiple of 4 from 0 to 1048576, not \"%s\"", value);
        } else if (strcmp(arg, "--repeat") == 0 && hasValue) {
            const char* value = argv[++i];
            if (!ParseCount(value, 1000000, &options->repeat) || options->repeat < 1)
                return Fail("--repeat must be a whole number from 1 to 1000000, not \"%s\"", value);
            options->repeatGiven = true;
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
    options->filterPath = positional[0];
    options->size = positional[1];
    options->inputPath = positional[2];
    options->outputPath = positional[3];
    return 0;
}

// True when both paths name the same existing file (so writing the output
// would destroy the input).
static bool SameFile(FILE* input, const char* outputPath) {
    HANDLE out = CreateFileA(outputPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    bool same = GetFileInformationByHandle(in, &a) && GetFileInformationByHandle(out, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(out);
    return same;
}

static double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Running figures of one timed operation: the sum for the mean, and the best
// (least) single time, which a busy shared machine disturbs far less.
struct Timing {
    double sum;
    double best;
};

static void AddTime(Timing* timing, double seconds) {
    timing->sum += seconds;
    if (timing->best < 0 || seconds < timing->best)
        timing->best = seconds;
}

// Moves one frame between its packed file form and the padded frame buffer.
static void PackRows(const unsigned char* from, size_t fromPitch, unsigned char* to, size_t toPitch,
                     size_t rowBytes, int32_t height) {
    for (int32_t y = 0; y < height; ++y)
        memcpy(to + y * toPitch, from + y * fromPitch, rowBytes);
}

// True when the path names an existing device (NUL, a pipe), not a file.
static bool IsDevice(const char* path) {
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool device = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return device;
}

// A new, uniquely named file in the output's folder, for the frames until
// they are all written. Returns false when none can be made there.
static bool MakePartialPath(const char* outputPath, char* partial) {
    char folder[MAX_PATH];
    char* name = nullptr;
    DWORD length = GetFullPathNameA(outputPath, sizeof folder, folder, &name);
    if (length == 0 || length >= sizeof folder || !name)
        return false;
    *name = '\0';
    return GetTempFileNameA(folder, "fdh", 0, partial) != 0;
}

struct Run {
    HostFilter host;
    HostInstance instance;
    FILE* input;
    FILE* output;
    char partialPath[MAX_PATH];  // where the frames go until all are written; empty: straight to the output
    unsigned char* packed;   // one frame as the file holds it
    unsigned char* src;      // the frames the filter sees, rows pitch bytes apart
    unsigned char* dst;
};

static void ReleaseRun(Run* run) {
    if (run->input)
        fclose(run->input);
    if (run->output)
        fclose(run->output);
    if (run->partialPath[0])
        DeleteFileA(run->partialPath);  // never put in place: the output stays as it was
    free(run->packed);
    free(run->src);
    free(run->dst);
    if (run->instance.data)
        DestroyInstance(&run->instance);
    UnloadFilterLibrary(&run->host);
}

static int RunFrames(const Options& options, Run* run) {
    char error[1024];
    int32_t width, height;
    if (!ParseSize(options.size, &width, &height, error, sizeof error))
        return Fail("%s", error);
    const uint64_t rowBytes = 4 * static_cast<uint64_t>(width);
    const uint64_t pitch = rowBytes + static_cast<uint64_t>(options.modulo);
    const uint64_t frameBytes = rowBytes * static_cast<uint64_t>(height);
    if (frameBytes > kMaxFrameBytes || pitch * static_cast<uint64_t>(height) > kMaxFrameBytes) {
        return Fail("size %s: a frame of that size would need more than 1 GiB", options.size);
    }

    // The input is checked fully before the output is opened, so bad input
    // never truncates an existing output file.
    struct _stati64 status;
    run->input = fopen(options.inputPath, "rb");
    if (!run->input || _fstati64(_fileno(run->input), &status) != 0)
        return Fail("cannot open input \"%s\"", options.inputPath);
    if (status.st_mode & _S_IFDIR)
        return Fail("input \"%s\" is a folder, not a file", options.inputPath);
    int64_t totalFrames = -1;  // unknown for a pipe
    if (status.st_mode & _S_IFREG) {
        uint64_t length = static_cast<uint64_t>(status.st_size);
        if (length == 0)
            return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
        if (length % frameBytes != 0) {
            return Fail("input \"%s\" is %llu bytes, not a whole number of %s frames of %llu "
                        "bytes (wrong size?)",
                        options.inputPath, static_cast<unsigned long long>(length), options.size,
                        static_cast<unsigned long long>(frameBytes));
        }
        totalFrames = static_cast<int64_t>(length / frameBytes);
    }

    // Load by full path, so the library named is the one loaded and not one
    // found along the DLL search path.
    char fullPath[MAX_PATH];
    DWORD fullLength = GetFullPathNameA(options.filterPath, sizeof fullPath, fullPath, nullptr);
    if (fullLength == 0 || fullLength >= sizeof fullPath ||
        GetFileAttributesA(fullPath) == INVALID_FILE_ATTRIBUTES)
        return Fail("filter library \"%s\" not found", options.filterPath);
    if (!LoadFilterLibrary(fullPath, false, &run->host, error, sizeof error))
        return Fail("%s", error);
    const FilterDefinition& definition = run->host.definition;
    if (!definition.runProc)
        return Fail("%s registers a filter without a run proc", options.filterPath);
    if (CreateInstance(&run->host, &run->instance, 0) != 0)
        return Fail("the filter's init proc failed");

    for (int i = 0; i < options.configCount; ++i)
        if (!ReplayScriptLine(&run->host, &run->instance, options.configLines[i], error, sizeof error))
            return Fail("%s", error);

    const FilterActivation* fa = &run->instance.activation.record;
    printf("filter:      %s\n", definition.name ? definition.name : "(no name)");
    if (definition.stringProc) {
        char text[1024] = "";
        definition.stringProc(fa, &run->host.callbacks.table, text);
        text[sizeof text - 1] = '\0';
        printf("list text:   %s%s\n", definition.name ? definition.name : "", text);
    }
    if (definition.scriptStringProc) {
        char line[1024] = "";
        bool written = definition.scriptStringProc(&run->instance.activation.record,
                                                   &run->host.callbacks.table, line,
                                                   static_cast<int32_t>(sizeof line));
        line[sizeof line - 1] = '\0';
        printf("script line: %s\n", written ? line : "(none: the filter reported failure)");
    }
    fflush(stdout);

    run->packed = static_cast<unsigned char*>(malloc(static_cast<size_t>(frameBytes)));
    run->src = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(pitch * height)));
    run->dst = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(pitch * height)));
    if (!run->packed || !run->src || !run->dst)
        return Fail("not enough memory for frames of size %s", options.size);
    SetBitmap(&run->instance.src, reinterpret_cast<uint32_t*>(run->src), width, height,
              static_cast<ptrdiff_t>(options.modulo));
    SetBitmap(&run->instance.dst, reinterpret_cast<uint32_t*>(run->dst), width, height,
              static_cast<ptrdiff_t>(options.modulo));
    run->instance.activation.record.x2 = width;
    run->instance.activation.record.y2 = height;

    if (SameFile(run->input, options.outputPath))
        return Fail("output \"%s\" is the input file; choose another name", options.outputPath);
    // The frames go to a new file beside the output, which replaces it only
    // once every frame is written: a failure part way (a read error, a full
    // disk) leaves an existing output as it was. A device is written directly.
    const bool direct = IsDevice(options.outputPath);
    if (!direct && !MakePartialPath(options.outputPath, run->partialPath))
        return Fail("cannot write output \"%s\"", options.outputPath);
    run->output = fopen(direct ? options.outputPath : run->partialPath, "wb");
    if (!run->output)
        return Fail("cannot write output \"%s\"", options.outputPath);

    LARGE_INTEGER frequency, start, lastProgress, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    lastProgress = start;
    Timing filterTime = {0, -1}, copyTime = {0, -1};
    int64_t frames = 0;
    bool failed = false;
    for (;;) {
        size_t got = fread(run->packed, 1, static_cast<size_t>(frameBytes), run->input);
        if (got == 0 && !ferror(run->input))
            break;
        if (got != frameBytes) {
            if (ferror(run->input))
                Fail("cannot read input \"%s\"", options.inputPath);
            else
                Fail("input ends inside frame %lld: not a whole number of frames (wrong size?)",
                     static_cast<long long>(frames + 1));
            failed = true;
            break;
        }
        PackRows(run->packed, static_cast<size_t>(rowBytes), run->src, static_cast<size_t>(pitch),
                 static_cast<size_t>(rowBytes), height);
        if (options.bench) {
            // Interleaved, so both see the same machine load, and in turns
            // first and second, so neither always finds the caches the other
            // left warm.
            for (int64_t r = 0; r < options.repeat; ++r) {
                const bool copyFirst = ((frames + r) & 1) == 0;
                LARGE_INTEGER t0, t1, t2;
                QueryPerformanceCounter(&t0);
                if (copyFirst)
                    CopyFrame(run->src, run->dst, static_cast<size_t>(rowBytes), static_cast<size_t>(pitch),
                              height);
                else
                    definition.runProc(fa, &run->host.callbacks.table);
                QueryPerformanceCounter(&t1);
                if (copyFirst)
                    definition.runProc(fa, &run->host.callbacks.table);
                else
                    CopyFrame(run->src, run->dst, static_cast<size_t>(rowBytes), static_cast<size_t>(pitch),
                              height);
                QueryPerformanceCounter(&t2);
                AddTime(copyFirst ? &copyTime : &filterTime, Seconds(t0, t1, frequency));
                AddTime(copyFirst ? &filterTime : &copyTime, Seconds(t1, t2, frequency));
            }
            // The frame written out is the filter's: when the copy ran last,
            // run the filter once more, untimed.
            const bool copyRanLast = ((frames + options.repeat - 1) & 1) != 0;
            if (copyRanLast)
                definition.runProc(fa, &run->host.callbacks.table);
        } else {
            definition.runProc(fa, &run->host.callbacks.table);
        }
        PackRows(run->dst, static_cast<size_t>(pitch), run->packed, static_cast<size_t>(rowBytes),
                 static_cast<size_t>(rowBytes), height);
        if (fwrite(run->packed, 1, static_cast<size_t>(frameBytes), run->output) != frameBytes) {
            Fail("cannot write output \"%s\" (disk full?)", options.outputPath);
            failed = true;
            break;
        }
        ++frames;
        QueryPerformanceCounter(&now);
        if (Seconds(lastProgress, now, frequency) >= 1.0) {
            lastProgress = now;
            if (totalFrames > 0)
                fprintf(stderr, "frame %lld of %lld\n", static_cast<long long>(frames),
                        static_cast<long long>(totalFrames));
            else
                fprintf(stderr, "frame %lld\n", static_cast<long long>(frames));
        }
    }
    const bool closed = fclose(run->output) == 0;
    run->output = nullptr;
    if (!failed && !closed) {
        Fail("cannot write output \"%s\" (disk full?)", options.outputPath);
        failed = true;
    }
    if (failed)
        return 1;
    if (frames == 0)
        return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
    if (!direct) {
        if (!MoveFileExA(run->partialPath, options.outputPath, MOVEFILE_REPLACE_EXISTING))
            return Fail("cannot write output \"%s\"", options.outputPath);
        run->partialPath[0] = '\0';
    }

    QueryPerformanceCounter(&now);
    double elapsed = Seconds(start, now, frequency);
    printf("frames:      %lld of %s in %.3f s, %.1f frames per second\n", static_cast<long long>(frames),
           options.size, elapsed, elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0);
    if (options.bench) {
        double runs = static_cast<double>(frames) * static_cast<double>(options.repeat);
        double filterMs = 1000.0 * filterTime.sum / runs;
        double copyMs = 1000.0 * copyTime.sum / runs;
        printf("bench:       filter %.4f ms/frame, copy %.4f ms/frame, ratio filter/copy %.2f "
               "(mean of %lld frames x %lld repeats)\n",
               filterMs, copyMs, copyMs > 0 ? filterMs / copyMs : 0.0, static_cast<long long>(frames),
               static_cast<long long>(options.repeat));
        double bestFilterMs = 1000.0 * filterTime.best;
        double bestCopyMs = 1000.0 * copyTime.best;
        printf("bench best:  filter %.4f ms/frame, copy %.4f ms/frame, ratio filter/copy %.2f "
               "(least single time of each)\n",
               bestFilterMs, bestCopyMs, bestCopyMs > 0 ? bestFilterMs / bestCopyMs : 0.0);
    }
    return 0;
}

int main(int argc, char** argv) {
    // No system message boxes for a library or file that cannot be opened.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    Options options;
    int result = ParseOptions(argc, argv, &options);
    if (result != 0)
        return result;
    static Run run;  // large records; zeroed as a static
    result = RunFrames(options, &run);
    ReleaseRun(&run);
    return result;
}
