// The row pair with SSE2: eight columns per group, four pixels per register.
// Compiled with -msse2 (and a realigned stack on 32-bit Windows, whose hosts
// keep only 4-byte alignment); called only where the processor has SSE2.
#include "kernel/sse2_ops.h"

#if defined(__GNUC__) && defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
void RowPairSse2(const uint32_t* upper, const uint32_t* middle, const uint32_t* lower,
                 uint32_t* evenOut, uint32_t* oddOut, int32_t width, int32_t threshold,
                 int32_t showUnprocessed) {
    RowPairVector<Sse2>(upper, middle, lower, evenOut, oddOut, width, threshold, showUnprocessed);
}
