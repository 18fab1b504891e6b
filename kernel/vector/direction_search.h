// The direction search of a group: FindDirection for every lane at once,
// on the lumas of the upper and lower rows in 16-bit lanes. The seven
// differences are scanned once; both neighbour votes compare against the
// second smallest and second largest of the six neighbours, found once per
// group.
#ifndef FENDREL_KERNEL_VECTOR_DIRECTION_SEARCH_H
#define FENDREL_KERNEL_VECTOR_DIRECTION_SEARCH_H

#include <stdint.h>

#include "kernel/rule.h"
#include "kernel/vector/registers.h"

namespace {

static_assert(kWidestDirection == 3, "the search below is written out for -3..3");

// The difference d(k) and the luma sum of direction k for every lane of a
// group: upper[x + k] against lower[x - k].
template <class O>
inline void DifferenceAndSum(const int16_t* upperLuma, const int16_t* lowerLuma, int k, typename O::V* d,
                             typename O::V* s) {
    const typename O::V u = LoadOnce<O>(upperLuma + k);
    const typename O::V l = LoadOnce<O>(lowerLuma - k);
    *d = O::AbsDiff16(u, l);
    *s = O::Add16(u, l);
}

// The difference d(k) alone. The lower lumas loaded here are used once, so
// their load may be the subtraction's memory operand.
template <class O>
inline typename O::V Difference(const int16_t* upperLuma, const int16_t* lowerLuma, int k) {
    return O::AbsDiff16(LoadOnce<O>(upperLuma + k), O::Load(lowerLuma - k));
}

// A direction after the ones scanned so far (a higher k): it takes over the
// running best only where its difference is strictly smaller.
template <class O>
inline void ScanLater(typename O::V* best, typename O::V* bestK, typename O::V k, typename O::V d) {
    const typename O::V smaller = O::CmpGt16(*best, d);
    *best = O::Min16(*best, d);
    *bestK = O::Select(smaller, k, *bestK);
}

// The same, with the luma sum of the direction that holds the running best.
template <class O>
inline void ScanLater(typename O::V* best, typename O::V* bestK, typename O::V* bestSum,
                      typename O::V k, typename O::V d, typename O::V s) {
    const typename O::V smaller = O::CmpGt16(*best, d);
    *best = O::Min16(*best, d);
    *bestK = O::Select(smaller, k, *bestK);
    *bestSum = O::Select(smaller, s, *bestSum);
}

// A direction before the ones scanned so far (a lower k): it takes over where
// its difference is smaller or equal, that is where it is the minimum.
template <class O>
inline void ScanEarlier(typename O::V* best, typename O::V* bestK, typename O::V* bestSum,
                        typename O::V k, typename O::V d, typename O::V s) {
    *best = O::Min16(*best, d);
    const typename O::V notGreater = O::CmpEq16(*best, d);
    *bestK = O::Select(notGreater, k, *bestK);
    *bestSum = O::Select(notGreater, s, *bestSum);
}

// The smallest, middle and largest of three lanes, per lane.
template <class O>
inline void SortThree(typename O::V a, typename O::V b, typename O::V c, typename O::V* smallest,
                      typename O::V* middle, typename O::V* largest) {
    const typename O::V low = O::Min16(a, b);
    const typename O::V high = O::Max16(a, b);
    *smallest = O::Min16(low, c);
    *largest = O::Max16(high, c);
    *middle = O::Max16(low, O::Min16(high, c));
}

// What the neighbour vote needs of the six neighbours of every lane of a
// group (upper and lower rows, columns x - 1 .. x + 1): their second smallest
// and second largest luma, stored at secondSmallest and secondLargest. "Two to
// four of the six lie below m" holds exactly when m is above the second
// smallest and not above the second largest.
template <class O>
inline void StoreNeighbourBounds(const int16_t* upperLuma, const int16_t* lowerLuma, int16_t* secondSmallest,
                                 int16_t* secondLargest) {
    typedef typename O::V V;
    V u1, u2, u3, l1, l2, l3;
    SortThree<O>(LoadOnce<O>(upperLuma - 1), LoadOnce<O>(upperLuma), LoadOnce<O>(upperLuma + 1), &u1, &u2,
                 &u3);
    SortThree<O>(LoadOnce<O>(lowerLuma - 1), LoadOnce<O>(lowerLuma), LoadOnce<O>(lowerLuma + 1), &l1, &l2,
                 &l3);
    // Of two sorted triples, the second smallest of all six is the smaller
    // of the larger first and the smaller second; the second largest mirrors it.
    O::Store(secondSmallest, O::Min16(O::Max16(u1, l1), O::Min16(u2, l2)));
    O::Store(secondLargest, O::Max16(O::Min16(u3, l3), O::Max16(u2, l2)));
}

// The neighbour vote on candidate lumas sum >> 1: all-ones lanes where it
// accepts.
template <class O>
inline typename O::V NeighboursAccept(const int16_t* secondSmallest, const int16_t* secondLargest,
                                     typename O::V sum) {
    const typename O::V m = O::Srai16(sum, 1);
    return O::AndNot(O::CmpGt16(m, O::Load(secondLargest)), O::CmpGt16(m, O::Load(secondSmallest)));
}

// The vote bounds stored at p, for one vote. With eight registers each vote
// reads them again: loaded once for both, they would be held in a register
// through the scan of -3 and 3, or copied to another stack slot.
inline const int16_t* VoteBounds(const int16_t* p) {
    return kFewVectorRegisters ? Reread(p) : p;
}

// FindDirection for every lane of a group; upperLuma and lowerLuma point at the
// group's first column in the luma buffers. FindDirection's passes narrow
// from -3..3 to -2..2 to -1..1; the scans here run the other way and nest
// outward: -1..1 first (the last pass's pick, its fallback), then -2 and 2
// around its result (the middle pass), then -3 and 3 (the first pass), which
// picks the lowest k among equal differences in each range. Each range's
// differences are taken just before they are scanned, and the middle pass's
// vote comes before the fallback's directions are read back, so that few
// vectors are live at any point.
//
// A pass whose pick lies within -1..1 decides the result whatever the votes:
// the passes after it pick the same direction (the least difference and the
// lowest k among equal ones stay so in a narrower range), so both of their
// fallbacks end there too. The votes therefore only matter for picks at -3,
// -2, 2 and 3, and the luma sums are tracked from -2 on: where the running
// best lies within -1..1 its sum is stale, and nothing depends on it.
template <class O>
inline typename O::V GroupDirections(const int16_t* upperLuma, const int16_t* lowerLuma) {
    typedef typename O::V V;
    // One register's lanes, aligned to it, but no fewer than AVX2's: the
    // narrower forms were tuned with that room on the stack.
    enum { kStackLanes = 2 * O::kPixels > 16 ? 2 * O::kPixels : 16 };
    enum { kStackAlign = sizeof(V) > 32 ? sizeof(V) : 32 };
    V best, bestK, bestSum, d, s;
    upperLuma = Reread(upperLuma);
    lowerLuma = Reread(lowerLuma);
    // With eight registers the vote bounds go through memory, where the votes
    // read them as operands: held in registers through the scans, they would
    // be spilled. With sixteen the compiler keeps them in registers.
    alignas(kStackAlign) int16_t bounds[2][kStackLanes];
    StoreNeighbourBounds<O>(upperLuma, lowerLuma, bounds[0], bounds[1]);
    // The last pass's range, -1..1, first: no vote, so no sums.
    best = Difference<O>(upperLuma, lowerLuma, -1);
    bestK = O::Set16(-1);
    ScanLater<O>(&best, &bestK, O::Set16(0), Difference<O>(upperLuma, lowerLuma, 0));
    ScanLater<O>(&best, &bestK, O::Set16(1), Difference<O>(upperLuma, lowerLuma, 1));
    // The fallback's directions wait in memory for the middle pass's vote, as
    // the bounds do, with eight registers.
    alignas(kStackAlign) int16_t fallback[kStackLanes];
    O::Store(fallback, bestK);
    const int16_t* fallbackAt = kFewVectorRegisters ? Reread(fallback) : fallback;
    // The middle pass, -2..2, then its vote. The sum of -2 is taken in every
    // lane: where -2 does not take over, the best lies within -1..1.
    DifferenceAndSum<O>(upperLuma, lowerLuma, -2, &d, &bestSum);
    best = O::Min16(best, d);
    bestK = O::Select(O::CmpEq16(best, d), O::Set16(-2), bestK);
    DifferenceAndSum<O>(upperLuma, lowerLuma, 2, &d, &s);
    ScanLater<O>(&best, &bestK, &bestSum, O::Set16(2), d, s);
    const V unlessFirst = O::Select(NeighboursAccept<O>(VoteBounds(bounds[0]), VoteBounds(bounds[1]), bestSum),
                                    bestK, O::Load(fallbackAt));
    // The first pass, -3..3, then its vote.
    DifferenceAndSum<O>(upperLuma, lowerLuma, -3, &d, &s);
    ScanEarlier<O>(&best, &bestK, &bestSum, O::Set16(-3), d, s);
    DifferenceAndSum<O>(upperLuma, lowerLuma, 3, &d, &s);
    ScanLater<O>(&best, &bestK, &bestSum, O::Set16(3), d, s);
    return O::Select(NeighboursAccept<O>(VoteBounds(bounds[0]), VoteBounds(bounds[1]), bestSum), bestK, unlessFirst);
}

}  // namespace

#endif
