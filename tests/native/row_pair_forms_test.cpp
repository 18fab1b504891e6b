// Each vector form of the row pair against the plain form, on random frames
// that reach every path: every width up to 80 (so each chunk tail and border
// meets the vector width), widths across the chunk size, ties and votes on the
// edge of acceptance, equal lumas with different fourth bytes, thresholds at a
// pixel's comb measure and one either side, and every kind of view option;
// also with each row fenced by pages that cannot be touched. Built natively
// and for Windows (run under Wine).
#include <gtest/gtest.h>

#include <string.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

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

// The first 64-byte boundary at or after p (p itself 4-byte aligned).
uint32_t* AtBoundary(uint32_t* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return p + ((64 - at % 64) % 64) / 4;
}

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
    // Widths about one, two and four chunks of columns (128 and 256 columns
    // from column 4), and one well past them.
    for (int32_t width :
         {127, 134, 135, 136, 137, 142, 150, 255, 262, 263, 264, 265, 270, 278, 519, 520, 521, 1031})
        for (int kind = 0; kind < kFrameKinds; ++kind) {
            ExpectSameAsPlain(form, &r, static_cast<FrameKind>(kind), width, 4);
            if (HasFatalFailure())
                return;
        }
}

// The interior is walked from where the destination row meets a 64-byte
// boundary: every offset of the rows from one, the source's apart from the
// destination's, on widths with room for the split walk and without.
TEST_P(RowPairForms, MatchPlainWhereverTheRowsStart) {
    const RowPairForm* form = RowPairFormAt(GetParam());
    if (!form->supported())
        GTEST_SKIP() << form->name << " is not supported here";
    CaseRandom r = {0xA11Cu};
    const size_t kBoundary = 16;  // pixels in 64 bytes
    for (int32_t width : {23, 24, 25, 39, 40, 41, 150})
        for (int kind = 0; kind < kFrameKinds; ++kind)
            for (size_t dstShift = 0; dstShift < kBoundary; ++dstShift) {
                const size_t srcShift = (5 * dstShift + 3) % kBoundary;
                const std::vector<uint32_t> src = RandomFrame(&r, static_cast<FrameKind>(kind), width, 3);
                std::vector<uint32_t> srcStore(src.size() + 2 * kBoundary), dstStore(2 * width + 2 * kBoundary);
                uint32_t* in = AtBoundary(srcStore.data()) + srcShift;
                uint32_t* out = AtBoundary(dstStore.data()) + dstShift;
                memcpy(in, src.data(), 4 * src.size());
                for (int32_t threshold : {-1, 150, 5100})
                    for (int32_t show : {0, 1}) {
                        std::vector<uint32_t> want(2 * width);
                        RowPairPlain(src.data(), src.data() + width, src.data() + 2 * width, want.data(),
                                     want.data() + width, width, threshold, show);
                        form->proc(in, in + width, in + 2 * width, out, out + width, width, threshold, show);
                        ASSERT_TRUE(memcmp(out, want.data(), 4 * want.size()) == 0)
                            << form->name << ": width " << width << ", kind " << kind << ", destination "
                            << dstShift << " and source " << srcShift << " pixels past 64 bytes, threshold "
                            << threshold << ", view option " << show;
                    }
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

// Pages with no access on both sides of a few pages that can be read and
// written: a row placed against either end faults on any access past it.
struct FencedPages {
    uint8_t* usable;
    size_t usableBytes;
    uint8_t* whole;
    size_t wholeBytes;
};

size_t PageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

FencedPages MakeFencedPages(size_t bytes) {
    const size_t page = PageBytes();
    FencedPages f;
    f.usableBytes = (bytes + page - 1) / page * page;
    f.wholeBytes = f.usableBytes + 2 * page;
#if defined(_WIN32)
    f.whole = static_cast<uint8_t*>(VirtualAlloc(nullptr, f.wholeBytes, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    f.usable = f.whole + page;
    DWORD old;
    VirtualProtect(f.usable, f.usableBytes, PAGE_READWRITE, &old);
#else
    f.whole = static_cast<uint8_t*>(mmap(nullptr, f.wholeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    f.usable = f.whole + page;
    mprotect(f.usable, f.usableBytes, PROT_READ | PROT_WRITE);
#endif
    return f;
}

void FreeFencedPages(const FencedPages& f) {
#if defined(_WIN32)
    VirtualFree(f.whole, 0, MEM_RELEASE);
#else
    munmap(f.whole, f.wholeBytes);
#endif
}

// Each of the five rows against the start of its own fenced pages, then
// against their end: a form that reads or writes a column outside 0 .. width - 1
// of any row faults, and it still gives the plain form's bytes.
TEST_P(RowPairForms, TouchNothingOutsideTheirRows) {
    const RowPairForm* form = RowPairFormAt(GetParam());
    if (!form->supported())
        GTEST_SKIP() << form->name << " is not supported here";
    CaseRandom r = {0xFE4Cu};
    const int32_t kWidest = 1031;
    FencedPages rows[5];
    for (FencedPages& row : rows)
        row = MakeFencedPages(4 * kWidest);
    std::vector<int32_t> widths;
    for (int32_t width = 0; width <= 80; ++width)
        widths.push_back(width);
    for (int32_t width : {255, 262, 263, 264, 265, 270, 519, 520, 521, kWidest})
        widths.push_back(width);
    for (int32_t width : widths)
        for (bool atEnd : {false, true})
            for (int kind = 0; kind < kFrameKinds; ++kind) {
                uint32_t* at[5];
                for (int i = 0; i < 5; ++i)
                    at[i] = reinterpret_cast<uint32_t*>(rows[i].usable + (atEnd ? rows[i].usableBytes - 4 * width : 0));
                const std::vector<uint32_t> src = RandomFrame(&r, static_cast<FrameKind>(kind), width, 3);
                for (int i = 0; i < 3; ++i)
                    memcpy(at[i], src.data() + i * width, 4 * width);
                for (int32_t threshold : {-1, 0, 150, 5100})
                    for (int32_t show : {0, 1}) {
                        std::vector<uint32_t> want(2 * width);
                        RowPairPlain(src.data(), src.data() + width, src.data() + 2 * width, want.data(),
                                     want.data() + width, width, threshold, show);
                        form->proc(at[0], at[1], at[2], at[3], at[4], width, threshold, show);
                        ASSERT_TRUE(memcmp(at[3], want.data(), 4 * width) == 0 &&
                                    memcmp(at[4], want.data() + width, 4 * width) == 0)
                            << form->name << ": width " << width << ", kind " << kind << ", threshold " << threshold
                            << ", view option " << show;
                    }
            }
    for (const FencedPages& row : rows)
        FreeFencedPages(row);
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
