// How the numbers hosts hand over become the filter's settings.
#include "controls/controls.h"

#include <math.h>

int32_t ThresholdFromNumber(double number) {
    if (isnan(number))
        return kDefaultThreshold;
    const double rounded = round(number);
    // Both limits are tested before the cast, since converting a double outside the int32_t range
    // is undefined; infinities end here too.
    if (rounded >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (rounded <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

int32_t ThresholdFromValue(double value) {
    // NaN fails the comparison and stays NaN through the product, so it ends as the default; 1.0
    // gives kThresholdSliderMax, 1.5 gives 2.
    return ThresholdFromNumber(value > 1.0 ? value : value * kThresholdSliderMax);
}

int32_t BoolFromValue(double value) {
    return value >= kBoolTrueFrom ? 1 : 0;
}
