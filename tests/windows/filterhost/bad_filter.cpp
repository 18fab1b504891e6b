// Filter libraries that misbehave in one way each, built once per way with
// BAD_FILTER_<WAY> defined: the host must refuse or survive each of them with
// a plain message and lose no file.
//   REFUSE        the entry returns 1 without registering
//   NO_ADD        the entry returns 0 without registering
//   TWICE         the entry registers the filter twice
//   SIZE_NEGATIVE an instance data size of -1
//   SIZE_HUGE     an instance data size of 0x7FFFFFFF
//   CRASH         the run proc writes through a null pointer
//   SLOW          the run proc copies the frame after a pause, long enough
//                 for a run to be interrupted part way
//   ROW_BEFORE    the run proc copies the frame, then writes the row before
//                 the destination's row 0
//   ROW_PAST      the run proc copies the frame, then writes the row after
//                 the destination's last
//   EXIT_CRASH    the run proc copies the frame; the module exit writes
//                 through a null pointer
#include <windows.h>

#include <string.h>

#include "host/vdfilter.h"

static int32_t VDAPI InitInstance(FilterActivation*, const FilterCallbacks*) {
    return 0;
}

static int32_t VDAPI RunFrame(const FilterActivation* fa, const FilterCallbacks*) {
#if defined(BAD_FILTER_CRASH)
    volatile uint32_t* nowhere = nullptr;
    *nowhere = fa->src->data[0];
#else
#  if defined(BAD_FILTER_SLOW)
    Sleep(40);
#  endif
    const FrameBitmap* src = fa->src;
    const FrameBitmap* dst = fa->dst;
    for (int32_t y = 0; y < src->h; ++y)
        memcpy(reinterpret_cast<char*>(dst->data) + y * dst->pitch,
               reinterpret_cast<const char*>(src->data) + y * src->pitch, 4 * static_cast<size_t>(src->w));
#  if defined(BAD_FILTER_ROW_BEFORE) || defined(BAD_FILTER_ROW_PAST)
#    if defined(BAD_FILTER_ROW_BEFORE)
    const ptrdiff_t row = -1;
#    else
    const ptrdiff_t row = dst->h;
#    endif
    memset(reinterpret_cast<char*>(dst->data) + row * dst->pitch, 0x5A, 4 * static_cast<size_t>(dst->w));
#  endif
#endif
    return 0;
}

#if defined(BAD_FILTER_SIZE_NEGATIVE)
static const int32_t kInstanceDataSize = -1;
#elif defined(BAD_FILTER_SIZE_HUGE)
static const int32_t kInstanceDataSize = 0x7FFFFFFF;
#else
static const int32_t kInstanceDataSize = 16;
#endif

static FilterDefinition definition = {
    nullptr, nullptr, nullptr, "bad filter", "a filter that misbehaves", "tests", nullptr,
    kInstanceDataSize, InitInstance, nullptr, RunFrame, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

extern "C" __declspec(dllexport) int32_t VDAPI VirtualdubFilterModuleInit2(FilterModule* module,
                                                                        const FilterCallbacks* ff,
                                                                        int32_t* version,
                                                                        int32_t* oldestVersion) {
    (void)module, (void)ff, (void)definition;  // unused by some of the ways
    *version = kFilterInterfaceVersion;
    *oldestVersion = kFilterInterfaceOldest;
#if defined(BAD_FILTER_REFUSE)
    return 1;
#else
#  if !defined(BAD_FILTER_NO_ADD)
    ff->addFilter(module, &definition, sizeof definition);
#  endif
#  if defined(BAD_FILTER_TWICE)
    ff->addFilter(module, &definition, sizeof definition);
#  endif
    return 0;
#endif
}

extern "C" __declspec(dllexport) void VDAPI VirtualdubFilterModuleDeinit(FilterModule*,
                                                                      const FilterCallbacks*) {
#if defined(BAD_FILTER_EXIT_CRASH)
    volatile uint32_t* nowhere = nullptr;
    *nowhere = 1;
#endif
}
