// The row pair with AVX-512 (AVX512BW and AVX512VL). Compiled with those
// instruction sets; called only where the processor supports them and the
// system saves the mask and 512-bit registers.
#include "kernel/vector/avx512_ops.h"
#include "kernel/vector/row_walk.h"

FENDREL_VECTOR_ENTRY void RowPairAvx512(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                                        uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                                        int32_t showUnprocessed) {
    RowPairVector<Avx512>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
    // Leave the upper halves clean for SSE code in the host.
    _mm256_zeroupper();
}
