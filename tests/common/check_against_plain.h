// Runs a frame pass (a form of the kernel, or the DLL's run proc) on a frame
// case and holds every byte it leaves against the plain form's: frames placed
// in pages with no access around them (and, in the fenced layouts, around
// every row), guard bytes and modulo bytes with a known pattern that must
// survive, and a source that must not change.
#ifndef FENDREL_TESTS_COMMON_CHECK_AGAINST_PLAIN_H
#define FENDREL_TESTS_COMMON_CHECK_AGAINST_PLAIN_H

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tests/common/frame_cases.h"
#include "tests/common/pages.h"

// The byte that every position i of a frame's pages holds until the pass
// writes there; position-dependent, so a copy to the wrong place is caught as
// well as a stray constant.
inline uint8_t GuardPattern(size_t i) {
    return static_cast<uint8_t>(i * 151u + 0x5Bu);
}

// A frame placed in memory: pixel (x, y) at data + y * pitch + 4 * x. Its
// pages are usable in the open ranges and nowhere else; the spans (within
// them) hold the pixels with the 64 bytes around them (or the rest of the
// row's pages, if nearer), and are what a pass writes and a check restores
// and compares after each run; the rest of the open ranges is compared once,
// at the end of a case.
struct PlacedFrame {
    uint8_t* pages;
    size_t pageBytes;
    std::vector<size_t> openStart, openEnd;
    std::vector<size_t> spanStart, spanEnd;
    std::vector<uint8_t> pristine;  // every usable byte as placed, by its offset in pages
    uint8_t* data;
    ptrdiff_t pitch;
    int32_t width;
    int32_t height;
};

enum { kGuardBytes = 64 };

inline ptrdiff_t ModuloOf(const PlacedFrame& f) {
    return f.pitch - 4 * static_cast<ptrdiff_t>(f.width);
}

inline uint32_t* PixelsOf(const PlacedFrame& f) {
    return reinterpret_cast<uint32_t*>(f.data);
}

inline uint8_t* PixelAddress(const PlacedFrame& f, int32_t x, int32_t y) {
    return f.data + y * f.pitch + 4 * static_cast<ptrdiff_t>(x);
}

// Offset in pages of row y's first pixel.
inline size_t RowOffset(const PlacedFrame& f, int32_t y) {
    return static_cast<size_t>(PixelAddress(f, 0, y) - f.pages);
}

inline void KeepPristine(PlacedFrame* f) {
    for (size_t i = 0; i < f->openStart.size(); ++i)
        memcpy(&f->pristine[f->openStart[i]], f->pages + f->openStart[i], f->openEnd[i] - f->openStart[i]);
}

// Lays out a width x height frame (height >= 1) as the layout says, with the
// destination's shift for a destination. Every usable byte holds the guard
// pattern.
inline void Place(PlacedFrame* f, const Layout& layout, bool destination, int32_t width, int32_t height) {
    const size_t page = PageBytes();
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    f->width = width;
    f->height = height;
    f->openStart.clear();
    f->openEnd.clear();
    f->spanStart.clear();
    f->spanEnd.clear();
    if (layout.fence != kNoFence) {
        const size_t rowPages = rowBytes == 0 ? 1 : (rowBytes + page - 1) / page;
        const size_t slot = (rowPages + 1) * page;  // the row's pages, then one with no access
        f->pageBytes = page + slot * static_cast<size_t>(height);
        f->pages = ReservePages(f->pageBytes);
        f->pitch = static_cast<ptrdiff_t>(slot);
        f->data = f->pages + page + (layout.fence == kFenceAfterRows ? rowPages * page - rowBytes : 0);
        for (int32_t y = 0; y < height; ++y) {
            const size_t open = page + y * slot, close = open + rowPages * page, row = RowOffset(*f, y);
            f->openStart.push_back(open);
            f->openEnd.push_back(close);
            f->spanStart.push_back(row - open < kGuardBytes ? open : row - kGuardBytes);
            f->spanEnd.push_back(close - row - rowBytes < kGuardBytes ? close : row + rowBytes + kGuardBytes);
        }
    } else {
        const size_t pitch = rowBytes + 4 * static_cast<size_t>(layout.padPixels);
        const size_t frameBytes = pitch * static_cast<size_t>(height - 1) + rowBytes;
        const size_t shift = 4 * static_cast<size_t>(destination ? layout.dstShift : layout.srcShift);
        const size_t usable = (2 * kGuardBytes + shift + frameBytes + page - 1) / page * page;
        f->pageBytes = usable + 2 * page;
        f->pages = ReservePages(f->pageBytes);
        // Pages are aligned to 64 bytes and more.
        const size_t first = page + kGuardBytes + shift;
        f->pitch = layout.bottomUp ? -static_cast<ptrdiff_t>(pitch) : static_cast<ptrdiff_t>(pitch);
        f->data = f->pages + first + (layout.bottomUp ? pitch * static_cast<size_t>(height - 1) : 0);
        f->openStart.push_back(page);
        f->openEnd.push_back(page + usable);
        f->spanStart.push_back(first - kGuardBytes);
        f->spanEnd.push_back(first + frameBytes + kGuardBytes);
    }
    for (size_t i = 0; i < f->openStart.size(); ++i) {
        OpenPages(f->pages + f->openStart[i], f->openEnd[i] - f->openStart[i]);
        for (size_t at = f->openStart[i]; at < f->openEnd[i]; ++at)
            f->pages[at] = GuardPattern(at);
    }
    f->pristine.assign(f->pageBytes, 0);
    KeepPristine(f);
}

