// The walk along a row pair: the border columns, then the interior a group
// at a time. Rows too narrow for one group of interior columns go to
// RowPairPlain. Interior groups are first tried on the near-mean bound, and
// those it lets through are written straight away. From the first group it
// does not let through, a chunk of columns follows: its groups are tried on
// the exact comb measure, still on the pixels alone (skipped where the chunk
// right before ended on a processed pixel), and from the first group with a
// processed pixel the lumas of the chunk's upper and lower rows (with three
// columns either side) are computed once into a stack buffer. Then the
// directions of the chunk's remaining groups are found (a group with no
// processed pixel skips the search), and then the pixels along them are
// picked, so that one group's search need not wait for the picks before it.
// The last group of a row overlaps the one before it instead of running a
// scalar tail: it writes the same bytes again. After the first interior group
// the walk goes on from the first column where the destination row is
// aligned to a group's bytes, overlapping that group, so that whole groups of
// pixels are loaded and stored without crossing cache lines.
#ifndef FENDREL_KERNEL_VECTOR_ROW_WALK_H
#define FENDREL_KERNEL_VECTOR_ROW_WALK_H

#include <stdint.h>

#include "kernel/kernel.h"
#include "kernel/vector/border_columns.h"
#include "kernel/vector/groups.h"

// The vector forms' entry points: a 32-bit Windows host keeps the stack only
// 4-byte aligned, so they realign it.
#if defined(__GNUC__) && defined(__i386__)
#  define FENDREL_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#  define FENDREL_VECTOR_ENTRY
#endif

namespace {

enum { kChunkColumns = 128 };

// A chunk's end, x + kChunkColumns, is computed for interior columns x up to
// width - kRightBorderColumns - 1.
static_assert(kWidestRow - kRightBorderColumns - 1 <= INT32_MAX - kChunkColumns,
              "a chunk's end stays within int32_t on the widest row");

// The search reads three columns either side of a group: the literals 3 and
// 6 below, kept as literals for the code the compiler makes of them (see
// docs/speed.md).
static_assert(kWidestDirection == 3, "the lumas reach three columns either side");

// A chunk's lumas are kept twice, the second copy this many elements after
// the first (room for the first rounded up to a cache line, and half a line
// more), so that the two lie 32 bytes apart from a cache line's start: see
// WithinLine.
enum { kLumaCopyStride = (kChunkColumns + 6 + 31) / 32 * 32 + 16 };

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
    const typename O::V uj = Luma16<O>(u - 3 + j);
    const typename O::V lj = Luma16<O>(l - 3 + j);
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
        while (!dense && i >= 0 &&
               WriteGroupIfUnprocessed<O>(upper, middle, lower, evenOut, oddOut, start + i, threshold16, limit, limit8,
                                          showMarker))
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
            WriteOddAlongDirections<O>(u, m, l, o, j, processedLanes + j, directionLanes + j, showMarker);
        WriteOddAlongDirections<O>(u, m, l, o, last, processedLanes + last, directionLanes + last, showMarker);
        dense = O::Any(O::Load(processedLanes + count - group));
    }
}

// The row pair over the operations O.
template <class O>
inline void RowPairVector(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                          uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                          int32_t showUnprocessed) {
    const int32_t group = 2 * O::kPixels;
    const int32_t first = kLeftBorderColumns;
    const int32_t interiorEnd = width - kRightBorderColumns;  // columns first .. interiorEnd - 1 are interior
    if (interiorEnd - first < group) {
        RowPairPlain(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
        return;
    }
    // In 16-bit lanes: EffectiveThreshold lies within them.
    const int16_t clamped = static_cast<int16_t>(EffectiveThreshold(threshold));
    const bool showMarker = showUnprocessed != 0;
    LeftBorder(upper, middle, lower, evenOut, oddOut, clamped, showMarker);
    const typename O::V threshold16 = O::Set16(clamped);
    const NearMeanLimit limit = NearMeanLimitFor(clamped);
    const typename O::V limit8 = O::Set8(limit.bytes);

    // The first group at the first interior column, then groups from the
    // first column whose destination is aligned to a group's bytes, so that
    // no load or store of the source and destination rows (alike in alignment
    // when the strides are) crosses a cache line. The two may overlap: they
    // write the same bytes.
    const int32_t misaligned = static_cast<int32_t>((reinterpret_cast<uintptr_t>(oddOut + first) / 4) % group);
    const int32_t aligned = first + (group - misaligned) % group;
    int32_t from = first;
    if (aligned != first && interiorEnd - aligned >= group) {
        if (!(limit.usable &&
              WriteEvenRowAndNearMeanOdd<O>(upper, middle, lower, evenOut, oddOut, first, limit8, showMarker)))
            InteriorColumns<O>(upper, middle, lower, evenOut, oddOut, first, first + group, threshold16, limit,
                               limit8, showMarker);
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
