// Per-instance settings: the instance data the host allocates for each filter
// instance. Only threshold is persisted (through the script line).
#ifndef FENDREL_PLUGIN_SETTINGS_H
#define FENDREL_PLUGIN_SETTINGS_H

#include <stdint.h>

#include "controls/controls.h"
#include "host/vdfilter.h"

struct FilterSettings {
    PreviewInterface* preview;  // stored by the dialog each time it opens
    int32_t threshold;          // comb measures at or below it pass through
    int32_t savedThreshold;     // the threshold as the dialog found it
    int32_t showUnprocessed;    // nonzero: paint unprocessed pixels in the marker colour
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(FilterSettings) == 16, "instance data is four 32-bit fields");
#elif defined(_WIN64)
static_assert(sizeof(FilterSettings) == 24, "instance data: a pointer and three ints");
#endif

inline FilterSettings* SettingsOf(const FilterActivation* fa) {
    return static_cast<FilterSettings*>(fa->filterData);
}

#endif
