// The row pair written once over a vector unit, included by each vector form
// (row_pair_sse2.cpp, row_pair_sse41.cpp, row_pair_avx2.cpp), which supplies
// the operations for its instruction set as a struct of static functions.
//
// Lumas are 16-bit lanes (0..2550; every sum and difference below fits), so
// one group is 2 * kPixels columns: one register of lumas, two of pixels.
// Border columns are done four at a time in SSE2 registers; rows too narrow
// for one group of interior columns go to RowPairPlain. Interior columns are
// first tried a group at a time on a cheap conservative bound taken on the
// bytes (NearMean): groups it lets through have no processed pixel and are
// written straight away. From the first group it does not let through, a
// chunk of columns follows: its groups are tried on the exact comb measure,
// still on the pixels alone (it is linear in the bytes; skipped where the
// chunk right before ended on a processed pixel), and from the first
// group with a processed pixel the lumas of the chunk's upper and lower rows
// (with three columns either side) are computed once into a stack buffer.
// Then the directions of the chunk's remaining groups are found (a group with
// no processed pixel skips the search), and then the pixels along them are
// picked, so that one group's search need not wait for the picks before it.
// The search scans the seven differences once; both neighbour votes compare
// against the second smallest and second largest of the six neighbours, found
// once per group. The pixels along the directions are picked by the form
// (AverageAlong: selects with SSE2 and SSE4.1, permutes with AVX2). The last
// group of a row overlaps the one before it instead of running a scalar tail:
// it writes the same bytes again. After the first interior group the walk
// goes on from the first column where the destination row is aligned to a
// group's bytes, overlapping that group, so that whole groups of pixels are
// loaded and stored without crossing cache lines.
//
// Everything here has internal linkage: each form's file compiles it with its
// own instruction set, and no copy may be shared between them.
#ifndef FENDREL_KERNEL_ROW_PAIR_VECTOR_H
#define FENDREL_KERNEL_ROW_PAIR_VECTOR_H

#include <emmintrin.h>
#include <stdint.h>

#include "kernel/kernel.h"

