// The settings dialog in a process where the trackbar class is not registered:
// the dialog cannot be created, and the config proc says so with -1. Run with
// Wine's comctl32 disabled, since Wine otherwise loads it for the class itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <vector>

#include "plugin/settings.h"
#include "tests/windows/test_host.h"

namespace {

// Ends whatever dialog the thread shows, should one open after all.
void CALLBACK EndStrayDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", nullptr);
    if (dialog && GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) {
        ADD_FAILURE() << "the dialog opened";
        EndDialog(dialog, 99);
    }
}

using DialogWithoutTrackbarClass = LoadedFilterTest;

TEST_F(DialogWithoutTrackbarClass, FailsWithMinusOneAndChangesOnlyThePreviewField) {
    WNDCLASSEXA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    ASSERT_FALSE(GetClassInfoExA(nullptr, "msctls_trackbar32", &info))
        << "the trackbar class is registered; run this program with comctl32 disabled";

    FilterSettings* settings = reinterpret_cast<FilterSettings*>(instance.data);
    settings->threshold = 77;
    settings->savedThreshold = -5;
    settings->showUnprocessed = 3;
    size_t size = static_cast<size_t>(host.definition.instanceDataSize);
    std::vector<unsigned char> before(instance.data, instance.data + size);
    PreviewInterface* preview = reinterpret_cast<PreviewInterface*>(&before);  // never called
    instance.activation.record.preview = preview;

    UINT_PTR timer = SetTimer(nullptr, 0, 3000, EndStrayDialog);
    int32_t result = host.definition.configProc(&instance.activation.record, &host.callbacks.table, nullptr);
    KillTimer(nullptr, timer);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(settings->preview, preview);
    memcpy(before.data() + offsetof(FilterSettings, preview), &preview, sizeof preview);
    EXPECT_EQ(std::vector<unsigned char>(instance.data, instance.data + size), before);
}

}  // namespace
