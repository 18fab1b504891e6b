// A library with both module exports whose entry refuses, as a filter does
// when it cannot register.
#include "host/vdfilter.h"

extern "C" __declspec(dllexport) int32_t VDAPI VirtualdubFilterModuleInit2(FilterModule*,
                                                                        const FilterCallbacks*,
                                                                        int32_t*, int32_t*) {
    return 1;
}

extern "C" __declspec(dllexport) void VDAPI VirtualdubFilterModuleDeinit(FilterModule*,
                                                                      const FilterCallbacks*) {}
