// Loading and driving a filter library the way the host does.
#include "tools/host/filter_host.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The callbacks carry no context, so the host in charge is a global.
static HostFilter* currentHost = nullptr;

// Runs inside the library's init call, while LoadFilterLibrary waits. What the module passed is
// recorded before any check, so it can be inspected even after a refusal. On success the module
// gets a handle to the host's own copy of its definition, and the copy's module field, set only
// here, is how LoadFilterLibrary knows that registration went through.
static FilterDefinition* VDAPI HostAddFilter(FilterModule* module, FilterDefinition* definition,
                                             int32_t size) {
    HostFilter* host = currentHost;
    ++host->addCalls;
    host->moduleRecord = definition;
    host->registeredModule = module;
    host->registeredSize = size;
    // The size test comes before the copy below, which reads a whole FilterDefinition from the
    // module's memory.
    if (host->refuse || module != &host->module.record || !definition ||
        size < static_cast<int32_t>(sizeof(FilterDefinition)))
        return nullptr;
    host->definition = *definition;
    host->definition.module = module;
    return &host->definition;
}

// Only notes the call and the handle; the host's copy of the definition stays as it was.
static void VDAPI HostRemoveFilter(FilterDefinition* handle) {
    HostFilter* host = currentHost;
    ++host->removeCalls;
    host->removedHandle = handle;
}

// Returns true only if init returned 0 and registered exactly one accepted filter. If the library
// cannot be loaded or lacks an export, nothing stays loaded; if registration fails, it does, and
// UnloadFilterLibrary must still be called.
bool LoadFilterLibrary(const char* path, bool refuse, HostFilter* host, char* error, size_t errorSize) {
    memset(host, 0, sizeof(*host));
    host->refuse = refuse;
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        snprintf(error, errorSize, "cannot load %s (Windows error %lu)", path,
                 static_cast<unsigned long>(GetLastError()));
        return false;
    }
    host->library = library;
    host->init = reinterpret_cast<ModuleInitProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "VirtualdubFilterModuleInit2")));
    host->deinit = reinterpret_cast<ModuleDeinitProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "VirtualdubFilterModuleDeinit")));
    if (!host->init || !host->deinit) {
        snprintf(error, errorSize, "%s is not a filter library (no VirtualdubFilterModuleInit2 "
                 "and VirtualdubFilterModuleDeinit exports)", path);
        FreeLibrary(library);
        host->library = nullptr;
        return false;
    }
    host->module.record.instance = library;
    host->callbacks.table.addFilter = HostAddFilter;
    host->callbacks.table.removeFilter = HostRemoveFilter;
    host->version = -1;
    host->oldestVersion = -1;
    // Must precede init, since HostAddFilter finds its host through this global.
    currentHost = host;
    host->initResult = host->init(&host->module.record, &host->callbacks.table, &host->version,
                                  &host->oldestVersion);
    // An init that returns 0 can still fail here: it may have registered nothing, registered
    // twice, or been turned down, which leaves module null.
    if (host->initResult != 0 || host->addCalls != 1 || host->definition.module == nullptr) {
        snprintf(error, errorSize, "%s did not register a filter (entry returned %d)", path,
                 static_cast<int>(host->initResult));
        return false;  // still loaded: the caller may inspect, then unload
    }
    return true;
}

void UnloadFilterLibrary(HostFilter* host) {
    if (!host->library)
        return;
    // Another host may have been loaded since, and HostRemoveFilter would then write its record
    // into the wrong one.
    currentHost = host;
    // Deinit is code in the library, so it has to run before FreeLibrary. Afterwards the
    // procedures and script table that host->definition points to are gone too.
    host->deinit(&host->module.record, &host->callbacks.table);
    FreeLibrary(static_cast<HMODULE>(host->library));
    host->library = nullptr;
}

// Returns what the filter's initProc returns, or 0 if it has none. The activation points into
// *instance itself, so the instance must stay at its address while in use. The memset also drops
// earlier bitmaps and data, so call SetBitmap afterwards and DestroyInstance before reuse.
int32_t CreateInstance(HostFilter* host, HostInstance* instance, unsigned char fill) {
    memset(instance, 0, sizeof(*instance));
    size_t size = static_cast<size_t>(host->definition.instanceDataSize);
    // A filter with no instance data still gets one byte, because malloc(0) may return null.
    instance->data = static_cast<unsigned char*>(malloc(size ? size : 1));
    memset(instance->data, fill, size);
    FilterActivation* fa = &instance->activation.record;
    fa->filter = &host->definition;
    fa->filterData = instance->data;
    fa->src = &instance->src.bitmap;
    fa->dst = &instance->dst.bitmap;
    if (!host->definition.initProc)
        return 0;
    return host->definition.initProc(fa, &host->callbacks.table);
}

void DestroyInstance(HostInstance* instance) {
    free(instance->data);
    // Makes a second call harmless, as free ignores null.
    instance->data = nullptr;
}

// The modulo is the gap in bytes from the end of one row to the start of the next. Width 720 with
// modulo 16 gives a pitch of 2896; modulo -5760 gives -2880, which walks the rows backwards, so
// data must then be the row at the highest address.
void SetBitmap(HostBitmap* bitmap, uint32_t* data, int32_t width, int32_t height, ptrdiff_t modulo) {
    memset(bitmap, 0, sizeof(*bitmap));
    FrameBitmap* b = &bitmap->bitmap;
    b->data = data;
    b->depth = 32;
    b->w = width;
    b->h = height;
    b->modulo = modulo;
    b->pitch = 4 * static_cast<ptrdiff_t>(width) + modulo;
    b->size = b->pitch * height;
}

