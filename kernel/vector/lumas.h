// Luma weights and comb measures of a group's columns in 16-bit lanes, in
// column order, and the luma weights of four pixels in 32-bit lanes.
#ifndef FENDREL_KERNEL_VECTOR_LUMAS_H
#define FENDREL_KERNEL_VECTOR_LUMAS_H

#include <stdint.h>

#include "kernel/vector/packed_rule.h"

namespace {

// The luma weight of each of the pixels in its 32-bit lane: (blue, red) times
// their weights plus (green, fourth) times theirs.
template <class O>
inline typename O::V LumaWords32(typename O::V pixels) {
    const typename O::V blueRed = O::And(pixels, O::Set32(kLowByteOfWords));
    const typename O::V greenFourth = O::HighBytes16(pixels);
    return O::Add32(O::MulAdd16(blueRed, O::Set32(kBlueRedWeights)),
                    O::MulAdd16(greenFourth, O::Set32(kGreenFourthWeights)));
}

// The signed second difference Y(U) + Y(L) - 2 Y(M) of each column in its
// 32-bit lane, made absolute. The luma weight is linear in the bytes, so the
// difference is taken on the bytes first and weighted once.
template <class O>
inline typename O::V CombWords32(typename O::V u, typename O::V m, typename O::V l) {
    typedef typename O::V V;
    const V lowBytes = O::Set32(kLowByteOfWords);
    const V mBlueRed = O::And(m, lowBytes);
    const V mGreenFourth = O::HighBytes16(m);
    const V blueRed = O::Sub16(O::Add16(O::And(u, lowBytes), O::And(l, lowBytes)), O::Add16(mBlueRed, mBlueRed));
    const V greenFourth =
        O::Sub16(O::Add16(O::HighBytes16(u), O::HighBytes16(l)), O::Add16(mGreenFourth, mGreenFourth));
    return O::Abs32(O::Add32(O::MulAdd16(blueRed, O::Set32(kBlueRedWeights)),
                             O::MulAdd16(greenFourth, O::Set32(kGreenFourthWeights))));
}

// U + L - 2M of the weighted byte pairs of the pixels LoadInHalves takes at
// u, m and l, before the pairs are summed (the luma weight is linear in the
// bytes).
template <class O>
inline typename O::V CombBytePairs(const uint32_t* u, const uint32_t* m, const uint32_t* l, int first) {
    typedef typename O::V V;
    const V weights = O::Set32(kByteWeights);
    const V middle = O::MulAddBytes(O::LoadInHalves(m, first), weights);
    const V outer = O::Add16(O::MulAddBytes(O::LoadInHalves(u, first), weights),
                             O::MulAddBytes(O::LoadInHalves(l, first), weights));
    return O::Sub16(outer, O::Add16(middle, middle));
}

// Luma weights of the 2 * kPixels pixels at p.
template <class O>
inline typename O::V Luma16(const uint32_t* p) {
    if constexpr (O::kBytePairLumas) {
        const typename O::V weights = O::Set32(kByteWeights);
        const typename O::V first = O::MulAddBytes(O::LoadInHalves(p, 0), weights);
        const typename O::V second = O::MulAddBytes(O::LoadInHalves(p, 4), weights);
        return O::AddPairs16(first, second);
    } else {
        return O::Pack32To16(LumaWords32<O>(O::Load(p)), LumaWords32<O>(O::Load(p + O::kPixels)));
    }
}

// Comb measures |Y(U) + Y(L) - 2 Y(M)| of the 2 * kPixels columns at u, m, l.
template <class O>
inline typename O::V Comb16(const uint32_t* u, const uint32_t* m, const uint32_t* l) {
    if constexpr (O::kBytePairLumas) {
        return O::Abs16(O::AddPairs16(CombBytePairs<O>(u, m, l, 0), CombBytePairs<O>(u, m, l, 4)));
    } else {
        const int32_t half = O::kPixels;
        return O::Pack32To16(CombWords32<O>(O::Load(u), O::Load(m), O::Load(l)),
                             CombWords32<O>(O::Load(u + half), O::Load(m + half), O::Load(l + half)));
    }
}

}  // namespace

#endif
