// Where filterhost's frames come from: raw frames of one size, read one at a
// time from a file, a pipe or standard input ("-"). A file's frame count is
// known (and checked) before anything is loaded or written, so that bad input
// never touches an existing output; a pipe's shows at its end, and standard
// input is always read as a pipe.
#ifndef FENDREL_TOOLS_FILTERHOST_INPUT_H
#define FENDREL_TOOLS_FILTERHOST_INPUT_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct Input {
    HANDLE file;           // null until opened
    const char* name;      // as given, for the messages
    size_t frameBytes;     // one frame as the input holds it
    int64_t totalFrames;   // -1 when the count shows only at the end (a pipe)
    int64_t framesRead;
    bool raw;              // taken as raw frames whatever its first bytes (--raw-input)
};

// Opens the input named (UTF-8, or "-") for frames of frameBytes each, of
// the size given as text (for the messages). Returns 0, or 1 with the message
// printed for a name refused (NameRefusal, files.h), a folder, a name that
// cannot be opened, a console as standard input, a file that starts like a
// video, a picture or a program unless raw (the message gives the line that
// converts it, and names --raw-input), an empty file or one that is not a
// whole number of frames.
int OpenInput(const char* name, const char* size, size_t frameBytes, bool raw, Input* input);

// "input: N frames of SIZE", when the count is known.
void ShowInput(const Input& input, const char* size, FILE* to);

enum ReadResult { kFrameRead, kInputEnded, kReadFailed };

// Reads the next whole frame into to; a file ends at the frames it held when
// it was opened. kReadFailed (with the message printed)
// for a read error, a pipe whose first bytes are a video's, a picture's or a
// program's, an input that ends inside a frame, or a file that ends before
// the frames it held when it was opened.
ReadResult ReadFrame(Input* input, unsigned char* to);

void CloseInput(Input* input);

#endif
