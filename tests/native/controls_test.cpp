// The mappings of controls/: the numbers hosts hand over (frei0r's doubles,
// MLT's properties, the command line's numbers) as the filter's settings.
// The frei0r plug-in's test checks that it applies them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <limits>

#include "controls/controls.h"

namespace {

const double kHuge = std::numeric_limits<double>::max();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Controls, TheDefaultValueIsTheDefaultOnTheSlider) {
    EXPECT_EQ(ThresholdFromValue(kDefaultThresholdValue), kDefaultThreshold);
    EXPECT_EQ(ThresholdFromValue(0.0), kThresholdSliderMin);
    EXPECT_EQ(ThresholdFromValue(1.0), kThresholdSliderMax);
}

// A number in the dialog's units: rounded half away from zero and clamped to
// the 32-bit range; NaN is the default.
TEST(Controls, ThresholdFromNumberRoundsAndClamps) {
    const struct { double number; int32_t threshold; } cases[] = {
        {0.0, 0},           {-0.0, 0},          {0.4, 0},           {0.5, 1},
        {1.0, 1},           {149.6, 150},       {150.0, 150},       {300.0, 300},
        {-0.5, -1},         {-1.0, -1},         {-2.5, -3},         {5101.0, 5101},
        {2147483646.4, 2147483646},             {2147483647.0, INT32_MAX},
        {2147483647.5, INT32_MAX},              {3e9, INT32_MAX},
        {-2147483648.0, INT32_MIN},             {-2147483648.6, INT32_MIN},
        {-3e9, INT32_MIN},  {kHuge, INT32_MAX}, {-kHuge, INT32_MIN},
        {kInf, INT32_MAX},  {-kInf, INT32_MIN}, {NAN, kDefaultThreshold},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdFromNumber(c.number), c.threshold) << c.number;
}

// Up to 1 the value is the slider's (value x kThresholdSliderMax, rounded);
// above 1 it is the threshold itself, so that 150 means 150 as in the dialog
// and a saved script.
TEST(Controls, ThresholdFromValueIsTheSliderUpToOneAndTheThresholdAbove) {
    const double aboveOne = nextafter(1.0, 2.0);
    const int32_t max = kThresholdSliderMax;
    const double step = 1.0 / max;  // one step of the slider
    const struct { double value; int32_t threshold; } cases[] = {
        // The slider and below it.
        {0.0, 0},                 {1.0, max},               {0.5 * step, 1},
        {(max / 2) * step, max / 2},                        {(max / 4 + 0.4) * step, max / 4},
        {(max / 4 + 0.6) * step, max / 4 + 1},              {1.0 - 0.3 * step, max},
        {-0.0001, 0},             {-3 * step, -3},          {-1.0, -max},
        {-150.0, -150 * max},     {-1e7, INT32_MIN},
        // Above 1: the threshold itself.
        {aboveOne, 1},     {1.4, 1},           {1.5, 2},            {2.0, 2},
        {17.0, 17},        {150.0, 150},       {149.6, 150},        {300.0, 300},
        {5100.0, 5100},    {5101.0, 5101},     {2147483647.0, INT32_MAX}, {3e9, INT32_MAX},
        // Neither.
        {NAN, kDefaultThreshold},              {kHuge, INT32_MAX},  {-kHuge, INT32_MIN},
        {kInf, INT32_MAX}, {-kInf, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdFromValue(c.value), c.threshold) << c.value;
}

// frei0r's bool: from kBoolTrueFrom (0.5) up is true; NaN is false.
TEST(Controls, BoolFromValueIsTrueFromTheHalf) {
    const double belowHalf = nextafter(kBoolTrueFrom, 0.0);
    const struct { double value; int32_t on; } cases[] = {
        {0.0, 0}, {0.49, 0}, {belowHalf, 0}, {kBoolTrueFrom, 1}, {1.0, 1}, {7.0, 1},
        {-1.0, 0}, {kInf, 1}, {-kInf, 0}, {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoolFromValue(c.value), c.on) << c.value;
}

}  // namespace
