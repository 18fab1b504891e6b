// The SSE2 operations of the vector row pair, as a struct of static
// functions: one group is two registers of four pixels. The SSE4.1 form takes
// them over and replaces those its instruction set does better; the border
// columns of every form use them as they are.
#ifndef FENDREL_KERNEL_VECTOR_SSE2_OPS_H
#define FENDREL_KERNEL_VECTOR_SSE2_OPS_H

#include <emmintrin.h>
#include <stdint.h>

namespace {

struct Sse2 {
    typedef __m128i V;
    enum { kPixels = 4 };
    // Lumas by multiply-adds of 16-bit halves, as there is no byte form.
    static constexpr bool kBytePairLumas = false;
    // Pixels along the directions by selects, as there is no lane permute.
    static constexpr bool kPermutePicks = false;

    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
    static V Set16(int16_t value) { return _mm_set1_epi16(value); }
    static V Set8(int8_t value) { return _mm_set1_epi8(value); }
    static V Set32(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    // ~a & b
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Select(V mask, V ifSet, V otherwise) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
    }

    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V AbsDiff16(V a, V b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
    static V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V CmpEq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V Srai16(V a, int bits) { return _mm_srai_epi16(a, bits); }
    // The high byte of each 16-bit half.
    static V HighBytes16(V a) { return _mm_srli_epi16(a, 8); }
    // Products of 16-bit halves, summed in pairs into 32-bit lanes.
    static V MulAdd16(V a, V b) { return _mm_madd_epi16(a, b); }

    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    static V Negate32(V a) { return _mm_sub_epi32(_mm_setzero_si128(), a); }
    static V Abs32(V a) {
        const V sign = _mm_srai_epi32(a, 31);
        return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
    }
    static V CmpGt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    // The 32-bit lanes of a, then of b, packed into 16-bit lanes (signed,
    // saturating).
    static V Pack32To16(V a, V b) { return _mm_packs_epi32(a, b); }

    static V AvgU8(V a, V b) { return _mm_avg_epu8(a, b); }
    static V AbsDiffU8(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
    static V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    static V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }

    // Whether every byte of v under the bytes of mask is zero.
    static bool ZeroUnder(V v, V mask) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), _mm_setzero_si128())) == 0xFFFF;
    }
    static bool Any(V mask) { return _mm_movemask_epi8(mask) != 0; }
    static bool All(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

    // The 16-bit lanes for the first and the second register of pixels, each
    // lane doubled into a 32-bit lane (so 16-bit compares work on them too).
    static void Widen(V lanes, V* first, V* second) {
        *first = _mm_unpacklo_epi16(lanes, lanes);
        *second = _mm_unpackhi_epi16(lanes, lanes);
    }

    // Lanes 1..3 of v to out[0..2].
    static void StoreLastThree(uint32_t* out, V v) {
        const V shifted = _mm_srli_si128(v, 4);
        _mm_storel_epi64(reinterpret_cast<V*>(out), shifted);
        out[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 12)));
    }
};

}  // namespace

#endif
