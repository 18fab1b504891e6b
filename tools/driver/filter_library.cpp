// Loading a filter library and starting its module the way the host does.
#include "tools/driver/filter_library.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/formats.h"

// The callbacks carry no context, so the host in charge is a global.
static HostFilter* currentHost = nullptr;

static FilterDefinition* VDAPI HostAddFilter(FilterModule* module, FilterDefinition* definition,
                                             int32_t size) {
    HostFilter* host = currentHost;
    ++host->addCalls;
    host->registeredSize = size;
    if (module != &host->module.record || !definition || size < static_cast<int32_t>(sizeof(FilterDefinition)))
        return nullptr;
    host->definition = *definition;
    host->definition.module = module;
    return &host->definition;
}

// The host keeps the one filter of the library, which goes with the library.
static void VDAPI HostRemoveFilter(FilterDefinition*) {}

// The first bytes of a file, and the machine it is built for when it is a
// PE file (0 when it is not one). False when it cannot be read.
struct LibraryHead {
    unsigned char bytes[64];
    DWORD length;
    WORD machine;
};

static bool ReadLibraryHead(const wchar_t* path, LibraryHead* head) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    unsigned char signature[6];
    DWORD got = 0;
    head->machine = 0;
    const bool read = ReadFile(file, head->bytes, sizeof head->bytes, &head->length, nullptr) != 0;
    if (read && head->length == sizeof head->bytes && head->bytes[0] == 'M' && head->bytes[1] == 'Z') {
        LONG offset = 0;
        memcpy(&offset, head->bytes + 60, sizeof offset);  // e_lfanew
        LARGE_INTEGER at;
        at.QuadPart = offset;
        if (offset > 0 && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            ReadFile(file, signature, sizeof signature, &got, nullptr) && got == sizeof signature &&
            memcmp(signature, "PE\0\0", 4) == 0)
            head->machine = static_cast<WORD>(signature[4] | signature[5] << 8);
    }
    CloseHandle(file);
    return read;
}

#ifdef _WIN64
static const WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
static const WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

// False, with the reason, for a file that is no Windows DLL (a Linux
// library, a picture) or one of the other Windows bitness, which this process
// cannot load: Windows says only "error 193" of either.
static bool CheckLibraryFile(const wchar_t* path, const char* shownPath, char* error, size_t errorSize) {
    LibraryHead head;
    if (!ReadLibraryHead(path, &head))
        return true;  // the loader says why
    const KnownFormat format = RecogniseFormat(head.bytes, head.length);
    if (head.length < 2 || head.bytes[0] != 'M' || head.bytes[1] != 'Z') {
        if (format.name)
            snprintf(error, errorSize, "%s is %s, not a Windows DLL", shownPath, format.name);
        else
            snprintf(error, errorSize, "%s is not a Windows DLL (it does not start as one)", shownPath);
        return false;
    }
    if (head.machine == IMAGE_FILE_MACHINE_I386 && kOwnMachine != IMAGE_FILE_MACHINE_I386) {
        snprintf(error, errorSize, "%s is a 32-bit library and this host is 64-bit: run it with the "
                 "32-bit filterhost", shownPath);
        return false;
    }
    if (head.machine == IMAGE_FILE_MACHINE_AMD64 && kOwnMachine != IMAGE_FILE_MACHINE_AMD64) {
        snprintf(error, errorSize, "%s is a 64-bit library and this host is 32-bit: run it with the "
                 "64-bit filterhost", shownPath);
        return false;
    }
    return true;  // this machine's, or another: the loader says why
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

bool InstanceSizeAllowed(int32_t size) {
    return size >= 0 && static_cast<uint32_t>(size) <= kMaxInstanceDataSize;
}

bool OpenFilterLibrary(const char* path, HostFilter* host, char* error, size_t errorSize) {
    memset(host, 0, sizeof(*host));
    if (const char* refusal = NameRefusal(path)) {
        snprintf(error, errorSize, "filter library \"%s\" %s", path, refusal);
        return false;
    }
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
    if (!CheckLibraryFile(fullPath, path, error, errorSize))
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
    return true;
}

bool StartFilterModule(HostFilter* host, const char* path, char* error, size_t errorSize) {
    host->version = -1;
    host->oldestVersion = -1;
    currentHost = host;
    host->initResult = host->init(&host->module.record, &host->callbacks.table, &host->version,
                                  &host->oldestVersion);
    if (host->initResult != 0 || host->addCalls != 1 || host->definition.module == nullptr) {
        RegistrationMessage(host, path, error, errorSize);
        return false;
    }
    const int32_t size = host->definition.instanceDataSize;
    if (!InstanceSizeAllowed(size)) {
        snprintf(error, errorSize, "%s declares an instance data size of %ld bytes; the host allocates "
                 "0 to %lu", path, static_cast<long>(size), static_cast<unsigned long>(kMaxInstanceDataSize));
        return false;
    }
    return true;
}

bool LoadFilterLibrary(const char* path, HostFilter* host, char* error, size_t errorSize) {
    return OpenFilterLibrary(path, host, error, errorSize) && StartFilterModule(host, path, error, errorSize);
}

void UnloadFilterLibrary(HostFilter* host) {
    if (!host->library)
        return;
    currentHost = host;
    host->deinit(&host->module.record, &host->callbacks.table);
    FreeLibrary(static_cast<HMODULE>(host->library));
    host->library = nullptr;
}
