// RunFilter through the real DLL, whatever form of the kernel it selects,
// against the plain reference form linked into this program: random frames
// with guards, unaligned data and modulo bytes, all kinds of thresholds and
// view settings, the processor state it leaves behind, and a misaligned stack.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "plugin/settings.h"
#include "tests/common/guarded_frame.h"
#include "tests/windows/loaded_filter.h"
#include "tools/host/filter_host.h"

#if defined(_MSC_VER)
#include <immintrin.h>
#endif

namespace {

unsigned Seed() {
    const char* text = getenv("FENDREL_TEST_SEED");
    return text ? static_cast<unsigned>(strtoul(text, nullptr, 0)) : 20240611u;
}

// A threshold drawn from the interesting kinds: the extremes, around 0, the
// dialog's range, the exact comb measure of some rebuilt pixel or one off it.
int32_t PickThreshold(std::mt19937* rng, const GuardedFrame& src) {
    const int kind = static_cast<int>((*rng)() % 10);
    switch (kind) {
    case 0: return INT_MIN;
    case 1: return -1;
    case 2: return 0;
    case 3: return 5100;
    case 4: return INT_MAX;
    case 5: case 6:
        if (src.width > 0 && src.height >= 3) {
            const int32_t x = static_cast<int32_t>((*rng)() % src.width);
            const int32_t y = 1 + 2 * static_cast<int32_t>((*rng)() % ((src.height - 1) / 2));
            return CombMeasure(src, x, y) - (kind == 6 ? 1 : 0);
        }
        return 150;
    default: return std::uniform_int_distribution<int32_t>(0, 300)(*rng);
    }
}

int32_t PickShow(std::mt19937* rng) {
    static const int32_t values[] = {0, 0, 1, 1, -1, 0x100, 2, INT_MIN};
    return values[(*rng)() % 8];
}

typedef int32_t (*RunCall)(FilterRunProc proc, const FilterActivation* fa, const FilterCallbacks* ff);

int32_t CallDirectly(FilterRunProc proc, const FilterActivation* fa, const FilterCallbacks* ff) {
    return proc(fa, ff);
}

// One frame through the DLL and through the reference; every byte of both
// frames and of the instance data must come out as the reference says. The
// destination bitmap's own size and modulo are set to other values at times:
// the kernel must go by the source's alone.
void CheckFrame(LoadedFilter* loaded, std::mt19937* rng, int32_t width, int32_t height, RunCall call,
                const std::string& label) {
    FramePair pair;
    MakeRandomPair(&pair, rng, width, height);
    const int32_t threshold = PickThreshold(rng, pair.src);
    const int32_t show = PickShow(rng);
    SCOPED_TRACE(label + " width " + std::to_string(width) + " height " + std::to_string(height) +
                 " modulo " + std::to_string(pair.src.modulo) + " src at " +
                 std::to_string(pair.src.first % 64) + " threshold " + std::to_string(threshold) +
                 " show " + std::to_string(show));

    FilterSettings* settings = SettingsOf(&loaded->instance.activation.record);
    settings->threshold = threshold;
    settings->showUnprocessed = show;
    settings->savedThreshold = static_cast<int32_t>((*rng)());
    const std::vector<uint8_t> settingsBefore(loaded->instance.data,
                                              loaded->instance.data + sizeof(FilterSettings));

    SetBitmap(&loaded->instance.src, FramePixels(&pair.src), width, height, pair.src.modulo);
    if ((*rng)() % 3 == 0)
        SetBitmap(&loaded->instance.dst, FramePixels(&pair.dst), width / 2 + 3, height > 2 ? 1 : 9,
                  pair.src.modulo + 64);
    else
        SetBitmap(&loaded->instance.dst, FramePixels(&pair.dst), width, height, pair.src.modulo);

    GuardedFrame expected = pair.dst;
    const std::vector<uint8_t> source = pair.src.bytes;
    DeinterlaceFrame(FramePixels(&pair.src), FramePixels(&expected), width, height, pair.src.modulo,
                     threshold, show, RowPairPlain);

    EXPECT_EQ(call(loaded->host.definition.runProc, &loaded->instance.activation.record,
                   &loaded->host.callbacks.table),
              0);
    ASSERT_EQ(pair.src.bytes, source) << "source changed";
    ASSERT_EQ(FirstDamagedGuard(pair.dst), -1) << "guard or modulo byte written";
    ASSERT_EQ(FrameRows(pair.dst), FrameRows(expected));
    ASSERT_EQ(std::vector<uint8_t>(loaded->instance.data, loaded->instance.data + sizeof(FilterSettings)),
              settingsBefore)
        << "instance data written";
}

TEST(RunFilter, MatchesTheReferenceOnRandomFrames) {
    LoadedFilter loaded;
    ASSERT_TRUE(LoadWithInstance(&loaded));
    const unsigned seed = Seed();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (FENDREL_TEST_SEED)");
    for (int32_t width = 0; width <= 64; ++width) {
        for (int round = 0; round < 8; ++round) {
            const int32_t height = std::uniform_int_distribution<int32_t>(2, 30)(rng);
            CheckFrame(&loaded, &rng, width, height, CallDirectly, "round " + std::to_string(round));
            if (HasFatalFailure())
                return;
        }
    }
    for (int32_t width : {255, 719, 720, 1023, 1920}) {
        for (int32_t height : {2, 3, 4, 7, 10}) {
            CheckFrame(&loaded, &rng, width, height, CallDirectly, "wide");
            if (HasFatalFailure())
                return;
        }
    }
    Unload(&loaded);
}

// The x87 tag word from fxsave (abridged: one bit per register, 0 = empty).
// Left-over MMX state marks every register in use.
bool ReadX87Tags(unsigned* tags) {
    alignas(16) unsigned char area[512];
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __asm__ __volatile__("fxsave %0" : "=m"(area));
#elif defined(_MSC_VER)
    _fxsave(area);
#else
    return false;
#endif
    *tags = area[4];
    return true;
}

// Floating point right after the call: with MMX state left behind, x87 loads
// overflow the register stack and give NaN. long double keeps this on the x87
// unit on both targets.
long double X87Sum(volatile long double a, volatile long double b) {
    return a * b + a / b;
}

TEST(RunFilter, LeavesTheFpuClean) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    // The check itself: MMX use shows in the tag word until EMMS.
    unsigned tags = 0;
    __asm__ __volatile__("pxor %mm0, %mm0");  // no clobber: MMX is off for the compiler, and EMMS follows
    ASSERT_TRUE(ReadX87Tags(&tags));
    EXPECT_NE(tags, 0u) << "the tag word does not show MMX use";
    __asm__ __volatile__("emms");
#endif
    LoadedFilter loaded;
    ASSERT_TRUE(LoadWithInstance(&loaded));
    std::mt19937 rng(Seed() + 1);
    // Frames with and without row pairs, border-only and with interior columns.
    const struct { int32_t width, height; } sizes[] = {{0, 2}, {5, 2}, {3, 9}, {16, 2}, {16, 9}, {64, 30}};
    for (const auto& size : sizes) {
        for (int round = 0; round < 4; ++round) {
            CheckFrame(&loaded, &rng, size.width, size.height, CallDirectly, "fpu");
            unsigned after = 0;
            if (!ReadX87Tags(&after))
                GTEST_SKIP() << "no way to read the x87 state with this compiler";
            EXPECT_EQ(after, 0u) << "x87/MMX registers left in use after width " << size.width
                                << " height " << size.height;
            const long double sum = X87Sum(2.0L, 4.0L);
            EXPECT_EQ(sum, 8.5L);
        }
    }
    // A frame outside what the kernel handles returns early: clean too.
    SetBitmap(&loaded.instance.src, nullptr, 8, 1, 0);
    SetBitmap(&loaded.instance.dst, nullptr, 8, 1, 0);
    EXPECT_EQ(loaded.host.definition.runProc(&loaded.instance.activation.record,
                                             &loaded.host.callbacks.table),
              0);
    unsigned after = 0;
    ASSERT_TRUE(ReadX87Tags(&after));
    EXPECT_EQ(after, 0u);
    Unload(&loaded);
}