namespace {

enum { kChunkColumns = 128 };

// A chunk's lumas are kept twice, the second copy this many elements after
// the first (room for the first rounded up to a cache line, and half a line
// more), so that the two lie 32 bytes apart from a cache line's start: see
// WithinLine.
enum { kLumaCopyStride = (kChunkColumns + 6 + 31) / 32 * 32 + 16 };

// 32-bit x86 has eight vector registers, 64-bit sixteen.
#if defined(__x86_64__) || defined(_M_X64)
const bool kFewVectorRegisters = false;
#else
const bool kFewVectorRegisters = true;
#endif

// p, hidden from the compiler's knowledge of what it points at, so that loads
// through it are not merged with earlier loads of the same vectors. Merged,
// the loaded vectors stay live from the first use to the last, which on
// 32-bit x86 (eight vector registers) means a spill and reloads; read again,
// they are memory operands of the instructions that use them.
template <class T>
inline const T* Reread(const T* p) {
#if defined(__GNUC__)
    __asm__ volatile("" : "+r"(p));
#endif
    return p;
}

// v, hidden from the compiler's knowledge of where it came from, so that it
// is held in a register rather than loaded again, or its load folded into
// the instruction that uses it.
template <class V>
inline V InRegister(V v) {
#if defined(__GNUC__)
    __asm__("" : "+x"(v));
#endif
    return v;
}

// The vector at p, loaded once. On 32-bit x86, GCC short of registers
// otherwise loads the same vector again for each instruction that uses it,
// and vector loads are what the direction search runs short of; there the
// loaded value stays in its register.
template <class O>
inline typename O::V LoadOnce(const int16_t* p) {
    const typename O::V v = O::Load(p);
    return kFewVectorRegisters ? InRegister(v) : v;
}

// The difference d(k) and the luma sum of direction k for every lane of a
// group: upper[x + k] against lower[x - k].
template <class O>
inline void Direction(const int16_t* upperLuma, const int16_t* lowerLuma, int k, typename O::V* d,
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

// Whether the lumas a group's search reads from the copy at groupLuma (three
// columns before the group to three after it) lie within one cache line. A
// load across two lines costs two, and the search is short of loads; of two
// copies 32 bytes apart, every group whose columns start on a multiple of its
// width from the chunk's start has its lumas within a line in one of them.
template <class O>
inline bool WithinLine(const int16_t* groupLuma) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(groupLuma - 3);
    return first % 64 + 2 * (2 * O::kPixels + 6) <= 64;
}

// The vote bounds stored at p, for one vote. On 32-bit x86 each vote reads
// them again: loaded once for both, they would be held in a register through
// pass 1, or copied to another stack slot.
inline const int16_t* VoteBounds(const int16_t* p) {
    return kFewVectorRegisters ? Reread(p) : p;
}

// FindDirection for every lane of a group; upperLuma and lowerLuma point at the
// group's first column in the luma buffers. The scans nest outward: -1..1
// first, then -2 and 2 around its result, then -3 and 3, which picks the
// lowest k among equal differences in each. Each pass's differences are taken
// just before they are scanned and the vote of pass 2 comes before pass 3
// reads its directions, so that few vectors are live at any point (eight
// registers on 32-bit x86).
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
    V best, bestK, bestSum, d, s;
    upperLuma = Reread(upperLuma);
    lowerLuma = Reread(lowerLuma);
    // On 32-bit x86 the vote bounds go through memory, where the votes read
    // them as operands: held in registers through the scans, they would be
    // spilled. With sixteen registers the compiler keeps them there.
    alignas(32) int16_t bounds[2][16];
    StoreNeighbourBounds<O>(upperLuma, lowerLuma, bounds[0], bounds[1]);
    // Pass 3: -1..1, with no sums.
    best = Difference<O>(upperLuma, lowerLuma, -1);
    bestK = O::Set16(-1);
    ScanLater<O>(&best, &bestK, O::Set16(0), Difference<O>(upperLuma, lowerLuma, 0));
    ScanLater<O>(&best, &bestK, O::Set16(1), Difference<O>(upperLuma, lowerLuma, 1));
    // Pass 3's directions wait in memory for the vote of pass 2, as the
    // bounds do, on 32-bit x86.
    alignas(32) int16_t pass3[16];
    O::Store(pass3, bestK);
    const int16_t* k3At = kFewVectorRegisters ? Reread(pass3) : pass3;
    // Pass 2: -2..2, then its vote. The sum of -2 is taken in every lane:
    // where -2 does not take over, the best lies within -1..1.
    Direction<O>(upperLuma, lowerLuma, -2, &d, &bestSum);
    best = O::Min16(best, d);
    bestK = O::Select(O::CmpEq16(best, d), O::Set16(-2), bestK);
    Direction<O>(upperLuma, lowerLuma, 2, &d, &s);
    ScanLater<O>(&best, &bestK, &bestSum, O::Set16(2), d, s);
    const V after2 = O::Select(NeighboursAccept<O>(VoteBounds(bounds[0]), VoteBounds(bounds[1]), bestSum), bestK,
                               O::Load(k3At));
    // Pass 1: -3..3, then its vote.
    Direction<O>(upperLuma, lowerLuma, -3, &d, &s);
    ScanEarlier<O>(&best, &bestK, &bestSum, O::Set16(-3), d, s);
    Direction<O>(upperLuma, lowerLuma, 3, &d, &s);
    ScanLater<O>(&best, &bestK, &bestSum, O::Set16(3), d, s);
    return O::Select(NeighboursAccept<O>(VoteBounds(bounds[0]), VoteBounds(bounds[1]), bestSum), bestK, after2);
}

// Average of upper[x + k] and lower[x - k] for the kPixels columns at x, k
// taken per lane from directions (widened to 32-bit lanes as O::Widen does),
// by a select among the seven candidates.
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
    return O::AveragePixels(fromUpper, fromLower);
}

// The odd row of a group with no processed pixel.
template <class O>
inline void WriteUnprocessedOdd(const uint32_t* middle, uint32_t* oddOut, int32_t x, bool showUnprocessed) {
    const int32_t half = O::kPixels;
    if (showUnprocessed) {
        O::Store(oddOut + x, O::Set32(kMarkerColour));
        O::Store(oddOut + x + half, O::Set32(kMarkerColour));
    } else {
        O::Store(oddOut + x, O::Load(middle + x));
        O::Store(oddOut + x + half, O::Load(middle + x + half));
    }
}

