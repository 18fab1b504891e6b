// Memory pages with no access, for buffers that must fault on any access
// past the bytes they hand over: filterhost's frames and the tests' guarded
// buffers. Portable, and header-only so that the tests take it as it is.
#ifndef FENDREL_TOOLS_CLI_PAGES_H
#define FENDREL_TOOLS_CLI_PAGES_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

inline size_t PageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Pages that start with no access; OpenPages makes a range of them usable.
inline uint8_t* ReservePages(size_t bytes) {
#if defined(_WIN32)
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
#else
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

// Returns false where the pages cannot be made usable.
inline bool OpenPages(uint8_t* at, size_t bytes) {
#if defined(_WIN32)
    DWORD old;
    return VirtualProtect(at, bytes, PAGE_READWRITE, &old) != 0;
#else
    return mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
#endif
}

inline void FreePages(uint8_t* at, size_t bytes) {
#if defined(_WIN32)
    (void)bytes;
    VirtualFree(at, 0, MEM_RELEASE);
#else
    munmap(at, bytes);
#endif
}

#endif
