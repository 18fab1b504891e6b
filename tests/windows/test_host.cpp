// The host the Windows-side tests load the real DLL with.
#include "tests/windows/test_host.h"

#include <string.h>

// The callbacks carry no context, so the test host in charge is a global.
static TestHost* currentTest = nullptr;

static FilterDefinition* VDAPI TestAddFilter(FilterModule* module, FilterDefinition* definition, int32_t size) {
    TestHost* test = currentTest;
    test->moduleRecord = definition;
    test->registeredModule = module;
    FilterDefinition* handle = test->driverAddFilter(module, definition, size);
    // The driver has registered the filter by now even when refusing; only the module sees null.
    return test->refuse ? nullptr : handle;
}

static void VDAPI TestRemoveFilter(FilterDefinition* handle) {
    TestHost* test = currentTest;
    ++test->removeCalls;
    test->removedHandle = handle;
    test->driverRemoveFilter(handle);
}

bool LoadTestHost(TestHost* test, bool refuse, char* error, size_t errorSize) {
    test->refuse = refuse;
    // Set before the module starts, since both callbacks find their host through it.
    currentTest = test;
    if (!OpenFilterLibrary(FENDREL_DLL_PATH, &test->host, error, errorSize))
        return false;
    FilterCallbacks& table = test->host.callbacks.table;
    // The swap must fall between opening and starting: the driver's procs are saved first, then
    // replaced before the module can call them.
    test->driverAddFilter = table.addFilter;
    test->driverRemoveFilter = table.removeFilter;
    table.addFilter = TestAddFilter;
    table.removeFilter = TestRemoveFilter;
    return StartFilterModule(&test->host, FENDREL_DLL_PATH, error, errorSize);
}

int32_t CreateFilledInstance(HostFilter* host, HostInstance* instance, unsigned char fill) {
    if (!AllocateInstance(host, instance))
        return kInstanceNotCreated;
    // Filling earlier would have no block to write to, and later would wipe what the init proc
    // wrote.
    memset(instance->data, fill, static_cast<size_t>(host->definition.instanceDataSize));
    return InitInstance(host, instance);
}

void UnloadTestHost(TestHost* test) {
    // Another host may have been loaded since, so remove calls during this unload are pointed back
    // at this one.
    currentTest = test;
    UnloadFilter(&test->host, &test->instance);
}
