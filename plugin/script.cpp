// What the host shows beside the filter's name, and how it saves and restores
// the threshold: the script line "Config(N)" and the script function Config.
#include "plugin/script.h"

#include <stdio.h>
#include <string.h>

#include "plugin/settings.h"

static const ScriptFunctionEntry scriptFunctions[] = {
    {ScriptConfig, "Config", "0i"},
    {nullptr, nullptr, nullptr},
};

const ScriptObject scriptObject = {nullptr, scriptFunctions, nullptr};

// The host's buffer has no size; the text never needs more than 29 bytes.
void VDAPI DescribeFilter(const FilterActivation* fa, const FilterCallbacks*, char* buffer) {
    sprintf(buffer, " ( threshold - %d )", static_cast<int>(SettingsOf(fa)->threshold));
}

// Writes the whole line and its zero byte when they fit in size bytes. When
// they do not, a buffer of at least one byte gets an empty line rather than a
// cut-off command; a size of zero or less gets nothing. Always reports success.
bool VDAPI WriteScriptLine(FilterActivation* fa, const FilterCallbacks*, char* buffer, int32_t size) {
    char line[32];
    int length = sprintf(line, "Config(%d)", static_cast<int>(SettingsOf(fa)->threshold));
    if (size <= 0)
        return true;
    if (length >= 0 && length < size)
        memcpy(buffer, line, static_cast<size_t>(length) + 1);
    else
        buffer[0] = '\0';
    return true;
}

// Config(N): store N as the threshold, unchanged.
void VDAPI ScriptConfig(void*, void* activation, ScriptValue* argv, int32_t) {
    SettingsOf(static_cast<FilterActivation*>(activation))->threshold = argv[0].value.i;
}
