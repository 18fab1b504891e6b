// The plain form of the kernel: the reference every faster form is checked
// against. Kept simple on purpose; speed lives in the vector forms.
#include <stdlib.h>

#include "kernel/kernel.h"

int LumaWeight(uint32_t pixel) {
    int blue = static_cast<int>(pixel & 0xFF);
    int green = static_cast<int>((pixel >> 8) & 0xFF);
    int red = static_cast<int>((pixel >> 16) & 0xFF);
    return (red + 2 * green) * 3 + blue;
}

uint32_t AveragePixels(uint32_t p, uint32_t q) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((p >> shift) & 0xFF) + ((q >> shift) & 0xFF);
        result |= (sum >> 1) << shift;
    }
    return result;
}

// Lowest k in [-range, range] with the smallest difference; ties keep the lower k.
static int SmallestDifference(const int* difference, int range) {
    int best = -range;
    for (int k = -range + 1; k <= range; ++k)
        if (difference[k + 3] < difference[best + 3])
            best = k;
    return best;
}

// The six neighbours vote on candidate luma m: accepted when two to four of
// them lie below it.
static bool NeighboursAccept(const int* upperLuma, const int* lowerLuma, int m) {
    int below = 0;
    for (int i = 2; i <= 4; ++i) {
        below += m > upperLuma[i];
        below += m > lowerLuma[i];
    }
    return below >= 2 && below <= 4;
}

int FindDirection(const uint32_t* upper, const uint32_t* lower, int x) {
    // Luma of upper[x - 3 .. x + 3] and lower[x - 3 .. x + 3], index 3 is column x.
    int upperLuma[7], lowerLuma[7], difference[7];
    for (int i = 0; i < 7; ++i) {
        upperLuma[i] = LumaWeight(upper[x - 3 + i]);
        lowerLuma[i] = LumaWeight(lower[x - 3 + i]);
    }
    // difference[k + 3] pairs upper[x + k] with lower[x - k].
    for (int k = -3; k <= 3; ++k)
        difference[k + 3] = abs(upperLuma[3 + k] - lowerLuma[3 - k]);

    for (int range = 3; range >= 2; --range) {
        int k = SmallestDifference(difference, range);
        int m = (lowerLuma[3 - k] + upperLuma[3 + k]) >> 1;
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
        if (comb <= threshold) {
            oddOut[x] = showUnprocessed ? kMarkerColour : middle[x];
        } else if (x <= 3 || x >= width - 3) {
            oddOut[x] = AveragePixels(upper[x], lower[x]);
        } else {
            int k = FindDirection(upper, lower, x);
            oddOut[x] = AveragePixels(upper[x + k], lower[x - k]);
        }
    }
}
