// Each vector form of the row pair against the plain form, on random frames
// that reach every path: every width up to 80 (so each chunk tail and border
// meets the vector width), widths across the chunk size, ties and votes on the
// edge of acceptance, equal lumas with different fourth bytes, thresholds at a
// pixel's comb measure and one either side, and every kind of view option.
// Built natively and for Windows (run under Wine).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/common/row_pair_cases.h"

namespace {

const uint32_t kUntouched = 0xA5C3E1F7u;
const int32_t kPadding = 3;  // pixels of modulo after each row, and guard before and after

// Runs the whole frame through a form into a destination that starts
// untouched, with padding after each row and guards around the frame.
std::vector<uint32_t> RunFrame(RowPairProc form, const std::vector<uint32_t>& src, int32_t width,
                               int32_t height, int32_t threshold, int32_t showUnprocessed) {
    const size_t stride = static_cast<size_t>(width + kPadding);
    std::vector<uint32_t> dst(stride * height + 2 * kPadding, kUntouched);
    DeinterlaceFrame(src.data(), dst.data() + kPadding, width, height, 4 * kPadding, threshold,
                     showUnprocessed, form);
    return dst;
}

class RowPairForms : public ::testing::TestWithParam<int> {};

// Every case of one frame: each threshold and view option, plain against form.
void ExpectSameAsPlain(const RowPairForm* form, CaseRandom* r, FrameKind kind, int32_t width,
                       int32_t height) {
    const size_t stride = static_cast<size_t>(width + kPadding);
    const std::vector<uint32_t> src = RandomFrame(r, kind, stride, height);
    for (int32_t threshold : ThresholdsFor(r, src.data(), static_cast<int32_t>(stride), height)) {
        for (int32_t show : kShowUnprocessedValues) {
            const std::vector<uint32_t> want = RunFrame(RowPairPlain, src, width, height, threshold, show);
            const std::vector<uint32_t> got = RunFrame(form->proc, src, width, height, threshold, show);
            if (want != got) {
                size_t at = 0;
                while (want[at] == got[at])
                    ++at;
                FAIL() << form->name << ": width " << width << ", height " << height << ", kind " << kind
                       << ", threshold " << threshold << ", view option " << show << ": word " << at
                       << " is " << std::hex << got[at] << ", plain gives " << want[at];
            }
        }
    }
}

TEST_P(RowPairForms, MatchPlainOnEveryNarrowWidth) {
    const RowPairForm* form = RowPairFormAt(GetParam());
    if (!form->supported())
        GTEST_SKIP() << form->name << " is not supported here";
    CaseRandom r = {0x5EEDu + static_cast<uint64_t>(GetParam())};
    for (int32_t width = 0; width <= 80; ++width)
        for (int kind = 0; kind < kFrameKinds; ++kind)
            for (int32_t height : {2, 3, 5, 6}) {
                ExpectSameAsPlain(form, &r, static_cast<FrameKind>(kind), width, height);
                if (HasFatalFailure())
                    return;
            }
}

TEST_P(RowPairForms, MatchPlainAcrossChunks) {
    const RowPairForm* form = RowPairFormAt(GetParam());
    if (!form->supported())
        GTEST_SKIP() << form->name << " is not supported here";
    CaseRandom r = {0xC4u + static_cast<uint64_t>(GetParam())};
    for (int32_t width : {255, 262, 263, 264, 265, 270, 278, 519, 520, 521, 1031})
        for (int kind = 0; kind < kFrameKinds; ++kind) {
            ExpectSameAsPlain(form, &r, static_cast<FrameKind>(kind), width, 4);
            if (HasFatalFailure())
                return;
        }
}

// Repeating the row pair on the same rows must give the same bytes, and a
// form must not depend on what the destination held.
TEST_P(RowPairForms, IgnoreWhatTheDestinationHeld) {
    const RowPairForm* form = RowPairFormAt(GetParam());
    if (!form->supported())
        GTEST_SKIP() << form->name << " is not supported here";
    CaseRandom r = {77};
    const int32_t width = 61;
    const std::vector<uint32_t> rows = RandomFrame(&r, kNoise, width, 3);
    std::vector<uint32_t> first(2 * width, 0), second(2 * width, 0xFFFFFFFFu);
    for (std::vector<uint32_t>* out : {&first, &second})
        form->proc(rows.data(), rows.data() + width, rows.data() + 2 * width, out->data(),
                   out->data() + width, width, -1, 0);
    EXPECT_EQ(first, second);
}

std::string FormName(const ::testing::TestParamInfo<int>& info) {
    return RowPairFormAt(info.param)->name;
}

INSTANTIATE_TEST_SUITE_P(Kernel, RowPairForms, ::testing::Range(0, RowPairFormCount()), FormName);

// The dispatch picks a supported form, and the plain form always exists.
TEST(RowPairDispatch, PicksASupportedForm) {
    ASSERT_GE(RowPairFormCount(), 1);
    EXPECT_STREQ(RowPairFormAt(0)->name, "plain");
    EXPECT_EQ(RowPairFormAt(RowPairFormCount()), nullptr);
    const RowPairProc chosen = SelectRowPair();
    bool found = false;
    for (int i = 0; i < RowPairFormCount(); ++i)
        if (RowPairFormAt(i)->proc == chosen)
            found = RowPairFormAt(i)->supported();
    EXPECT_TRUE(found);
}

}  // namespace
