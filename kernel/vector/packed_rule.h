// The rule's numbers (kernel/rule.h) as the vector forms pack them, each
// derived from them and tied to the lane widths that hold the results.
#ifndef FENDREL_KERNEL_VECTOR_PACKED_RULE_H
#define FENDREL_KERNEL_VECTOR_PACKED_RULE_H

#include <stdint.h>

#include "kernel/rule.h"

namespace {

// The pixel's bytes whose 16-bit halves hold blue and red (low bytes of each
// half), and the colour bytes, which carry a luma weight.
const uint32_t kLowByteOfWords = 0x00FF00FFu;
const uint32_t kColourBytes = 0x00FFFFFFu;
static_assert(kLumaWeightBlue != 0 && kLumaWeightGreen != 0 && kLumaWeightRed != 0,
              "kColourBytes: the fourth byte alone has no weight");

// Multiply-adds of 16-bit halves: (blue, red) by (blue weight, red weight)
// and (green, fourth) by (green weight, 0), each pair summed into 32 bits.
const uint32_t kBlueRedWeights =
    static_cast<uint32_t>(kLumaWeightRed) << 16 | static_cast<uint32_t>(kLumaWeightBlue);
const uint32_t kGreenFourthWeights = static_cast<uint32_t>(kLumaWeightGreen);
static_assert(kBlueRedWeights == 0x00030001u && kGreenFourthWeights == 0x00000006u, "weights 3, 6, 1");

// Multiply-adds of bytes (unsigned pixel bytes by signed weights) summed in
// pairs: (blue, green) and (red, fourth), each pair into a signed 16-bit lane.
const uint32_t kByteWeights = static_cast<uint32_t>(kLumaWeightRed) << 16 |
                              static_cast<uint32_t>(kLumaWeightGreen) << 8 |
                              static_cast<uint32_t>(kLumaWeightBlue);
static_assert(kByteWeights == 0x00030601u, "weights 3, 6, 1");
static_assert(kLumaWeightRed <= 127 && kLumaWeightGreen <= 127 && kLumaWeightBlue <= 127,
              "byte weights are signed bytes");
// A comb measure taken on the byte pairs, before they are summed: outer
// pairs less twice the middle's, each pair at most 255 * (blue + green).
static_assert(2 * 2 * 255 * (kLumaWeightBlue + kLumaWeightGreen) <= 32767 &&
                  2 * 2 * 255 * kLumaWeightRed <= 32767,
              "comb measures of byte pairs fit 16-bit lanes");

// Lumas, their sums of two, comb measures and thresholds in 16-bit lanes.
static_assert(2 * kLargestLuma <= 32767 && kLargestComb <= 32767, "16-bit lanes hold every sum");

// The near-mean bound's largest byte difference, for a threshold up to
// kLargestComb, is a byte.
static_assert((kLargestComb - kNearMeanSlack) / kNearMeanStep <= 255, "the bound fits a byte");

}  // namespace

#endif
