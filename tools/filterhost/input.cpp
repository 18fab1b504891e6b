// Where filterhost's frames come from.
#include "tools/filterhost/input.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/formats.h"
#include "tools/cli/messages.h"

// Standard input, read as a pipe whatever it is: its count shows at its end.
static int OpenStandardInput(Input* input) {
    input->file = StandardStreamForFrames(STD_INPUT_HANDLE, "input",
                                          "send the frames through a pipe (ffmpeg ... - | filterhost ... -)");
    return input->file ? 0 : 1;
}

// A file name as one word of a command to copy into a POSIX shell; one that
// starts with '-' gets "./" before it, so that ffmpeg does not take it for an
// option.
static std::string ShellWord(const char* name) {
    static const char kPlain[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+=:,@";
    const std::string path = std::string(name[0] == '-' ? "./" : "") + name;
    if (path[strspn(path.c_str(), kPlain)] == '\0')
        return path;
    std::string word = "'";
    for (const char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Refuses an input that starts like a video, a picture or a program, with
// the ffmpeg line that makes raw frames of it. Returns 0, or 1 with the
// message printed.
static int RefuseKnownFormat(const Input& input, const unsigned char* head, size_t bytes) {
    const KnownFormat format = input.raw ? KnownFormat{kUnknownFormat, nullptr} : RecogniseFormat(head, bytes);
    if (format.kind == kUnknownFormat)
        return 0;
    // Raw frames whose first pixels spell a signature (each needs an alpha
    // other than FF, so decoded video never does) have a way through.
    static const char kRawAllTheSame[] = "; raw frames all the same: give --raw-input";
    const bool standard = IsStandardStream(input.name);
    const std::string source = standard ? "VIDEO" : ShellWord(input.name);
    const char* target = standard ? "-" : "in.bgra";
    if (format.kind == kProgramFormat)
        return Fail("input \"%s\" is %s, not raw frames%s", input.name, format.name, kRawAllTheSame);
    if (format.kind == kPictureFormat)
        return Fail("input \"%s\" is %s, not raw frames; convert it first: ffmpeg -i %s -f rawvideo -pix_fmt bgra %s%s",
                    input.name, format.name, source.c_str(), target, kRawAllTheSame);
    // Interlaced 4:2:0 video holds each field's colour apart: scale=interl=1
    // converts it field by field, where a plain conversion mixes the fields.
    return Fail("input \"%s\" is %s, not raw frames; convert it first, field by field as interlaced video "
                "needs: ffmpeg -i %s -vf scale=interl=1,format=bgra -f rawvideo %s (its size: ffprobe -v error "
                "-select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 %s)%s",
                input.name, format.name, source.c_str(), target, source.c_str(), kRawAllTheSame);
}

// A file's first bytes and its size, checked before anything is loaded or
// written.
static int CheckInputFile(Input* input, const char* size) {
    unsigned char head[kFormatHeadBytes];
    DWORD got = 0;
    LARGE_INTEGER start = {}, length = {};
    if (!ReadFile(input->file, head, sizeof head, &got, nullptr) ||
        !SetFilePointerEx(input->file, start, nullptr, FILE_BEGIN) || !GetFileSizeEx(input->file, &length))
        return Fail("cannot read input \"%s\"", input->name);
    if (RefuseKnownFormat(*input, head, got) != 0)
        return 1;
    const uint64_t bytes = static_cast<uint64_t>(length.QuadPart);
    if (bytes == 0)
        return Fail("input \"%s\" is empty: no frames to filter", input->name);
    if (bytes % input->frameBytes != 0)
        return Fail("input \"%s\" is %llu bytes, not a whole number of %s frames of %llu bytes (wrong size?)",
                    input->name, static_cast<unsigned long long>(bytes), size,
                    static_cast<unsigned long long>(input->frameBytes));
    input->totalFrames = static_cast<int64_t>(bytes / input->frameBytes);
    return 0;
}

int OpenInput(const char* name, const char* size, size_t frameBytes, bool raw, Input* input) {
    *input = Input{nullptr, name, frameBytes, -1, 0, raw};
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
    if (GetFileType(file) != FILE_TYPE_DISK)
        return 0;  // a pipe: checked as its frames come, its count shown at the end
    return CheckInputFile(input, size);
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
    // A file is read up to the frames it held when it was opened: what is
    // added under the run (its own output, by another name) is not taken.
    if (input->totalFrames >= 0 && input->framesRead == input->totalFrames)
        return kInputEnded;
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
    const int64_t headBytes = kFormatHeadBytes;
    const size_t head = static_cast<size_t>(got < headBytes ? got : headBytes);
    if (input->framesRead == 0 && input->totalFrames < 0 && RefuseKnownFormat(*input, to, head) != 0)
        return kReadFailed;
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
