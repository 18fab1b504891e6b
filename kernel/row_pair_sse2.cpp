// The row pair with SSE2. Compiled with -msse2; called only where the
// processor has SSE2.
#include "kernel/vector/sse2_ops.h"
#include "kernel/vector/row_walk.h"

FENDREL_VECTOR_ENTRY void RowPairSse2(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                      uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                                      int32_t showUnprocessed) {
    RowPairVector<Sse2>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
}
