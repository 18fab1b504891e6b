// A benchmark's clip argument, "CLIP.bgra:WIDTHxHEIGHT", loaded: up to
// kMaxClipFrames frames of the file, named by their height.
#ifndef FENDREL_BENCH_NAMED_CLIP_H
#define FENDREL_BENCH_NAMED_CLIP_H

#include <string.h>

#include <string>

#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"

struct NamedClip {
    std::string name;
    Clip clip;
};

inline bool LoadNamedClip(const char* argument, NamedClip* named) {
    // The last colon splits the argument, so the path may hold colons itself: "a:b.bgra:64x16"
    // gives the path "a:b.bgra" and the size "64x16".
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
    // Set only once the clip has loaded, so a failed call leaves the name as it was; clips of
    // equal height get equal names.
    named->name = std::to_string(height);
    return true;
}

#endif
