// The AVX2 operations of the vector row pair: one group is two registers of
// eight pixels.
#ifndef FENDREL_KERNEL_VECTOR_AVX2_OPS_H
#define FENDREL_KERNEL_VECTOR_AVX2_OPS_H

#include <immintrin.h>
#include <stdint.h>

#include "kernel/vector/registers.h"

namespace {

struct Avx2 {
    typedef __m256i V;
    enum { kPixels = 8 };
    static constexpr bool kBytePairLumas = true;
    static constexpr bool kPermutePicks = true;

    static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
    static V Set16(int16_t value) { return _mm256_set1_epi16(value); }
    static V Set8(int8_t value) { return _mm256_set1_epi8(value); }
    static V Set32(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    // The lanes first, first + 1, ..., first + 7.
    static V Count32(int first) {
        return _mm256_setr_epi32(first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                                 first + 7);
    }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    // ~a & b
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    // Written out, so that it stays one instruction where the compiler would
    // otherwise compare the mask against zero first.
    static V Select(V mask, V ifSet, V otherwise) {
#if defined(__GNUC__)
        V result;
        __asm__("vpblendvb %3, %2, %1, %0" : "=x"(result) : "x"(otherwise), "xm"(ifSet), "x"(mask));
        return result;
#else
        return _mm256_blendv_epi8(otherwise, ifSet, mask);
#endif
    }

    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
    static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V Abs16(V a) { return _mm256_abs_epi16(a); }
    static V AbsDiff16(V a, V b) { return _mm256_abs_epi16(_mm256_sub_epi16(a, b)); }
    static V CmpGt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V CmpEq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V Srai16(V a, int bits) { return _mm256_srai_epi16(a, bits); }
    // Unsigned bytes of a times signed bytes of b, summed in pairs into
    // signed 16-bit lanes.
    static V MulAddBytes(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    // Neighbouring 16-bit lanes summed, within each 128-bit half: a's pairs,
    // then b's.
    static V AddPairs16(V a, V b) { return _mm256_hadd_epi16(a, b); }
    // The pixels whose byte pairs AddPairs16 sums in column order (first 0
    // for one operand, 4 for the other): the four at p + first in the low
    // half, the four at p + first + 8 in the high half, in place of a permute
    // of the 64-bit quarters after the sums.
    static V LoadInHalves(const uint32_t* p, int first) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (first + 8))), 1);
    }

    static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    // The eight 16-bit lanes at p, sign-extended into 32-bit lanes.
    static V Load16To32(const int16_t* p) {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Per lane, the pixel at 8 + at of the sixteen from row: at in -8..7, so
    // its low three bits index either eight and its sign tells which. The
    // pixels are loaded apart from the permutes, which take longer reading
    // from memory than a load and a permute.
    static V PickAt(const uint32_t* row, V at) {
        const __m256 fromFirst = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(InRegister(Load(row)), at));
        const __m256 fromSecond =
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(InRegister(Load(row + 8)), at));
        return _mm256_castps_si256(_mm256_blendv_ps(fromSecond, fromFirst, _mm256_castsi256_ps(at)));
    }

    static V AvgU8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V AbsDiffU8(V a, V b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }
    static V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }

    // Whether every byte of v under the bytes of mask is zero.
    static bool ZeroUnder(V v, V mask) { return _mm256_testz_si256(v, mask); }
    // Masks are tested through their byte signs: one instruction, where the
    // test instructions take two.
    static bool Any(V mask) { return _mm256_movemask_epi8(mask) != 0; }
    static bool All(V mask) { return _mm256_movemask_epi8(mask) == -1; }

    // The 16-bit lanes for the first and the second register of pixels, each
    // lane doubled into a 32-bit lane (so 16-bit compares work on them too).
    static void Widen(V lanes, V* first, V* second) {
        const V quarters = _mm256_permute4x64_epi64(lanes, 0xD8);
        *first = _mm256_unpacklo_epi16(quarters, quarters);
        *second = _mm256_unpackhi_epi16(quarters, quarters);
    }
};

}  // namespace

#endif
