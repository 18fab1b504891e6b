// The module entry, exit and definition record, through the real DLL.
#include <gtest/gtest.h>

#include <string.h>

#include "plugin/settings.h"
#include "tools/host/filter_host.h"

namespace {

TEST(Module, RegistersTheFilter) {
    HostFilter host;
    char error[512];
    ASSERT_TRUE(LoadFilterLibrary(FENDREL_DLL_PATH, false, &host, error, sizeof error)) << error;
    EXPECT_EQ(host.initResult, 0);
    EXPECT_EQ(host.version, 8);
    EXPECT_EQ(host.oldestVersion, 4);
    EXPECT_EQ(host.addCalls, 1);
    EXPECT_EQ(host.registeredSize, 88 * static_cast<int32_t>(sizeof(void*)) / 4);
    EXPECT_STREQ(host.definition.name, "Deinterlace 'Fendrel' version 2.2");
    EXPECT_STREQ(host.definition.description, "Deinterlace speed filter 'Fendrel', version 2.2");
    EXPECT_EQ(host.definition.instanceDataSize, static_cast<int32_t>(sizeof(FilterSettings)));
    UnloadFilterLibrary(&host);
    EXPECT_EQ(host.removeCalls, 1);
    EXPECT_EQ(host.removedHandle, &host.definition);
}

}  // namespace
