// The real DLL loaded as the host loads it, with one instance made by its init
// proc: what most Windows-side tests start from.
#ifndef FENDREL_TESTS_WINDOWS_LOADED_FILTER_H
#define FENDREL_TESTS_WINDOWS_LOADED_FILTER_H

#include <gtest/gtest.h>

#include "tools/driver/filter_library.h"

struct LoadedFilter {
    HostFilter host;
    HostInstance instance;
};

inline bool LoadWithInstance(LoadedFilter* loaded) {
    char error[512];
    const bool ok = LoadFilterLibrary(FENDREL_DLL_PATH, false, &loaded->host, error, sizeof error);
    EXPECT_TRUE(ok) << error;
    if (ok) {
        EXPECT_EQ(CreateInstance(&loaded->host, &loaded->instance, 0x5A), 0);
    }
    return ok;
}

inline void Unload(LoadedFilter* loaded) {
    DestroyInstance(&loaded->instance);
    UnloadFilterLibrary(&loaded->host);
}

#endif
