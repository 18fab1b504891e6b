// The border columns, four at a time in SSE2 registers (every vector form has
// SSE2): a processed pixel is the average of the pixels straight above and
// below it. Lumas and comb measures in 32-bit lanes.
#ifndef FENDREL_KERNEL_VECTOR_BORDER_COLUMNS_H
#define FENDREL_KERNEL_VECTOR_BORDER_COLUMNS_H

#include <stdint.h>

#include "kernel/rule.h"
#include "kernel/vector/lumas.h"
#include "kernel/vector/picks.h"
#include "kernel/vector/sse2_ops.h"

namespace {

static_assert(kLeftBorderColumns == static_cast<int>(Sse2::kPixels), "the left border is one register");
static_assert(kRightBorderColumns == static_cast<int>(Sse2::kPixels) - 1,
              "the right border is a register less its first lane");

struct BorderRows {
    Sse2::V even;
    Sse2::V odd;
};

// The four columns at upper, middle and lower; threshold as EffectiveThreshold
// gives it, like the groups'.
inline BorderRows BorderColumns(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                int32_t threshold, bool showMarker) {
    typedef Sse2 B;
    const B::V u = B::Load(upper);
    const B::V m = B::Load(middle);
    const B::V l = B::Load(lower);
    const B::V middleLuma = LumaWords32<B>(m);
    const B::V second = B::Sub32(B::Add32(LumaWords32<B>(u), LumaWords32<B>(l)), B::Add32(middleLuma, middleLuma));
    const B::V t = B::Set32(static_cast<uint32_t>(threshold));
    // IsProcessed: |second| > t, as second > t or -second > t.
    const B::V processed = B::Or(B::CmpGt32(second, t), B::CmpGt32(B::Negate32(second), t));
    const B::V average = AverageBytes<B>(u, l);
    const B::V keep = showMarker ? B::Set32(kMarkerColour) : m;
    BorderRows rows = {u, B::Select(processed, average, keep)};
    return rows;
}

// Columns 0..3.
inline void LeftBorder(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                       uint32_t* evenOut, uint32_t* oddOut, int32_t threshold, bool showMarker) {
    const BorderRows rows = BorderColumns(upper, middle, lower, threshold, showMarker);
    Sse2::Store(evenOut, rows.even);
    Sse2::Store(oddOut, rows.odd);
}

// Columns width - 3 .. width - 1, taken from the four at width - 4, whose
// first (an interior column) is not written.
inline void RightBorder(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                        uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                        bool showMarker) {
    const int32_t at = width - Sse2::kPixels;
    const BorderRows rows = BorderColumns(upper + at, middle + at, lower + at, threshold, showMarker);
    Sse2::StoreLastThree(evenOut + at + 1, rows.even);
    Sse2::StoreLastThree(oddOut + at + 1, rows.odd);
}

}  // namespace

#endif
