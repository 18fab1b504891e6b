// Where filterhost's frames go, safely.
#include "tools/filterhost/output.h"

#include <string.h>

#include "tools/cli/files.h"
#include "tools/cli/messages.h"
#include "tools/filterhost/guards.h"

// A file's identity as Wine's standard handles give it too: on those,
// GetFileInformationByHandle fails and the volume cannot be read, but the
// file's index (its inode) and its times can; with all of them equal, two
// handles are one file.
struct FileIdentity {
    LARGE_INTEGER index;
    LARGE_INTEGER times[4];  // creation, last access, last write, change
};

static bool ReadIdentity(HANDLE file, FileIdentity* identity) {
    typedef LONG(WINAPI * QueryProc)(HANDLE, void*, void*, ULONG, int);
    static const QueryProc query = reinterpret_cast<QueryProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    enum { kBasicInformation = 4, kInternalInformation = 6 };
    struct {
        LARGE_INTEGER times[4];
        ULONG attributes;
    } basic;
    void* status[2];  // IO_STATUS_BLOCK: a status or pointer, and a count
    if (!query || query(file, status, &identity->index, sizeof identity->index, kInternalInformation) != 0 ||
        query(file, status, &basic, sizeof basic, kBasicInformation) != 0)
        return false;
    memcpy(identity->times, basic.times, sizeof identity->times);
    return true;
}

// Whether two handles are one file on a disk, standard handles included.
static bool SameFile(HANDLE a, HANDLE b) {
    if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    if (GetFileInformationByHandle(a, &infoA) && GetFileInformationByHandle(b, &infoB))
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    FileIdentity identityA, identityB;
    return ReadIdentity(a, &identityA) && ReadIdentity(b, &identityB) &&
           memcmp(&identityA, &identityB, sizeof identityA) == 0;
}

// What stands under a name already: whether it is the input, and whether it
// is a device rather than a file on a disk. The name is opened once, only to
// look at it (a pipe's server may take one client at a time).
struct Existing {
    bool isInput;
    bool device;
};

static Existing Inspect(const std::wstring& path, const Input& input) {
    Existing found = {false, false};
    HANDLE existing = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (existing == INVALID_HANDLE_VALUE)
        return found;
    found.isInput = SameFile(input.file, existing);
    found.device = GetFileType(existing) != FILE_TYPE_DISK;
    CloseHandle(existing);
    return found;
}

