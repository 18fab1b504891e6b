// The numbers of the deinterlacing rule, each described once. Every form of
// the kernel takes them from here; the vector forms' packed constants are
// built from them (kernel/vector/packed_rule.h).
#ifndef FENDREL_KERNEL_RULE_H
#define FENDREL_KERNEL_RULE_H

#include <stdint.h>

enum : int {
    // The luma weight of a pixel: red, green and blue bytes times these,
    // summed. The fourth byte has no weight.
    kLumaWeightRed = 3,
    kLumaWeightGreen = 6,
    kLumaWeightBlue = 1,
    kLumaWeightSum = kLumaWeightRed + kLumaWeightGreen + kLumaWeightBlue,

    // The largest luma weight (a white pixel), and the largest comb measure
    // |Y(U) + Y(L) - 2 Y(M)| (white above and below, black between).
    kLargestLuma = 255 * kLumaWeightSum,
    kLargestComb = 2 * kLargestLuma,

    // The direction search pairs upper[x + k] with lower[x - k] for k in
    // -kWidestDirection .. kWidestDirection.
    kWidestDirection = 3,

    // Border columns, which take the pixels straight above and below: four on
    // the left, three on the right. Columns from kLeftBorderColumns to
    // width - kRightBorderColumns - 1 are interior.
    kLeftBorderColumns = 4,
    kRightBorderColumns = 3,

    // The near-mean bound. With a = (U + L + 1) >> 1 per byte, U + L - 2M
    // lies within 2 |a - M| + 1 in each colour byte, so the comb measure is
    // at most kNearMeanStep * e + kNearMeanSlack, e the largest |a - M| of the
    // three bytes: a pixel with e <= (threshold - kNearMeanSlack) /
    // kNearMeanStep is unprocessed.
    kNearMeanSlack = kLumaWeightSum,
    kNearMeanStep = 2 * kLumaWeightSum,
};

static_assert(kLargestLuma == 2550 && kLargestComb == 5100, "luma weights 3, 6, 1");
static_assert(kNearMeanSlack == 10 && kNearMeanStep == 20, "luma weights 3, 6, 1");

// What an unprocessed pixel shows while the view option is on: pure blue
// (bytes FF 00 00 00).
enum : uint32_t { kMarkerColour = 0x000000FFu };

// The marker where the fourth byte is alpha (frei0r, MLT): opaque blue.
enum : uint32_t { kOpaqueMarkerColour = kMarkerColour | 0xFF000000u };

// A pixel is processed (rebuilt) when its comb measure is above the
// threshold; at or below it, it is left as it was.
constexpr bool IsProcessed(int comb, int32_t threshold) {
    return comb > threshold;
}

// Since comb measures lie in 0..kLargestComb, every threshold acts as one in
// -1..kLargestComb does.
constexpr int32_t EffectiveThreshold(int32_t threshold) {
    return threshold < -1 ? -1 : threshold > kLargestComb ? kLargestComb : threshold;
}

#endif
