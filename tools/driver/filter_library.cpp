// Loading and driving a filter library the way the host does.
#include "tools/driver/filter_library.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/values.h"

// The callbacks carry no context, so the host in charge is a global.
static HostFilter* currentHost = nullptr;

static FilterDefinition* VDAPI HostAddFilter(FilterModule* module, FilterDefinition* definition,
                                             int32_t size) {
    HostFilter* host = currentHost;
    ++host->addCalls;
    host->moduleRecord = definition;
    host->registeredModule = module;
    host->registeredSize = size;
    if (host->refuse || module != &host->module.record || !definition ||
        size < static_cast<int32_t>(sizeof(FilterDefinition)))
        return nullptr;
    host->definition = *definition;
    host->definition.module = module;
    return &host->definition;
}

static void VDAPI HostRemoveFilter(FilterDefinition* handle) {
    HostFilter* host = currentHost;
    ++host->removeCalls;
    host->removedHandle = handle;
}

// The machine a PE file is built for (0 when the file is not one).
static WORD PeMachine(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    unsigned char header[64];
    unsigned char signature[6];
    DWORD got = 0;
    WORD machine = 0;
    if (ReadFile(file, header, sizeof header, &got, nullptr) && got == sizeof header && header[0] == 'M' &&
        header[1] == 'Z') {
        LONG offset = 0;
        memcpy(&offset, header + 60, sizeof offset);  // e_lfanew
        LARGE_INTEGER at;
        at.QuadPart = offset;
        if (offset > 0 && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            ReadFile(file, signature, sizeof signature, &got, nullptr) && got == sizeof signature &&
            memcmp(signature, "PE\0\0", 4) == 0)
            machine = static_cast<WORD>(signature[4] | signature[5] << 8);
    }
    CloseHandle(file);
    return machine;
}

#ifdef _WIN64
static const WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
static const WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

// False, with the reason, for a library of the other Windows bitness, which
// this process cannot load (Windows says only "error 193").
static bool CheckBitness(const wchar_t* path, const char* shownPath, char* error, size_t errorSize) {
    const WORD machine = PeMachine(path);
    if (machine == kOwnMachine)
        return true;
    if (machine == IMAGE_FILE_MACHINE_I386) {
        snprintf(error, errorSize, "%s is a 32-bit library and this host is 64-bit: run it with the "
                 "32-bit filterhost (build/win32/tools/filterhost/filterhost.exe)", shownPath);
        return false;
    }
    if (machine == IMAGE_FILE_MACHINE_AMD64) {
        snprintf(error, errorSize, "%s is a 64-bit library and this host is 32-bit: run it with the "
                 "64-bit filterhost (build/win64/tools/filterhost/filterhost.exe)", shownPath);
        return false;
    }
    return true;  // not a PE file, or another machine: the loader says why
}

// The reason a library's entry did not leave one usable registration.
static void RegistrationMessage(const HostFilter* host, const char* path, char* error, size_t errorSize) {
    if (host->initResult != 0)
        snprintf(error, errorSize, "%s did not register a filter (entry returned %d)", path,
                 static_cast<int>(host->initResult));
    else if (host->addCalls == 0)
        snprintf(error, errorSize, "%s did not register a filter (its entry returned 0 without calling "
                 "add filter)", path);
    else if (host->addCalls > 1)
        snprintf(error, errorSize, "%s called add filter %d times; this host takes a library that "
                 "registers exactly one filter", path, host->addCalls);
    else if (host->registeredSize < static_cast<int32_t>(sizeof(FilterDefinition)))
        snprintf(error, errorSize, "%s registered a definition record of %d bytes; the host needs %d",
                 path, static_cast<int>(host->registeredSize), static_cast<int>(sizeof(FilterDefinition)));
    else
        snprintf(error, errorSize, "%s registered its filter with a module handle or record the host did "
                 "not give it", path);
}

// Whether the host allocates instance data of the size a filter declares.
static bool InstanceSizeAllowed(int32_t size) {
    return size >= 0 && static_cast<uint32_t>(size) <= kMaxInstanceDataSize;
}

bool LoadFilterLibrary(const char* path, bool refuse, HostFilter* host, char* error, size_t errorSize) {
    memset(host, 0, sizeof(*host));
    host->refuse = refuse;
    const std::wstring widePath = Widen(path);
    if (widePath.empty()) {
        snprintf(error, errorSize, "cannot load %s (the name is not UTF-8 text)", path);
        return false;
    }
    // Load by full path, so that the library named is the one loaded and not
    // one of the same name along the DLL search path (beside the program, or
    // in the system folder).
    wchar_t fullPath[MAX_PATH];
    const DWORD length = GetFullPathNameW(widePath.c_str(), MAX_PATH, fullPath, nullptr);
    if (length == 0 || length >= MAX_PATH || GetFileAttributesW(fullPath) == INVALID_FILE_ATTRIBUTES) {
        snprintf(error, errorSize, "filter library \"%s\" not found", path);
        return false;
    }
    if (!CheckBitness(fullPath, path, error, errorSize))
        return false;
    HMODULE library = LoadLibraryW(fullPath);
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
    currentHost = host;
    host->initResult = host->init(&host->module.record, &host->callbacks.table, &host->version,
                                  &host->oldestVersion);
    if (host->initResult != 0 || host->addCalls != 1 || host->definition.module == nullptr) {
        RegistrationMessage(host, path, error, errorSize);
        return false;  // still loaded: the caller may inspect, then unload
    }
    const int32_t size = host->definition.instanceDataSize;
    if (!InstanceSizeAllowed(size)) {
        snprintf(error, errorSize, "%s declares an instance data size of %ld bytes; the host allocates "
                 "0 to %lu", path, static_cast<long>(size), static_cast<unsigned long>(kMaxInstanceDataSize));
        return false;
    }
    return true;
}

void UnloadFilterLibrary(HostFilter* host) {
    if (!host->library)
        return;
    currentHost = host;
    host->deinit(&host->module.record, &host->callbacks.table);
    FreeLibrary(static_cast<HMODULE>(host->library));
    host->library = nullptr;
}

int32_t CreateInstance(HostFilter* host, HostInstance* instance, unsigned char fill) {
    memset(instance, 0, sizeof(*instance));
    const int32_t declared = host->definition.instanceDataSize;
    if (!InstanceSizeAllowed(declared))
        return kInstanceNotCreated;
    const size_t size = static_cast<size_t>(declared);
    instance->data = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!instance->data)
        return kInstanceNotCreated;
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
    instance->data = nullptr;
}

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
            if (argc == kMaxScriptArguments) {
                snprintf(error, errorSize, "script line \"%s\" has too many arguments", line);
                return false;
            }
            const char* start = SkipBlanks(p);
            if (!ParseIntArgument(&p, &values[argc])) {
                size_t length = strcspn(start, ",)");
                snprintf(error, errorSize,
                         "argument %d of \"%s\" is not a 32-bit signed integer: \"%.*s\"", argc + 1,
                         line, static_cast<int>(length), start);
                return false;
            }
            ++argc;
            if (*p == ')')
                break;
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
    for (; entry && (entry->function || entry->name || entry->signature); ++entry) {
        if (!entry->name || strlen(entry->name) != nameLength ||
            strncmp(entry->name, name, nameLength) != 0)
            continue;
        nameFound = true;
        if (entry->function && entry->signature && entry->signature[0] &&
            strcmp(entry->signature + 1, signature) == 0)
            break;
    }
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
