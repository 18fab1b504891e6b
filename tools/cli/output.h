// Where a tool's frames go, safely; the tools share it (filterhost, and
// plainframes natively). Standard output ("-") and a device (a pipe, NUL)
// are written directly. A file is written by way of OUTPUT.partial, which
// takes the output's name only once every byte is in it and known to be on
// disk: no failure, interruption or crash leaves a cut-off output or loses
// an existing one. On Windows the partial file is marked for deletion until
// then, so that even a killed process leaves none; elsewhere it is removed
// on every failure, and a later run removes one a killed run left. The
// output is never the input, by any name or as a standard stream.
#ifndef FENDREL_TOOLS_CLI_OUTPUT_H
#define FENDREL_TOOLS_CLI_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#ifdef _WIN32
typedef void* FileHandle;  // a HANDLE
typedef std::wstring PathText;
#else
typedef int FileHandle;    // a file descriptor
typedef std::string PathText;
#endif

// What has become of the output, for a message at an early end: nothing
// written yet, part written where it cannot be taken back (a pipe or a
// device), or complete and in place.
enum OutputNote { kNoOutputWritten, kOutputCutShort, kOutputInPlace };

struct Output {
    FileHandle file;              // open while bytes may go to it
    bool open;
    const char* name;             // as given, for the messages
    bool direct;                  // standard output or a device, written directly
    PathText path;
    PathText partialPath;         // path + ".partial"
    void (*note)(OutputNote);     // told when what became of the output changes; may be null
};

// Opens where the frames go; input is the open input (named inputName, for
// the messages). Returns 0, or 1 with the message printed for a name
// refused (NameRefusal, files.h), a name that is the input (or whose partial
// file is), a folder, a stale partial file that may be a link (Windows,
// where removing a link removes what it points to), or a name that cannot be
// written.
int OpenOutput(const char* name, FileHandle input, const char* inputName, void (*note)(OutputNote),
               Output* output);

// Writes bytes whole. Returns 0, or 1 with the message printed.
int WriteOutput(Output* output, const unsigned char* from, size_t bytes);

// Puts the output in place once the partial file holds all the bytes
// written (frames of frameBytes each) on disk; until then an existing
// output stays as it was. Returns 0, or 1 with the message printed.
int FinishOutput(Output* output, int64_t frames, size_t frameBytes);

// Closes the output; a partial file not put in place goes with it.
void CloseOutput(Output* output);

#endif
