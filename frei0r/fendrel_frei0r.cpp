// fendrel.so (fendrel.dll on Windows): the deinterlacing kernel as a frei0r
// filter, for FFmpeg, MLT (Kdenlive, Shotcut, melt) and GStreamer.
//
// frei0r frames are BGRA, top row first, rows packed without padding. The
// kernel is handed each frame from its last row up (the last row's address
// and a negative stride), as VirtualDub hands a filter its frames, so the same
// picture gives the same pixels in both hosts.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
#include <frei0r.h>
}

#include "controls/controls.h"
#include "frei0r/band_pool.h"
#include "kernel/kernel.h"

// The exports: exports.map keeps the Linux library's to these, and
// exports.def names them for the Windows DLL.
#if defined(_WIN32)
#define FENDREL_EXPORT extern "C"
#else
#define FENDREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

enum { kParamThreshold, kParamShowUnprocessed, kParamCount };

static_assert(kThresholdSliderMax == 300 && kDefaultThreshold == 150, "the threshold's explanation gives these");

struct Instance {
    int32_t width;
    int32_t height;
    size_t frameBytes;
    double thresholdValue;   // as the host last set it, for reading back
    int32_t threshold;
    int32_t showUnprocessed;
    RowPairProc rowPair;     // chosen once, for this processor
    uint32_t* scratch;       // a copy of the input when the host filters in place
    BandPool* pool;          // threads for the frame's bands; nullptr: the host's thread alone
    int32_t bands;           // bands a frame is split into (1: not split)
};

bool Overlap(const void* a, const void* b, size_t bytes) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bytes && y < x + bytes;
}

}  // namespace

FENDREL_EXPORT int f0r_init() {
    return 1;
}

FENDREL_EXPORT void f0r_deinit() {}

FENDREL_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (!info)
        return;
    info->name = "fendrel";
    info->author = FENDREL_AUTHORS;
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = FENDREL_VERSION_MAJOR;
    info->minor_version = FENDREL_VERSION_MINOR;
    info->num_params = kParamCount;
    info->explanation = "Deinterlacer: keeps one field and rebuilds the other where it combs, along edges";
}

FENDREL_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (!info)
        return;
    switch (index) {
    case kParamThreshold:
        info->name = "threshold";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation =
            "Pixels that comb up to this much are left as they are "
            "(0 to 1 for 0 to 300, above 1 the number itself)";
        break;
    case kParamShowUnprocessed:
        info->name = "show not processed area";
        info->type = F0R_PARAM_BOOL;
        info->explanation = "Paints the pixels left as they are in opaque blue";
        break;
    default:
        break;
    }
}

FENDREL_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    // The kernel takes rows up to kWidestRow and a signed 32-bit height (so
    // the product below cannot overflow), and a frame's bytes must fit in
    // memory addressing with the negative stride.
    if (width > static_cast<unsigned>(kWidestRow) || height > INT32_MAX)
        return nullptr;
    const uint64_t bytes = 4 * static_cast<uint64_t>(width) * height;
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX))
        return nullptr;
    Instance* instance = static_cast<Instance*>(calloc(1, sizeof(Instance)));
    if (!instance)
        return nullptr;
    instance->width = static_cast<int32_t>(width);
    instance->height = static_cast<int32_t>(height);
    instance->frameBytes = static_cast<size_t>(bytes);
    instance->thresholdValue = kDefaultThresholdValue;
    instance->threshold = kDefaultThreshold;
    instance->showUnprocessed = 0;
    instance->rowPair = SelectRowPair();
    instance->scratch = nullptr;
    // The frame's size is fixed for the instance: a frame too small for two
    // bands that pay gets no threads at all.
    const int threads = BandThreadsWanted();
    instance->bands = FrameBandCount(instance->width, instance->height, threads, kLeastBandPixels);
    instance->pool = instance->bands > 1 ? BandPoolCreate(threads < instance->bands ? threads : instance->bands) : nullptr;
    return instance;
}

FENDREL_EXPORT void f0r_destruct(f0r_instance_t handle) {
    Instance* instance = static_cast<Instance*>(handle);
    if (!instance)
        return;
    BandPoolDestroy(instance->pool);
    free(instance->scratch);
    free(instance);
}

FENDREL_EXPORT void f0r_set_param_value(f0r_instance_t handle, f0r_param_t param, int index) {
    Instance* instance = static_cast<Instance*>(handle);
    if (!instance || !param)
        return;
    const double value = *static_cast<const double*>(param);
    switch (index) {
    case kParamThreshold:
        instance->thresholdValue = isnan(value) ? kDefaultThresholdValue : value;
        instance->threshold = ThresholdFromValue(value);
        break;
    case kParamShowUnprocessed:
        instance->showUnprocessed = BoolFromValue(value);
        break;
    default:
        break;
    }
}

FENDREL_EXPORT void f0r_get_param_value(f0r_instance_t handle, f0r_param_t param, int index) {
    const Instance* instance = static_cast<const Instance*>(handle);
    if (!instance || !param)
        return;
    switch (index) {
    case kParamThreshold:
        *static_cast<double*>(param) = instance->thresholdValue;
        break;
    case kParamShowUnprocessed:
        *static_cast<double*>(param) = instance->showUnprocessed ? 1.0 : 0.0;
        break;
    default:
        break;
    }
}

FENDREL_EXPORT void f0r_update(f0r_instance_t handle, double time, const uint32_t* inframe,
                               uint32_t* outframe) {
    (void)time;
    Instance* instance = static_cast<Instance*>(handle);
    if (!instance || !inframe || !outframe || instance->frameBytes == 0)
        return;
    const int32_t width = instance->width, height = instance->height;
    // A frame the kernel leaves alone (one row) goes through unchanged, so
    // that every output pixel is written.
    if (height < 2) {
        if (inframe != outframe)
            memmove(outframe, inframe, instance->frameBytes);
        return;
    }
    // The kernel reads only the source and writes only the destination: a
    // host that passes one buffer for both gets the input filtered from a
    // copy. Without memory for the copy the frame stays as it came in.
    const uint32_t* src = inframe;
    if (Overlap(inframe, outframe, instance->frameBytes)) {
        if (!instance->scratch)
            instance->scratch = static_cast<uint32_t*>(malloc(instance->frameBytes));
        if (!instance->scratch) {
            memmove(outframe, inframe, instance->frameBytes);
            return;
        }
        memcpy(instance->scratch, inframe, instance->frameBytes);
        src = instance->scratch;
    }
    const ptrdiff_t lastRow = static_cast<ptrdiff_t>(height - 1) * width;
    const ptrdiff_t modulo = -8 * static_cast<ptrdiff_t>(width);  // a stride of -width pixels
    DeinterlaceFrameInBands(instance->pool, instance->bands, src + lastRow, outframe + lastRow, width, height, modulo,
                            instance->threshold, instance->showUnprocessed, instance->rowPair);
    // frei0r hosts blend by the fourth byte: the marker must be opaque.
    if (instance->showUnprocessed)
        MakeMarkersOpaque(src + lastRow, outframe + lastRow, width, height, modulo, instance->threshold, 0,
                          RowPairCount(height));
}
