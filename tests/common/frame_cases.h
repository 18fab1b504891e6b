// The frames every check of the kernel runs on, native and under Wine: one
// generator of pixels (kinds of content that drive the kernel down different
// paths), the thresholds and view options tried on each frame, and the table
// of frame cases (sizes and row layouts in memory).
#ifndef FENDREL_TESTS_COMMON_FRAME_CASES_H
#define FENDREL_TESTS_COMMON_FRAME_CASES_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "controls/controls.h"
#include "kernel/kernel.h"

// A small fixed generator, so a failure is the same on every machine.
struct CaseRandom {
    uint64_t state;
};

inline uint32_t NextRandom(CaseRandom* r) {
    r->state = r->state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(r->state >> 33);
}

// A number in 0 .. n - 1 (0 when n is 0).
inline uint32_t RandomBelow(CaseRandom* r, uint32_t n) {
    return n ? NextRandom(r) % n : 0;
}

// Kinds of content.
enum FrameKind {
    kNoise,       // every byte random: mostly processed, direction search everywhere
    kSmooth,      // gentle gradients plus small noise: comb measures near the threshold
    kGreyLevels,  // a handful of grey levels far apart: many equal differences
    kNearGreys,   // greys and near-greys 10 apart in luma: ties and votes on the edge
    kEqualLuma,   // one luma weight everywhere, colours and fourth bytes differ
    kSparse,      // one grey with a random pixel here and there: runs of
                  // unprocessed columns broken at any column
    kNearMean,    // odd rows within a few steps per byte of the rounded-up mean
                  // of the rows around them: comb measures on the vector forms'
                  // near-mean bound (see kNearMeanSteps)
    kIsolated,    // one grey with one random pixel in each odd row, at a column
                  // that walks the row: lone processed pixels at every position
                  // of a group and of the border
    kCombed,      // even and odd rows from two different pictures: real combing
    kFrameKinds
};

inline const char* KindName(int kind) {
    static const char* const kNames[] = {"noise",       "smooth",   "grey levels", "near greys", "equal luma",
                                         "sparse",      "near mean", "isolated",   "combed"};
    return kind >= 0 && kind < kFrameKinds ? kNames[kind] : "?";
}

inline uint32_t Grey(uint32_t g, uint32_t fourth) {
    return g | g << 8 | g << 16 | fourth << 24;
}

// A picture: width x height pixels, row after row with nothing between.
struct Image {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
};

inline uint32_t& PixelOf(Image* image, int32_t x, int32_t y) {
    return image->pixels[static_cast<size_t>(y) * image->width + x];
}

