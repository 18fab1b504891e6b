// The range of the dialog's threshold slider. The frei0r plug-in's slider
// covers the same range (its 0 to 1 stands for these ends), so this header
// includes nothing and builds natively too.
#ifndef FENDREL_DIALOG_SLIDER_RANGE_H
#define FENDREL_DIALOG_SLIDER_RANGE_H

enum : int {
    kThresholdSliderMin = 0,
    kThresholdSliderMax = 300,
};

#endif
