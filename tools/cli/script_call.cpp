// Saved script lines taken apart: Name(integer, ...).
#include "tools/cli/script_call.h"

#include <stdio.h>
#include <string.h>

#include "tools/cli/values.h"

static const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The bytes of the UTF-8 character at p (1 for a stray byte).
static int CharacterBytes(const char* p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const int bytes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    for (int i = 1; i < bytes; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    return bytes;
}

// "character N is 'c' where WANTED should be", or "the line ends where ...",
// N counted in characters from 1. Returns false.
static bool Unexpected(const char* line, const char* at, const char* wanted, char* error, size_t errorSize) {
    if (*at == '\0') {
        snprintf(error, errorSize, "script line \"%s\": the line ends where %s should be", line, wanted);
        return false;
    }
    int character = 1;
    for (const char* p = line; p < at; p += CharacterBytes(p))
        ++character;
    snprintf(error, errorSize, "script line \"%s\": character %d is '%.*s' where %s should be", line, character,
             CharacterBytes(at), at, wanted);
    return false;
}

// One decimal integer argument, optionally signed, up to a blank, ',' or
// ')'. Fails for anything else or a value outside the 32-bit signed range.
static bool ParseIntArgument(const char* line, const char** cursor, ScriptCall* call, char* error,
                             size_t errorSize) {
    const char* p = SkipBlanks(*cursor);
    const size_t length = strcspn(p, " \t,)");
    if (length == 0)
        return Unexpected(line, p, "an integer argument", error, errorSize);
    char text[24] = "";
    const bool fits = length < sizeof text;
    if (fits) {
        memcpy(text, p, length);
        text[length] = '\0';
    }
    if (!fits || !ParseInt32(text, &call->values[call->argc])) {
        snprintf(error, errorSize, "argument %d of \"%s\" is not a 32-bit signed integer: \"%.*s\"",
                 call->argc + 1, line, static_cast<int>(length), p);
        return false;
    }
    *cursor = SkipBlanks(p + length);
    return **cursor == ',' || **cursor == ')' || Unexpected(line, *cursor, "',' or ')'", error, errorSize);
}

// What a filter's line in a saved script starts with, before the function:
// "VirtualDub.video.filters.instance[N]."; p when the line does not.
static const char* SkipInstancePrefix(const char* p) {
    static const char kPrefix[] = "VirtualDub.video.filters.instance[";
    if (strncmp(p, kPrefix, sizeof kPrefix - 1) != 0)
        return p;
    const char* q = p + sizeof kPrefix - 1;
    const char* digits = q;
    while (*q >= '0' && *q <= '9')
        ++q;
    return q > digits && q[0] == ']' && q[1] == '.' ? q + 2 : p;
}

// The name and the opening parenthesis; *cursor is left after it.
static bool ParseScriptName(const char* line, const char** cursor, ScriptCall* call, char* error,
                            size_t errorSize) {
    const char* p = SkipInstancePrefix(SkipBlanks(line));
    const char* name = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_' ||
           (p > name && *p >= '0' && *p <= '9'))
        ++p;
    call->name = name;
    call->nameLength = static_cast<size_t>(p - name);
    if (call->nameLength == 0)
        return Unexpected(line, p, "a function name, as in Config(100),", error, errorSize);
    p = SkipBlanks(p);
    if (*p != '(')
        return Unexpected(line, p, "'(' after the name", error, errorSize);
    *cursor = p + 1;
    return true;
}

// The arguments up to the closing parenthesis; *cursor is left on it.
static bool ParseScriptArguments(const char* line, const char** cursor, ScriptCall* call, char* error,
                                 size_t errorSize) {
    const char* p = SkipBlanks(*cursor);
    call->argc = 0;
    *cursor = p;
    if (*p == ')')
        return true;
    for (;;) {
        if (call->argc == kMaxScriptArguments) {
            snprintf(error, errorSize, "script line \"%s\" has too many arguments", line);
            return false;
        }
        if (!ParseIntArgument(line, &p, call, error, errorSize))
            return false;
        ++call->argc;
        if (*p == ')')
            break;
        ++p;  // ',', and an argument must follow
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
    return *p == '\0' || Unexpected(line, p, "the end of the line after ')'", error, errorSize);
}
