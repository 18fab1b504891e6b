// fendrel.so as a frei0r host loads it: dlopen and the f0r_ functions only.
// Each output is checked against the plain form of the kernel over the same
// frame seen from its last row up, as VirtualDub hands a filter its frames.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <math.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "frei0r/band_pool.h"
#include "kernel/kernel.h"
#include "tests/common/check_against_plain.h"
#include "tests/common/frei0r_effect.h"
#include "tests/frei0r/process_threads.h"

namespace {

void* Lookup(void* library, const char* name) {
    return dlsym(library, name);
}

class Frei0rTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = dlopen(FENDREL_FREI0R_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        const char* missing = ResolveFrei0rEffect(Lookup, library_, &plugin_);
        ASSERT_EQ(missing, nullptr) << missing;
        ASSERT_EQ(plugin_.init(), 1);
    }
    static void TearDownTestSuite() {
        if (library_) {
            if (plugin_.deinit)
                plugin_.deinit();
            dlclose(library_);
        }
    }
    void SetUp() override {
        ASSERT_NE(plugin_.update, nullptr) << "the plug-in did not load";
    }

    static void SetDouble(f0r_instance_t instance, int index, double value) {
        SetFrei0rDouble(plugin_, instance, index, value);
    }
    static double GetDouble(f0r_instance_t instance, int index) {
        double value = -12345.0;
        plugin_.getParam(instance, &value, index);
        return value;
    }

    static void* library_;
    static Frei0rEffect plugin_;
};

void* Frei0rTest::library_ = nullptr;
Frei0rEffect Frei0rTest::plugin_ = {};

typedef std::vector<uint32_t> Pixels;

// The plain kernel over a top-down frame, from its last row up, with the
// marker opaque; a frame of one row is copied through.
Pixels Reference(const Pixels& src, int32_t width, int32_t height, int32_t threshold,
                 int32_t showUnprocessed) {
    Pixels dst = src;
    const ptrdiff_t last = static_cast<ptrdiff_t>(height - 1) * width;
    const ptrdiff_t modulo = -8 * static_cast<ptrdiff_t>(width);
    DeinterlaceFrame(src.data() + last, dst.data() + last, width, height, modulo, threshold, showUnprocessed,
                     RowPairPlain);
    if (showUnprocessed)
        MakeMarkersOpaque(src.data() + last, dst.data() + last, width, height, modulo, threshold, 0,
                          RowPairCount(height));
    return dst;
}

// A combed frame: two pictures woven row by row.
Pixels CombedFrame(int32_t width, int32_t height, uint32_t seed) {
    CaseRandom r = {seed};
    return RandomImage(&r, kCombed, width, height).pixels;
}

TEST_F(Frei0rTest, DescribesAFilterOnBgraWithItsTwoParameters) {
    f0r_plugin_info_t info;
    memset(&info, 0, sizeof info);
    plugin_.getPluginInfo(&info);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_BGRA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.major_version, FENDREL_VERSION_MAJOR);  // the project's version
    EXPECT_EQ(info.minor_version, FENDREL_VERSION_MINOR);
    EXPECT_EQ(info.num_params, 2);
    ASSERT_NE(info.name, nullptr);
    ASSERT_NE(info.explanation, nullptr);
    // As the stock effects have them: a team for the author, not the
    // effect's own name, and a short explanation (the long advice is in the
    // docs, which hosts do not show).
    ASSERT_NE(info.author, nullptr);
    EXPECT_STRNE(info.author, info.name);
    EXPECT_LE(strlen(info.explanation), 100u);

    const struct { const char* name; int type; } params[] = {
        {"threshold", F0R_PARAM_DOUBLE},
        {"show not processed area", F0R_PARAM_BOOL},
    };
    for (int i = 0; i < 2; ++i) {
        f0r_param_info_t p = {nullptr, -1, nullptr};
        plugin_.getParamInfo(&p, i);
        ASSERT_NE(p.name, nullptr);
        EXPECT_STREQ(p.name, params[i].name);
        EXPECT_EQ(p.type, params[i].type);
        ASSERT_NE(p.explanation, nullptr);
        EXPECT_GT(strlen(p.explanation), 20u);
        EXPECT_LE(strlen(p.explanation), 120u) << "one sentence";
    }
    // An index the plug-in does not have leaves the record alone.
    f0r_param_info_t none = {"unchanged", 7, nullptr};
    plugin_.getParamInfo(&none, 2);
    plugin_.getParamInfo(&none, -1);
    EXPECT_STREQ(none.name, "unchanged");
    EXPECT_EQ(none.type, 7);
}

