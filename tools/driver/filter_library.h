// The host's side of a filter library: loads it as the host does, calls its
// entry with the host's records, keeps the host's copy of the definition
// record it registers, and unloads it. Used by the command-line host, the
// comparison tool and the Windows-side tests.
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
    int32_t registeredSize;          // the record size add filter was last told
    int32_t version;                 // out-values of the entry
    int32_t oldestVersion;
    int32_t initResult;              // the entry's result
    int addCalls;
};

// The largest instance data the host allocates; a filter asks for a few bytes.
static const uint32_t kMaxInstanceDataSize = UINT32_C(1) << 24;

// Whether the host allocates instance data of the size a filter declares.
bool InstanceSizeAllowed(int32_t size);

// Loads the library (a UTF-8 file name, never looked up along the DLL search
// path), finds its two entries and fills in the host's records and callback
// table. Returns false (with a reason in error) when the library is not found
// or cannot be loaded, is no Windows DLL, is for the other bitness, or is not
// a filter library. The name is refused first where NameRefusal (files.h) says.
bool OpenFilterLibrary(const char* path, HostFilter* host, char* error, size_t errorSize);

// Calls the entry of an opened library with the host's records. Returns false
// (with a reason in error, path naming the library) when it did not register
// exactly one filter, or declares an instance data size outside 0 to
// kMaxInstanceDataSize; the library stays loaded, for the caller to inspect
// and unload.
bool StartFilterModule(HostFilter* host, const char* path, char* error, size_t errorSize);

// OpenFilterLibrary, then StartFilterModule.
bool LoadFilterLibrary(const char* path, HostFilter* host, char* error, size_t errorSize);

// Calls the module exit and unloads the library, if one is loaded.
void UnloadFilterLibrary(HostFilter* host);

#endif
