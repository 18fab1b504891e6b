// The per-frame pass: one sweep over the row pairs, then the last two rows,
// whole or in bands.
#include <string.h>

#include "kernel/kernel.h"

int32_t RowPairCount(int32_t height) {
    return height > 2 ? ((height - 3) >> 1) + 1 : 0;
}

// Clamps a band's row pairs to the frame's. False for a frame outside what
// the row arithmetic covers, of which neither frame is touched: a modulo that
// is not whole pixels has no stride in pixels, and rounded, the rows would be
// walked outside the host's buffers.
static bool ClampBand(int32_t width, int32_t height, ptrdiff_t modulo, int32_t* firstPair,
                      int32_t* endPair) {
    if (height < 2 || width < 0 || width > kWidestRow || modulo % 4 != 0)
        return false;
    const int32_t pairs = RowPairCount(height);
    if (*firstPair < 0)
        *firstPair = 0;
    if (*endPair > pairs)
        *endPair = pairs;
    return true;
}

void DeinterlaceBand(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                     ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                     RowPairProc rowPair, int32_t firstPair, int32_t endPair) {
    if (!ClampBand(width, height, modulo, &firstPair, &endPair))
        return;
    const bool lastBand = endPair == RowPairCount(height) && firstPair <= endPair;

    const ptrdiff_t stride = width + modulo / 4;  // in pixels
    for (int32_t pair = firstPair; pair < endPair; ++pair) {
        const ptrdiff_t y = 2 * static_cast<ptrdiff_t>(pair) + 1;
        rowPair(src + (y - 1) * stride, src + y * stride, src + (y + 1) * stride,
                dst + (y - 1) * stride, dst + y * stride, width, threshold, showUnprocessed);
    }

    // After the last pair, which on an odd height wrote the second-to-last
    // row that these copies replace.
    if (lastBand) {
        const uint32_t* secondToLast = src + (height - 2) * stride;
        const size_t rowBytes = 4 * static_cast<size_t>(width);
        memcpy(dst + (height - 1) * stride, secondToLast, rowBytes);
        memcpy(dst + (height - 2) * stride, secondToLast, rowBytes);
    }
}

int DeinterlaceFrame(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                     ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                     RowPairProc rowPair) {
    DeinterlaceBand(src, dst, width, height, modulo, threshold, showUnprocessed, rowPair, 0,
                    RowPairCount(height));
    return 0;
}

void MakeMarkersOpaque(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                       ptrdiff_t modulo, int32_t threshold, int32_t firstPair, int32_t endPair) {
    if (!ClampBand(width, height, modulo, &firstPair, &endPair))
        return;
    const ptrdiff_t stride = width + modulo / 4;
    for (int32_t pair = firstPair; pair < endPair; ++pair) {
        const ptrdiff_t y = 2 * static_cast<ptrdiff_t>(pair) + 1;
        // On an odd height the last pair's rebuilt row is replaced by a copy.
        if (y >= height - 2)
            break;
        const uint32_t* upper = src + (y - 1) * stride;
        const uint32_t* middle = src + y * stride;
        const uint32_t* lower = src + (y + 1) * stride;
        uint32_t* out = dst + y * stride;
        // The same test the row pair made: a pixel the threshold protects is
        // the marker, whatever the form.
        for (int32_t x = 0; x < width; ++x) {
            const int comb = LumaWeight(upper[x]) + LumaWeight(lower[x]) - 2 * LumaWeight(middle[x]);
            if (!IsProcessed(comb < 0 ? -comb : comb, threshold))
                out[x] = kOpaqueMarkerColour;
        }
    }
}
