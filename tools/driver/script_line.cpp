// Saved script lines replayed as the host replays them.
#include "tools/driver/script_line.h"

#include <stdio.h>
#include <string.h>

#include "tools/cli/values.h"

// The kind the host gives an integer script value.
enum { kScriptValueInt = 1 };

static const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// One decimal integer argument, optionally signed, ending at ',' or ')'.
// Fails for anything else or a value outside the 32-bit signed range.
static bool ParseIntArgument(const char** cursor, int32_t* value) {
    const char* p = SkipBlanks(*cursor);
    const size_t length = strcspn(p, " \t,)");
    char text[24];
    if (length == 0 || length >= sizeof text)
        return false;
    memcpy(text, p, length);
    text[length] = '\0';
    if (!ParseInt32(text, value))
        return false;
    p = SkipBlanks(p + length);
    if (*p != ',' && *p != ')')
        return false;
    *cursor = p;
    return true;
}

// The name and the opening parenthesis; *cursor is left after it.
static bool ParseScriptName(const char* line, const char** cursor, ScriptCall* call, char* error,
                            size_t errorSize) {
    const char* p = SkipBlanks(line);
    const char* name = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_' ||
           (p > name && *p >= '0' && *p <= '9'))
        ++p;
    call->name = name;
    call->nameLength = static_cast<size_t>(p - name);
    p = SkipBlanks(p);
    if (call->nameLength == 0 || *p != '(') {
        snprintf(error, errorSize, "malformed script line \"%s\": expected Name(arguments)", line);
        return false;
    }
    *cursor = p + 1;
    return true;
}

// The arguments up to the closing parenthesis; *cursor is left on it.
static bool ParseScriptArguments(const char* line, const char** cursor, ScriptCall* call, char* error,
                                 size_t errorSize) {
    const char* p = *cursor;
    call->argc = 0;
    if (*SkipBlanks(p) == ')') {
        *cursor = SkipBlanks(p);
        return true;
    }
    for (;;) {
        if (call->argc == kMaxScriptArguments) {
            snprintf(error, errorSize, "script line \"%s\" has too many arguments", line);
            return false;
        }
        const char* start = SkipBlanks(p);
        if (!ParseIntArgument(&p, &call->values[call->argc])) {
            const size_t length = strcspn(start, ",)");
            snprintf(error, errorSize, "argument %d of \"%s\" is not a 32-bit signed integer: \"%.*s\"",
                     call->argc + 1, line, static_cast<int>(length), start);
            return false;
        }
        ++call->argc;
        if (*p == ')')
            break;
        ++p;  // ','
    }
    *cursor = p;
    return true;
}

bool ParseScriptLine(const char* line, ScriptCall* call, char* error, size_t errorSize) {
    const char* p = nullptr;
    if (!ParseScriptName(line, &p, call, error, errorSize) || !ParseScriptArguments(line, &p, call, error, errorSize))
        return false;
    p = SkipBlanks(p + 1);  // after ')'
    if (*p == ';')
        p = SkipBlanks(p + 1);
    if (*p != '\0') {
        snprintf(error, errorSize, "malformed script line \"%s\": text after the closing parenthesis", line);
        return false;
    }
    return true;
}

const ScriptFunctionEntry* FindScriptFunction(const FilterDefinition& definition, const ScriptCall& call,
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

void CallScriptFunction(const ScriptFunctionEntry& entry, HostInstance* instance, const ScriptCall& call) {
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
