// A filter instance as the host makes one: its instance data, and the
// activation record and frame bitmaps laid out as the host lays them out.
#ifndef FENDREL_TOOLS_DRIVER_INSTANCE_H
#define FENDREL_TOOLS_DRIVER_INSTANCE_H

#include <stddef.h>
#include <stdint.h>

#include "host/vdfilter.h"
#include "tools/driver/filter_library.h"

// A frame bitmap with the host fields that follow the ones the module reads.
struct HostBitmap {
    FrameBitmap bitmap;
    void* hostFields[8];
};

// An activation record as a later host hands it over, with fields appended.
struct HostActivation {
    FilterActivation record;
    void* laterFields[8];
};

struct HostInstance {
    HostActivation activation;
    HostBitmap src;
    HostBitmap dst;
    unsigned char* data;             // instance data, instanceDataSize bytes
};

// What CreateInstance returns when no instance data could be had.
enum { kInstanceNotCreated = -1000 };

// Allocates the instance data, zeroed, and points the activation record at
// it, the filter and the two bitmaps. False when the declared size is out of
// range or the allocation fails.
bool AllocateInstance(HostFilter* host, HostInstance* instance);

// Calls the filter's init proc on an allocated instance; 0 when it has none.
int32_t InitInstance(HostFilter* host, HostInstance* instance);

// AllocateInstance, then InitInstance: the init proc's result, or
// kInstanceNotCreated (the init proc not called).
int32_t CreateInstance(HostFilter* host, HostInstance* instance);

void DestroyInstance(HostInstance* instance);

// LoadFilterLibrary, then CreateInstance. Returns false (with a reason in
// error) when the library does not load, its filter has no run proc, or no
// instance could be made or its init proc failed.
bool LoadFilterWithInstance(const char* path, HostFilter* host, HostInstance* instance, char* error,
                            size_t errorSize);

// Frees the instance and unloads the library, whichever of them is there.
void UnloadFilter(HostFilter* host, HostInstance* instance);

// Describes a frame: pixels at data, width by height, rows modulo bytes apart.
void SetBitmap(HostBitmap* bitmap, uint32_t* data, int32_t width, int32_t height, ptrdiff_t modulo);

#endif
