// Loading and driving a filter library the way the host does.
#include "tools/host/filter_host.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The callbacks carry no context, so the host in charge is a global.
static HostFilter* currentHost = nullptr;

static FilterDefinition* VDAPI HostAddFilter(FilterModule* module, FilterDefinition* definition,
                                             int32_t size) {
    HostFilter* host = currentHost;
    ++host->addCalls;
    host->moduleRecord = definition;
    host->registeredModule = module;
    host->registeredSize = size;
    if (host->refuse || module != &host->module.record || !definition ||
        size < static_cast<int32_t>(sizeof(FilterDefinition)))
        return nullptr;
    host->definition = *definition;
    host->definition.module = module;
    return &host->definition;
}

static void VDAPI HostRemoveFilter(FilterDefinition* handle) {
    HostFilter* host = currentHost;
    ++host->removeCalls;
    host->removedHandle = handle;
}

bool LoadFilterLibrary(const char* path, bool refuse, HostFilter* host, char* error, size_t errorSize) {
    memset(host, 0, sizeof(*host));
    host->refuse = refuse;
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        snprintf(error, errorSize, "cannot load %s (Windows error %lu)", path,
                 static_cast<unsigned long>(GetLastError()));
        return false;
    }
    host->library = library;
    host->init = reinterpret_cast<ModuleInitProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "VirtualdubFilterModuleInit2")));
    host->deinit = reinterpret_cast<ModuleDeinitProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "VirtualdubFilterModuleDeinit")));
    if (!host->init || !host->deinit) {
        snprintf(error, errorSize, "%s is not a filter library (no VirtualdubFilterModuleInit2 "
                 "and VirtualdubFilterModuleDeinit exports)", path);
        FreeLibrary(library);
        host->library = nullptr;
        return false;
    }
    host->module.record.instance = library;
    host->callbacks.table.addFilter = HostAddFilter;
    host->callbacks.table.removeFilter = HostRemoveFilter;
    host->version = -1;
    host->oldestVersion = -1;
    currentHost = host;
    host->initResult = host->init(&host->module.record, &host->callbacks.table, &host->version,
                                  &host->oldestVersion);
    if (host->initResult != 0 || host->addCalls != 1 || host->definition.module == nullptr) {
        snprintf(error, errorSize, "%s did not register a filter (entry returned %d)", path,
                 static_cast<int>(host->initResult));
        return false;  // still loaded: the caller may inspect, then unload
    }
    return true;
}

void UnloadFilterLibrary(HostFilter* host) {
    if (!host->library)
        return;
    currentHost = host;
    host->deinit(&host->module.record, &host->callbacks.table);
    FreeLibrary(static_cast<HMODULE>(host->library));
    host->library = nullptr;
}

int32_t CreateInstance(HostFilter* host, HostInstance* instance, unsigned char fill) {
    memset(instance, 0, sizeof(*instance));
    size_t size = static_cast<size_t>(host->definition.instanceDataSize);
    instance->data = static_cast<unsigned char*>(malloc(size ? size : 1));
    memset(instance->data, fill, size);
    FilterActivation* fa = &instance->activation.record;
    fa->filter = &host->definition;
    fa->filterData = instance->data;
    fa->src = &instance->src.bitmap;
    fa->dst = &instance->dst.bitmap;
    if (!host->definition.initProc)
        return 0;
    return host->definition.initProc(fa, &host->callbacks.table);
}

void DestroyInstance(HostInstance* instance) {
    free(instance->data);
    instance->data = nullptr;
}

void SetBitmap(HostBitmap* bitmap, uint32_t* data, int32_t width, int32_t height, ptrdiff_t modulo) {
    memset(bitmap, 0, sizeof(*bitmap));
    FrameBitmap* b = &bitmap->bitmap;
    b->data = data;
    b->depth = 32;
    b->w = width;
    b->h = height;
    b->modulo = modulo;
    b->pitch = 4 * static_cast<ptrdiff_t>(width) + modulo;
    b->size = b->pitch * height;
}
