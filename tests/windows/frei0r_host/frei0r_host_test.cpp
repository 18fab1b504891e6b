// A frei0r host of our own on Windows: loads fendrel.dll (the build's, or
// the one FENDREL_FREI0R_DLL names) by LoadLibraryW and GetProcAddress, as
// Shotcut, Kdenlive and FFmpeg on Windows do, and holds it
// to the native fendrel.so: the same description (FENDREL_NATIVE_DESCRIPTION,
// written by describe_effect from the .so), the same bytes of the frame
// table's frames (FENDREL_NATIVE_DIGESTS), and on every frame case of the
// check harness, out of place and in place, the plain form's bytes with the
// marker opaque, touching nothing outside its frames.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>

#include "tests/common/check_against_plain.h"
#include "tests/common/frei0r_effect.h"
#include "tools/cli/files.h"

namespace {

void* Lookup(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

class Frei0rDll : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* path = getenv("FENDREL_FREI0R_DLL") ? getenv("FENDREL_FREI0R_DLL") : FENDREL_FREI0R_DLL_PATH;
        wchar_t fullPath[MAX_PATH];
        const DWORD length = GetFullPathNameW(Widen(path).c_str(), MAX_PATH, fullPath, nullptr);
        ASSERT_TRUE(length > 0 && length < MAX_PATH) << path;
        library_ = LoadLibraryW(fullPath);
        ASSERT_NE(library_, nullptr) << path << ": Windows error " << GetLastError();
        const char* missing = ResolveFrei0rEffect(Lookup, library_, &effect_);
        ASSERT_EQ(missing, nullptr) << "no export " << missing;
        ASSERT_EQ(effect_.init(), 1);
    }
    static void TearDownTestSuite() {
        if (library_) {
            if (effect_.deinit)
                effect_.deinit();
            FreeLibrary(library_);
        }
    }
    void SetUp() override {
        ASSERT_NE(effect_.update, nullptr) << "the DLL did not load";
    }

    static HMODULE library_;
    static Frei0rEffect effect_;
};

HMODULE Frei0rDll::library_ = nullptr;
Frei0rEffect Frei0rDll::effect_ = {};

// The file an environment variable names, whole; false if it cannot be read.
bool ReadNamedFile(const char* variable, std::string* text) {
    const char* path = getenv(variable);
    if (!path)
        return false;
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    fclose(file);
    return true;
}

// Success where the two texts are the same, else the first line that differs.
::testing::AssertionResult SameLines(const std::string& dll, const std::string& native) {
    if (dll == native)
        return ::testing::AssertionSuccess();
    std::istringstream a(dll), b(native);
    std::string lineA, lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB)
            break;
        if (lineA != lineB || moreA != moreB)
            return ::testing::AssertionFailure() << "line " << line << ":\n  fendrel.dll: "
                                                 << (moreA ? lineA : "(no more lines)") << "\n  fendrel.so:  "
                                                 << (moreB ? lineB : "(no more lines)");
    }
    return ::testing::AssertionFailure() << "the texts differ in their line ends";
}

TEST_F(Frei0rDll, DescribesItselfAsTheNativeEffect) {
    std::string native;
    ASSERT_TRUE(ReadNamedFile("FENDREL_NATIVE_DESCRIPTION", &native))
        << "FENDREL_NATIVE_DESCRIPTION names no readable file";
    EXPECT_TRUE(SameLines(DescribeFrei0rEffect(effect_), native));
}

TEST_F(Frei0rDll, GivesTheNativeEffectsBytes) {
    std::string native;
    ASSERT_TRUE(ReadNamedFile("FENDREL_NATIVE_DIGESTS", &native)) << "FENDREL_NATIVE_DIGESTS names no readable file";
    EXPECT_TRUE(SameLines(Frei0rFrameDigests(effect_), native));
}

// A case's frame through the effect, in frames of frei0r's own, packed
// top-down with the kernel's row 0 at the bottom, placed against pages with
// no access; the result goes back into the case's destination. As a host
// does, it keeps the instance (and the frames) from frame to frame while the
// size stays, and sets the parameters before each. Returns 1 when the effect
// wrote outside its output frame or changed its input (out of place), 2 when
// it took no instance of the size, 0 otherwise.
struct Frei0rRun {
    const Frei0rEffect* effect;
    bool inPlace;
    bool placed;
    PlacedFrame in, out;
    f0r_instance_t instance;
};

void EndFrei0rRun(Frei0rRun* run) {
    if (!run->placed)
        return;
    Release(&run->in);
    Release(&run->out);
    if (run->instance)
        run->effect->destruct(run->instance);
    run->placed = false;
}

void PlaceFrei0rFrames(Frei0rRun* run, int32_t width, int32_t height) {
    if (run->placed && run->in.width == width && run->in.height == height)
        return;
    EndFrei0rRun(run);
    const Layout packed = {0, false, kNoFence, 0, 0};
    Place(&run->in, packed, false, width, height);
    Place(&run->out, packed, true, width, height);
    run->instance = run->effect->construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
    run->placed = true;
}

int32_t RunThroughFrei0r(void* context, const FrameCall& c) {
    Frei0rRun* run = static_cast<Frei0rRun*>(context);
    PlaceFrei0rFrames(run, c.width, c.height);
    PlacedFrame& in = run->in;
    PlacedFrame& result = run->inPlace ? run->in : run->out;
    const ptrdiff_t stride = c.width + c.modulo / 4;
    for (int32_t y = 0; y < c.height; ++y)
        memcpy(PixelAddress(in, 0, c.height - 1 - y), c.src + y * stride, 4 * static_cast<size_t>(c.width));
    KeepPristine(&in);
    Restore(&run->out);
    f0r_instance_t instance = run->instance;
    int32_t status = instance ? 0 : 2;
    if (instance) {
        SetFrei0rDouble(*run->effect, instance, 0, Frei0rThresholdValue(c.threshold));
        SetFrei0rDouble(*run->effect, instance, 1, c.showUnprocessed ? 1.0 : 0.0);
        run->effect->update(instance, 0.0, PixelsOf(in), PixelsOf(result));
    }
    if (FirstDamagedGuard(result) >= 0 || FirstChangeOutsideSpans(result) >= 0 ||
        (!run->inPlace && (!SpansPristine(in) || FirstChangeOutsideSpans(in) >= 0)))
        status = 1;
    for (int32_t y = 0; y < c.height; ++y)
        memcpy(c.dst + y * stride, PixelAddress(result, 0, c.height - 1 - y), 4 * static_cast<size_t>(c.width));
    return status;
}

TEST_F(Frei0rDll, MatchesThePlainFormOnEveryFrameCase) {
    for (bool inPlace : {false, true}) {
        Frei0rRun run = {&effect_, inPlace, false, {}, {}, nullptr};
        FrameSubject subject = {inPlace ? "fendrel.dll in place" : "fendrel.dll", &run, RunThroughFrei0r};
        subject.opaqueMarkers = true;
        EXPECT_TRUE(CheckEveryCase(subject, 20270103u));
        EndFrei0rRun(&run);
    }
}

}  // namespace
