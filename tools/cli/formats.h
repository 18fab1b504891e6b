// Files known by their first bytes: the videos, pictures and programs a user
// may give where raw frames or a Windows filter library belong, so that the
// tools can say what was given instead of blaming the frame size or a
// Windows error number. Portable.
#ifndef FENDREL_TOOLS_CLI_FORMATS_H
#define FENDREL_TOOLS_CLI_FORMATS_H

#include <stddef.h>

enum FormatKind { kUnknownFormat, kVideoFormat, kPictureFormat, kProgramFormat };

struct KnownFormat {
    FormatKind kind;
    const char* name;  // "an MP4 or MOV video"; null for kUnknownFormat
};

// The most bytes of a file's head that any kind is told by.
enum { kFormatHeadBytes = 12 };

// What a file that starts with head (bytes of it, fewer when the file is
// shorter) is: an MP4 or MOV (an "ftyp" box), Matroska or WebM, AVI, PNG,
// JPEG, GIF, or ELF (a Linux or Unix program or library).
KnownFormat RecogniseFormat(const unsigned char* head, size_t bytes);

#endif
