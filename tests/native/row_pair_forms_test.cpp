// Each form of the row pair against the plain form, through the frame pass,
// on every case of the frame table (tests/common/frame_cases.h). Built
// natively and for Windows (run under Wine).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/check_against_plain.h"

namespace {

class RowPairForms : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        form = RowPairFormAt(GetParam());
        if (!form->supported())
            GTEST_SKIP() << form->name << " is not supported here";
    }
    const RowPairForm* form = nullptr;
};

TEST_P(RowPairForms, MatchThePlainFormOnEveryFrameCase) {
    EXPECT_TRUE(CheckEveryCase(FormSubject(form->name, form->proc), 0x5EEDu + static_cast<uint64_t>(GetParam())));
}

// A form must not depend on what the destination held.
TEST_P(RowPairForms, IgnoreWhatTheDestinationHeld) {
    CaseRandom r = {77};
    const int32_t width = 61;
    const Image rows = RandomImage(&r, kNoise, width, 3);
    std::vector<uint32_t> first(2 * width, 0), second(2 * width, 0xFFFFFFFFu);
    for (std::vector<uint32_t>* out : {&first, &second})
        form->proc(rows.pixels.data(), rows.pixels.data() + width, rows.pixels.data() + 2 * width, out->data(),
                   out->data() + width, width, -1, 0);
    EXPECT_EQ(first, second);
}

std::string FormName(const ::testing::TestParamInfo<int>& info) {
    return RowPairFormAt(info.param)->name;
}

INSTANTIATE_TEST_SUITE_P(Kernel, RowPairForms, ::testing::Range(0, RowPairFormCount()), FormName);

// The dispatch picks a supported form of those it may pick, and the plain
// form always exists.
TEST(RowPairDispatch, PicksASupportedForm) {
    ASSERT_GE(RowPairFormCount(), 1);
    EXPECT_STREQ(RowPairFormAt(0)->name, "plain");
    EXPECT_EQ(RowPairFormAt(RowPairFormCount()), nullptr);
    const RowPairProc chosen = SelectRowPair();
    bool found = false;
    for (int i = 0; i < RowPairFormCount(); ++i)
        if (RowPairFormAt(i)->proc == chosen)
            found = RowPairFormAt(i)->supported() && RowPairFormAt(i)->picked;
    EXPECT_TRUE(found);
}

}  // namespace
