// The filter filterhost runs: the library loaded as the host loads it, its
// instance, the saved script lines replayed on it, and what the host shows of
// it (its name, its list text and its script line).
#ifndef FENDREL_TOOLS_FILTERHOST_FILTER_H
#define FENDREL_TOOLS_FILTERHOST_FILTER_H

#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"
#include "tools/filterhost/options.h"

// Returns 0, or 1 with the message printed; UnloadFilter (instance.h)
// releases what it loaded.
int LoadFilter(const Options& options, HostFilter* host, HostInstance* instance);

#endif
