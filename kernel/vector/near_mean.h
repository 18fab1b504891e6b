// The near-mean pre-test: a cheap conservative bound on the comb measure,
// taken on the bytes alone. A group it lets through has no processed pixel;
// one it does not says nothing.
#ifndef FENDREL_KERNEL_VECTOR_NEAR_MEAN_H
#define FENDREL_KERNEL_VECTOR_NEAR_MEAN_H

#include <stdint.h>

#include "kernel/rule.h"
#include "kernel/vector/packed_rule.h"

namespace {

// The test's limit for one threshold.
struct NearMeanLimit {
    bool usable;     // false: the test can never be passed (threshold below the slack)
    int8_t bytes;    // the largest |a - M| per byte that it lets through
};

// The bound of kernel/rule.h: every pixel with e <= (threshold - slack) / step
// in all three colour bytes is unprocessed.
inline NearMeanLimit NearMeanLimitFor(int16_t threshold) {
    NearMeanLimit limit = {threshold >= kNearMeanSlack, 0};
    if (limit.usable)
        limit.bytes = static_cast<int8_t>(static_cast<uint8_t>((threshold - kNearMeanSlack) / kNearMeanStep));
    return limit;
}

// True when every pixel of the group's two registers u0, u1, m0, m1 (upper
// and middle rows) and at l lies so close to the mean of the pixels above and
// below it that its comb measure cannot exceed the threshold. The mean is the
// rounded-up one that AvgU8 gives.
template <class O>
inline bool NearMean(typename O::V u0, typename O::V u1, typename O::V m0, typename O::V m1,
                     const uint32_t* l, typename O::V limit) {
    typedef typename O::V V;
    const V e0 = O::AbsDiffU8(O::AvgU8(u0, O::Load(l)), m0);
    const V e1 = O::AbsDiffU8(O::AvgU8(u1, O::Load(l + O::kPixels)), m1);
    return O::ZeroUnder(O::SubsU8(O::MaxU8(e0, e1), limit), O::Set32(kColourBytes));
}

template <class O>
inline bool NearMean(const uint32_t* u, const uint32_t* m, const uint32_t* l, typename O::V limit) {
    const int32_t half = O::kPixels;
    return NearMean<O>(O::Load(u), O::Load(u + half), O::Load(m), O::Load(m + half), l, limit);
}

}  // namespace

#endif
