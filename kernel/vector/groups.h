// The steps of one group of interior columns (2 * kPixels of them): writing
// one whose pixels are all unprocessed, deciding one (its even row, which of
// its pixels are processed, and their directions) and writing the odd row
// of one that has processed pixels.
#ifndef FENDREL_KERNEL_VECTOR_GROUPS_H
#define FENDREL_KERNEL_VECTOR_GROUPS_H

#include <stdint.h>

#include "kernel/rule.h"
#include "kernel/vector/direction_search.h"
#include "kernel/vector/lumas.h"
#include "kernel/vector/near_mean.h"
#include "kernel/vector/picks.h"

namespace {

// The odd row of a group with no processed pixel.
template <class O>
inline void WriteUnprocessedOdd(const uint32_t* middle, uint32_t* oddOut, int32_t x, bool showMarker) {
    const int32_t half = O::kPixels;
    if (showMarker) {
        O::Store(oddOut + x, O::Set32(kMarkerColour));
        O::Store(oddOut + x + half, O::Set32(kMarkerColour));
    } else {
        O::Store(oddOut + x, O::Load(middle + x));
        O::Store(oddOut + x + half, O::Load(middle + x + half));
    }
}

// The first step of a group (columns x .. x + 2 * kPixels - 1, all
// interior): its even row, and its processed mask and directions, stored at
// processedOut and directionsOut. A group with no processed pixel has its odd
// row written here too and no directions stored.
template <class O>
inline void DecideGroup(const uint32_t* upper, const uint32_t* middle, uint32_t* evenOut, uint32_t* oddOut,
                        int32_t x, const int16_t* upperLuma, const int16_t* lowerLuma, typename O::V threshold,
                        bool showMarker, int16_t* processedOut, int16_t* directionsOut) {
    typedef typename O::V V;
    const int32_t half = O::kPixels;
    O::Store(evenOut + x, O::Load(upper + x));
    O::Store(evenOut + x + half, O::Load(upper + x + half));
    const V middleLuma = Luma16<O>(middle + x);
    const V comb =
        O::AbsDiff16(O::Add16(O::Load(upperLuma), O::Load(lowerLuma)), O::Add16(middleLuma, middleLuma));
    const V processed = O::CmpGt16(comb, threshold);  // IsProcessed, lane by lane
    O::Store(processedOut, processed);
    if (!O::Any(processed)) {
        WriteUnprocessedOdd<O>(middle, oddOut, x, showMarker);
        return;
    }
    O::Store(directionsOut, GroupDirections<O>(upperLuma, lowerLuma));
}

// The second step of a group with a processed pixel: its odd row, from the
// mask and directions DecideGroup stored.
template <class O>
inline void WriteOddAlongDirections(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                    uint32_t* oddOut, int32_t x, const int16_t* processedIn,
                                    const int16_t* directionsIn, bool showMarker) {
    typedef typename O::V V;
    const int32_t half = O::kPixels;
    const V processed = O::Load(processedIn);
    if (!O::Any(processed))
        return;
    V average0, average1, processed0, processed1;
    AverageAlong<O>(upper + x, lower + x, directionsIn, &average0, &average1);
    if (O::All(processed)) {
        O::Store(oddOut + x, average0);
        O::Store(oddOut + x + half, average1);
        return;
    }
    O::Widen(processed, &processed0, &processed1);
    V keep0, keep1;
    if (showMarker) {
        keep0 = keep1 = O::Set32(kMarkerColour);
    } else {
        keep0 = O::Load(middle + x);
        keep1 = O::Load(middle + x + half);
    }
    O::Store(oddOut + x, O::Select(processed0, average0, keep0));
    O::Store(oddOut + x + half, O::Select(processed1, average1, keep1));
}

// One group at x that NearMean may let through: its even row is written
// first, then, if it is let through, its odd row. Returns whether it was.
template <class O>
inline bool WriteEvenRowAndNearMeanOdd(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                       uint32_t* evenOut, uint32_t* oddOut, int32_t x, typename O::V limit,
                                       bool showMarker) {
    typedef typename O::V V;
    const int32_t half = O::kPixels;
    const V u0 = O::Load(upper + x);
    const V u1 = O::Load(upper + x + half);
    O::Store(evenOut + x, u0);
    O::Store(evenOut + x + half, u1);
    const V m0 = O::Load(middle + x);
    const V m1 = O::Load(middle + x + half);
    if (!NearMean<O>(u0, u1, m0, m1, lower + x, limit))
        return false;
    O::Store(oddOut + x, showMarker ? O::Set32(kMarkerColour) : m0);
    O::Store(oddOut + x + half, showMarker ? O::Set32(kMarkerColour) : m1);
    return true;
}

// The run of groups from x that NearMean lets through, up to the one at
// last, which ends the columns (the group before it may overlap it). Returns
// the column of the first group not let through (whose even row is
// written), or last + group when every one was.
template <class O>
inline int32_t WriteNearMeanRun(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                uint32_t* evenOut, uint32_t* oddOut, int32_t x, int32_t last,
                                typename O::V limit, bool showMarker) {
    const int32_t group = 2 * O::kPixels;
    for (; x <= last; x += group)
        if (!WriteEvenRowAndNearMeanOdd<O>(upper, middle, lower, evenOut, oddOut, x, limit, showMarker))
            return x;
    if (x < last + group &&
        !WriteEvenRowAndNearMeanOdd<O>(upper, middle, lower, evenOut, oddOut, last, limit, showMarker))
        return last;
    return last + group;
}

// Both rows of a group with no processed pixel.
template <class O>
inline void WriteUnprocessedRows(const uint32_t* upper, const uint32_t* middle, uint32_t* evenOut, uint32_t* oddOut,
                                 int32_t x, bool showMarker) {
    const int32_t half = O::kPixels;
    O::Store(evenOut + x, O::Load(upper + x));
    O::Store(evenOut + x + half, O::Load(upper + x + half));
    WriteUnprocessedOdd<O>(middle, oddOut, x, showMarker);
}

// A group with no processed pixel, decided on the pixels alone: writes both
// rows and returns true. Returns false, writing nothing, when some pixel of
// the group is processed.
template <class O>
inline bool WriteGroupIfUnprocessed(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                    uint32_t* evenOut, uint32_t* oddOut, int32_t x, typename O::V threshold,
                                    const NearMeanLimit& limit, typename O::V limit8, bool showMarker) {
    if (!(limit.usable && NearMean<O>(upper + x, middle + x, lower + x, limit8)) &&
        O::Any(O::CmpGt16(Comb16<O>(upper + x, middle + x, lower + x), threshold)))
        return false;
    WriteUnprocessedRows<O>(upper, middle, evenOut, oddOut, x, showMarker);
    return true;
}

}  // namespace

#endif
