// The SSE4.1 operations (with the SSSE3 they come with): SSE2's, with one-
// instruction selects (blendv), absolute values, byte-pair lumas (pmaddubsw
// and phaddw) and tests (ptest).
#ifndef FENDREL_KERNEL_VECTOR_SSE41_OPS_H
#define FENDREL_KERNEL_VECTOR_SSE41_OPS_H

#include <smmintrin.h>

#include "kernel/vector/sse2_ops.h"

namespace {

struct Sse41 : Sse2 {
    static constexpr bool kBytePairLumas = true;

    static V Select(V mask, V ifSet, V otherwise) { return _mm_blendv_epi8(otherwise, ifSet, mask); }
    static V Abs16(V a) { return _mm_abs_epi16(a); }
    static V AbsDiff16(V a, V b) { return _mm_abs_epi16(_mm_sub_epi16(a, b)); }
    // Unsigned bytes of a times signed bytes of b, summed in pairs into
    // signed 16-bit lanes.
    static V MulAddBytes(V a, V b) { return _mm_maddubs_epi16(a, b); }
    // Neighbouring 16-bit lanes summed: a's pairs, then b's.
    static V AddPairs16(V a, V b) { return _mm_hadd_epi16(a, b); }
    // The pixels whose byte pairs AddPairs16 sums in column order (first 0
    // for one operand, 4 for the other): the four at p + first.
    static V LoadInHalves(const uint32_t* p, int first) { return Load(p + first); }

    static bool ZeroUnder(V v, V mask) { return _mm_testz_si128(v, mask); }
    static bool Any(V mask) { return !_mm_testz_si128(mask, mask); }
    static bool All(V mask) { return _mm_testc_si128(mask, _mm_cmpeq_epi32(mask, mask)); }
};

}  // namespace

#endif
