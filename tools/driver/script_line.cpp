// Saved script lines replayed as the host replays them.
#include "tools/driver/script_line.h"

#include <stdio.h>
#include <string.h>

#include "tools/cli/script_call.h"

// The kind the host gives an integer script value.
enum { kScriptValueInt = 1 };

// The entry of the filter's script function table that takes the call: its
// name, and one integer per argument. Null (with a reason in error) when no
// function of the filter has that name and argument list.
static const ScriptFunctionEntry* FindScriptFunction(const FilterDefinition& definition, const ScriptCall& call,
                                                     char* error, size_t errorSize) {
    // The signature is the result kind, then one 'i' per integer argument.
    char signature[kMaxScriptArguments + 1];
    for (int i = 0; i < call.argc; ++i)
        signature[i] = 'i';
    signature[call.argc] = '\0';

    const ScriptObject* object = definition.scriptObject;
    const ScriptFunctionEntry* entry = object ? object->functions : nullptr;
    bool nameFound = false;
    for (; entry && (entry->function || entry->name || entry->signature); ++entry) {
        if (!entry->name || strlen(entry->name) != call.nameLength ||
            strncmp(entry->name, call.name, call.nameLength) != 0)
            continue;
        nameFound = true;
        if (entry->function && entry->signature && entry->signature[0] &&
            strcmp(entry->signature + 1, signature) == 0)
            return entry;
    }
    const int nameLength = static_cast<int>(call.nameLength);
    if (nameFound)
        snprintf(error, errorSize, "the filter's script function %.*s does not take %d integer argument%s",
                 nameLength, call.name, call.argc, call.argc == 1 ? "" : "s");
    else
        snprintf(error, errorSize, "the filter has no script function named %.*s", nameLength, call.name);
    return nullptr;
}

// Calls the entry with the call's integers as the host's script values.
static void CallScriptFunction(const ScriptFunctionEntry& entry, HostInstance* instance, const ScriptCall& call) {
    ScriptValue argv[kMaxScriptArguments];
    memset(argv, 0, sizeof argv);
    for (int i = 0; i < call.argc; ++i) {
        argv[i].kind = kScriptValueInt;
        argv[i].value.i = call.values[i];
    }
    entry.function(nullptr, &instance->activation.record, argv, call.argc);
}

bool ReplayScriptLine(HostFilter* host, HostInstance* instance, const char* line, char* error,
                      size_t errorSize) {
    ScriptCall call;
    if (!ParseScriptLine(line, &call, error, errorSize))
        return false;
    const ScriptFunctionEntry* entry = FindScriptFunction(host->definition, call, error, errorSize);
    if (!entry)
        return false;
    CallScriptFunction(*entry, instance, call);
    return true;
}
