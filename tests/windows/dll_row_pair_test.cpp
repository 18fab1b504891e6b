// The real DLL's run proc (with the form the dispatch picks on this machine)
// against the plain form compiled into this program, on the same random
// frames as the kernel's differential tests.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/settings.h"
#include "tests/common/row_pair_cases.h"
#include "tests/windows/loaded_filter.h"

namespace {

TEST(DllRowPair, RunFilterMatchesThePlainForm) {
    LoadedFilter loaded;
    ASSERT_TRUE(LoadWithInstance(&loaded));
    HostFilter& host = loaded.host;
    HostInstance& instance = loaded.instance;
    FilterSettings* settings = reinterpret_cast<FilterSettings*>(instance.data);

    CaseRandom r = {2024};
    const int32_t padding = 2;  // pixels of modulo after each row
    for (int32_t width : {0, 1, 7, 8, 9, 22, 23, 24, 25, 39, 40, 41, 80, 300, 1920})
        for (int kind = 0; kind < kFrameKinds; ++kind) {
            const int32_t height = width == 1920 ? 6 : 5;
            const size_t stride = static_cast<size_t>(width + padding);
            std::vector<uint32_t> src = RandomFrame(&r, static_cast<FrameKind>(kind), stride, height);
            for (int32_t threshold : ThresholdsFor(&r, src.data(), static_cast<int32_t>(stride), height))
                for (int32_t show : kShowUnprocessedValues) {
                    std::vector<uint32_t> want(stride * height, 0x12345678u), got(want);
                    DeinterlaceFrame(src.data(), want.data(), width, height, 4 * padding, threshold, show,
                                     RowPairPlain);
                    settings->threshold = threshold;
                    settings->showUnprocessed = show;
                    SetBitmap(&instance.src, src.data(), width, height, 4 * padding);
                    SetBitmap(&instance.dst, got.data(), width, height, 4 * padding);
                    ASSERT_EQ(host.definition.runProc(&instance.activation.record, &host.callbacks.table), 0);
                    ASSERT_EQ(want, got) << "width " << width << ", kind " << kind << ", threshold "
                                         << threshold << ", view option " << show;
                }
        }
    Unload(&loaded);
}

}  // namespace
