// Random frames and settings that reach every path of the row pair, shared by
// the differential tests of the kernel's forms (native and under Wine) and of
// the DLL.
#ifndef FENDREL_TESTS_COMMON_ROW_PAIR_CASES_H
#define FENDREL_TESTS_COMMON_ROW_PAIR_CASES_H

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "kernel/kernel.h"

// A small fixed generator, so a failure is the same on every machine.
struct CaseRandom {
    uint64_t state;
};

inline uint32_t NextRandom(CaseRandom* r) {
    r->state = r->state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(r->state >> 33);
}

// How the pixels of a test frame are drawn.
enum FrameKind {
    kNoise,         // every byte random
    kFewLevels,     // greys and near-greys from a few levels: ties and votes on the edge
    kEqualLuma,     // one luma weight everywhere, colours and fourth bytes differ
    kSparse,        // one grey with a random pixel here and there: runs of
                    // unprocessed columns broken at any column
    kNearMean,      // odd rows within a few steps per byte of the rounded-up mean
                    // of the rows around them: comb measures on the vector forms'
                    // conservative bound (see kNearMeanSteps)
    kIsolated,      // one grey with one random pixel in each odd row, at a
                    // column that walks the row: lone processed pixels at
                    // every position of a group and of the border
    kFrameKinds
};

inline uint32_t RandomPixel(CaseRandom* r, FrameKind kind) {
    const uint32_t fourth = NextRandom(r) & 0xFF;
    if (kind == kNoise)
        return NextRandom(r);
    if (kind == kSparse)
        return NextRandom(r) % 50 == 0 ? NextRandom(r) : (fourth << 24 | 0x00646464u);
    if (kind == kFewLevels) {
        // Grey levels 10 apart in luma, sometimes nudged by one in blue, so
        // that differences and candidate lumas often meet exactly.
        const uint32_t grey = 100 + (NextRandom(r) % 4) * 2;
        const uint32_t blue = grey + (NextRandom(r) % 4 == 0 ? 1 : 0);
        return fourth << 24 | grey << 16 | grey << 8 | blue;
    }
    // Luma weight 60 each way: blue 60, green 10, red 20, or mixes of them.
    static const uint32_t kColours[] = {0x00000A00u | 0, 0x0000003Cu, 0x00140000u, 0x00000A00u,
                                        0x000A001Eu, 0x00000514u};
    return fourth << 24 | kColours[NextRandom(r) % 6];
}

// Steps K of the near-mean frames. An odd-row byte K above the rounded-up
// mean of the bytes above and below, with an odd sum of those, puts the comb
// measure at exactly 20 K + 10 when all three colour bytes do it.
static const int kNearMeanSteps[] = {0, 7, 120};

// A byte of an odd row near the rounded-up mean of the bytes above and below:
// mostly K above it, sometimes K below or anywhere in between, and where
// `stepOut` is set now and then one step further out either way.
inline uint32_t NearMeanByte(CaseRandom* r, uint32_t above, uint32_t below, int steps, bool stepOut) {
    const int mean = static_cast<int>((above + below + 1) >> 1);
    const uint32_t pick = NextRandom(r) % 64;
    int offset = steps;
    if (stepOut && pick < 2)
        offset = pick == 0 ? steps + 1 : -steps - 1;
    else if (pick < 10)
        offset = -steps;
    else if (pick < 18)
        offset = static_cast<int>(NextRandom(r) % static_cast<uint32_t>(2 * steps + 1)) - steps;
    const int value = mean + offset;
    return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// A frame of `rows` rows of `stride` pixels.
inline std::vector<uint32_t> RandomFrame(CaseRandom* r, FrameKind kind, size_t stride, size_t rows) {
    std::vector<uint32_t> frame(stride * rows);
    for (uint32_t& p : frame)
        p = RandomPixel(r, kind == kNearMean ? kNoise : kind == kIsolated ? kFewLevels : kind);  // odd rows are redrawn below
    if (kind == kIsolated) {
        const uint32_t grey = 0x00646464u;
        for (uint32_t& p : frame)
            p = (p & 0xFF000000u) | grey;
        const size_t start = NextRandom(r) % (stride + 1);
        for (size_t y = 1; y + 1 < rows && stride > 0; y += 2)
            frame[y * stride + (start + y / 2) % stride] = NextRandom(r);
    }
    if (kind == kNearMean) {
        const int steps = kNearMeanSteps[NextRandom(r) % 3];
        const bool stepOut = NextRandom(r) % 2 == 0;
        for (size_t y = 1; y + 1 < rows; y += 2)
            for (size_t x = 0; x < stride; ++x) {
                const uint32_t above = frame[(y - 1) * stride + x], below = frame[(y + 1) * stride + x];
                uint32_t pixel = frame[y * stride + x] & 0xFF000000u;  // the fourth byte stays random
                for (int shift = 0; shift < 24; shift += 8)
                    pixel |= NearMeanByte(r, (above >> shift) & 0xFF, (below >> shift) & 0xFF, steps, stepOut) << shift;
                frame[y * stride + x] = pixel;
            }
    }
    return frame;
}

// The comb measure of column x of the row after row y - 1 (the plain form's).
inline int CombMeasure(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower, int x) {
    return abs(LumaWeight(upper[x]) + LumaWeight(lower[x]) - 2 * LumaWeight(middle[x]));
}

// Thresholds for a frame: the extremes, the default, the near-mean frames'
// bounds with one either side, and the comb measure of a few of its pixels
// with one either side.
inline std::vector<int32_t> ThresholdsFor(CaseRandom* r, const uint32_t* frame, int32_t width,
                                          int32_t height) {
    std::vector<int32_t> thresholds = {INT_MIN, -1, 0, 150, 5100, INT_MAX};
    for (int steps : kNearMeanSteps)
        for (int edge = -1; edge <= 1; ++edge)
            thresholds.push_back(20 * steps + 10 + edge);
    if (width > 0 && height >= 3) {
        for (int i = 0; i < 2; ++i) {
            const int x = static_cast<int>(NextRandom(r) % static_cast<uint32_t>(width));
            const int comb = CombMeasure(frame, frame + width, frame + 2 * width, x);
            thresholds.push_back(comb - 1);
            thresholds.push_back(comb);
            thresholds.push_back(comb + 1);
        }
    }
    return thresholds;
}

// The view option: off, on, and another nonzero value.
static const int32_t kShowUnprocessedValues[] = {0, 1, -256};

#endif
