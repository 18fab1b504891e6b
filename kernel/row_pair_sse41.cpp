// The row pair with SSE4.1 (and the SSSE3 it implies), for processors that
// have it but not AVX2: the SSE2 form's eight columns per group, with one-
// instruction selects (blendv), absolute values, byte-pair lumas (pmaddubsw
// and phaddw) and tests (ptest). Compiled with -msse4.1 (and a realigned
// stack on 32-bit Windows); called only where the processor has SSE4.1.
#include <smmintrin.h>

#include "kernel/sse2_ops.h"

namespace {

struct Sse41 : Sse2 {
    static V Select(V mask, V ifSet, V otherwise) { return _mm_blendv_epi8(otherwise, ifSet, mask); }
    static V AbsDiff16(V a, V b) { return _mm_abs_epi16(_mm_sub_epi16(a, b)); }
    static bool ColourBytesZero(V v) { return _mm_testz_si128(v, _mm_set1_epi32(0x00FFFFFF)); }
    static bool Any(V mask) { return !_mm_testz_si128(mask, mask); }
    static bool All(V mask) { return _mm_testc_si128(mask, _mm_cmpeq_epi32(mask, mask)); }

    // Lumas of the eight pixels at p, in column order: bytes times
    // (1, 6, 3, 0) summed in pairs, then the pairs summed.
    static V Luma16(const uint32_t* p) {
        const V weights = _mm_set1_epi32(0x00030601);
        return _mm_hadd_epi16(_mm_maddubs_epi16(Load(p), weights), _mm_maddubs_epi16(Load(p + 4), weights));
    }
    // Comb measures |Y(U) + Y(L) - 2 Y(M)| of the eight columns at u, m, l,
    // in column order, taken on the byte pairs before they are summed (the
    // luma weight is linear in the bytes).
    static V Comb16(const uint32_t* u, const uint32_t* m, const uint32_t* l) {
        return _mm_abs_epi16(_mm_hadd_epi16(CombPairs(u, m, l), CombPairs(u + 4, m + 4, l + 4)));
    }
    static V CombPairs(const uint32_t* u, const uint32_t* m, const uint32_t* l) {
        const V weights = _mm_set1_epi32(0x00030601);
        const V middle = _mm_maddubs_epi16(Load(m), weights);
        const V outer = _mm_add_epi16(_mm_maddubs_epi16(Load(u), weights), _mm_maddubs_epi16(Load(l), weights));
        return _mm_sub_epi16(outer, _mm_add_epi16(middle, middle));
    }
    static void AverageAlong(const uint32_t* upper, const uint32_t* lower, const int16_t* directions, V* first,
                             V* second) {
        Sse2::AverageAlong<Sse41>(upper, lower, directions, first, second);
    }
};

}  // namespace

#if defined(__GNUC__) && defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
void RowPairSse41(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                  uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                  int32_t showUnprocessed) {
    RowPairVector<Sse41>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
}
