// The plain form of the kernel: the reference every faster form is checked
// against. Kept simple on purpose; speed lives in the vector forms.
#include <stdlib.h>

#include "kernel/kernel.h"

int LumaWeight(uint32_t pixel) {
    int blue = static_cast<int>(pixel & 0xFF);
    int green = static_cast<int>((pixel >> 8) & 0xFF);
    int red = static_cast<int>((pixel >> 16) & 0xFF);
    static_assert(kLumaWeightGreen == 2 * kLumaWeightRed, "the sum below factors out the red weight");
    return (red + 2 * green) * kLumaWeightRed + kLumaWeightBlue * blue;
}

uint32_t AveragePixels(uint32_t p, uint32_t q) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((p >> shift) & 0xFF) + ((q >> shift) & 0xFF);
        result |= (sum >> 1) << shift;
    }
    return result;
}

enum { kDirections = 2 * kWidestDirection + 1, kAt = kWidestDirection };

// Lowest k in [-range, range] with the smallest difference; ties keep the lower k.
static int SmallestDifference(const int* difference, int range) {
    int best = -range;
    for (int k = -range + 1; k <= range; ++k)
        if (difference[k + kAt] < difference[best + kAt])
            best = k;
    return best;
}

// The six neighbours vote on candidate luma m: accepted when two to four of
// them lie below it.
static bool NeighboursAccept(const int* upperLuma, const int* lowerLuma, int m) {
    int below = 0;
    for (int i = kAt - 1; i <= kAt + 1; ++i) {
        below += m > upperLuma[i];
        below += m > lowerLuma[i];
    }
    return below >= 2 && below <= 4;
}

int FindDirection(const uint32_t* upper, const uint32_t* lower, int x) {
    // Luma of upper[x - 3 .. x + 3] and lower[x - 3 .. x + 3], index kAt is column x.
    int upperLuma[kDirections], lowerLuma[kDirections], difference[kDirections];
    for (int i = 0; i < kDirections; ++i) {
        upperLuma[i] = LumaWeight(upper[x - kAt + i]);
        lowerLuma[i] = LumaWeight(lower[x - kAt + i]);
    }
    // difference[k + kAt] pairs upper[x + k] with lower[x - k].
    for (int k = -kWidestDirection; k <= kWidestDirection; ++k)
        difference[k + kAt] = abs(upperLuma[kAt + k] - lowerLuma[kAt - k]);

    // Passes over -3..3 and -2..2 with a vote each, then -1..1 without.
    for (int range = kWidestDirection; range >= 2; --range) {
        int k = SmallestDifference(difference, range);
        int m = (lowerLuma[kAt - k] + upperLuma[kAt + k]) >> 1;
        if (NeighboursAccept(upperLuma, lowerLuma, m))
            return k;
    }
    return SmallestDifference(difference, 1);
}

void RowPairPlain(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                  uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                  int32_t showUnprocessed) {
    for (int32_t x = 0; x < width; ++x) {
        evenOut[x] = upper[x];
        int comb = abs(LumaWeight(upper[x]) + LumaWeight(lower[x]) - 2 * LumaWeight(middle[x]));
        if (!IsProcessed(comb, threshold)) {
            oddOut[x] = showUnprocessed ? kMarkerColour : middle[x];
        } else if (x < kLeftBorderColumns || x >= width - kRightBorderColumns) {
            oddOut[x] = AveragePixels(upper[x], lower[x]);
        } else {
            int k = FindDirection(upper, lower, x);
            oddOut[x] = AveragePixels(upper[x + k], lower[x - k]);
        }
    }
}
