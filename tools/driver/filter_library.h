// The host's side of the filter interface: loads a filter library as the host
// does, keeps the host's copy of its definition record, and creates instances
// with activation records and frame bitmaps laid out as the host lays them out.
// Used by the command-line host and by the Windows-side tests.
#ifndef FENDREL_TOOLS_DRIVER_FILTER_LIBRARY_H
#define FENDREL_TOOLS_DRIVER_FILTER_LIBRARY_H

#include <stddef.h>
#include <stdint.h>

#include "host/vdfilter.h"

// The callback table, with the further slots a real host fills.
struct HostCallbacks {
    FilterCallbacks table;
    void* moreSlots[16];
};

// The host's module record, with host fields after the three the module sees.
struct HostModule {
    FilterModule record;
    void* hostFields[8];
};

struct HostFilter {
    void* library;                   // HMODULE
    ModuleInitProc init;
    ModuleDeinitProc deinit;
    HostModule module;
    HostCallbacks callbacks;
    FilterDefinition definition;     // the host's copy, handed back by add filter
    FilterDefinition* moduleRecord;  // the address the module registered
    FilterModule* registeredModule;  // the module handle add filter was given
    int32_t registeredSize;
    int32_t version;                 // out-values of the entry
    int32_t oldestVersion;
    int32_t initResult;              // the entry's result
    int addCalls;
    int removeCalls;
    FilterDefinition* removedHandle;
    bool refuse;                     // add filter returns null
};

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

// The largest instance data the host allocates; a filter asks for a few bytes.
static const uint32_t kMaxInstanceDataSize = UINT32_C(1) << 24;

// Loads the library (a UTF-8 file name, never looked up along the DLL search
// path) and calls its entry; refuse makes add filter return null. Returns
// false (with a reason in error) when the library is not found or cannot be
// loaded, is for the other bitness, is not a filter library, did not register
// exactly one filter, or declares an instance data size outside 0 to
// kMaxInstanceDataSize.
bool LoadFilterLibrary(const char* path, bool refuse, HostFilter* host, char* error, size_t errorSize);

// Calls the module exit and unloads the library.
void UnloadFilterLibrary(HostFilter* host);

// One filter instance: its instance data and activation record.
struct HostInstance {
    HostActivation activation;
    HostBitmap src;
    HostBitmap dst;
    unsigned char* data;             // instance data, instanceDataSize bytes
};

// What CreateInstance returns when no instance data could be had.
enum { kInstanceNotCreated = -1000 };

// Allocates the instance data (filled with fill) and calls the init proc.
// Returns the init proc's result, or kInstanceNotCreated (the init proc not
// called) when the declared size is out of range or the allocation fails.
int32_t CreateInstance(HostFilter* host, HostInstance* instance, unsigned char fill);
void DestroyInstance(HostInstance* instance);

// Describes a frame: pixels at data, width by height, rows modulo bytes apart.
void SetBitmap(HostBitmap* bitmap, uint32_t* data, int32_t width, int32_t height, ptrdiff_t modulo);

// Replays a saved script line such as "Config(100)" on an instance, as the
// host does: the function is found by name and argument signature in the
// filter's script function table and called with the line's integers.
// Returns false (with a reason in error) for a malformed line, a name or
// argument list that no function of the filter takes, or an argument that is
// not a 32-bit signed integer; nothing is called then.
bool ReplayScriptLine(HostFilter* host, HostInstance* instance, const char* line, char* error,
                      size_t errorSize);

#endif
