// The AVX-512 operations of the vector row pair (AVX512BW and AVX512VL): one
// group is two registers of sixteen pixels. Masks stay in vector registers,
// as the other forms keep them, so that the group steps are the same code;
// compares go through a mask register and back, and selects are one bitwise
// ternary operation.
#ifndef FENDREL_KERNEL_VECTOR_AVX512_OPS_H
#define FENDREL_KERNEL_VECTOR_AVX512_OPS_H

#include <immintrin.h>
#include <stdint.h>

#include "kernel/vector/registers.h"

namespace {

struct Avx512 {
    typedef __m512i V;
    enum { kPixels = 16 };
    static constexpr bool kBytePairLumas = true;
    static constexpr bool kPermutePicks = true;

    static V Load(const void* p) { return _mm512_loadu_si512(p); }
    static void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
    static V Set16(int16_t value) { return _mm512_set1_epi16(value); }
    static V Set8(int8_t value) { return _mm512_set1_epi8(value); }
    static V Set32(uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
    // The lanes first, first + 1, ..., first + 15.
    static V Count32(int first) {
        return _mm512_add_epi32(_mm512_set1_epi32(first),
                                _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    // ~a & b
    static V AndNot(V a, V b) { return _mm512_andnot_si512(a, b); }
    // Bit by bit mask ? ifSet : otherwise (the truth table 0xCA).
    static V Select(V mask, V ifSet, V otherwise) { return _mm512_ternarylogic_epi32(mask, ifSet, otherwise, 0xCA); }

    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Max16(V a, V b) { return _mm512_max_epi16(a, b); }
    static V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
    static V Abs16(V a) { return _mm512_abs_epi16(a); }
    static V AbsDiff16(V a, V b) { return _mm512_abs_epi16(_mm512_sub_epi16(a, b)); }
    static V CmpGt16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static V CmpEq16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static V Srai16(V a, int bits) { return _mm512_srai_epi16(a, static_cast<unsigned>(bits)); }
    // Unsigned bytes of a times signed bytes of b, summed in pairs into
    // signed 16-bit lanes.
    static V MulAddBytes(V a, V b) { return _mm512_maddubs_epi16(a, b); }
    // Neighbouring 16-bit lanes summed: a's pairs, then b's, in order. There
    // is no horizontal add of 512 bits: the pairs are summed into 32-bit
    // lanes, whose low halves (every sum here fits 16 bits) one permute of
    // both registers takes.
    static V AddPairs16(V a, V b) {
        const V ones = _mm512_set1_epi16(1);
        return _mm512_permutex2var_epi16(_mm512_madd_epi16(a, ones), EvenWords(), _mm512_madd_epi16(b, ones));
    }
    // The pixels whose byte pairs AddPairs16 sums in column order (first 0
    // for one operand, 4 for the other): the sixteen at p + 4 * first.
    static V LoadInHalves(const uint32_t* p, int first) { return Load(p + 4 * first); }

    static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    // The sixteen 16-bit lanes at p, sign-extended into 32-bit lanes.
    static V Load16To32(const int16_t* p) {
        return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    // Per lane, the pixel at 16 + at of the thirty-two from row: at in
    // -16..15, whose low five bits index the two registers taken the other
    // way round (the second sixteen first).
    static V PickAt(const uint32_t* row, V at) { return _mm512_permutex2var_epi32(Load(row + 16), at, Load(row)); }

    static V AvgU8(V a, V b) { return _mm512_avg_epu8(a, b); }
    static V AbsDiffU8(V a, V b) { return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a)); }
    static V MaxU8(V a, V b) { return _mm512_max_epu8(a, b); }
    static V SubsU8(V a, V b) { return _mm512_subs_epu8(a, b); }
    static V Sub8(V a, V b) { return _mm512_sub_epi8(a, b); }

    // Whether every byte of v under the bytes of mask is zero.
    static bool ZeroUnder(V v, V mask) { return _mm512_test_epi32_mask(v, mask) == 0; }
    // Masks are tested through their byte signs.
    static bool Any(V mask) { return _mm512_movepi8_mask(mask) != 0; }
    static bool All(V mask) { return _mm512_movepi8_mask(mask) == ~static_cast<__mmask64>(0); }

    // The 16-bit lanes for the first and the second register of pixels, each
    // lane doubled into a 32-bit lane (so 16-bit compares work on them too).
    static void Widen(V lanes, V* first, V* second) {
        *first = _mm512_permutexvar_epi16(DoubledWords(0), lanes);
        *second = _mm512_permutexvar_epi16(DoubledWords(16), lanes);
    }

private:
    // Word indices 0, 2, 4, ..., 62 of two registers.
    static V EvenWords() {
        return _mm512_setr_epi32(0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014,
                                 0x001A0018, 0x001E001C, 0x00220020, 0x00260024, 0x002A0028, 0x002E002C,
                                 0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
    }
    // Word indices first, first, first + 1, first + 1, ..., first + 15 twice.
    static V DoubledWords(int first) {
        return _mm512_add_epi32(Count32(first), _mm512_slli_epi32(Count32(first), 16));
    }
};

}  // namespace

#endif