// The first half of a group (columns x .. x + 2 * kPixels - 1, all
// interior): its even row, and its processed mask and directions, stored at
// processedOut and directionsOut. A group with no processed pixel has its odd
// row written here too and no directions stored.
template <class O>
inline void DecideGroup(const uint32_t* upper, const uint32_t* middle, uint32_t* evenOut, uint32_t* oddOut,
                        int32_t x, const int16_t* upperLuma, const int16_t* lowerLuma, typename O::V threshold,
                        bool showUnprocessed, int16_t* processedOut, int16_t* directionsOut) {
    typedef typename O::V V;
    const int32_t half = O::kPixels;
    O::Store(evenOut + x, O::Load(upper + x));
    O::Store(evenOut + x + half, O::Load(upper + x + half));
    const V middleLuma = O::Luma16(middle + x);
    const V comb =
        O::AbsDiff16(O::Add16(O::Load(upperLuma), O::Load(lowerLuma)), O::Add16(middleLuma, middleLuma));
    const V processed = O::CmpGt16(comb, threshold);
    O::Store(processedOut, processed);
    if (!O::Any(processed)) {
        WriteUnprocessedOdd<O>(middle, oddOut, x, showUnprocessed);
        return;
    }
    O::Store(directionsOut, GroupDirections<O>(upperLuma, lowerLuma));
}

// The second half of a group with a processed pixel: its odd row, from the
// mask and directions DecideGroup stored.
template <class O>
inline void FinishGroup(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower, uint32_t* oddOut,
                        int32_t x, const int16_t* processedIn, const int16_t* directionsIn,
                        bool showUnprocessed) {
    typedef typename O::V V;
    const int32_t half = O::kPixels;
    const V processed = O::Load(processedIn);
    if (!O::Any(processed))
        return;
    V average0, average1, processed0, processed1;
    O::AverageAlong(upper + x, lower + x, directionsIn, &average0, &average1);
    if (O::All(processed)) {
        O::Store(oddOut + x, average0);
        O::Store(oddOut + x + half, average1);
        return;
    }
    O::Widen(processed, &processed0, &processed1);
    V keep0, keep1;
    if (showUnprocessed) {
        keep0 = keep1 = O::Set32(kMarkerColour);
    } else {
        keep0 = O::Load(middle + x);
        keep1 = O::Load(middle + x + half);
    }
    O::Store(oddOut + x, O::Select(processed0, average0, keep0));
    O::Store(oddOut + x + half, O::Select(processed1, average1, keep1));
}

// Bytes per pixel of the conservative test below.
struct NearMeanLimit {
    bool usable;     // false: the test can never be passed (threshold below 10)
    int8_t bytes;    // the largest |a - M| per byte that it lets through
};

// With a = (U + L + 1) >> 1 per byte (what avg_epu8 gives), U + L - 2M lies
// within 2|a - M| + 1 in each of blue, green and red, so the comb measure
// (weights 1, 6, 3) is at most 2 (e_b + 6 e_g + 3 e_r) + 10 <= 20 max(e) + 10.
// Every pixel with e <= (threshold - 10) / 20 in all three bytes is
// therefore unprocessed.
inline NearMeanLimit NearMeanLimitFor(int16_t threshold) {
    NearMeanLimit limit = {threshold >= 10, 0};
    if (limit.usable)
        limit.bytes = static_cast<int8_t>(static_cast<uint8_t>((threshold - 10) / 20));
    return limit;
}

// True when every pixel of the group's two registers u0, u1, m0, m1 (upper
// and middle rows) and at l lies so close to the mean of the pixels above and
// below it that its comb measure cannot exceed the threshold (see
// NearMeanLimitFor). False says nothing.
template <class O>
inline bool NearMean(typename O::V u0, typename O::V u1, typename O::V m0, typename O::V m1,
                     const uint32_t* l, typename O::V limit) {
    typedef typename O::V V;
    const V e0 = O::AbsDiffU8(O::AvgU8(u0, O::Load(l)), m0);
    const V e1 = O::AbsDiffU8(O::AvgU8(u1, O::Load(l + O::kPixels)), m1);
    return O::ColourBytesZero(O::SubsU8(O::MaxU8(e0, e1), limit));
}

template <class O>
inline bool NearMean(const uint32_t* u, const uint32_t* m, const uint32_t* l, typename O::V limit) {
    const int32_t half = O::kPixels;
    return NearMean<O>(O::Load(u), O::Load(u + half), O::Load(m), O::Load(m + half), l, limit);
}

