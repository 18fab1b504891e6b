// The row pair with AVX2: sixteen columns per group, eight pixels per register.
// Compiled with -mavx2 (and a realigned stack on 32-bit Windows; on 64-bit
// Windows with unaligned vector moves for spills, as GCC cannot realign
// there); called only where the processor and the system support AVX2.
#include <immintrin.h>

#include "kernel/row_pair_vector.h"

namespace {

struct Avx2 {
    typedef __m256i V;
    enum { kPixels = 8 };

    static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
    static V Set16(int16_t value) { return _mm256_set1_epi16(value); }
    static V Set8(int8_t value) { return _mm256_set1_epi8(value); }
    static V Set32(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    // GCC 12 turns a blend whose mask feeds two blends into a byte compare of
    // the mask against zero and a blend on that: written out, it stays one
    // instruction.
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
    static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
    // ~a & b
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V AbsDiff16(V a, V b) { return _mm256_abs_epi16(_mm256_sub_epi16(a, b)); }
    static V CmpGt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V CmpEq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V Srai16(V a, int bits) { return _mm256_srai_epi16(a, bits); }
    static V AvgU8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V AbsDiffU8(V a, V b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }
    static V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    // Whether blue, green and red are zero in every pixel (the fourth bytes
    // are not looked at).
    static bool ColourBytesZero(V v) { return _mm256_testz_si256(v, _mm256_set1_epi32(0x00FFFFFF)); }
    // Masks are tested through their byte signs: one instruction, where the
    // test instructions take two.
    static bool Any(V mask) { return _mm256_movemask_epi8(mask) != 0; }
    static bool All(V mask) { return _mm256_movemask_epi8(mask) == -1; }

    // Lumas of the sixteen pixels at p, in column order: bytes times
    // (1, 6, 3, 0) summed in pairs, then the pairs summed. The pairs are
    // summed within each 128-bit half, so the pixels are loaded four at a
    // time with columns 0-3 and 8-11 in one register and 4-7 and 12-15 in the
    // other: the sums come out in column order, where two whole registers
    // would need a permute of the 64-bit quarters after them (which takes
    // longer than the two extra loads and inserts on the first Zen).
    static V Luma16(const uint32_t* p) {
        const V weights = _mm256_set1_epi32(0x00030601);
        const V pairs0 = _mm256_maddubs_epi16(Halves(p, p + 8), weights);
        const V pairs1 = _mm256_maddubs_epi16(Halves(p + 4, p + 12), weights);
        return _mm256_hadd_epi16(pairs0, pairs1);
    }
    // The four pixels at low in the low half, the four at high in the high.
    static V Halves(const uint32_t* low, const uint32_t* high) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }
    // Comb measures |Y(U) + Y(L) - 2 Y(M)| of the sixteen columns at u, m, l,
    // in column order. The luma weight is linear in the bytes, so the second
    // difference is taken on the byte pairs of Luma16 (loaded as it loads
    // them) before they are summed.
    static V Comb16(const uint32_t* u, const uint32_t* m, const uint32_t* l) {
        return _mm256_abs_epi16(_mm256_hadd_epi16(CombPairs(u, m, l, 0, 8), CombPairs(u, m, l, 4, 12)));
    }
    // The byte pairs of Luma16 of U + L - 2M, for the columns at low and at
    // high from u, m, l (four each, in the low and the high half).
    static V CombPairs(const uint32_t* u, const uint32_t* m, const uint32_t* l, int low, int high) {
        const V weights = _mm256_set1_epi32(0x00030601);
        const V middle = _mm256_maddubs_epi16(Halves(m + low, m + high), weights);
        const V outer = _mm256_add_epi16(_mm256_maddubs_epi16(Halves(u + low, u + high), weights),
                                         _mm256_maddubs_epi16(Halves(l + low, l + high), weights));
        return _mm256_sub_epi16(outer, _mm256_add_epi16(middle, middle));
    }
    // The 16-bit lanes for the first and the second eight columns, each lane
    // doubled into a 32-bit lane (so 16-bit compares work on them too).
    static void Widen(V lanes, V* first, V* second) {
        const V quarters = _mm256_permute4x64_epi64(lanes, 0xD8);
        *first = _mm256_unpacklo_epi16(quarters, quarters);
        *second = _mm256_unpackhi_epi16(quarters, quarters);
    }
    // The averages along the directions (16-bit lanes at directions, one per
    // column) of the two registers of pixels at upper and lower, each half of
    // the directions widened as it is loaded. Lane i of a register
    // averages upper[i + k] and lower[i - k], k in -3..3 its direction: each
    // is picked by permutes from two registers of pixels around it, read
    // only from the group's columns and the three either side.
    static void AverageAlong(const uint32_t* upper, const uint32_t* lower, const int16_t* directions, V* first,
                             V* second) {
        // First register: the pixel at 3 + i +- k of the sixteen from column
        // -3, kept as that less 8 (negative: in the first eight).
        const V lanes0 = _mm256_setr_epi32(-5, -4, -3, -2, -1, 0, 1, 2);
        const V k0 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(directions)));
        *first = AveragePixels(PickAt(upper - 3, _mm256_add_epi32(lanes0, k0)),
                               PickAt(lower - 3, _mm256_sub_epi32(lanes0, k0)));
        // Second register (columns 8..15): the pixel at 5 + i +- k of the
        // sixteen from column 3, again less 8.
        const V lanes1 = _mm256_setr_epi32(-3, -2, -1, 0, 1, 2, 3, 4);
        const V k1 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(directions + 8)));
        *second = AveragePixels(PickAt(upper + 3, _mm256_add_epi32(lanes1, k1)),
                                PickAt(lower + 3, _mm256_sub_epi32(lanes1, k1)));
    }
    // Per lane, the pixel at 8 + at of the sixteen from row: at in -8..7, so
    // its low three bits index either eight and its sign tells which. The
    // pixels are loaded apart from the permutes: a permute that reads its
    // source from memory takes twice as long as a load and a permute (Zen 3).
    static V PickAt(const uint32_t* row, V at) {
        const __m256 fromFirst = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(InRegister(Load(row)), at));
        const __m256 fromSecond =
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(InRegister(Load(row + 8)), at));
        return _mm256_castps_si256(_mm256_blendv_ps(fromSecond, fromFirst, _mm256_castsi256_ps(at)));
    }
    // Per byte (p + q) >> 1: the rounded-up average less the lost low bit.
    static V AveragePixels(V p, V q) {
        const V roundedUp = _mm256_and_si256(_mm256_xor_si256(p, q), _mm256_set1_epi8(1));
        return _mm256_sub_epi8(_mm256_avg_epu8(p, q), roundedUp);
    }
};

}  // namespace

#if defined(__GNUC__) && defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
void RowPairAvx2(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                 uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                 int32_t showUnprocessed) {
    RowPairVector<Avx2>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
    // Leave the upper halves clean for SSE code in the host.
    _mm256_zeroupper();
}
