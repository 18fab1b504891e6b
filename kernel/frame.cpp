// The per-frame pass: one sweep over the row pairs, then the last two rows.
#include <string.h>

#include "kernel/kernel.h"

int DeinterlaceFrame(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height,
                     ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                     RowPairProc rowPair) {
    // Outside what the row arithmetic covers: touch neither frame. A modulo
    // that is not whole pixels has no stride in pixels: rounded, the rows
    // would be walked outside the host's buffers.
    if (height < 2 || width < 0 || width > kWidestRow || modulo % 4 != 0)
        return 0;

    const ptrdiff_t stride = width + modulo / 4;  // in pixels
    if (height - 2 > 0) {
        const int32_t pairs = ((height - 3) >> 1) + 1;
        for (int32_t pair = 0; pair < pairs; ++pair) {
            const ptrdiff_t y = 2 * static_cast<ptrdiff_t>(pair) + 1;
            rowPair(src + (y - 1) * stride, src + y * stride, src + (y + 1) * stride,
                    dst + (y - 1) * stride, dst + y * stride, width, threshold, showUnprocessed);
        }
    }

    const uint32_t* secondToLast = src + (height - 2) * stride;
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    memcpy(dst + (height - 1) * stride, secondToLast, rowBytes);
    memcpy(dst + (height - 2) * stride, secondToLast, rowBytes);
    return 0;
}
