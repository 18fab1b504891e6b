// The threshold as users set it: its default, and the range of the sliders
// (the dialog's trackbar and the frei0r parameter) that set it.
#ifndef FENDREL_KERNEL_THRESHOLD_H
#define FENDREL_KERNEL_THRESHOLD_H

enum : int {
    kDefaultThreshold = 150,
    kThresholdSliderMax = 300,  // the sliders run from 0 to this
};

#endif
