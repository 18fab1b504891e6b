// The run proc of the filter definition record.
#ifndef FENDREL_PLUGIN_RUN_FILTER_H
#define FENDREL_PLUGIN_RUN_FILTER_H

#include "host/vdfilter.h"

// One frame from the activation record's source into its destination, with
// the instance's settings. Always returns 0.
int32_t VDAPI RunFilter(const FilterActivation* fa, const FilterCallbacks* ff);

#endif
