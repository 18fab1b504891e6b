// File names as the tools take them.
#include "tools/cli/files.h"

#include <string.h>

// Carries file names between the tools and the system, with "-" standing for standard input or
// output. On Windows, names enter as UTF-16 through Utf8Arguments, are held as UTF-8, and are
// widened again in OpenFile. NameRefusal inspects a name without opening it, and OpenFile does not
// call it, so a caller that wants the check has to make it first, as LoadClip does. Elsewhere
// names go to fopen unchanged and none is refused.
bool IsStandardStream(const char* name) {
    return strcmp(name, "-") == 0;
}

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <stdlib.h>

#include "tools/cli/messages.h"

static bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether a UTF-8 name, without its folder, is a device name Windows keeps
// in every folder, whatever follows it after a dot or a colon: CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9 (also with a superscript 1, 2 or 3),
// CONIN$ and CONOUT$. NUL is the one the caller may want.
static bool IsReservedName(const char* name, bool* isNul) {
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (IsSeparator(*p))
            base = p + 1;
    std::string stem(base, strcspn(base, ".:"));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    *isNul = stem == "NUL";
    for (const char* reserved : kReserved)
        if (stem == reserved)
            return true;
    const std::string port = stem.substr(0, 3);
    const std::string number = stem.size() > 3 ? stem.substr(3) : std::string();
    const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
    const bool superscript = number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    return (port == "COM" || port == "LPT") && (digit || superscript);
}

std::wstring FullPathName(const std::wstring& path, size_t* base) {
    // The size asked for first, then the name: a deep folder's names pass
    // MAX_PATH, and a fixed buffer would lose them.
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    wchar_t* last = nullptr;
    const DWORD length =
        full.empty() ? 0 : GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], &last);
    if (length == 0 || length >= full.size())
        return std::wstring();
    if (base)
        *base = last ? static_cast<size_t>(last - full.c_str()) : length;
    full.resize(length);
    return full;
}

// Under Wine, the Unix name a file name stands for (empty elsewhere).
static std::string WineUnixName(const std::wstring& path) {
    typedef char*(__cdecl * UnixNameProc)(const wchar_t*);
    const UnixNameProc unixName = reinterpret_cast<UnixNameProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const std::wstring full = FullPathName(path, nullptr);
    char* name = unixName && !full.empty() ? unixName(full.c_str()) : nullptr;
    if (!name)
        return std::string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Whether a Unix name is one that each process opens as its own: Wine's
// server opens a file for the program, and would open its own stream.
static bool IsOwnStreamOfProcess(const std::string& unixName) {
    static const char* const kOwn[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd",
                                       "/proc/self", "/proc/thread-self"};
    for (const char* own : kOwn) {
        const size_t length = strlen(own);
        // The name must end after the prefix or go on with a slash: "/dev/fd/3" matches "/dev/fd",
        // but "/dev/stdin2" does not match "/dev/stdin".
        if (unixName.compare(0, length, own) == 0 && (unixName.size() == length || unixName[length] == '/'))
            return true;
    }
    return false;
}

// Whether a name is in one of the forms that reach the devices by their own
// names: \\.\COM10, \\.\C:, \\?\GLOBALROOT\..., \??\... (either slash).
// \\?\ before a drive or UNC\ is the long form of a file's name, \\.\pipe\ a
// Windows pipe's; NUL is taken in every form.
static bool IsDevicePath(const char* name) {
    const bool local = IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == '.' || name[2] == '?') &&
                       IsSeparator(name[3]);
    const bool nt = IsSeparator(name[0]) && name[1] == '?' && name[2] == '?' && IsSeparator(name[3]);
    if (!local && !nt)
        return false;
    const char* rest = name + 4;
    bool isNul = false;
    if (IsReservedName(rest, &isNul) && isNul && !strpbrk(rest, "/\\"))
        return false;
    const bool drive = ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
                       rest[1] == ':' && IsSeparator(rest[2]);
    const bool unc = (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
                     (rest[2] == 'C' || rest[2] == 'c') && IsSeparator(rest[3]);
    const bool pipe = name[2] == '.' && _strnicmp(rest, "pipe", 4) == 0 && IsSeparator(rest[4]);
    const bool longForm = name[2] == '?';  // the \\?\ and \??\ forms
    return longForm ? !(drive || unc) : !pipe;
}

// Whether a part of a name (a folder or the file) ends in a dot or a space,
// which Windows drops: "clip.bgra." and "clip.bgra " name clip.bgra. The
// parts "." and ".." are the folders they always were.
static bool LosesItsEnd(const char* name) {
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p && !IsSeparator(*p))
            continue;
        const std::string text(part, p);
        if (!text.empty() && text != "." && text != ".." && (text.back() == '.' || text.back() == ' '))
            return true;
        if (!*p)
            return false;
        part = p + 1;
    }
}