// One group at x that NearMean may let through: its even row is written
// first, then, if it is let through, its odd row. Returns whether it was.
template <class O>
inline bool WriteNearMeanGroup(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                               uint32_t* evenOut, uint32_t* oddOut, int32_t x, typename O::V limit,
                               bool showUnprocessed) {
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
    O::Store(oddOut + x, showUnprocessed ? O::Set32(kMarkerColour) : m0);
    O::Store(oddOut + x + half, showUnprocessed ? O::Set32(kMarkerColour) : m1);
    return true;
}

// The run of groups from x that NearMean lets through, up to the one at
// last, which ends the columns (the group before it may overlap it). Returns
// the column of the first group not let through (whose even row is
// written), or last + group when every one was.
template <class O>
inline int32_t WriteNearMeanRun(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                uint32_t* evenOut, uint32_t* oddOut, int32_t x, int32_t last,
                                typename O::V limit, bool showUnprocessed) {
    const int32_t group = 2 * O::kPixels;
    for (; x <= last; x += group)
        if (!WriteNearMeanGroup<O>(upper, middle, lower, evenOut, oddOut, x, limit, showUnprocessed))
            return x;
    if (x < last + group &&
        !WriteNearMeanGroup<O>(upper, middle, lower, evenOut, oddOut, last, limit, showUnprocessed))
        return last;
    return last + group;
}

// Both rows of a group with no processed pixel.
template <class O>
inline void WriteUnprocessedGroup(const uint32_t* upper, const uint32_t* middle, uint32_t* evenOut,
                                  uint32_t* oddOut, int32_t x, bool showUnprocessed) {
    const int32_t half = O::kPixels;
    O::Store(evenOut + x, O::Load(upper + x));
    O::Store(evenOut + x + half, O::Load(upper + x + half));
    WriteUnprocessedOdd<O>(middle, oddOut, x, showUnprocessed);
}

// A group with no processed pixel, decided on the pixels alone: writes both
// rows and returns true. Returns false, writing nothing, when some pixel of
// the group is processed.
template <class O>
inline bool UnprocessedGroup(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                             uint32_t* evenOut, uint32_t* oddOut, int32_t x, typename O::V threshold,
                             const NearMeanLimit& limit, typename O::V limit8, bool showUnprocessed) {
    if (!(limit.usable && NearMean<O>(upper + x, middle + x, lower + x, limit8)) &&
        O::Any(O::CmpGt16(O::Comb16(upper + x, middle + x, lower + x), threshold)))
        return false;
    WriteUnprocessedGroup<O>(upper, middle, evenOut, oddOut, x, showUnprocessed);
    return true;
}

// The border columns, four at a time in SSE2 registers (both forms have
// SSE2): a processed pixel is the average of the pixels straight above and
// below it. Lumas and comb measures in 32-bit lanes; threshold is clamped to
// -1..5100 as for the groups.
struct BorderRows {
    __m128i even;
    __m128i odd;
};

// 3 * red + 6 * green + blue of four pixels, in 32-bit lanes:
// (blue, red) * (1, 3) plus (green, fourth) * (6, 0).
inline __m128i Luma32x4(__m128i pixels) {
    const __m128i blueRed = _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF));
    const __m128i greenFourth = _mm_srli_epi16(pixels, 8);
    return _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(0x00030001)),
                         _mm_madd_epi16(greenFourth, _mm_set1_epi32(0x00000006)));
}

// Per byte (p + q) >> 1 of four pixels: the rounded-up average less the lost
// low bit.
inline __m128i Average32x4(__m128i p, __m128i q) {
    const __m128i roundedUp = _mm_and_si128(_mm_xor_si128(p, q), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(p, q), roundedUp);
}

inline BorderRows BorderColumns(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                int32_t threshold, bool showMarker) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(middle));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
    const __m128i middleLuma = Luma32x4(m);
    const __m128i second = _mm_sub_epi32(_mm_add_epi32(Luma32x4(u), Luma32x4(l)),
                                         _mm_add_epi32(middleLuma, middleLuma));
    const __m128i t = _mm_set1_epi32(threshold);
    // |second| > t, as second > t or -second > t.
    const __m128i processed = _mm_or_si128(_mm_cmpgt_epi32(second, t),
                                           _mm_cmpgt_epi32(_mm_sub_epi32(_mm_setzero_si128(), second), t));
    const __m128i average = Average32x4(u, l);
    const __m128i keep = showMarker ? _mm_set1_epi32(static_cast<int>(kMarkerColour)) : m;
    BorderRows rows = {u, _mm_or_si128(_mm_and_si128(processed, average), _mm_andnot_si128(processed, keep))};
    return rows;
}

