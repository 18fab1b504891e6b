// Module entry and exit, the filter definition record and InitFilter.
#include "plugin/module.h"

#include "plugin/run_filter.h"
#include "plugin/script.h"
#include "plugin/settings.h"

// The texts the host lists the filter by, word for word, with the project's
// version (CMakeLists.txt) in them.
constexpr const char* kFilterName = "Deinterlace 'Fendrel' version " FENDREL_VERSION;
constexpr const char* kFilterDescription = "Deinterlace speed filter 'Fendrel', version " FENDREL_VERSION;

// The handle the host returned for our definition record; read by the exit.
FilterDefinition* registeredFilter = nullptr;

static FilterDefinition filterDefinition = {
    nullptr,                                              // next
    nullptr,                                              // prev
    nullptr,                                              // module, filled by the host
    kFilterName,
    kFilterDescription,
    "Fendrel developers",                                 // author
    nullptr,                                              // private data
    static_cast<int32_t>(sizeof(FilterSettings)),         // instance data size
    InitFilter,
    nullptr,                                              // deinit
    RunFilter,
    nullptr,                                              // parameter proc
    ConfigureFilter,
    DescribeFilter,
    nullptr,                                              // start
    nullptr,                                              // end
    &scriptObject,
    WriteScriptLine,
    nullptr,                                              // second string proc
    nullptr,                                              // serialize
    nullptr,                                              // deserialize
    nullptr,                                              // copy
};

extern "C" int32_t VDAPI VirtualdubFilterModuleInit2(FilterModule* module, const FilterCallbacks* ff,
                                                     int32_t* version, int32_t* oldestVersion) {
    registeredFilter = ff->addFilter(module, &filterDefinition,
                                     static_cast<int32_t>(sizeof(FilterDefinition)));
    if (!registeredFilter)
        return 1;
    *version = kFilterInterfaceVersion;
    *oldestVersion = kFilterInterfaceOldest;
    return 0;
}

extern "C" void VDAPI VirtualdubFilterModuleDeinit(FilterModule*, const FilterCallbacks* ff) {
    ff->removeFilter(registeredFilter);
}

int32_t VDAPI InitFilter(FilterActivation* fa, const FilterCallbacks*) {
    FilterSettings* settings = SettingsOf(fa);
    settings->threshold = kDefaultThreshold;
    settings->showUnprocessed = 0;
    return 0;
}
