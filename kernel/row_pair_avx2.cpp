// The row pair with AVX2. Compiled with -mavx2; called only where the
// processor and the system support AVX2.
#include "kernel/vector/avx2_ops.h"
#include "kernel/vector/row_walk.h"

FENDREL_VECTOR_ENTRY void RowPairAvx2(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                      uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                                      int32_t showUnprocessed) {
    RowPairVector<Avx2>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
    // Leave the upper halves clean for SSE code in the host.
    _mm256_zeroupper();
}