inline void Release(PlacedFrame* f) {
    FreePages(f->pages, f->pageBytes);
    f->pages = nullptr;
}

inline void PutImage(PlacedFrame* f, const Image& image) {
    for (int32_t y = 0; y < image.height; ++y)
        memcpy(PixelAddress(*f, 0, y), &image.pixels[static_cast<size_t>(y) * image.width],
               4 * static_cast<size_t>(image.width));
    KeepPristine(f);
}

// The spans back to what they held as placed.
inline void Restore(PlacedFrame* f) {
    for (size_t i = 0; i < f->spanStart.size(); ++i)
        memcpy(f->pages + f->spanStart[i], &f->pristine[f->spanStart[i]], f->spanEnd[i] - f->spanStart[i]);
}

inline Image ImageOf(const PlacedFrame& f) {
    Image image = {f.width, f.height, std::vector<uint32_t>(static_cast<size_t>(f.width) * f.height)};
    for (int32_t y = 0; y < f.height; ++y)
        memcpy(&image.pixels[static_cast<size_t>(y) * f.width], PixelAddress(f, 0, y),
               4 * static_cast<size_t>(f.width));
    return image;
}

// Where offset `at` of the pages lies: a pixel, or the bytes around them.
inline std::string DescribeOffset(const PlacedFrame& f, size_t at) {
    std::ostringstream out;
    for (int32_t y = 0; y < f.height; ++y) {
        const size_t row = RowOffset(f, y);
        if (at >= row && at < row + 4 * static_cast<size_t>(f.width)) {
            out << "pixel (" << (at - row) / 4 << ", " << y << ")";
            return out.str();
        }
    }
    out << "byte " << static_cast<ptrdiff_t>(at) - (f.data - f.pages) << " from pixel (0, 0), outside the pixels";
    return out.str();
}

// The first offset in the spans at which two frames of the same layout
// differ, or -1.
inline ptrdiff_t FirstDifference(const PlacedFrame& a, const PlacedFrame& b) {
    for (size_t i = 0; i < a.spanStart.size(); ++i) {
        const size_t start = a.spanStart[i], end = a.spanEnd[i];
        if (memcmp(a.pages + start, b.pages + start, end - start) == 0)
            continue;
        for (size_t at = start; at < end; ++at)
            if (a.pages[at] != b.pages[at])
                return static_cast<ptrdiff_t>(at);
    }
    return -1;
}

// The first offset in [start, end) that no longer holds what it held as
// placed, or -1.
inline ptrdiff_t FirstChange(const PlacedFrame& f, size_t start, size_t end) {
    if (end <= start || memcmp(f.pages + start, &f.pristine[start], end - start) == 0)
        return -1;
    for (size_t at = start; at < end; ++at)
        if (f.pages[at] != f.pristine[at])
            return static_cast<ptrdiff_t>(at);
    return -1;
}

