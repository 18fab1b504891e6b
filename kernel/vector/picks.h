// The pixels along a group's directions: for each column x with direction k,
// the average of upper[x + k] and lower[x - k]. Forms without a lane permute
// select among the seven candidates; the others permute from the pixels
// around the group. The per-byte average is here too, for the border columns
// as well.
#ifndef FENDREL_KERNEL_VECTOR_PICKS_H
#define FENDREL_KERNEL_VECTOR_PICKS_H

#include <stdint.h>

#include "kernel/rule.h"

namespace {

static_assert(kWidestDirection == 3, "the selects below are written out for -3..3");

// Per byte (p + q) >> 1 of the pixels in p and q: the rounded-up average
// less the lost low bit.
template <class O>
inline typename O::V AverageBytes(typename O::V p, typename O::V q) {
    const typename O::V roundedUp = O::And(O::Xor(p, q), O::Set8(1));
    return O::Sub8(O::AvgU8(p, q), roundedUp);
}

// The kPixels columns at upper and lower, k taken per lane from directions
// (widened to 32-bit lanes as O::Widen does), by a select among the seven
// candidates.
template <class O>
inline typename O::V SelectAverage(const uint32_t* upper, const uint32_t* lower, typename O::V directions) {
    typedef typename O::V V;
    V mask = O::CmpEq16(directions, O::Set16(-3));
    V fromUpper = O::And(mask, O::Load(upper - 3));
    V fromLower = O::And(mask, O::Load(lower + 3));
    for (int k = -2; k <= 3; ++k) {
        mask = O::CmpEq16(directions, O::Set16(static_cast<int16_t>(k)));
        fromUpper = O::Select(mask, O::Load(upper + k), fromUpper);
        fromLower = O::Select(mask, O::Load(lower - k), fromLower);
    }
    return AverageBytes<O>(fromUpper, fromLower);
}

// The averages along the directions (16-bit lanes at directions, one per
// column) of the group's two registers of pixels at upper and lower.
template <class O>
inline void AverageAlong(const uint32_t* upper, const uint32_t* lower, const int16_t* directions,
                         typename O::V* first, typename O::V* second) {
    typedef typename O::V V;
    if constexpr (O::kPermutePicks) {
        // Each half of the directions is widened as it is loaded, and each
        // pick reads only the group's columns and the three either side,
        // from the 2 * kPixels pixels PickAt takes (n = kPixels below).
        // First register: the pixel at 3 + i +- k of those from column -3,
        // kept as that less n (negative: in the first n).
        const V lanes0 = O::Count32(3 - O::kPixels);
        const V k0 = O::Load16To32(directions);
        *first = AverageBytes<O>(O::PickAt(upper - 3, O::Add32(lanes0, k0)),
                                  O::PickAt(lower - 3, O::Sub32(lanes0, k0)));
        // Second register (columns n .. 2n - 1): the pixel at n - 3 + i +- k
        // of those from column 3, again less n.
        const V lanes1 = O::Count32(-3);
        const V k1 = O::Load16To32(directions + O::kPixels);
        *second = AverageBytes<O>(O::PickAt(upper + 3, O::Add32(lanes1, k1)),
                                   O::PickAt(lower + 3, O::Sub32(lanes1, k1)));
    } else {
        V directions0, directions1;
        O::Widen(O::Load(directions), &directions0, &directions1);
        *first = SelectAverage<O>(upper, lower, directions0);
        *second = SelectAverage<O>(upper + O::kPixels, lower + O::kPixels, directions1);
    }
}

}  // namespace

#endif
