// The settings dialog: ConfigureFilter, the config proc of the definition record.
#ifndef FENDREL_DIALOG_DIALOG_H
#define FENDREL_DIALOG_DIALOG_H

#include "host/vdfilter.h"

// Runs dialog template 101 modally over parent, editing the instance's settings
// in place. Returns 0 after OK, 1 after Cancel, -1 when the dialog cannot be
// created (for instance when the host has not registered the trackbar class).
int32_t VDAPI ConfigureFilter(FilterActivation* fa, const FilterCallbacks* ff, WindowHandle parent);

#endif
