// Where filterhost's frames come from.
#include "tools/filterhost/input.h"

#include <stdio.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/messages.h"

// Standard input, read as a pipe whatever it is: its count shows at its end.
static int OpenStandardInput(Input* input) {
    input->file = StandardStreamForFrames(STD_INPUT_HANDLE, "input",
                                          "send the frames through a pipe (ffmpeg ... - | filterhost ... -)");
    return input->file ? 0 : 1;
}

int OpenInput(const char* name, const char* size, size_t frameBytes, Input* input) {
    *input = Input{nullptr, name, frameBytes, -1, 0};
    if (IsStandardStream(name))
        return OpenStandardInput(input);
    if (const char* refusal = NameRefusal(name))
        return Fail("input \"%s\" %s", name, refusal);
    const std::wstring path = Widen(name);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("input \"%s\" is a folder, not a file", name);
    HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                               : CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("cannot open input \"%s\"", name);
    input->file = file;
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length))
        return 0;  // a pipe: the count shows at the end
    const uint64_t bytes = static_cast<uint64_t>(length.QuadPart);
    if (bytes == 0)
        return Fail("input \"%s\" is empty: no frames to filter", name);
    if (bytes % frameBytes != 0)
        return Fail("input \"%s\" is %llu bytes, not a whole number of %s frames of %llu bytes (wrong size?)", name,
                    static_cast<unsigned long long>(bytes), size, static_cast<unsigned long long>(frameBytes));
    input->totalFrames = static_cast<int64_t>(bytes / frameBytes);
    return 0;
}

void ShowInput(const Input& input, const char* size, FILE* to) {
    if (input.totalFrames <= 0)
        return;
    fprintf(to, "input:       %lld frames of %s\n", static_cast<long long>(input.totalFrames), size);
    fflush(to);
}

// Reads bytes, through every short read of a pipe. Returns the bytes read:
// fewer at the end of the input; -1 for a read error.
static int64_t ReadBytes(HANDLE file, unsigned char* to, size_t bytes) {
    size_t got = 0;
    while (got < bytes) {
        const DWORD chunk = static_cast<DWORD>(bytes - got < (1u << 30) ? bytes - got : (1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, to + got, chunk, &read, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? static_cast<int64_t>(got) : -1;
        if (read == 0)
            break;
        got += read;
    }
    return static_cast<int64_t>(got);
}

ReadResult ReadFrame(Input* input, unsigned char* to) {
    const int64_t got = ReadBytes(input->file, to, input->frameBytes);
    if (got < 0)
        return Fail("cannot read input \"%s\"", input->name), kReadFailed;
    // A file holds the frames it held when it was opened: fewer at its end
    // means it shrank under the run.
    if (got == 0 && input->framesRead < input->totalFrames)
        return Fail("input \"%s\" ended after %lld of its %lld frames: it shrank during the run", input->name,
                    static_cast<long long>(input->framesRead), static_cast<long long>(input->totalFrames)),
               kReadFailed;
    if (got == 0)
        return kInputEnded;
    if (static_cast<uint64_t>(got) != input->frameBytes)
        return Fail("input \"%s\" ends inside frame %lld: not a whole number of frames (wrong size?)", input->name,
                    static_cast<long long>(input->framesRead + 1)),
               kReadFailed;
    ++input->framesRead;
    return kFrameRead;
}

void CloseInput(Input* input) {
    if (input->file)
        CloseHandle(input->file);
    input->file = nullptr;
}
