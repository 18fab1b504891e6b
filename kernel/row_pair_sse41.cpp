// The row pair with SSE4.1, for processors that have it but not AVX2.
// Compiled with -msse4.1; called only where the processor has SSE4.1.
#include "kernel/vector/sse41_ops.h"
#include "kernel/vector/row_walk.h"

FENDREL_VECTOR_ENTRY void RowPairSse41(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                       uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                                       int32_t showUnprocessed) {
    RowPairVector<Sse41>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
}
