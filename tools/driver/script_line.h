// Saved script lines such as "Config(100)" replayed on an instance as the host
// replays them: the line taken apart (tools/cli/script_call.h), the function
// found by name and argument signature in the filter's script function table,
// and called with the line's integers.
#ifndef FENDREL_TOOLS_DRIVER_SCRIPT_LINE_H
#define FENDREL_TOOLS_DRIVER_SCRIPT_LINE_H

#include <stddef.h>

#include "tools/driver/instance.h"

// Returns false (with a reason in error) for a line that does not parse or
// that no function of the filter takes; nothing is called then.
bool ReplayScriptLine(HostFilter* host, HostInstance* instance, const char* line, char* error,
                      size_t errorSize);

#endif