TEST_F(Frei0rTest, StartsAtTheDefaultThresholdWithTheViewOff) {
    f0r_instance_t instance = plugin_.construct(16, 8);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(GetDouble(instance, 0), kDefaultThresholdValue);
    EXPECT_EQ(GetDouble(instance, 1), 0.0);
    const Pixels src = CombedFrame(16, 8, 1);
    Pixels out(src.size(), 0xDEADBEEFu);
    plugin_.update(instance, 0.0, src.data(), out.data());
    EXPECT_EQ(out, Reference(src, 16, 8, kDefaultThreshold, 0));
    plugin_.destruct(instance);
}

// A pixel whose luma weight is y (0 to 2550).
uint32_t PixelWithLuma(int y) {
    const int g = y / 6 < 255 ? y / 6 : 255;
    y -= 6 * g;
    const int r = y / 3 < 255 ? y / 3 : 255;
    y -= 3 * r;
    return static_cast<uint32_t>(y) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16;
}

// Four rows whose rebuilt row (the second from the bottom, as the kernel sees
// the frame from the bottom up) has comb measures threshold - 1, threshold and
// threshold + 1, kept inside 0 to 5100: it tells a threshold from its
// neighbours.
Pixels ThresholdProbe(int64_t threshold) {
    const int32_t width = 3;
    Pixels frame(4 * width, 0);
    for (int32_t x = 0; x < width; ++x) {
        int64_t m = threshold - 1 + x;
        m = m < 0 ? 0 : m > 5100 ? 5100 : m;
        const int half = static_cast<int>(m / 2);
        frame[3 * width + x] = PixelWithLuma(half);                        // upper, the bottom row
        frame[1 * width + x] = PixelWithLuma(static_cast<int>(m) - half);  // lower
    }
    return frame;
}

// The value reaches the kernel as ThresholdFromValue maps it
// (tests/native/controls_test.cpp has the mapping's table): one value of
// each of its ranges, each told from its neighbours by the probe.
TEST_F(Frei0rTest, MapsTheValueToTheThreshold) {
    const double values[] = {
        0.0, kDefaultThresholdValue, 1.0, 0.3, -0.01, -1.0, -1e7,    // the slider and below it
        nextafter(1.0, 2.0), 1.5, 149.6, 5101.0, 3e9,                // above 1: the threshold itself
        NAN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::max(),
    };
    f0r_instance_t instance = plugin_.construct(3, 4);
    ASSERT_NE(instance, nullptr);
    for (const double value : values) {
        const int32_t threshold = ThresholdFromValue(value);
        SCOPED_TRACE(testing::Message() << "value " << value << ", threshold " << threshold);
        SetDouble(instance, 0, value);
        const Pixels probe = ThresholdProbe(threshold);
        for (int32_t show = 0; show <= 1; ++show) {
            SetDouble(instance, 1, show);
            Pixels out(probe.size(), 0xDEADBEEFu);
            plugin_.update(instance, 0.0, probe.data(), out.data());
            EXPECT_EQ(out, Reference(probe, 3, 4, threshold, show)) << "view " << show;
            // Unprocessed pixels show as the marker: the probe tells the
            // threshold from its neighbours.
            if (show && threshold > 0 && threshold < 5100) {
                EXPECT_NE(out, Reference(probe, 3, 4, threshold - 1, show));
                EXPECT_NE(out, Reference(probe, 3, 4, threshold + 1, show));
            }
        }
        // Read back as set (NaN as the default), so that a host that sets
        // what it read keeps the threshold.
        const double expected = isnan(value) ? kDefaultThresholdValue : value;
        EXPECT_EQ(GetDouble(instance, 0), expected);
        SetDouble(instance, 0, GetDouble(instance, 0));
        SetDouble(instance, 1, 1);
        Pixels out(probe.size(), 0xDEADBEEFu);
        plugin_.update(instance, 0.0, probe.data(), out.data());
        EXPECT_EQ(out, Reference(probe, 3, 4, threshold, 1)) << "set again as read";
    }
    plugin_.destruct(instance);
}

