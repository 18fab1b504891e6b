// The run proc: reads the frame geometry and settings once, then runs the pass.
#include "plugin/run_filter.h"

#include "kernel/kernel.h"
#include "plugin/settings.h"

int32_t VDAPI RunFilter(const FilterActivation* fa, const FilterCallbacks*) {
    // Asking the processor each frame costs far less than a row and keeps the
    // module free of state of its own.
    const RowPairProc rowPair = SelectRowPair();

    const FilterSettings* settings = SettingsOf(fa);
    const int32_t threshold = settings->threshold;
    const int32_t showUnprocessed = settings->showUnprocessed;
    const FrameBitmap* src = fa->src;
    return DeinterlaceFrame(src->data, fa->dst->data, src->w, src->h, src->modulo, threshold,
                            showUnprocessed, rowPair);
}
