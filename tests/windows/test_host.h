// The host the Windows-side tests load the real DLL with: the driver's host
// (tools/driver), with what only a test looks at (the record the module
// registered, the calls of remove filter), a switch that makes add filter
// refuse, and instance data filled with a byte of the test's before the init
// proc runs. The fixture owns the load and the unload, so that a failed
// assertion never leaves the library loaded.
#ifndef FENDREL_TESTS_WINDOWS_TEST_HOST_H
#define FENDREL_TESTS_WINDOWS_TEST_HOST_H

#include <gtest/gtest.h>

#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"

struct TestHost {
    HostFilter host;
    HostInstance instance;
    bool refuse;                      // add filter hands the module null
    FilterDefinition* moduleRecord;   // the address the module registered
    FilterModule* registeredModule;   // the module handle add filter was given
    int removeCalls;
    FilterDefinition* removedHandle;
    AddFilterProc driverAddFilter;    // the driver's callbacks, which the test host's pass on to
    RemoveFilterProc driverRemoveFilter;
};

// Loads the DLL at FENDREL_DLL_PATH through the driver, with the test host's
// callbacks; false with the driver's reason in error.
bool LoadTestHost(TestHost* test, bool refuse, char* error, size_t errorSize);

// CreateInstance with the instance data filled with fill before the init
// proc runs, to show what the init proc writes and what it leaves.
int32_t CreateFilledInstance(HostFilter* host, HostInstance* instance, unsigned char fill);

// Frees the instance and unloads the library, whichever of them is there.
void UnloadTestHost(TestHost* test);

// Tests that load the DLL themselves (Load); the library is unloaded after
// each test whatever its assertions did.
class HostTest : public ::testing::Test, public TestHost {
protected:
    HostTest() : TestHost() {}
    void TearDown() override { UnloadTestHost(this); }

    // True when the DLL loaded and registered its filter; the reason is in error.
    bool Load(bool refuseRegistration = false) {
        return LoadTestHost(this, refuseRegistration, error, sizeof error);
    }

    // The DLL loaded with one instance made by its init proc.
    void LoadWithInstance(unsigned char fill) {
        ASSERT_TRUE(Load()) << error;
        ASSERT_EQ(CreateFilledInstance(&host, &instance, fill), 0);
    }

    char error[512];
};

// Tests that start from the DLL loaded with one instance.
class LoadedFilterTest : public HostTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadWithInstance(0x5A)); }
};

#endif