#if defined(__GNUC__) && defined(__i386__)
// 32-bit hosts keep only 4-byte stack alignment. CallWithStackPad aligns the
// stack to 16, drops pad more bytes, and calls proc(fa, ff) as cdecl, so that
// ESP at proc's entry is (-12 - pad) mod 16. EntryStack returns ESP at its
// entry, to check the thunk itself.
extern "C" int32_t CallWithStackPad(FilterRunProc proc, const FilterActivation* fa,
                                    const FilterCallbacks* ff, uint32_t pad);
extern "C" int32_t EntryStack(const FilterActivation* fa, const FilterCallbacks* ff);
__asm__(
    ".text\n"
    ".globl _CallWithStackPad\n"
    "_CallWithStackPad:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %ecx\n"
    "  movl 16(%ebp), %edx\n"
    "  andl $-16, %esp\n"
    "  subl 20(%ebp), %esp\n"
    "  pushl %edx\n"
    "  pushl %ecx\n"
    "  call *%eax\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n"
    ".globl _EntryStack\n"
    "_EntryStack:\n"
    "  movl %esp, %eax\n"
    "  ret\n");

uint32_t stackAtEntry = 0;  // ESP mod 16 wanted at the entry of the run proc

uint32_t PadFor(uint32_t entry) {
    return (4u - entry) & 15u;
}

int32_t CallWithStackAtEntry(FilterRunProc proc, const FilterActivation* fa, const FilterCallbacks* ff) {
    return CallWithStackPad(proc, fa, ff, PadFor(stackAtEntry));
}

TEST(RunFilter, WorksWithTheStackAtAnyFourByteAlignment) {
    LoadedFilter loaded;
    ASSERT_TRUE(LoadWithInstance(&loaded));
    std::mt19937 rng(Seed() + 2);
    for (uint32_t entry : {0u, 4u, 8u, 12u}) {
        const uint32_t esp = static_cast<uint32_t>(CallWithStackPad(EntryStack, nullptr, nullptr, PadFor(entry)));
        ASSERT_EQ(esp % 16, entry) << "the thunk does not place the stack as asked";
        stackAtEntry = entry;
        for (int32_t width : {1, 8, 13, 33, 64, 720}) {
            CheckFrame(&loaded, &rng, width, 6, CallWithStackAtEntry,
                       "ESP at entry " + std::to_string(entry) + " mod 16");
            if (HasFatalFailure())
                return;
        }
    }
    Unload(&loaded);
}
#else
TEST(RunFilter, WorksWithTheStackAtAnyFourByteAlignment) {
    GTEST_SKIP() << "x64 callers keep the stack 16-byte aligned";
}
#endif

}  // namespace
