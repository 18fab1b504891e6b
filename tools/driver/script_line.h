// Saved script lines such as "Config(100)" replayed on an instance as the host
// replays them: the line taken apart, the function found by name and argument
// signature in the filter's script function table, and called with the
// line's integers.
#ifndef FENDREL_TOOLS_DRIVER_SCRIPT_LINE_H
#define FENDREL_TOOLS_DRIVER_SCRIPT_LINE_H

#include <stddef.h>
#include <stdint.h>

#include "host/vdfilter.h"
#include "tools/driver/instance.h"

enum { kMaxScriptArguments = 16 };

// A script line taken apart: Name(integer, ...).
struct ScriptCall {
    const char* name;                   // in the line, nameLength characters
    size_t nameLength;
    int32_t values[kMaxScriptArguments];
    int argc;
};

// Name(arg, ...) with optional blanks and an optional closing ';', each
// argument a 32-bit signed integer, as Config(100) or as a saved script's
// whole line, VirtualDub.video.filters.instance[0].Config(100);. Returns
// false for anything else, with a reason in error that names the character
// where the line goes wrong, or the argument that is not an integer.
bool ParseScriptLine(const char* line, ScriptCall* call, char* error, size_t errorSize);

// The entry of the filter's script function table that takes the call: its
// name, and one integer per argument. Null (with a reason in error) when no
// function of the filter has that name and argument list.
const ScriptFunctionEntry* FindScriptFunction(const FilterDefinition& definition, const ScriptCall& call,
                                              char* error, size_t errorSize);

// Calls the entry with the call's integers as the host's script values.
void CallScriptFunction(const ScriptFunctionEntry& entry, HostInstance* instance, const ScriptCall& call);

// The three steps: returns false (with a reason in error) for a line that
// does not parse or that no function of the filter takes; nothing is called
// then.
bool ReplayScriptLine(HostFilter* host, HostInstance* instance, const char* line, char* error,
                      size_t errorSize);

#endif
