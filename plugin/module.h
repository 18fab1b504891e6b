// The module's exported entry points and the procs its definition record names.
#ifndef FENDREL_PLUGIN_MODULE_H
#define FENDREL_PLUGIN_MODULE_H

#include "host/vdfilter.h"

extern "C" {
int32_t VDAPI VirtualdubFilterModuleInit2(FilterModule* module, const FilterCallbacks* ff,
                                          int32_t* version, int32_t* oldestVersion);
void VDAPI VirtualdubFilterModuleDeinit(FilterModule* module, const FilterCallbacks* ff);
}

extern FilterDefinition* registeredFilter;

int32_t VDAPI InitFilter(FilterActivation* fa, const FilterCallbacks* ff);

// The config proc, in plugin/dialog.cpp: runs dialog template 101 modally over parent,
// editing the instance's settings in place. Returns 0 after OK, 1 after
// Cancel, -1 when the dialog cannot be created (for instance when the host
// has not registered the trackbar class).
int32_t VDAPI ConfigureFilter(FilterActivation* fa, const FilterCallbacks* ff, WindowHandle parent);

#endif