// The view option as BoolFromValue maps it, read back as frei0r's 0 or 1.
TEST_F(Frei0rTest, ReadsTheViewOptionAsFrei0rBool) {
    const double values[] = {0.0, 0.49, kBoolTrueFrom, 1.0, 7.0, -1.0, NAN};
    f0r_instance_t instance = plugin_.construct(3, 4);
    ASSERT_NE(instance, nullptr);
    const Pixels probe = ThresholdProbe(kDefaultThreshold);
    for (const double value : values) {
        const int32_t on = BoolFromValue(value);
        SetDouble(instance, 1, value);
        EXPECT_EQ(GetDouble(instance, 1), on ? 1.0 : 0.0) << value;
        Pixels out(probe.size(), 0);
        plugin_.update(instance, 0.0, probe.data(), out.data());
        EXPECT_EQ(out, Reference(probe, 3, 4, kDefaultThreshold, on)) << value;
    }
    plugin_.destruct(instance);
}

// frei0r hosts blend by the fourth byte: the marker is opaque blue, and
// every other pixel keeps the fourth byte the frame had, as with the view off.
TEST_F(Frei0rTest, PaintsTheMarkerOpaqueAndKeepsTheOtherPixelsAlpha) {
    const int32_t width = 64, height = 9;
    f0r_instance_t instance = plugin_.construct(width, height);
    ASSERT_NE(instance, nullptr);
    Pixels src = CombedFrame(width, height, 5);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (src[i] & 0x00FFFFFFu) | static_cast<uint32_t>(i * 37 % 255) << 24;  // no opaque pixel
    Pixels off(src.size()), on(src.size());
    plugin_.update(instance, 0.0, src.data(), off.data());
    SetDouble(instance, 1, 1.0);
    plugin_.update(instance, 0.0, src.data(), on.data());
    size_t marked = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        if (on[i] != off[i]) {
            EXPECT_EQ(on[i], 0xFF0000FFu) << "pixel " << i;
            ++marked;
        }
    }
    EXPECT_GT(marked, 0u);
    EXPECT_LT(marked, src.size() / 2);
    plugin_.destruct(instance);
}

TEST_F(Frei0rTest, IgnoresParametersItDoesNotHave) {
    f0r_instance_t instance = plugin_.construct(3, 4);
    ASSERT_NE(instance, nullptr);
    SetDouble(instance, 2, 0.0);
    SetDouble(instance, -1, 0.0);
    plugin_.setParam(instance, nullptr, 0);
    double untouched = 42.0;
    plugin_.getParam(instance, &untouched, 2);
    EXPECT_EQ(untouched, 42.0);
    plugin_.getParam(instance, nullptr, 0);
    EXPECT_EQ(GetDouble(instance, 0), kDefaultThresholdValue);
    EXPECT_EQ(GetDouble(instance, 1), 0.0);
    plugin_.destruct(instance);
}

// The picture's rows from the top: a, b, c, d. The kernel sees d, c, b, a;
// it keeps d and b, rebuilds c from them, and its last two rows are b: so
// the top two rows are b, the third is rebuilt and the bottom one is d.
TEST_F(Frei0rTest, KeepsTheRowsVirtualDubKeepsOfThePicture) {
    const uint32_t a = Grey(255, 0x55), b = Grey(100, 0x10), c = Grey(200, 0), d = Grey(50, 0x21);
    const Pixels src = {a, b, c, d};
    f0r_instance_t instance = plugin_.construct(1, 4);
    ASSERT_NE(instance, nullptr);
    SetDouble(instance, 0, -1.0);
    Pixels out(4, 0xDEADBEEFu);
    plugin_.update(instance, 0.0, src.data(), out.data());
    const Pixels expected = {b, b, Grey(75, 0x18), d};
    EXPECT_EQ(out, expected);
    plugin_.destruct(instance);
}

