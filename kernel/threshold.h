// The threshold a filter instance starts with.
#ifndef FENDREL_KERNEL_THRESHOLD_H
#define FENDREL_KERNEL_THRESHOLD_H

enum : int {
    kDefaultThreshold = 150,
};

#endif
