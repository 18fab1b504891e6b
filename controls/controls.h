// The filter's user-facing controls, as every host shows them: the
// threshold's default and the dialog slider's range, and how the numbers a
// host hands over (frei0r's doubles, MLT's properties) become settings.
// The numbers themselves are set once, beside the version in the top
// CMakeLists.txt, which also writes them into the editors' descriptions.
// Portable: every side includes it, natively and for Windows.
#ifndef FENDREL_CONTROLS_CONTROLS_H
#define FENDREL_CONTROLS_CONTROLS_H

#include <stdint.h>

enum : int32_t {
    // The threshold a filter instance starts with.
    kDefaultThreshold = FENDREL_DEFAULT_THRESHOLD,
    // The dialog slider's range; frei0r's 0 to 1 stands for its ends.
    kThresholdSliderMin = FENDREL_THRESHOLD_SLIDER_MIN,
    kThresholdSliderMax = FENDREL_THRESHOLD_SLIDER_MAX,
};

static_assert(kThresholdSliderMin == 0, "frei0r's value 0 stands for the slider's start");
static_assert(kThresholdSliderMin <= kDefaultThreshold && kDefaultThreshold <= kThresholdSliderMax,
              "the default lies on the slider");

// The default as frei0r's double: the default over the slider's maximum.
constexpr double kDefaultThresholdValue = static_cast<double>(kDefaultThreshold) / kThresholdSliderMax;

// frei0r's bool: a value from this one up is true.
constexpr double kBoolTrueFrom = FENDREL_BOOL_TRUE_FROM;

// A threshold in the dialog's units given as a double (an MLT property, a
// command-line number): rounded, clamped to the 32-bit range; NaN is the
// default.
int32_t ThresholdFromNumber(double number);

// frei0r's double for the threshold: 0 to 1 is the slider (value x
// kThresholdSliderMax), a value above 1 the threshold itself, so that the
// numbers the dialog and a saved script give (150) work where a host lets
// them through. NaN is the default.
int32_t ThresholdFromValue(double value);

// frei0r's bool: kBoolTrueFrom and above is true; NaN is false.
int32_t BoolFromValue(double value);

#endif
