// RunFilter through the real DLL, whatever form of the kernel it selects,
// against the plain form linked into this program, on every case of the
// frame table (tests/common/frame_cases.h); frames it must leave alone; the
// processor state it leaves behind; and a misaligned stack.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "plugin/settings.h"
#include "tests/common/check_against_plain.h"
#include "tests/windows/test_host.h"

#if defined(_MSC_VER)
#include <immintrin.h>
#endif

namespace {

unsigned Seed() {
    const char* text = getenv("FENDREL_TEST_SEED");
    return text ? static_cast<unsigned>(strtoul(text, nullptr, 0)) : 20240611u;
}

typedef int32_t (*RunCall)(FilterRunProc proc, const FilterActivation* fa, const FilterCallbacks* ff);

int32_t CallDirectly(FilterRunProc proc, const FilterActivation* fa, const FilterCallbacks* ff) {
    return proc(fa, ff);
}

// The loaded DLL as a subject of the checks, called through `call`.
struct DllRun {
    TestHost* loaded;
    RunCall call;
    uint32_t calls;
};

// One frame through the DLL's run proc, with the settings in the instance
// data as the host keeps them; the instance data must come out unchanged.
// Now and then the destination bitmap's own size and modulo are other values:
// the kernel goes by the source's alone.
int32_t RunThroughDll(void* context, const FrameCall& c) {
    DllRun* dll = static_cast<DllRun*>(context);
    HostInstance& instance = dll->loaded->instance;
    FilterSettings* settings = SettingsOf(&instance.activation.record);
    settings->threshold = c.threshold;
    settings->showUnprocessed = c.showUnprocessed;
    settings->savedThreshold = static_cast<int32_t>(0x9E3779B9u * ++dll->calls);
    const std::vector<uint8_t> before(instance.data, instance.data + sizeof(FilterSettings));
    SetBitmap(&instance.src, const_cast<uint32_t*>(c.src), c.width, c.height, c.modulo);
    if (dll->calls % 3 == 0)
        SetBitmap(&instance.dst, c.dst, c.width / 2 + 3, c.height > 2 ? 1 : 9, c.modulo + 64);
    else
        SetBitmap(&instance.dst, c.dst, c.width, c.height, c.modulo);
    const int32_t result = dll->call(dll->loaded->host.definition.runProc, &instance.activation.record,
                                     &dll->loaded->host.callbacks.table);
    EXPECT_EQ(std::vector<uint8_t>(instance.data, instance.data + sizeof(FilterSettings)), before)
        << "instance data written";
    return result;
}

// Each test starts from the DLL loaded with one instance.
using RunFilter = LoadedFilterTest;

FrameSubject DllSubject(DllRun* dll, const std::string& name) {
    return FrameSubject{name, dll, RunThroughDll};
}

TEST_F(RunFilter, MatchesThePlainFormOnEveryFrameCase) {
    DllRun dll = {this, CallDirectly, 0};
    const unsigned seed = Seed();
    EXPECT_TRUE(CheckEveryCase(DllSubject(&dll, "seed " + std::to_string(seed) + " (FENDREL_TEST_SEED)"), seed));
}

// Frames outside what the kernel handles, a modulo that is not whole pixels
// among them, placed against pages with no access: nothing read past them,
// nothing written, result 0.
TEST_F(RunFilter, LeavesAloneWhatItDoesNotHandle) {
    DllRun dll = {this, CallDirectly, 0};
    for (const LeftAloneCase& c : kLeftAloneCases)
        EXPECT_TRUE(CheckLeftAlone(DllSubject(&dll, "RunFilter"), c));
}

// A few frame cases of the given sizes through the DLL, called through `call`.
::testing::AssertionResult CheckSizes(TestHost* loaded, RunCall call, CaseRandom* r, int32_t width,
                                      int32_t height, const std::string& label) {
    DllRun dll = {loaded, call, 0};
    const Layout layout = {static_cast<int32_t>(RandomBelow(r, 4)), RandomBelow(r, 2) == 0, kNoFence,
                           RandomBelow(r, 16), RandomBelow(r, 16)};
    const FrameCase c = {width, height, static_cast<FrameKind>(RandomBelow(r, kFrameKinds)), layout, true};
    return CheckAgainstPlain(DllSubject(&dll, label), c, r);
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

TEST_F(RunFilter, LeavesTheFpuClean) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    // The check itself: MMX use shows in the tag word until EMMS.
    unsigned tags = 0;
    __asm__ __volatile__("pxor %mm0, %mm0");  // no clobber: MMX is off for the compiler, and EMMS follows
    ASSERT_TRUE(ReadX87Tags(&tags));
    EXPECT_NE(tags, 0u) << "the tag word does not show MMX use";
    __asm__ __volatile__("emms");
#endif
    CaseRandom r = {Seed() + 1u};
    // Frames with and without row pairs, border-only and with interior columns.
    const struct { int32_t width, height; } sizes[] = {{0, 2}, {5, 2}, {3, 9}, {16, 2}, {16, 9}, {64, 30}};
    for (const auto& size : sizes) {
        for (int round = 0; round < 4; ++round) {
            EXPECT_TRUE(CheckSizes(this, CallDirectly, &r, size.width, size.height, "fpu"));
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
    SetBitmap(&instance.src, nullptr, 8, 1, 0);
    SetBitmap(&instance.dst, nullptr, 8, 1, 0);
    EXPECT_EQ(host.definition.runProc(&instance.activation.record,
                                             &host.callbacks.table),
              0);
    unsigned after = 0;
    ASSERT_TRUE(ReadX87Tags(&after));
    EXPECT_EQ(after, 0u);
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

TEST_F(RunFilter, WorksWithTheStackAtAnyFourByteAlignment) {
    CaseRandom r = {Seed() + 2u};
    for (uint32_t entry : {0u, 4u, 8u, 12u}) {
        const uint32_t esp = static_cast<uint32_t>(CallWithStackPad(EntryStack, nullptr, nullptr, PadFor(entry)));
        ASSERT_EQ(esp % 16, entry) << "the thunk does not place the stack as asked";
        stackAtEntry = entry;
        for (int32_t width : {1, 8, 13, 33, 64, 720})
            ASSERT_TRUE(CheckSizes(this, CallWithStackAtEntry, &r, width, 6,
                                   "ESP at entry " + std::to_string(entry) + " mod 16"));
    }
}
#else
// The name says why it is skipped, since ctest's summary shows names only.
TEST(RunFilterStack, NotVariedOnX64WhereEveryCallerKeepsIt16ByteAligned) {
    GTEST_SKIP() << "x64 callers keep the stack 16-byte aligned";
}
#endif

}  // namespace
