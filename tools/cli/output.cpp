// Where a tool's frames go, safely.
#include "tools/cli/output.h"

#include <string.h>

#include "tools/cli/files.h"
#include "tools/cli/messages.h"

// What stands under a name already: whether it is the input, and whether it
// is a device rather than a file on a disk.
struct Existing {
    bool isInput;
    bool device;
};

enum WriteResult { kWrote, kReaderGone, kWriteFailed };

#ifdef _WIN32
#include <windows.h>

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

// The name is opened once, only to look at it (a pipe's server may take one
// client at a time).
static Existing Inspect(const PathText& path, FileHandle input) {
    Existing found = {false, false};
    HANDLE existing = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (existing == INVALID_HANDLE_VALUE)
        return found;
    found.isInput = SameFile(input, existing);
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

static PathText PathOf(const char* name) {
    return Widen(name);
}

static bool IsFolder(const PathText& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static bool OpenForWriting(const PathText& path, FileHandle* file) {
    *file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    return *file != INVALID_HANDLE_VALUE;
}

static void RemoveName(const PathText& path) {
    DeleteFileW(path.c_str());
}

// A new file where no name is, marked for deletion from the start. 0, or 1
// when it cannot be made, 2 when it cannot be marked (it is open then).
static int CreatePartial(const PathText& path, FileHandle* file) {
    *file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*file == INVALID_HANDLE_VALUE)
        return 1;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(*file, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : 2;
}

static WriteResult WriteSome(FileHandle file, const unsigned char* from, size_t bytes, size_t* written) {
    const DWORD chunk = static_cast<DWORD>(bytes < (1u << 30) ? bytes : (1u << 30));
    DWORD done = 0;
    const bool wrote = WriteFile(file, from, chunk, &done, nullptr) != 0;
    const DWORD error = wrote ? ERROR_SUCCESS : GetLastError();
    *written = done;
    // Windows says one of the first two when the reader has gone, Wine the third.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
        return kReaderGone;
    return wrote && done > 0 ? kWrote : kWriteFailed;
}

static bool Flush(FileHandle file) {
    return FlushFileBuffers(file) != 0;
}

static bool FileBytes(FileHandle file, uint64_t* bytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return false;
    *bytes = static_cast<uint64_t>(size.QuadPart);
    return true;
}

// The partial file kept when closed: no longer marked for deletion.
static bool Keep(FileHandle file) {
    FILE_DISPOSITION_INFO disposition = {FALSE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

static bool Close(FileHandle file) {
    return CloseHandle(file) != 0;
}

static bool Replace(const PathText& from, const PathText& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

static bool StandardOutput(FileHandle* file) {
    *file = StandardStreamForFrames(STD_OUTPUT_HANDLE, "output",
                                    "send the frames to a pipe or a file (... - | ffmpeg ...)");
    return *file != nullptr;
}

#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool SameFile(int a, int b) {
    struct stat infoA, infoB;
    return fstat(a, &infoA) == 0 && fstat(b, &infoB) == 0 && S_ISREG(infoA.st_mode) && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

// Looked at without opening it, every link followed.
static Existing Inspect(const PathText& path, FileHandle input) {
    Existing found = {false, false};
    struct stat info, inputInfo;
    if (stat(path.c_str(), &info) != 0)
        return found;
    found.isInput = fstat(input, &inputInfo) == 0 && S_ISREG(info.st_mode) && info.st_dev == inputInfo.st_dev &&
                    info.st_ino == inputInfo.st_ino;
    found.device = !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    return found;
}

// Removing a link removes the link alone here.
static bool MayBeLink(const PathText&) {
    return false;
}

static PathText PathOf(const char* name) {
    return name;
}

static bool IsFolder(const PathText& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static bool OpenForWriting(const PathText& path, FileHandle* file) {
    *file = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return *file >= 0;
}

static void RemoveName(const PathText& path) {
    unlink(path.c_str());
}

// A new file where no name is. 0, or 1 when it cannot be made.
static int CreatePartial(const PathText& path, FileHandle* file) {
    *file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    return *file >= 0 ? 0 : 1;
}

static WriteResult WriteSome(FileHandle file, const unsigned char* from, size_t bytes, size_t* written) {
    const ssize_t done = write(file, from, bytes < (1u << 30) ? bytes : (1u << 30));
    *written = done > 0 ? static_cast<size_t>(done) : 0;
    if (done < 0 && errno == EPIPE)
        return kReaderGone;
    return done > 0 ? kWrote : kWriteFailed;
}

static bool Flush(FileHandle file) {
    return fsync(file) == 0;
}

static bool FileBytes(FileHandle file, uint64_t* bytes) {
    struct stat info;
    if (fstat(file, &info) != 0)
        return false;
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

static bool Keep(FileHandle) {
    return true;
}

static bool Close(FileHandle file) {
    return close(file) == 0;
}

static bool Replace(const PathText& from, const PathText& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

static bool StandardOutput(FileHandle* file) {
    *file = STDOUT_FILENO;
    if (fcntl(*file, F_GETFD) < 0)
        return Fail("output \"-\": this process has no standard output"), false;
    if (isatty(*file))
        return Fail("output \"-\" is the console: send the frames to a pipe or a file"), false;
    return true;
}
#endif

static void Note(const Output& output, OutputNote note) {
    if (output.note)
        output.note(note);
}

static int OpenDevice(Output* output) {
    if (!OpenForWriting(output->path, &output->file))
        return Fail("cannot write output \"%s\"", output->name);
    output->open = true;
    return 0;
}

// OUTPUT.partial, made afresh.
static int OpenPartial(FileHandle input, const char* inputName, Output* output) {
    const char* name = output->name;
    output->partialPath = output->path + PathOf(".partial");
    if (Inspect(output->partialPath, input).isInput)
        return Fail("input \"%s\" is %s.partial, which this run would write; rename it first", inputName, name);
    // A stale partial file goes by its name, never opened: a link would lead
    // the writes to the file it points to, and is left alone where removing
    // it would remove that file. The new one is created only where no name
    // is, so nothing that exists is ever written.
    if (MayBeLink(output->partialPath))
        return Fail("cannot write output \"%s\": %s.partial is a link, which is neither written through nor "
                    "removed; remove it first", name, name);
    RemoveName(output->partialPath);
    const int made = CreatePartial(output->partialPath, &output->file);
    if (made == 1)
        return Fail("cannot write output \"%s\" (cannot create %s.partial)", name, name);
    output->open = true;
    if (made == 2)
        return Fail("cannot write output \"%s\" (cannot mark %s.partial for deletion)", name, name);
    return 0;
}

// Standard output, written directly; never the input file.
static int OpenStandardOutput(FileHandle input, Output* output) {
    FileHandle out;
    if (!StandardOutput(&out))
        return 1;
    if (SameFile(input, out))
        return Fail("output \"-\" is the input file; choose another name");
    output->file = out;
    output->direct = true;
    return 0;
}

int OpenOutput(const char* name, FileHandle input, const char* inputName, void (*note)(OutputNote),
               Output* output) {
    *output = Output();
    output->name = name;
    output->note = note;
    if (IsStandardStream(name))
        return OpenStandardOutput(input, output);
    if (const char* refusal = NameRefusal(name))
        return Fail("output \"%s\" %s", name, refusal);
    output->path = PathOf(name);
    const PathText& path = output->path;
    if (path.empty())
        return Fail("cannot write output \"%s\" (the name is not UTF-8 text)", name);
    const Existing existing = Inspect(path, input);
    if (existing.isInput)
        return Fail("output \"%s\" is the input file; choose another name", name);
    output->direct = existing.device;
    if (output->direct)
        return OpenDevice(output);
    if (IsFolder(path))
        return Fail("output \"%s\" is a folder, not a file", name);
    return OpenPartial(input, inputName, output);
}

int WriteOutput(Output* output, const unsigned char* from, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        size_t written = 0;
        const WriteResult result = WriteSome(output->file, from + done, bytes - done, &written);
        if (result == kReaderGone)
            return Fail("cannot write output \"%s\": the program reading it closed the pipe", output->name);
        if (result == kWriteFailed)
            return Fail("cannot write output \"%s\" (disk full?)", output->name);
        done += written;
        // What reached a pipe or a device stays there, whatever comes next:
        // an interruption in the middle of a frame leaves it cut short too.
        if (output->direct)
            Note(*output, kOutputCutShort);
    }
    return 0;
}

int FinishOutput(Output* output, int64_t frames, size_t frameBytes) {
    const char* name = output->name;
    if (!Flush(output->file) && !output->direct)
        return Fail("cannot write output \"%s\" (disk full?)", name);
    if (output->direct) {
        Note(*output, kOutputInPlace);
        return 0;
    }
    const uint64_t expected = static_cast<uint64_t>(frames) * frameBytes;
    uint64_t size = 0;
    if (!FileBytes(output->file, &size))
        return Fail("cannot write output \"%s\" (cannot read the size of %s.partial)", name, name);
    if (size != expected)
        return Fail("cannot write output \"%s\": %s.partial holds %llu bytes, not the %llu of %lld frames", name,
                    name, static_cast<unsigned long long>(size), static_cast<unsigned long long>(expected),
                    static_cast<long long>(frames));
    if (!Keep(output->file))
        return Fail("cannot write output \"%s\" (cannot keep %s.partial)", name, name);
    const bool closed = Close(output->file);
    output->open = false;
    if (!closed || !Replace(output->partialPath, output->path)) {
        RemoveName(output->partialPath);
        return Fail("cannot write output \"%s\" (cannot replace it with %s.partial)", name, name);
    }
    output->partialPath.clear();
    Note(*output, kOutputInPlace);
    return 0;
}

void CloseOutput(Output* output) {
    if (output->open)
        Close(output->file);
    output->open = false;
#ifndef _WIN32
    // On Windows the partial file went with its handle, marked for deletion.
    if (!output->partialPath.empty())
        RemoveName(output->partialPath);
#endif
    output->partialPath.clear();
}
