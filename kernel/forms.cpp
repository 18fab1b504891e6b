// The forms of the row pair built in, and the choice among them. The choice
// is made afresh at every call: the module keeps no state of its own.
#include "kernel/cpu_features.h"
#include "kernel/kernel.h"

namespace {

bool AlwaysSupported() {
    return true;
}

const RowPairForm kForms[] = {
    {"plain", RowPairPlain, AlwaysSupported, true},
#if defined(FENDREL_X86_FORMS)
    {"sse2", RowPairSse2, HasSse2, true},
    {"sse41", RowPairSse41, HasSse41, true},
    {"avx2", RowPairAvx2, HasAvx2, true},
    // Not faster than AVX2 on a Zen 5 (docs/speed.md, "The AVX-512 form").
    {"avx512", RowPairAvx512, HasAvx512, false},
#endif
};

}  // namespace

int RowPairFormCount() {
    return static_cast<int>(sizeof kForms / sizeof kForms[0]);
}

const RowPairForm* RowPairFormAt(int index) {
    return index >= 0 && index < RowPairFormCount() ? &kForms[index] : nullptr;
}

RowPairProc SelectRowPair() {
    for (int i = RowPairFormCount() - 1; i > 0; --i)
        if (kForms[i].picked && kForms[i].supported())
            return kForms[i].proc;
    return RowPairPlain;
}