// Both frames share one pitch and must not overlap. Only rowBytes of each row are copied, so
// padding in dst keeps its contents.
void CopyFrame(const void* src, void* dst, size_t rowBytes, size_t pitch, int32_t height) {
    const unsigned char* from = static_cast<const unsigned char*>(src);
    unsigned char* to = static_cast<unsigned char*>(dst);
    for (int32_t y = 0; y < height; ++y)
        memcpy(to + y * pitch, from + y * pitch, rowBytes);
}

// The kind the host gives an integer script value.
enum { kScriptValueInt = 1 };
enum { kMaxScriptArguments = 16 };

static const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// One decimal integer argument, optionally signed, ending at ',' or ')'.
// Fails for anything else or a value outside the 32-bit signed range.
static bool ParseIntArgument(const char** cursor, int32_t* value) {
    const char* p = SkipBlanks(*cursor);
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
        // 2147483648 passes here because -2147483648 is valid; the range test below refuses it
        // without the minus sign.
        if (magnitude > INT64_C(2147483648))
            return false;
    }
    p = SkipBlanks(p);
    if (*p != ',' && *p != ')')
        return false;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX || signedValue < INT32_MIN)
        return false;
    *value = static_cast<int32_t>(signedValue);
    *cursor = p;
    return true;
}

// Parses the whole line before looking up the function, so a malformed line never reaches the
// filter. The instance must come from CreateInstance, whose activation record the function
// receives. True means the function was called, not that it accepted the values.
bool ReplayScriptLine(HostFilter* host, HostInstance* instance, const char* line, char* error,
                      size_t errorSize) {
    // Name(arg, ...) with optional blanks and an optional closing ';'.
    const char* p = SkipBlanks(line);
    const char* name = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_' ||
           (p > name && *p >= '0' && *p <= '9'))
        ++p;
    size_t nameLength = static_cast<size_t>(p - name);
    p = SkipBlanks(p);
    if (nameLength == 0 || *p != '(') {
        snprintf(error, errorSize, "malformed script line \"%s\": expected Name(arguments)", line);
        return false;
    }
    ++p;
    int32_t values[kMaxScriptArguments];
    int argc = 0;
    if (*SkipBlanks(p) == ')') {
        p = SkipBlanks(p);
    } else {
        for (;;) {
            // Checked before parsing, so a seventeenth argument is refused instead of being
            // written past values.
            if (argc == kMaxScriptArguments) {
                snprintf(error, errorSize, "script line \"%s\" has too many arguments", line);
                return false;
            }
            const char* start = SkipBlanks(p);
            if (!ParseIntArgument(&p, &values[argc])) {
                // A failed parse leaves p unmoved, and start marks the argument's text: "Config(1,
                // abc)" reports argument 2 as "abc".
                size_t length = strcspn(start, ",)");
                snprintf(error, errorSize,
                         "argument %d of \"%s\" is not a 32-bit signed integer: \"%.*s\"", argc + 1,
                         line, static_cast<int>(length), start);
                return false;
            }
            ++argc;
            if (*p == ')')
                break;
            // Another argument must follow: "Config(1,)" fails on the next pass, which finds ')'
            // where a number should be.
            ++p;  // ','
        }
    }
    ++p;  // ')'
    p = SkipBlanks(p);
    if (*p == ';')
        p = SkipBlanks(p + 1);
    if (*p != '\0') {
        snprintf(error, errorSize, "malformed script line \"%s\": text after the closing parenthesis",
                 line);
        return false;
    }

    // The signature is the result kind, then one 'i' per integer argument.
    char signature[kMaxScriptArguments + 1];
    for (int i = 0; i < argc; ++i)
        signature[i] = 'i';
    signature[argc] = '\0';

    const ScriptObject* object = host->definition.scriptObject;
    const ScriptFunctionEntry* entry = object ? object->functions : nullptr;
    bool nameFound = false;
    // An entry with all three fields null ends the table. A name may appear several times with
    // different signatures, so a mismatch in arguments moves on to the next entry.
    for (; entry && (entry->function || entry->name || entry->signature); ++entry) {
        if (!entry->name || strlen(entry->name) != nameLength ||
            strncmp(entry->name, name, nameLength) != 0)
            continue;
        nameFound = true;
        // The result kind is skipped, so only the arguments decide: two integers need "ii" after
        // the first character. The test for an empty signature keeps the + 1 inside the string.
        if (entry->function && entry->signature && entry->signature[0] &&
            strcmp(entry->signature + 1, signature) == 0)
            break;
    }
    // Without a match, entry is null or rests on the closing entry, whose function is null.
    if (!entry || !entry->function) {
        if (nameFound)
            snprintf(error, errorSize,
                     "the filter's script function %.*s does not take %d integer argument%s",
                     static_cast<int>(nameLength), name, argc, argc == 1 ? "" : "s");
        else
            snprintf(error, errorSize, "the filter has no script function named %.*s",
                     static_cast<int>(nameLength), name);
        return false;
    }

    ScriptValue argv[kMaxScriptArguments];
    memset(argv, 0, sizeof argv);
    for (int i = 0; i < argc; ++i) {
        argv[i].kind = kScriptValueInt;
        argv[i].value.i = values[i];
    }
    entry->function(nullptr, &instance->activation.record, argv, argc);
    return true;
}