// Columns 0..3.
inline void LeftBorder(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                       uint32_t* evenOut, uint32_t* oddOut, int32_t threshold, bool showMarker) {
    const BorderRows rows = BorderColumns(upper, middle, lower, threshold, showMarker);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(evenOut), rows.even);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(oddOut), rows.odd);
}

// Lanes 1..3 of v to out[0..2].
inline void StoreLastThree(uint32_t* out, __m128i v) {
    const __m128i shifted = _mm_srli_si128(v, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), shifted);
    out[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 12)));
}

// Columns width - 3 .. width - 1, taken from the four at width - 4, whose
// first (an interior column) is not written.
inline void RightBorder(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                        uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                        bool showMarker) {
    const int32_t at = width - 4;
    const BorderRows rows = BorderColumns(upper + at, middle + at, lower + at, threshold, showMarker);
    StoreLastThree(evenOut + at + 1, rows.even);
    StoreLastThree(oddOut + at + 1, rows.odd);
}

// Walks 0 .. count - group in steps of group, ending exactly at count - group
// (count >= group). Returns the next position, or -1 after the last.
inline int32_t NextGroup(int32_t at, int32_t count, int32_t group) {
    if (at == count - group)
        return -1;
    at += group;
    return at > count - group ? count - group : at;
}

// The lumas of the columns j - 3 .. j + 2 * kPixels - 4 of the chunk's
// upper and lower rows (u and l at its first column), into both copies.
template <class O>
inline void StoreLumas(const uint32_t* u, const uint32_t* l, int16_t* upperLuma, int16_t* lowerLuma, int32_t j) {
    const typename O::V uj = O::Luma16(u - 3 + j);
    const typename O::V lj = O::Luma16(l - 3 + j);
    O::Store(upperLuma + j, uj);
    O::Store(upperLuma + kLumaCopyStride + j, uj);
    O::Store(lowerLuma + j, lj);
    O::Store(lowerLuma + kLumaCopyStride + j, lj);
}

// DecideGroup for the chunk's group at j, on the copy of the lumas where
// they lie within a cache line.
template <class O>
inline void DecideChunkGroup(const uint32_t* u, const uint32_t* m, uint32_t* e, uint32_t* o, int32_t j,
                             const int16_t* upperLuma, const int16_t* lowerLuma, typename O::V threshold,
                             bool showMarker, int16_t* processedLanes, int16_t* directionLanes) {
    const int32_t at = j + 3;
    const int32_t copy = WithinLine<O>(upperLuma + at) ? at : kLumaCopyStride + at;
    DecideGroup<O>(u, m, e, o, j, upperLuma + copy, lowerLuma + copy, threshold, showMarker, processedLanes + j,
                   directionLanes + j);
}