// The path of what a name opens, every link followed; empty when it opens
// nothing.
static std::wstring FinalPath(const wchar_t* path) {
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring final(GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
    const DWORD length = final.empty() ? 0
                                       : GetFinalPathNameByHandleW(file, &final[0], static_cast<DWORD>(final.size()),
                                                                   FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= final.size())
        return std::wstring();
    final.resize(length);
    return final;
}

// Whether a name may be a symbolic link: what it opens is not the entry of
// its own name in its folder. A link among the folders on the way counts on
// both sides alike. A name that opens nothing is none; one whose folder
// cannot be told counts as a link, since under Wine even removing a link
// removes the file it points to.
static bool MayBeLink(const std::wstring& path) {
    size_t base = 0;
    const std::wstring full = FullPathName(path, &base);
    if (full.empty() || base >= full.size())
        return true;
    const std::wstring target = FinalPath(full.c_str());
    if (target.empty())
        return false;
    std::wstring folder = full.substr(0, base);
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();  // the folder itself, not an entry in it
    std::wstring own = FinalPath(folder.c_str());
    if (own.empty())
        return true;
    own += (own.back() == L'\\' ? L"" : L"\\") + full.substr(base);
    return CompareStringOrdinal(target.c_str(), -1, own.c_str(), -1, TRUE) != CSTR_EQUAL;
}

static int OpenDevice(Output* output) {
    HANDLE file = CreateFileW(output->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("cannot write output \"%s\"", output->name);
    output->file = file;
    return 0;
}

// OUTPUT.partial, marked for deletion from the start.
static int OpenPartial(const Input& input, Output* output) {
    const char* name = output->name;
    output->partialPath = output->path + L".partial";
    if (Inspect(output->partialPath, input).isInput)
        return Fail("input \"%s\" is %s.partial, which this run would write; rename it first", input.name, name);
    // A stale partial file goes by its name, never opened: a link would lead
    // the writes to the file it points to, and is left alone. The new one is
    // created only where no name is, so nothing that exists is ever written.
    if (MayBeLink(output->partialPath))
        return Fail("cannot write output \"%s\": %s.partial is a link, which filterhost neither writes through "
                    "nor removes; remove it first", name, name);
    DeleteFileW(output->partialPath.c_str());
    HANDLE file = CreateFileW(output->partialPath.c_str(), GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("cannot write output \"%s\" (cannot create %s.partial)", name, name);
    output->file = file;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        return Fail("cannot write output \"%s\" (cannot mark %s.partial for deletion)", name, name);
    return 0;
}

// Standard output, written directly; never the input file.
static int OpenStandardOutput(const Input& input, Output* output) {
    HANDLE out = StandardStreamForFrames(STD_OUTPUT_HANDLE, "output",
                                         "send the frames to a pipe or a file (filterhost ... - | ffmpeg ...)");
    if (!out)
        return 1;
    if (SameFile(input.file, out))
        return Fail("output \"-\" is the input file; choose another name");
    output->file = out;
    output->direct = true;
    return 0;
}

int OpenOutput(const char* name, const Input& input, Output* output) {
    output->file = nullptr;
    output->name = name;
    output->direct = false;
    if (IsStandardStream(name))
        return OpenStandardOutput(input, output);
    if (const char* refusal = NameRefusal(name))
        return Fail("output \"%s\" %s", name, refusal);
    output->path = Widen(name);
    const std::wstring& path = output->path;
    if (path.empty())
        return Fail("cannot write output \"%s\" (the name is not UTF-8 text)", name);
    const Existing existing = Inspect(path, input);
    if (existing.isInput)
        return Fail("output \"%s\" is the input file; choose another name", name);
    output->direct = existing.device;
    if (output->direct)
        return OpenDevice(output);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("output \"%s\" is a folder, not a file", name);
    return OpenPartial(input, output);
}

int WriteOutput(Output* output, const unsigned char* from, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const DWORD chunk = static_cast<DWORD>(bytes - done < (1u << 30) ? bytes - done : (1u << 30));
        DWORD written = 0;
        const bool wrote = WriteFile(output->file, from + done, chunk, &written, nullptr) != 0;
        const DWORD error = wrote ? ERROR_SUCCESS : GetLastError();
        // Windows says one of the first two when the reader has gone, Wine the third.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
            return Fail("cannot write output \"%s\": the program reading it closed the pipe", output->name);
        if (!wrote || written == 0)
            return Fail("cannot write output \"%s\" (disk full?)", output->name);
        done += written;
        // What reached a pipe or a device stays there, whatever comes next:
        // an interruption in the middle of a frame leaves it cut short too.
        if (output->direct)
            NoteOutput(kOutputCutShort);
    }
    return 0;
}

int FinishOutput(Output* output, int64_t frames, size_t frameBytes) {
    const char* name = output->name;
    if (!FlushFileBuffers(output->file) && !output->direct)
        return Fail("cannot write output \"%s\" (disk full?)", name);
    if (output->direct) {
        NoteOutput(kOutputInPlace);
        return 0;
    }
    const uint64_t expected = static_cast<uint64_t>(frames) * frameBytes;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(output->file, &size))
        return Fail("cannot write output \"%s\" (cannot read the size of %s.partial)", name, name);
    if (static_cast<uint64_t>(size.QuadPart) != expected)
        return Fail("cannot write output \"%s\": %s.partial holds %lld bytes, not the %llu of %lld frames", name,
                    name, static_cast<long long>(size.QuadPart), static_cast<unsigned long long>(expected),
                    static_cast<long long>(frames));
    FILE_DISPOSITION_INFO disposition = {FALSE};
    if (!SetFileInformationByHandle(output->file, FileDispositionInfo, &disposition, sizeof disposition))
        return Fail("cannot write output \"%s\" (cannot keep %s.partial)", name, name);
    const bool closed = CloseHandle(output->file) != 0;
    output->file = nullptr;
    if (!closed || !MoveFileExW(output->partialPath.c_str(), output->path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(output->partialPath.c_str());
        return Fail("cannot write output \"%s\" (cannot replace it with %s.partial)", name, name);
    }
    NoteOutput(kOutputInPlace);
    return 0;
}

void CloseOutput(Output* output) {
    if (output->file)
        CloseHandle(output->file);
    output->file = nullptr;
}
