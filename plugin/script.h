// List text, script line and the "Config" script function.
#ifndef FENDREL_PLUGIN_SCRIPT_H
#define FENDREL_PLUGIN_SCRIPT_H

#include "host/vdfilter.h"

void VDAPI DescribeFilter(const FilterActivation* fa, const FilterCallbacks* ff, char* buffer);
bool VDAPI WriteScriptLine(FilterActivation* fa, const FilterCallbacks* ff, char* buffer, int32_t size);
void VDAPI ScriptConfig(void* interpreter, void* activation, ScriptValue* argv, int32_t argc);

extern const ScriptObject scriptObject;

#endif