// The interior columns x .. interiorEnd - 1 (at least one group of them).
// The callers have tried the group at x on the cheap bound already (where it
// is usable), and it did not let the group through: the chunk starts there.
template <class O>
inline void InteriorColumns(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                            uint32_t* evenOut, uint32_t* oddOut, int32_t x, int32_t interiorEnd,
                            typename O::V threshold16, const NearMeanLimit& limit, typename O::V limit8,
                            bool showMarker) {
    const int32_t group = 2 * O::kPixels;
    alignas(64) int16_t upperLuma[2 * kLumaCopyStride];  // two copies: see WithinLine
    alignas(64) int16_t lowerLuma[2 * kLumaCopyStride];
    int16_t processedLanes[kChunkColumns];
    int16_t directionLanes[kChunkColumns];
    // Whether the chunk before ended on a group with a processed pixel, right
    // before this one: then the next group most likely has one too, and is
    // not tried first on the pixels alone.
    bool dense = false;
    const int32_t first = x;
    while (x < interiorEnd) {
        // Runs of groups that the cheap bound lets through, written straight away.
        if (limit.usable && x != first) {
            const int32_t from = x;
            x = WriteNearMeanRun<O>(upper, middle, lower, evenOut, oddOut, x, interiorEnd - group, limit8,
                                    showMarker);
            if (x >= interiorEnd)
                break;
            dense = dense && x == from;
        }
        // A chunk from the first group the bound did not let through; fewer
        // columns than a group left overlap the groups before.
        const int32_t end = x + kChunkColumns < interiorEnd ? x + kChunkColumns : interiorEnd;
        int32_t start = end - x < group ? end - group : x;
        x = end;
        // Groups with no processed pixel need no lumas: run them until the
        // first group that has one; the rest of the chunk takes the full path.
        int32_t i = 0;
        while (!dense && i >= 0 && UnprocessedGroup<O>(upper, middle, lower, evenOut, oddOut, start + i, threshold16,
                                             limit, limit8, showMarker))
            i = NextGroup(i, end - start, group);
        if (i < 0) {
            dense = false;
            continue;
        }
        start += i;
        // Lumas of columns start - 3 .. end + 2, all inside the row, into
        // both copies. From here on the rows are taken from the chunk's
        // start, so that each loop indexes them with its one counter.
        const uint32_t* u = upper + start;
        const uint32_t* m = middle + start;
        const uint32_t* l = lower + start;
        uint32_t* e = evenOut + start;
        uint32_t* o = oddOut + start;
        const int32_t count = end - start;
        // Each loop walks whole groups and then the last one, which overlaps
        // the one before where the columns are not a multiple of a group.
        const int32_t lastLumas = count + 6 - group;
        int32_t j = 0;
        for (; j < lastLumas; j += group)
            StoreLumas<O>(u, l, upperLuma, lowerLuma, j);
        StoreLumas<O>(u, l, upperLuma, lowerLuma, lastLumas);
        // Directions for the chunk first, then the pixels along them, so that
        // each group's search does not wait on the picks of the one before.
        const int32_t last = count - group;
        for (j = 0; j < last; j += group)
            DecideChunkGroup<O>(u, m, e, o, j, upperLuma, lowerLuma, threshold16, showMarker, processedLanes,
                                directionLanes);
        DecideChunkGroup<O>(u, m, e, o, last, upperLuma, lowerLuma, threshold16, showMarker, processedLanes,
                            directionLanes);
        for (j = 0; j < last; j += group)
            FinishGroup<O>(u, m, l, o, j, processedLanes + j, directionLanes + j, showMarker);
        FinishGroup<O>(u, m, l, o, last, processedLanes + last, directionLanes + last, showMarker);
        dense = O::Any(O::Load(processedLanes + count - group));
    }
}

template <class O>
inline void RowPairVector(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                          uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                          int32_t showUnprocessed) {
    const int32_t group = 2 * O::kPixels;
    const int32_t interiorEnd = width - 3;  // columns 4 .. interiorEnd - 1 are interior
    if (interiorEnd - 4 < group) {
        RowPairPlain(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
        return;
    }
    // Comb measures lie in 0..5100, so the threshold clamps to -1..5100.
    const int16_t clamped = static_cast<int16_t>(threshold < -1 ? -1 : threshold > 5100 ? 5100 : threshold);
    const bool showMarker = showUnprocessed != 0;
    LeftBorder(upper, middle, lower, evenOut, oddOut, clamped, showMarker);
    const typename O::V threshold16 = O::Set16(clamped);
    const NearMeanLimit limit = NearMeanLimitFor(clamped);
    const typename O::V limit8 = O::Set8(limit.bytes);

    // The first group at column 4, then groups from the first column whose
    // destination is aligned to a group's bytes, so that no load or store of
    // the source and destination rows (alike in alignment when the strides
    // are) crosses a cache line. The two may overlap: they write the same bytes.
    const int32_t misaligned = static_cast<int32_t>((reinterpret_cast<uintptr_t>(oddOut + 4) / 4) % group);
    const int32_t aligned = 4 + (group - misaligned) % group;
    int32_t from = 4;
    if (aligned != 4 && interiorEnd - aligned >= group) {
        if (!(limit.usable && WriteNearMeanGroup<O>(upper, middle, lower, evenOut, oddOut, 4, limit8, showMarker)))
            InteriorColumns<O>(upper, middle, lower, evenOut, oddOut, 4, 4 + group, threshold16, limit, limit8,
                               showMarker);
        from = aligned;
    }
    // The groups the cheap bound lets through from there are written here:
    // a row with none that it does not let through needs no buffers.
    if (limit.usable)
        from = WriteNearMeanRun<O>(upper, middle, lower, evenOut, oddOut, from, interiorEnd - group, limit8,
                                   showMarker);
    if (from < interiorEnd)
        InteriorColumns<O>(upper, middle, lower, evenOut, oddOut, from, interiorEnd, threshold16, limit, limit8,
                           showMarker);
    // The right border last, so that the interior reads each row front to back.
    RightBorder(upper, middle, lower, evenOut, oddOut, width, clamped, showMarker);
}

}  // namespace

#endif