// Every size from one pixel up, including sizes frei0r itself would not pass
// (not multiples of 8) and frames at 4-byte misalignment: every output pixel
// is written, nothing outside either frame is touched.
TEST_F(Frei0rTest, WritesEveryPixelOfAnySizeAndNothingElse) {
    const struct { int32_t width, height; } sizes[] = {
        {1, 1}, {7, 1}, {1, 2}, {2, 2}, {1, 3}, {3, 5}, {8, 8}, {9, 7}, {31, 4}, {721, 577}, {33, 1},
    };
    // Rows end to end, as frei0r frames are, at 4-byte misalignments.
    const Layout layout = {0, false, kNoFence, 1, 3};
    CaseRandom r = {7};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        PlacedFrame in, out;
        Place(&in, layout, false, s.width, s.height);
        Place(&out, layout, true, s.width, s.height);
        const Image src = RandomImage(&r, kCombed, s.width, s.height);
        PutImage(&in, src);
        f0r_instance_t instance = plugin_.construct(static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
        ASSERT_NE(instance, nullptr);
        SetDouble(instance, 0, -1.0);
        plugin_.update(instance, 0.0, PixelsOf(in), PixelsOf(out));
        plugin_.destruct(instance);
        const Pixels got = ImageOf(out).pixels;
        EXPECT_EQ(got, Reference(src.pixels, s.width, s.height, ThresholdFromValue(-1.0), 0));
        if (s.height == 1) {
            EXPECT_EQ(got, src.pixels);
        }
        EXPECT_EQ(FirstDamagedGuard(in), -1);
        EXPECT_EQ(FirstDamagedGuard(out), -1);
        EXPECT_EQ(ImageOf(in).pixels, src.pixels) << "the input changed";
        Release(&in);
        Release(&out);
    }
}

TEST_F(Frei0rTest, GivesTheSameFrameWhenInputAndOutputAreOneBuffer) {
    const struct { int32_t width, height; double threshold; } cases[] = {
        {64, 48, kDefaultThresholdValue}, {64, 48, -1.0}, {13, 7, -1.0}, {9, 1, 0.0}, {1, 2, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.threshold);
        f0r_instance_t instance = plugin_.construct(static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
        ASSERT_NE(instance, nullptr);
        SetDouble(instance, 0, c.threshold);
        const int32_t threshold = ThresholdFromValue(c.threshold);
        // Twice, with another frame the second time: the instance's own buffer
        // is reused.
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            const Pixels src = CombedFrame(c.width, c.height, seed);
            Pixels frame = src;
            plugin_.update(instance, 0.0, frame.data(), frame.data());
            EXPECT_EQ(frame, Reference(src, c.width, c.height, threshold, 0)) << "frame " << seed;
        }
        plugin_.destruct(instance);
    }
}

// FENDREL_THREADS set (or unset, for nullptr) for the life of a scope.
class ThreadsSetting {
public:
    explicit ThreadsSetting(const char* value) {
        const char* old = getenv("FENDREL_THREADS");
        had_ = old != nullptr;
        old_ = old ? old : "";
        if (value)
            setenv("FENDREL_THREADS", value, 1);
        else
            unsetenv("FENDREL_THREADS");
    }
    ~ThreadsSetting() {
        if (had_)
            setenv("FENDREL_THREADS", old_.c_str(), 1);
        else
            unsetenv("FENDREL_THREADS");
    }

private:
    bool had_;
    std::string old_;
};

// Frames large enough for bands run on threads of the instance's own, made
// when it is made and gone when it is destroyed; small frames and
// FENDREL_THREADS=1 start none. The bytes are the single-thread ones,
// between two buffers and in place.
TEST_F(Frei0rTest, SplitsLargeFramesIntoBandsOnThreadsThatEndWithTheInstance) {
    const struct { int32_t width, height; } sizes[] = {
        {1920, 1080}, {1281, 721}, {3840, 9}, {720, 576}, {64, 48}, {2000, 2},
    };
    const int before = ThreadsOfProcess();
    for (const auto& s : sizes) {
        for (double threshold : {kDefaultThresholdValue, -0.01}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at " << threshold);
            const Pixels src = CombedFrame(s.width, s.height, 5);
            Pixels single(src.size()), threaded(src.size()), inPlace = src;
            {
                ThreadsSetting one("1");
                f0r_instance_t instance = plugin_.construct(s.width, s.height);
                ASSERT_NE(instance, nullptr);
                EXPECT_EQ(ThreadsOfProcessOnceEnded(before), before);
                SetDouble(instance, 0, threshold);
                plugin_.update(instance, 0.0, src.data(), single.data());
                plugin_.destruct(instance);
            }
            {
                ThreadsSetting cores(nullptr);
                const int wanted = BandThreadsWanted();
                const int32_t bands = FrameBandCount(s.width, s.height, wanted, kLeastBandPixels);
                f0r_instance_t instance = plugin_.construct(s.width, s.height);
                ASSERT_NE(instance, nullptr);
                EXPECT_EQ(ThreadsOfProcess(), before + (bands < wanted ? bands : wanted) - 1) << bands << " bands";
                SetDouble(instance, 0, threshold);
                for (int frame = 0; frame < 3; ++frame)
                    plugin_.update(instance, 0.0, src.data(), threaded.data());
                plugin_.update(instance, 0.0, inPlace.data(), inPlace.data());
                plugin_.destruct(instance);
                EXPECT_EQ(ThreadsOfProcessOnceEnded(before), before);
            }
            EXPECT_EQ(single, Reference(src, s.width, s.height, ThresholdFromValue(threshold), 0));
            EXPECT_EQ(threaded, single);
            EXPECT_EQ(inPlace, single);
        }
    }
    plugin_.deinit();
    EXPECT_EQ(ThreadsOfProcessOnceEnded(before), before);
    plugin_.init();
}

