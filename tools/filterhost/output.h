// Where filterhost's frames go, safely. Standard output ("-") and a device
// (a pipe, NUL) are written directly. A file is written by way of OUTPUT.partial, which is
// marked for deletion until every frame is in it and known to be on disk,
// and then takes the output's name: no failure, interruption or crash leaves
// a cut-off output or loses an existing one.
#ifndef FENDREL_TOOLS_FILTERHOST_OUTPUT_H
#define FENDREL_TOOLS_FILTERHOST_OUTPUT_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/filterhost/input.h"

struct Output {
    HANDLE file;               // null until opened, and once put in place
    const char* name;          // as given, for the messages
    bool direct;               // a device, written directly
    std::wstring path;
    std::wstring partialPath;  // path + ".partial"
};

// Opens where the frames go. Returns 0, or 1 with the message printed for a
// name that is the input (or whose partial file is), a folder, or a name
// that cannot be written.
int OpenOutput(const char* name, const Input& input, Output* output);

// Writes bytes whole. Returns 0, or 1 with the message printed.
int WriteOutput(Output* output, const unsigned char* from, size_t bytes);

// Puts the output in place once the partial file holds all the bytes
// written (frames of frameBytes each) on disk; until then an existing
// output stays as it was. Returns 0, or 1 with the message printed.
int FinishOutput(Output* output, int64_t frames, size_t frameBytes);

// Closes the output; a partial file not put in place goes with its handle.
void CloseOutput(Output* output);

#endif
