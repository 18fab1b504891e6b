// Frames for the kernel's tests, native and under Wine: pixel data placed at a
// chosen misalignment inside a byte block, with guard bytes before and after it
// and a known pattern in every row's modulo bytes, so that a stray write
// anywhere outside the pixels shows up. Also random content of a few kinds.
#ifndef FENDREL_TESTS_COMMON_GUARDED_FRAME_H
#define FENDREL_TESTS_COMMON_GUARDED_FRAME_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "kernel/kernel.h"

struct GuardedFrame {
    std::vector<uint8_t> bytes;  // guard, pixel rows with their modulo bytes, guard
    size_t first;                // byte offset of pixel (0, 0) in bytes
    int32_t width;
    int32_t height;
    ptrdiff_t modulo;            // bytes after each row's pixels, a multiple of 4
};

enum { kFrameGuardBytes = 64 };

// The byte that every non-pixel position i holds; position-dependent, so a
// copy to the wrong place is caught as well as a stray constant.
inline uint8_t GuardPattern(size_t i) {
    return static_cast<uint8_t>(i * 151u + 0x5Bu);
}

inline size_t FrameStrideBytes(const GuardedFrame& f) {
    return 4 * static_cast<size_t>(f.width) + static_cast<size_t>(f.modulo);
}

// Lays out a width x height frame (width, height >= 0, modulo >= 0) whose
// pixel data sits at misalign bytes past a 64-byte boundary. Everything holds
// the guard pattern until the pixels are filled.
inline void MakeFrame(GuardedFrame* f, int32_t width, int32_t height, ptrdiff_t modulo,
                      size_t misalign) {
    f->width = width;
    f->height = height;
    f->modulo = modulo;
    const size_t frameBytes = FrameStrideBytes(*f) * static_cast<size_t>(height);
    f->bytes.assign(2 * kFrameGuardBytes + 64 + misalign + frameBytes, 0);
    for (size_t i = 0; i < f->bytes.size(); ++i)
        f->bytes[i] = GuardPattern(i);
    const uintptr_t start = reinterpret_cast<uintptr_t>(f->bytes.data()) + kFrameGuardBytes;
    f->first = kFrameGuardBytes + static_cast<size_t>((64 - start % 64) % 64) + misalign;
}

inline uint32_t* FramePixels(GuardedFrame* f) {
    return reinterpret_cast<uint32_t*>(f->bytes.data() + f->first);
}

inline size_t PixelOffset(const GuardedFrame& f, int32_t x, int32_t y) {
    return f.first + static_cast<size_t>(y) * FrameStrideBytes(f) + 4 * static_cast<size_t>(x);
}

inline uint32_t GetPixel(const GuardedFrame& f, int32_t x, int32_t y) {
    uint32_t p;
    memcpy(&p, f.bytes.data() + PixelOffset(f, x, y), 4);
    return p;
}

inline void PutPixel(GuardedFrame* f, int32_t x, int32_t y, uint32_t p) {
    memcpy(f->bytes.data() + PixelOffset(*f, x, y), &p, 4);
}

// The frame's pixels, row by row.
inline std::vector<std::vector<uint32_t>> FrameRows(const GuardedFrame& f) {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(f.height));
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            rows[y].push_back(GetPixel(f, x, y));
    return rows;
}

// The byte offset of the first non-pixel byte that lost its guard pattern, or
// -1 when guards and modulo bytes are all intact.
inline ptrdiff_t FirstDamagedGuard(const GuardedFrame& f) {
    const size_t stride = FrameStrideBytes(f);
    const size_t rowBytes = 4 * static_cast<size_t>(f.width);
    for (size_t i = 0; i < f.bytes.size(); ++i) {
        bool pixel = false;
        if (i >= f.first && stride > 0) {
            const size_t rel = i - f.first;
            pixel = rel / stride < static_cast<size_t>(f.height) && rel % stride < rowBytes;
        }
        if (!pixel && f.bytes[i] != GuardPattern(i))
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

// Kinds of content: each drives the kernel down different paths.
enum FrameContent {
    kContentNoise,      // every byte random: mostly processed, direction search everywhere
    kContentSmooth,     // gentle gradients plus small noise: comb measures near the threshold
    kContentFewLevels,  // a handful of grey levels: many equal differences, ties and votes
    kContentCombed,     // even and odd rows from two different pictures: real combing
    kContentKinds
};

inline uint32_t Grey(uint32_t g, uint32_t fourth) {
    return g | g << 8 | g << 16 | fourth << 24;
}

inline void FillFrame(GuardedFrame* f, std::mt19937* rng, FrameContent content) {
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_int_distribution<int> small(-6, 6);
    static const uint32_t levels[] = {0, 1, 50, 51, 128, 200, 255};
    const int baseX = std::uniform_int_distribution<int>(0, 7)(*rng);
    const int baseY = std::uniform_int_distribution<int>(0, 7)(*rng);
    for (int32_t y = 0; y < f->height; ++y) {
        for (int32_t x = 0; x < f->width; ++x) {
            uint32_t p = word(*rng);
            if (content == kContentSmooth) {
                uint32_t out = 0;
                for (int byte = 0; byte < 4; ++byte) {
                    int v = (x * (baseX + byte) + y * baseY) % 256 + small(*rng);
                    v = v < 0 ? 0 : v > 255 ? 255 : v;
                    out |= static_cast<uint32_t>(v) << (8 * byte);
                }
                p = out;
            } else if (content == kContentFewLevels) {
                p = Grey(levels[p % 7], (p >> 8) & 0xFF);
            } else if (content == kContentCombed) {
                const uint32_t g = (y % 2 ? (x * 9 + baseX * 30) : (x * 5 + baseY * 20)) & 0xFF;
                p = Grey(g, p >> 24) ^ (p & 0x00030303u);
            }
            PutPixel(f, x, y, p);
        }
    }
}

// A random source with random modulo and misalignment (a multiple of 4 bytes
// past a 64-byte boundary: the host promises no more than 4), and a
// destination laid out with the same rows whose pixels start out random too.
struct FramePair {
    GuardedFrame src;
    GuardedFrame dst;
};

inline void MakeRandomPair(FramePair* pair, std::mt19937* rng, int32_t width, int32_t height) {
    const ptrdiff_t modulo = 4 * std::uniform_int_distribution<int>(0, 3)(*rng);
    const size_t misalign = 4 * std::uniform_int_distribution<size_t>(0, 15)(*rng);
    MakeFrame(&pair->src, width, height, modulo, misalign);
    MakeFrame(&pair->dst, width, height, modulo, (misalign + 4) % 64);
    FillFrame(&pair->src, rng, static_cast<FrameContent>((*rng)() % kContentKinds));
    FillFrame(&pair->dst, rng, kContentNoise);
}

// The comb measure of column x of odd row y (rows y - 1 and y + 1 exist).
inline int CombMeasure(const GuardedFrame& f, int32_t x, int32_t y) {
    const int sum = LumaWeight(GetPixel(f, x, y - 1)) + LumaWeight(GetPixel(f, x, y + 1)) -
                    2 * LumaWeight(GetPixel(f, x, y));
    return sum < 0 ? -sum : sum;
}

#endif
