// Whether this processor and system can run each vector form's instructions.
#ifndef FENDREL_KERNEL_CPU_FEATURES_H
#define FENDREL_KERNEL_CPU_FEATURES_H

#if defined(FENDREL_X86_FORMS)
bool HasSse2();
bool HasSse41();  // and SSSE3, which the SSE4.1 form uses too
bool HasAvx2();   // and the system saves the 256-bit registers
// AVX512BW and AVX512VL (with AVX512F and AVX2), and the system saves the
// mask registers and the 512-bit registers.
bool HasAvx512();
#endif

#endif
