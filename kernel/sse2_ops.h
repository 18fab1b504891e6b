// The SSE2 operations of the vector row pair, as a struct of static
// functions: the SSE2 form uses them as they are, and the SSE4.1 form takes
// them over and replaces the ones its instruction set does better. Included
// by their files only, each compiled with its own instruction set.
#ifndef FENDREL_KERNEL_SSE2_OPS_H
#define FENDREL_KERNEL_SSE2_OPS_H

#include <emmintrin.h>

#include "kernel/row_pair_vector.h"

namespace {

struct Sse2 {
    typedef __m128i V;
    enum { kPixels = 4 };

    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
    static V Set16(int16_t value) { return _mm_set1_epi16(value); }
    static V Set8(int8_t value) { return _mm_set1_epi8(value); }
    static V Set32(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Select(V mask, V ifSet, V otherwise) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
    }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
    // ~a & b
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V AbsDiff16(V a, V b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
    static V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V CmpEq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V Srai16(V a, int bits) { return _mm_srai_epi16(a, bits); }
    static V AvgU8(V a, V b) { return _mm_avg_epu8(a, b); }
    static V AbsDiffU8(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
    static V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    static V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
    // Whether blue, green and red are zero in every pixel (the fourth bytes
    // are not looked at).
    static bool ColourBytesZero(V v) {
        const V colour = _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(colour, _mm_setzero_si128())) == 0xFFFF;
    }
    static bool Any(V mask) { return _mm_movemask_epi8(mask) != 0; }
    static bool All(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

    // Lumas of the eight pixels at p, in column order.
    static V Luma16(const uint32_t* p) {
        return _mm_packs_epi32(Luma32x4(Load(p)), Luma32x4(Load(p + 4)));
    }
    // Comb measures |Y(U) + Y(L) - 2 Y(M)| of the eight columns at u, m, l,
    // in column order. The luma weight is linear in the bytes, so the second
    // difference is taken on the bytes first and weighted once.
    static V Comb16(const uint32_t* u, const uint32_t* m, const uint32_t* l) {
        return _mm_packs_epi32(CombSigned32(Load(u), Load(m), Load(l)),
                               CombSigned32(Load(u + 4), Load(m + 4), Load(l + 4)));
    }
    static V CombSigned32(V u, V m, V l) {
        const V byteMask = _mm_set1_epi32(0x00FF00FF);
        const V mBlueRed = _mm_and_si128(m, byteMask);
        const V mGreenFourth = _mm_srli_epi16(m, 8);
        const V blueRed = _mm_sub_epi16(_mm_add_epi16(_mm_and_si128(u, byteMask), _mm_and_si128(l, byteMask)),
                                        _mm_add_epi16(mBlueRed, mBlueRed));
        const V greenFourth = _mm_sub_epi16(_mm_add_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(l, 8)),
                                            _mm_add_epi16(mGreenFourth, mGreenFourth));
        const V second = _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(0x00030001)),
                                       _mm_madd_epi16(greenFourth, _mm_set1_epi32(0x00000006)));
        const V sign = _mm_srai_epi32(second, 31);
        return _mm_sub_epi32(_mm_xor_si128(second, sign), sign);
    }
    // The 16-bit lanes for the first and the second four columns, each lane
    // doubled into a 32-bit lane (so 16-bit compares work on them too).
    static void Widen(V lanes, V* first, V* second) {
        *first = _mm_unpacklo_epi16(lanes, lanes);
        *second = _mm_unpackhi_epi16(lanes, lanes);
    }
    // The averages along the directions (16-bit lanes at directions, one per
    // column) of the two registers of pixels at upper and lower, picked by O's
    // selects.
    template <class O = Sse2>
    static void AverageAlong(const uint32_t* upper, const uint32_t* lower, const int16_t* directions, V* first,
                             V* second) {
        V directions0, directions1;
        Widen(Load(directions), &directions0, &directions1);
        *first = SelectAverage<O>(upper, lower, directions0);
        *second = SelectAverage<O>(upper + 4, lower + 4, directions1);
    }
    static V AveragePixels(V p, V q) { return Average32x4(p, q); }
};

}  // namespace

#endif
