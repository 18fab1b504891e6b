// File names as the tools take them.
#include "tools/cli/files.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <stdlib.h>
#include <string.h>

std::wstring Widen(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string Narrow(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

FILE* OpenFile(const char* path, const char* mode) {
    const std::wstring widePath = Widen(path);
    const std::wstring wideMode = Widen(mode);
    if (widePath.empty())
        return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool Utf8Arguments(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return false;
    char** utf8 = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (!utf8)
        return false;
    for (int i = 0; i < count; ++i) {
        const std::string argument = Narrow(wide[i]);
        utf8[i] = static_cast<char*>(malloc(argument.size() + 1));
        if (!utf8[i])
            return false;
        memcpy(utf8[i], argument.c_str(), argument.size() + 1);
    }
    LocalFree(wide);
    *argc = count;
    *argv = utf8;
    return true;
}

#else

FILE* OpenFile(const char* path, const char* mode) {
    return fopen(path, mode);
}

#endif
