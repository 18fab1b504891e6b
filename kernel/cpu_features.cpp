// The processor's features, from cpuid (and, for AVX2 and AVX-512, whether the
// system saves their registers). Nothing is cached: the module keeps no state
// between calls, so the question is asked once per frame. Under a hypervisor
// each cpuid traps, so on Windows the system's own list of the processor's
// features is asked first (a read of memory the system shares with every
// process), and cpuid only where that list does not name the feature (systems
// before Windows 10 know neither SSE4.1 nor AVX2 there); otherwise as few
// cpuid instructions as the answer needs (two for AVX2).
#include "kernel/cpu_features.h"

#if defined(FENDREL_X86_FORMS)

#  if defined(_MSC_VER)
#    include <intrin.h>
#  else
#    include <cpuid.h>
#  endif

#  if defined(_WIN32)
// Declared here rather than through the system's headers, which the kernel
// does without. The features it is asked for are checked against the
// processor and the system's saving of the registers.
extern "C" __declspec(dllimport) int __stdcall IsProcessorFeaturePresent(unsigned long feature);
#  endif

namespace {

// Registers a, b, c, d of cpuid leaf `leaf`, sub-leaf 0. Asked only for leaf
// 1, which every processor that runs this code has, and for leaf 7 where leaf
// 1 reports XSAVE: that promises leaf 0xD, so the highest leaf is at least 7.
void Cpuid(unsigned leaf, unsigned out[4]) {
#  if defined(_MSC_VER)
    int regs[4];
    __cpuidex(regs, static_cast<int>(leaf), 0);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned>(regs[i]);
#  else
    __cpuid_count(leaf, 0, out[0], out[1], out[2], out[3]);
#  endif
}

// XCR0: which register states the system saves on a context switch.
unsigned long long ExtendedControlRegister() {
#  if defined(_MSC_VER)
    return _xgetbv(0);
#  else
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
#  endif
}

// Whether the system's list says the feature is there; false where the system
// does not know it, or is not Windows.
bool SystemReports(unsigned long feature) {
#  if defined(_WIN32)
    return IsProcessorFeaturePresent(feature) != 0;
#  else
    (void)feature;
    return false;
#  endif
}

// The features' numbers in that list.
enum : unsigned long {
    kSystemSse2 = 10,   // PF_XMMI64_INSTRUCTIONS_AVAILABLE
    kSystemSsse3 = 36,  // PF_SSSE3_INSTRUCTIONS_AVAILABLE
    kSystemSse41 = 37,  // PF_SSE4_1_INSTRUCTIONS_AVAILABLE
    kSystemAvx2 = 40,   // PF_AVX2_INSTRUCTIONS_AVAILABLE
};

// Whether leaf 1 reports AVX and XSAVE with xgetbv, and the system saves
// every register state of `states` (bits of XCR0).
bool SystemSavesStates(unsigned long long states) {
    unsigned leaf1[4];
    Cpuid(1, leaf1);
    const bool xsave = (leaf1[2] >> 26) & 1;
    const bool osSaves = (leaf1[2] >> 27) & 1;  // OSXSAVE: xgetbv is there
    const bool avx = (leaf1[2] >> 28) & 1;
    return xsave && osSaves && avx && (ExtendedControlRegister() & states) == states;
}

// XCR0's register states: XMM and YMM; the mask registers, the upper halves
// of ZMM0-15 and ZMM16-31.
const unsigned long long kVectorStates = 0x06;
const unsigned long long kAvx512States = 0xE0;

}  // namespace

bool HasSse2() {
#  if defined(__x86_64__) || defined(_M_X64)
    return true;
#  else
    if (SystemReports(kSystemSse2))
        return true;
    unsigned regs[4];
    Cpuid(1, regs);
    return (regs[3] >> 26) & 1;
#  endif
}

bool HasSse41() {
    if (SystemReports(kSystemSse41) && SystemReports(kSystemSsse3))
        return true;
    unsigned regs[4];
    Cpuid(1, regs);
    return ((regs[2] >> 19) & 1) && ((regs[2] >> 9) & 1);  // SSE4.1 and SSSE3
}

bool HasAvx2() {
    if (SystemReports(kSystemAvx2))
        return true;
    if (!SystemSavesStates(kVectorStates))
        return false;
    unsigned leaf7[4];
    Cpuid(7, leaf7);
    return (leaf7[1] >> 5) & 1;
}

// The system's list names AVX512F alone, so this is asked of cpuid.
bool HasAvx512() {
    if (!SystemSavesStates(kVectorStates | kAvx512States))
        return false;
    unsigned leaf7[4];
    Cpuid(7, leaf7);
    const unsigned avx2 = 1u << 5, avx512f = 1u << 16, avx512bw = 1u << 30, avx512vl = 1u << 31;
    const unsigned wanted = avx2 | avx512f | avx512bw | avx512vl;
    return (leaf7[1] & wanted) == wanted;
}
#endif
