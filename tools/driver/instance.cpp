// A filter instance as the host makes one.
#include "tools/driver/instance.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds a filter instance in records the caller owns, and takes it down again. The library must
// be loaded first, because its definition gives the data size and the init proc. Allocation zeroes
// the instance and links its activation record to the data, the definition and both bitmaps, and
// the init proc then runs on that record. The links point into host and instance, so neither may
// move while in use. SetBitmap describes a frame separately.
bool AllocateInstance(HostFilter* host, HostInstance* instance) {
    memset(instance, 0, sizeof(*instance));
    const int32_t declared = host->definition.instanceDataSize;
    if (!InstanceSizeAllowed(declared))
        return false;
    const size_t size = static_cast<size_t>(declared);
    // A declared size of 0 still gets one byte, since calloc may return null for 0 bytes and that
    // would read as a failure.
    instance->data = static_cast<unsigned char*>(calloc(1, size ? size : 1));
    if (!instance->data)
        return false;
    FilterActivation* fa = &instance->activation.record;
    fa->filter = &host->definition;
    fa->filterData = instance->data;
    fa->src = &instance->src.bitmap;
    fa->dst = &instance->dst.bitmap;
    return true;
}

int32_t InitInstance(HostFilter* host, HostInstance* instance) {
    if (!host->definition.initProc)
        return 0;
    return host->definition.initProc(&instance->activation.record, &host->callbacks.table);
}

int32_t CreateInstance(HostFilter* host, HostInstance* instance) {
    if (!AllocateInstance(host, instance))
        return kInstanceNotCreated;
    return InitInstance(host, instance);
}

void DestroyInstance(HostInstance* instance) {
    free(instance->data);
    // Clearing the pointer makes a second call harmless, as free ignores null.
    instance->data = nullptr;
}

bool LoadFilterWithInstance(const char* path, HostFilter* host, HostInstance* instance, char* error,
                            size_t errorSize) {
    if (!LoadFilterLibrary(path, host, error, errorSize))
        return false;
    const FilterDefinition& definition = host->definition;
    // From here on a false return leaves the library loaded, for the caller to unload.
    if (!definition.runProc) {
        snprintf(error, errorSize, "%s registers a filter without a run proc", path);
        return false;
    }
    const int32_t init = CreateInstance(host, instance);
    if (init == kInstanceNotCreated)
        snprintf(error, errorSize, "not enough memory for the filter's instance data (%ld bytes)",
                 static_cast<long>(definition.instanceDataSize));
    else if (init != 0)
        snprintf(error, errorSize, "the filter's init proc failed");
    return init == 0;
}

void UnloadFilter(HostFilter* host, HostInstance* instance) {
    DestroyInstance(instance);
    UnloadFilterLibrary(host);
}

void SetBitmap(HostBitmap* bitmap, uint32_t* data, int32_t width, int32_t height, ptrdiff_t modulo) {
    memset(bitmap, 0, sizeof(*bitmap));
    FrameBitmap* b = &bitmap->bitmap;
    b->data = data;
    b->depth = 32;
    b->w = width;
    b->h = height;
    b->modulo = modulo;
    // Pitch is bytes from row to row: width 720 with modulo 16 gives 2896, and 576 rows give a
    // size of 1668096.
    b->pitch = 4 * static_cast<ptrdiff_t>(width) + modulo;
    b->size = b->pitch * height;
}