inline uint32_t PixelOf(const Image& image, int32_t x, int32_t y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// The comb measure of column x of odd row y (rows y - 1 and y + 1 exist).
inline int CombMeasure(const Image& image, int32_t x, int32_t y) {
    return abs(LumaWeight(PixelOf(image, x, y - 1)) + LumaWeight(PixelOf(image, x, y + 1)) -
               2 * LumaWeight(PixelOf(image, x, y)));
}

// Steps K of the near-mean frames. An odd-row byte K above the rounded-up
// mean of the bytes above and below, with an odd sum of those, puts the comb
// measure at exactly kNearMeanStep * K + kNearMeanSlack when all three colour
// bytes do it.
static const int kNearMeanSteps[] = {0, 7, 120};

// A byte of an odd row near the rounded-up mean of the bytes above and below:
// mostly K above it, sometimes K below or anywhere in between, and where
// `stepOut` is set now and then one step further out either way.
inline uint32_t NearMeanByte(CaseRandom* r, uint32_t above, uint32_t below, int steps, bool stepOut) {
    const int mean = static_cast<int>((above + below + 1) >> 1);
    const uint32_t pick = RandomBelow(r, 64);
    int offset = steps;
    if (stepOut && pick < 2)
        offset = pick == 0 ? steps + 1 : -steps - 1;
    else if (pick < 10)
        offset = -steps;
    else if (pick < 18)
        offset = static_cast<int>(RandomBelow(r, static_cast<uint32_t>(2 * steps + 1))) - steps;
    const int value = mean + offset;
    return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One pixel of a kind that draws each pixel on its own.
inline uint32_t RandomPixel(CaseRandom* r, FrameKind kind) {
    const uint32_t fourth = NextRandom(r) & 0xFF;
    switch (kind) {
    case kSparse:
        return RandomBelow(r, 50) == 0 ? NextRandom(r) : (fourth << 24 | 0x00646464u);
    case kGreyLevels: {
        static const uint32_t kLevels[] = {0, 1, 50, 51, 128, 200, 255};
        return Grey(kLevels[RandomBelow(r, 7)], fourth);
    }
    case kNearGreys: {
        // Grey levels 10 apart in luma, sometimes nudged by one in blue, so
        // that differences and candidate lumas often meet exactly.
        const uint32_t grey = 100 + RandomBelow(r, 4) * 2;
        const uint32_t blue = grey + (RandomBelow(r, 4) == 0 ? 1 : 0);
        return fourth << 24 | grey << 16 | grey << 8 | blue;
    }
    case kEqualLuma: {
        // Luma weight 60 each way: blue 60, green 10, red 20, or mixes of them.
        static const uint32_t kColours[] = {0x00000A00u, 0x0000003Cu, 0x00140000u,
                                            0x00000A00u, 0x000A001Eu, 0x00000514u};
        return fourth << 24 | kColours[RandomBelow(r, 6)];
    }
    default:
        return NextRandom(r);
    }
}

inline Image RandomImage(CaseRandom* r, FrameKind kind, int32_t width, int32_t height) {
    Image image = {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    const int baseX = static_cast<int>(RandomBelow(r, 8));
    const int baseY = static_cast<int>(RandomBelow(r, 8));
    const uint32_t isolatedStart = RandomBelow(r, static_cast<uint32_t>(width) + 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = NextRandom(r);
            if (kind == kSmooth) {
                p = 0;
                for (int byte = 0; byte < 4; ++byte) {
                    int v = (x * (baseX + byte) + y * baseY) % 256 + static_cast<int>(RandomBelow(r, 13)) - 6;
                    v = v < 0 ? 0 : v > 255 ? 255 : v;
                    p |= static_cast<uint32_t>(v) << (8 * byte);
                }
            } else if (kind == kCombed) {
                const uint32_t g = static_cast<uint32_t>(y % 2 ? x * 9 + baseX * 30 : x * 5 + baseY * 20) & 0xFF;
                p = Grey(g, p >> 24) ^ (p & 0x00030303u);
            } else if (kind == kIsolated) {
                p = (p & 0xFF000000u) | 0x00646464u;
            } else if (kind != kNoise && kind != kNearMean) {
                p = RandomPixel(r, kind);
            }
            PixelOf(&image, x, y) = p;
        }
    if (kind == kIsolated && width > 0)
        for (int32_t y = 1; y + 1 < height; y += 2)
            PixelOf(&image, static_cast<int32_t>((isolatedStart + y / 2) % width), y) = NextRandom(r);
    if (kind == kNearMean) {
        const int steps = kNearMeanSteps[RandomBelow(r, 3)];
        const bool stepOut = RandomBelow(r, 2) == 0;
        for (int32_t y = 1; y + 1 < height; y += 2)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t above = PixelOf(image, x, y - 1), below = PixelOf(image, x, y + 1);
                uint32_t pixel = PixelOf(image, x, y) & 0xFF000000u;  // the fourth byte stays random
                for (int shift = 0; shift < 24; shift += 8)
                    pixel |= NearMeanByte(r, (above >> shift) & 0xFF, (below >> shift) & 0xFF, steps, stepOut)
                             << shift;
                PixelOf(&image, x, y) = pixel;
            }
    }
    return image;
}

// Thresholds for a frame: the extremes and their neighbours, the default,
// one from the dialog's range, the near-mean frames' bounds with one either
// side, and the comb measure of a few of its rebuilt pixels with one either
// side.
inline std::vector<int32_t> ThresholdsFor(CaseRandom* r, const Image& image) {
    std::vector<int32_t> thresholds = {INT_MIN, -1, 0, 1, kDefaultThreshold, kLargestComb - 1, kLargestComb, INT_MAX};
    thresholds.push_back(static_cast<int32_t>(RandomBelow(r, kThresholdSliderMax + 1)));
    for (int steps : kNearMeanSteps)
        for (int edge = -1; edge <= 1; ++edge)
            thresholds.push_back(kNearMeanStep * steps + kNearMeanSlack + edge);
    if (image.width > 0 && image.height >= 3) {
        for (int i = 0; i < 2; ++i) {
            const int32_t x = static_cast<int32_t>(RandomBelow(r, static_cast<uint32_t>(image.width)));
            const int32_t y = 1 + 2 * static_cast<int32_t>(RandomBelow(r, static_cast<uint32_t>(image.height - 1) / 2));
            const int comb = CombMeasure(image, x, y);
            for (int edge = -1; edge <= 1; ++edge)
                thresholds.push_back(comb + edge);
        }
    }
    return thresholds;
}

// The view option: off, on, and other nonzero values (every bit, a zero low
// bit, a zero low byte, the sign bit alone).
static const int32_t kShowValues[] = {0, 1, -1, 2, -256, 0x100, INT_MIN};

// Where a frame's rows lie in memory.
enum Fence {
    kNoFence,         // guard bytes around the frame, pages with no access beyond them
    kFenceBeforeRows, // every row right after a page with no access
    kFenceAfterRows,  // every row right before a page with no access
};

struct Layout {
    int32_t padPixels;  // pixels of modulo after each row (unfenced layouts)
    bool bottomUp;      // a buffer stored top-down, as the host hands it: the data
                        // address at the last row in memory, negative pitch and modulo
    Fence fence;
    uint32_t srcShift;  // pixels of the source's first row past a 64-byte boundary
    uint32_t dstShift;  // the same for the destination (unfenced layouts)
};

struct FrameCase {
    int32_t width;
    int32_t height;
    FrameKind kind;
    Layout layout;
    bool fewSettings;  // kFewThresholds and view options 0 and 1 only
};

static const int32_t kFewThresholds[] = {-1, 0, kDefaultThreshold, kLargestComb};
static const int32_t kFewShowValues[] = {0, 1};

// Every case, each size with every kind of content.
inline std::vector<FrameCase> FrameCaseTable() {
    std::vector<FrameCase> cases;
    CaseRandom r = {0xF7A3Eu};
    const Layout padded = {3, false, kNoFence, 0, 1};
    auto add = [&cases](int32_t width, int32_t height, const Layout& layout, bool few) {
        for (int kind = 0; kind < kFrameKinds; ++kind)
            cases.push_back({width, height, static_cast<FrameKind>(kind), layout, few});
    };
    // Every narrow width, so that each border, group and chunk tail meets
    // the vector width, and the heights of the row table's special cases.
    for (int32_t width = 0; width <= 80; ++width)
        for (int32_t height : {2, 3, 5, 6})
            add(width, height, padded, false);
    // Widths about one, two and four chunks of columns (128, 256 and 512
    // columns from column 4), and one well past them.
    static const int32_t kChunkWidths[] = {127, 134, 135, 136, 137, 142, 150, 255, 262,
                                           263, 264, 265, 270, 278, 519, 520, 521, 1031};
    for (int32_t width : kChunkWidths)
        add(width, 4, padded, false);
    // The interior is walked from where the destination row meets a 64-byte
    // boundary: every offset of the rows from one, the source's apart from
    // the destination's, on widths with room for the split walk and without.
    for (int32_t width : {23, 24, 25, 39, 40, 41, 150})
        for (uint32_t dstShift = 0; dstShift < 16; ++dstShift)
            add(width, 3, Layout{0, false, kNoFence, (5 * dstShift + 3) % 16, dstShift}, true);
    // Each row against pages that cannot be touched, on either side: a
    // column read or written outside 0 .. width - 1 of any row faults.
    for (Fence fence : {kFenceBeforeRows, kFenceAfterRows}) {
        for (int32_t width = 0; width <= 80; ++width)
            add(width, 3, Layout{0, false, fence, 0, 0}, true);
        for (int32_t width : {255, 262, 263, 264, 265, 270, 519, 520, 521, 1031})
            add(width, 3, Layout{0, false, fence, 0, 0}, true);
    }
    // Buffers stored top-down: negative pitch and modulo.
    for (int32_t width : {0, 1, 7, 8, 9, 23, 24, 25, 40, 41, 80, 150, 1031})
        for (int32_t height : {2, 3, 4, 5, 6, 7})
            add(width, height, Layout{2, true, kNoFence, 3, 7}, width > 80);
    // Drawn heights, moduli and misalignments (a multiple of 4 bytes: the
    // host promises no more).
    for (int32_t width = 0; width <= 64; ++width)
        for (int round = 0; round < 8; ++round) {
            const int32_t height = 2 + static_cast<int32_t>(RandomBelow(&r, 29));
            const uint32_t shift = RandomBelow(&r, 16);
            const Layout drawn = {static_cast<int32_t>(RandomBelow(&r, 4)), false, kNoFence, shift, (shift + 1) % 16};
            cases.push_back({width, height, static_cast<FrameKind>(RandomBelow(&r, kFrameKinds)), drawn, false});
        }
    // Frames as wide as real ones.
    for (int32_t width : {255, 300, 719, 720, 1023, 1920})
        for (int32_t height : {2, 3, 4, 5, 6, 7, 10})
            add(width, height, Layout{2, false, kNoFence, 5, 9}, true);
    add(300, 5, Layout{2, false, kNoFence, 0, 0}, false);
    add(1920, 6, Layout{2, false, kNoFence, 0, 0}, false);
    return cases;
}

// Frames the pass leaves alone, writing nothing: no columns, too few rows, a
// negative width or one wider than kWidestRow, or a modulo that is not whole
// pixels (rounded, its stride would walk outside the host's buffers).
struct LeftAloneCase {
    int32_t width;
    int32_t height;
    ptrdiff_t modulo;
};

static const LeftAloneCase kLeftAloneCases[] = {
    {0, 2, 0},     {0, 7, 0},     {4, 1, 0},     {4, 0, 0},    {4, -1, 0},   {4, INT_MIN, 0},
    {-1, 4, 0},    {INT_MIN, 4, 0}, {-8, -8, 0}, {16, 6, -129}, {16, 6, -130}, {16, 6, -131},
    {16, 6, -2},   {16, 6, 1},    {16, 6, 2},    {16, 6, 3},   {16, 6, 129}, {16, 6, 130},
    {kWidestRow + 1, 3, 0}, {INT_MAX, 3, 0}, {INT_MAX, 2, 0},
};

#endif
