// A saved script line such as "Config(100)" taken apart as the host reads
// it: the function's name and its integer arguments. Portable: the host-side
// driver replays the call (tools/driver/script_line.h).
#ifndef FENDREL_TOOLS_CLI_SCRIPT_CALL_H
#define FENDREL_TOOLS_CLI_SCRIPT_CALL_H

#include <stddef.h>
#include <stdint.h>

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

#endif
