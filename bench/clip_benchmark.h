// What the clip benchmarks share: their arguments, Google Benchmark's flags
// among them, and the clips "CLIP.bgra:WIDTHxHEIGHT" they name, each loaded
// (up to kMaxClipFrames frames of the file) and named by its height.
#ifndef FENDREL_BENCH_CLIP_BENCHMARK_H
#define FENDREL_BENCH_CLIP_BENCHMARK_H

#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/cli/arguments.h"

#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"

struct NamedClip {
    std::string name;  // the height
    std::string file;  // the file's name, without its folder
    Clip clip;
};

inline bool LoadNamedClip(const char* argument, NamedClip* named) {
    const char* colon = strrchr(argument, ':');
    int32_t width = 0, height = 0;
    char error[512];
    if (!colon || !ParseSize(colon + 1, &width, &height, error, sizeof error)) {
        Fail("\"%s\" is not CLIP.bgra:WIDTHxHEIGHT", argument);
        return false;
    }
    const std::string path(argument, colon);
    if (!LoadClip(path.c_str(), width, height, &named->clip, error, sizeof error)) {
        Fail("%s", error);
        return false;
    }
    named->name = std::to_string(height);
    named->file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return true;
}

// The command line of a benchmark of clips, for the tools' argument table.
#define FENDREL_CLIP_BENCHMARK_PROGRAM(name)                                                                      \
    {name, "CLIP.bgra:WIDTHxHEIGHT ...", 1, -1, nullptr, 0, "--benchmark_",                                    \
     "Google Benchmark's own flags (--benchmark_filter=REGEX,\n--benchmark_format=json, ...), passed on to it", \
     2}

// Reads the arguments, hands Google Benchmark its flags (it names any it
// does not know) and loads the clips. Returns -1 where the benchmark goes
// on, or else the program's exit status.
inline int StartClipBenchmark(const ProgramSpec& program, int argc, char** argv, std::vector<NamedClip>* clips) {
    ParsedArguments arguments;
    const int read = ReadArguments(program, argc, argv, &arguments);
    if (read != kArgumentsRead)
        return read;
    std::vector<char*> flags = {argv[0]};
    for (const char* flag : arguments.passedOn)
        flags.push_back(const_cast<char*>(flag));
    int flagCount = static_cast<int>(flags.size());
    benchmark::Initialize(&flagCount, flags.data());
    if (benchmark::ReportUnrecognizedArguments(flagCount, flags.data()))
        return 2;
    clips->resize(arguments.positional.size());
    for (size_t i = 0; i < clips->size(); ++i)
        if (!LoadNamedClip(arguments.positional[i], &(*clips)[i]))
            return 1;
    return -1;
}

// Runs the benchmarks registered on the clips, then frees them; the
// program's exit status.
inline int RunClipBenchmarks(std::vector<NamedClip>* clips) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (NamedClip& clip : *clips)
        FreeClip(&clip.clip);
    return 0;
}

#endif