// Instances on several threads at once, on frames too small for bands and on
// frames that each instance splits on a pool of its own.
TEST_F(Frei0rTest, RunsManyInstancesOnManyThreadsAtOnce) {
    for (const auto& size : {std::make_pair(320, 241), std::make_pair(1280, 720)}) {
        const int32_t width = size.first, height = size.second;
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const int kThreads = 8, kFrames = 6;
        std::vector<Pixels> frames;
        std::vector<std::vector<Pixels>> expected(2);
        for (int f = 0; f < kFrames; ++f) {
            frames.push_back(CombedFrame(width, height, 100 + f));
            expected[0].push_back(Reference(frames.back(), width, height, kDefaultThreshold, 0));
            expected[1].push_back(Reference(frames.back(), width, height, ThresholdFromValue(-0.01), 1));
        }
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Half the instances at another setting, so that settings kept
                // anywhere but in the instance would show.
                const int setting = t % 2;
                f0r_instance_t instance = plugin_.construct(width, height);
                if (!instance) {
                    mismatches[t] = -1;
                    return;
                }
                double value = setting ? -0.01 : kDefaultThresholdValue;
                plugin_.setParam(instance, &value, 0);
                value = setting;
                plugin_.setParam(instance, &value, 1);
                Pixels out(frames[0].size());
                for (int round = 0; round < 20; ++round) {
                    const int f = (round + t) % kFrames;
                    plugin_.update(instance, round, frames[f].data(), out.data());
                    mismatches[t] += out != expected[setting][f];
                }
                plugin_.destruct(instance);
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

// The widest row the kernel takes (tests/native/widest_row_test.cpp walks
// it) is the widest the plug-in accepts; a frame of three such rows is
// addressable on 64-bit.
TEST_F(Frei0rTest, RefusesSizesTheKernelCannotTake) {
    const unsigned widest = static_cast<unsigned>(kWidestRow);
    const struct { unsigned width, height; bool taken; } sizes[] = {
        {widest, 3, sizeof(void*) == 8}, {widest, 2, sizeof(void*) == 8},
        {widest + 1, 3, false},          {widest + 1, 1, false},
        {0x7FFFFFFFu, 3, false},         {0x80000000u, 2, false},
        {2, 0x80000000u, false},         {0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const auto& s : sizes) {
        f0r_instance_t instance = plugin_.construct(s.width, s.height);
        EXPECT_EQ(instance != nullptr, s.taken) << s.width << "x" << s.height;
        plugin_.destruct(instance);
    }
}

TEST_F(Frei0rTest, LeavesAnEmptyFrameAndMissingBuffersAlone) {
    f0r_instance_t instance = plugin_.construct(0, 0);
    ASSERT_NE(instance, nullptr);
    uint32_t pixel = 0x12345678u;
    plugin_.update(instance, 0.0, &pixel, &pixel);
    EXPECT_EQ(pixel, 0x12345678u);
    plugin_.destruct(instance);

    instance = plugin_.construct(4, 4);
    ASSERT_NE(instance, nullptr);
    Pixels frame(16, 7);
    plugin_.update(instance, 0.0, nullptr, frame.data());
    plugin_.update(instance, 0.0, frame.data(), nullptr);
    EXPECT_EQ(frame, Pixels(16, 7));
    plugin_.destruct(instance);
    plugin_.destruct(nullptr);
}

}  // namespace