// The first byte of the spans outside the pixels that changed, or -1.
inline ptrdiff_t FirstDamagedGuard(const PlacedFrame& f) {
    std::vector<size_t> rows;
    for (int32_t y = 0; y < f.height; ++y)
        rows.push_back(RowOffset(f, y));
    if (f.pitch < 0)
        std::reverse(rows.begin(), rows.end());
    const size_t rowBytes = 4 * static_cast<size_t>(f.width);
    size_t next = 0;
    for (size_t i = 0; i < f.spanStart.size(); ++i) {
        size_t at = f.spanStart[i];
        for (; next < rows.size() && rows[next] < f.spanEnd[i]; ++next) {
            const ptrdiff_t changed = FirstChange(f, at, rows[next]);
            if (changed >= 0)
                return changed;
            at = rows[next] + rowBytes > at ? rows[next] + rowBytes : at;
        }
        const ptrdiff_t changed = FirstChange(f, at, f.spanEnd[i]);
        if (changed >= 0)
            return changed;
    }
    return -1;
}

// The first byte outside the spans that changed, or -1.
inline ptrdiff_t FirstChangeOutsideSpans(const PlacedFrame& f) {
    size_t span = 0;
    for (size_t i = 0; i < f.openStart.size(); ++i) {
        size_t at = f.openStart[i];
        for (; span < f.spanStart.size() && f.spanStart[span] < f.openEnd[i]; ++span) {
            const ptrdiff_t changed = FirstChange(f, at, f.spanStart[span]);
            if (changed >= 0)
                return changed;
            at = f.spanEnd[span];
        }
        const ptrdiff_t changed = FirstChange(f, at, f.openEnd[i]);
        if (changed >= 0)
            return changed;
    }
    return -1;
}

// Whether the spans hold what they held as placed.
inline bool SpansPristine(const PlacedFrame& f) {
    for (size_t i = 0; i < f.spanStart.size(); ++i)
        if (FirstChange(f, f.spanStart[i], f.spanEnd[i]) >= 0)
            return false;
    return true;
}

// One call of a frame pass, as DeinterlaceFrame takes it.
struct FrameCall {
    const uint32_t* src;
    uint32_t* dst;
    int32_t width;
    int32_t height;
    ptrdiff_t modulo;
    int32_t threshold;
    int32_t showUnprocessed;
};

// What a check runs: a form of the kernel, the DLL's run proc, or a frei0r
// effect. run returns what the pass returned. With opaqueMarkers, the plain
// form's marker is made opaque (MakeMarkersOpaque), as frei0r hosts get it.
struct FrameSubject {
    std::string name;
    void* context;
    int32_t (*run)(void* context, const FrameCall& call);
    bool opaqueMarkers = false;
};

inline int32_t RunRowPairProc(void* context, const FrameCall& c) {
    return DeinterlaceFrame(c.src, c.dst, c.width, c.height, c.modulo, c.threshold, c.showUnprocessed,
                            reinterpret_cast<RowPairProc>(context));
}

inline FrameSubject FormSubject(const char* name, RowPairProc proc) {
    return FrameSubject{name, reinterpret_cast<void*>(proc), RunRowPairProc};
}

inline std::string DescribeCase(const FrameCase& c) {
    std::ostringstream out;
    out << "width " << c.width << ", height " << c.height << ", " << KindName(c.kind) << ", ";
    if (c.layout.fence != kNoFence)
        out << (c.layout.fence == kFenceBeforeRows ? "rows fenced before" : "rows fenced after");
    else
        out << (c.layout.bottomUp ? "bottom-up, " : "") << "modulo " << 4 * c.layout.padPixels
            << " bytes, source " << c.layout.srcShift << " and destination " << c.layout.dstShift
            << " pixels past 64 bytes";
    return out.str();
}

