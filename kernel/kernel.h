// The deinterlacing kernel: the per-frame pass and its building blocks.
// Portable C++: no Windows header, so it builds and is tested natively too.
#ifndef FENDREL_KERNEL_KERNEL_H
#define FENDREL_KERNEL_KERNEL_H

#include <stddef.h>
#include <stdint.h>

#include "kernel/rule.h"

// Pixels are little-endian 32-bit words: blue, green, red, fourth byte.

// 3 * red + 6 * green + blue (kernel/rule.h), from 0 to kLargestLuma.
int LumaWeight(uint32_t pixel);

// Per-byte (p + q) >> 1 with no carry between bytes.
uint32_t AveragePixels(uint32_t p, uint32_t q);

// The direction k in -3..3 along which upper[x + k] and lower[x - k] match
// best, confirmed by the neighbour vote. Reads columns x - 3 .. x + 3 only
// (kWidestDirection either side).
int FindDirection(const uint32_t* upper, const uint32_t* lower, int x);

// One row pair: copies the even row (upper) to evenOut and rebuilds the odd
// row (middle) into oddOut from upper and lower, for columns 0 .. width - 1.
// The type of every form of it, which each form's declaration below names.
typedef void RowPairFunction(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                             uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                             int32_t showUnprocessed);
typedef RowPairFunction* RowPairProc;

// The plain form, written to read like the algorithm. Every faster form must
// give exactly its bytes.
RowPairFunction RowPairPlain;

// The widest row the forms take. Columns are int32_t, and the vector walk
// adds a chunk's width to an interior column (kernel/vector/row_walk.h checks
// that it stays within the range).
enum : int32_t { kWidestRow = INT32_MAX - 255 };

// The whole frame: row pairs, then the last two rows. Rows are
// width + modulo / 4 pixels apart in both frames. A frame with fewer than
// two rows, a width outside 0 .. kWidestRow or a modulo that is not a
// multiple of 4 is left alone (nothing is written). Returns 0.
int DeinterlaceFrame(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                     ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                     RowPairProc rowPair);

// The number of row pairs DeinterlaceFrame runs on a frame of this height:
// pair p writes rows 2p and 2p + 1, and the last two rows come after them.
int32_t RowPairCount(int32_t height);

// A band of the frame for one thread: row pairs firstPair .. endPair - 1,
// and the last two rows as well when endPair reaches RowPairCount(height).
// Each band reads the source rows it needs and writes only its own rows of
// the destination, so bands that cover 0 .. RowPairCount(height) give
// DeinterlaceFrame's bytes in any order or at once. Frames that
// DeinterlaceFrame leaves alone, and empty bands, write nothing.
void DeinterlaceBand(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                     ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                     RowPairProc rowPair, int32_t firstPair, int32_t endPair);

// For hosts whose pixels' fourth byte is alpha (frei0r, MLT): after
// DeinterlaceBand with the view option on, gives the marker pixels of the
// same band (those the threshold left as they were) an opaque fourth byte,
// FF, and changes no other pixel. src, dst and the settings must be the
// band's own. VirtualDub's filter leaves the marker as the rule paints it.
void MakeMarkersOpaque(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                       ptrdiff_t modulo, int32_t threshold, int32_t firstPair, int32_t endPair);

// The vector forms (x86 only). Each gives RowPairPlain's bytes and may be
// called only where its form's supported() says so.
RowPairFunction RowPairSse2;
RowPairFunction RowPairSse41;
RowPairFunction RowPairAvx2;
RowPairFunction RowPairAvx512;

// One form of the row pair, for the dispatch, the tests and the benchmark.
struct RowPairForm {
    const char* name;      // "plain", "sse2", "sse41", "avx2", "avx512"
    RowPairProc proc;
    bool (*supported)();   // whether this processor and system can run it
    // Whether SelectRowPair may pick it: a form that did not beat the one
    // before it where it was measured (docs/speed.md) is built and tested
    // against the plain form, but not picked.
    bool picked;
};

// The forms built in, plain first, then in rising order of preference.
int RowPairFormCount();
const RowPairForm* RowPairFormAt(int index);

// The form of the row pair this processor runs best: the last supported one
// of those picked.
RowPairProc SelectRowPair();

#endif