// Whether a name holds a character that Windows takes in no name: < > " |
// ? * and the control characters, and a colon other than a drive's (in
// either long form too), which would name a stream of a file.
static bool HasForbiddenCharacter(const char* name) {
    const char* rest = name;
    if (IsSeparator(rest[0]) && IsSeparator(rest[1]) && rest[2] == '?' && IsSeparator(rest[3]))
        rest += 4;
    else if (IsSeparator(rest[0]) && rest[1] == '?' && rest[2] == '?' && IsSeparator(rest[3]))
        rest += 4;
    if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) && rest[1] == ':')
        rest += 2;
    for (const char* p = rest; *p; ++p)
        if (strchr("<>\"|?*:", *p) || static_cast<unsigned char>(*p) < 0x20)
            return true;
    return false;
}

const char* NameRefusal(const char* name) {
    bool isNul = false;
    if (!*name)
        return "is empty: give a file's name";
    if (strstr(name, "\xEF\xBF\xBD"))
        return "holds U+FFFD, the character that stands for bytes that are not valid text in the "
               "system's encoding: the name as given is lost and would name another file; rename the file";
    if (IsDevicePath(name))
        return "is a Windows device path (\\\\.\\ or \\\\?\\ and a device's name), not a file; of the devices "
               "only NUL is taken";
    if (HasForbiddenCharacter(name))
        return "holds a character that Windows takes in no file name (< > : \" | ? * or a control character); "
               "rename the file";
    if (LosesItsEnd(name))
        return "ends a part in a dot or a space, which Windows drops, so it would name another file; "
               "leave them out";
    if (IsReservedName(name, &isNul) && !isNul)
        return "is a Windows device name (CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, with any extension), "
               "not a file; of the devices only NUL is taken";
    const std::wstring path = Widen(name);
    if (!path.empty() && IsOwnStreamOfProcess(WineUnixName(path)))
        return "names a stream of the process that opens it, and under Wine another process opens it: "
               "use - for standard input or output";
    return nullptr;
}

void* StandardStreamForFrames(unsigned long which, const char* role, const char* advice) {
    HANDLE stream = GetStdHandle(which);
    DWORD mode = 0;
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
        Fail("%s \"-\": this process has no standard %s", role, role);
        return nullptr;
    }
    // The call succeeds only on a console handle, which makes it the test for one; the mode itself
    // is not used.
    if (GetConsoleMode(stream, &mode)) {
        Fail("%s \"-\" is the console: %s", role, advice);
        return nullptr;
    }
    return stream;
}

std::wstring Widen(const char* utf8) {
    // With -1 the length includes the closing null, so "ab" gives 3 and is cut back to 2 below.
    // The flag makes invalid UTF-8 fail instead of being replaced.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string Narrow(const wchar_t* wide) {
    // Here an unpaired surrogate is not an error but becomes U+FFFD, which NameRefusal then looks
    // for.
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
    // Widen gives an empty result both for an empty name and for one that is not UTF-8, so neither
    // reaches the system.
    if (widePath.empty())
        return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool Utf8Arguments(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return false;
    // The extra zeroed entry is the null that ends an argv array. The array is not freed after
    // success, because parsed arguments keep pointers into it.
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
    // The caller's argc and argv change only once every argument is converted.
    LocalFree(wide);
    *argc = count;
    *argv = utf8;
    return true;
}

#else

FILE* OpenFile(const char* path, const char* mode) {
    return fopen(path, mode);
}

const char* NameRefusal(const char*) {
    return nullptr;
}

#endif