// Runs the subject on the case's frame with every threshold and view option
// the case asks for, each against the plain form on the same layout.
inline ::testing::AssertionResult CheckAgainstPlain(const FrameSubject& subject, const FrameCase& c,
                                                    CaseRandom* r) {
    const Image image = RandomImage(r, c.kind, c.width, c.height);
    std::vector<int32_t> thresholds(std::begin(kFewThresholds), std::end(kFewThresholds));
    std::vector<int32_t> shows(std::begin(kFewShowValues), std::end(kFewShowValues));
    if (!c.fewSettings) {
        thresholds = ThresholdsFor(r, image);
        shows.assign(std::begin(kShowValues), std::end(kShowValues));
    }
    PlacedFrame src, want, got;
    Place(&src, c.layout, false, c.width, c.height);
    PutImage(&src, image);
    Place(&want, c.layout, true, c.width, c.height);
    Place(&got, c.layout, true, c.width, c.height);
    std::ostringstream failure;
    for (size_t t = 0; t < thresholds.size() && failure.str().empty(); ++t)
        for (size_t s = 0; s < shows.size() && failure.str().empty(); ++s) {
            Restore(&want);
            Restore(&got);
            const FrameCall plain = {PixelsOf(src), PixelsOf(want), c.width, c.height, ModuloOf(src), thresholds[t],
                                     shows[s]};
            FrameCall call = plain;
            call.dst = PixelsOf(got);
            DeinterlaceFrame(plain.src, plain.dst, plain.width, plain.height, plain.modulo, plain.threshold,
                             plain.showUnprocessed, RowPairPlain);
            if (subject.opaqueMarkers && plain.showUnprocessed)
                MakeMarkersOpaque(plain.src, plain.dst, plain.width, plain.height, plain.modulo, plain.threshold, 0,
                                  RowPairCount(plain.height));
            const int32_t result = subject.run(subject.context, call);
            const ptrdiff_t damaged = FirstDamagedGuard(want);
            const ptrdiff_t at = FirstDifference(want, got);
            std::ostringstream settings;
            settings << subject.name << ": " << DescribeCase(c) << ", threshold " << thresholds[t]
                     << ", view option " << shows[s] << ": ";
            if (result != 0)
                failure << settings.str() << "returned " << result;
            else if (!SpansPristine(src))
                failure << settings.str() << "the source changed";
            else if (damaged >= 0)
                failure << settings.str() << "the plain form wrote " << DescribeOffset(want, damaged);
            else if (at >= 0)
                failure << settings.str() << DescribeOffset(got, at) << " differs from the plain form's"
                        << std::hex << " (byte " << static_cast<int>(got.pages[at]) << ", plain "
                        << static_cast<int>(want.pages[at]) << ")";
        }
    // What lies outside the spans was never restored: any write there, in any
    // run, is still there.
    for (const PlacedFrame* f : {&src, &want, &got}) {
        const ptrdiff_t changed = FirstChangeOutsideSpans(*f);
        if (failure.str().empty() && changed >= 0)
            failure << subject.name << ": " << DescribeCase(c) << ": " << DescribeOffset(*f, changed)
                    << (f == &src ? " of the source" : f == &want ? " written by the plain form" : "")
                    << " changed";
    }
    Release(&src);
    Release(&want);
    Release(&got);
    if (!failure.str().empty())
        return ::testing::AssertionFailure() << failure.str();
    return ::testing::AssertionSuccess();
}

// Every case of the table through the subject; stops at the first failure.
inline ::testing::AssertionResult CheckEveryCase(const FrameSubject& subject, uint64_t seed) {
    CaseRandom r = {seed};
    for (const FrameCase& c : FrameCaseTable()) {
        ::testing::AssertionResult result = CheckAgainstPlain(subject, c, &r);
        if (!result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

// The subject on a frame it must leave alone, with both frames against
// pages with no access where the rows would go on: it returns 0 and neither
// reads past them nor writes a byte.
inline ::testing::AssertionResult CheckLeftAlone(const FrameSubject& subject, const LeftAloneCase& c) {
    const Layout fenced = {0, false, c.modulo < 0 ? kFenceBeforeRows : kFenceAfterRows, 0, 0};
    CaseRandom r = {static_cast<uint64_t>(c.modulo) * 31u + 7u};
    PlacedFrame src, dst;
    Place(&src, fenced, false, 16, 8);
    PutImage(&src, RandomImage(&r, kNoise, 16, 8));
    Place(&dst, fenced, true, 16, 8);
    const FrameCall call = {PixelsOf(src), PixelsOf(dst), c.width, c.height, c.modulo, 150, 1};
    const int32_t result = subject.run(subject.context, call);
    const bool untouched = SpansPristine(src) && SpansPristine(dst) && FirstChangeOutsideSpans(src) < 0 &&
                           FirstChangeOutsideSpans(dst) < 0;
    Release(&src);
    Release(&dst);
    if (result == 0 && untouched)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << subject.name << ": width " << c.width << ", height " << c.height
                                         << ", modulo " << c.modulo << ": returned " << result
                                         << (untouched ? "" : ", and wrote to the frames");
}

#endif
