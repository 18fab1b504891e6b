// Raw 32-bit BGRA frames as the tools hold them: the size limit, the layout a
// host hands a filter, the row copy and a clip loaded into memory. Portable.
#ifndef FENDREL_TOOLS_CLI_FRAMES_H
#define FENDREL_TOOLS_CLI_FRAMES_H

#include <stddef.h>
#include <stdint.h>

// Every buffer of a frame stays at most this size, which keeps every size and
// offset far from overflow in a 32-bit process.
static const uint64_t kMaxFrameBytes = UINT64_C(1) << 30;

// False, with the plain reason in error, when a frame of this size with rows
// padded by padding bytes would need more than kMaxFrameBytes.
bool CheckFrameSize(int32_t width, int32_t height, uint64_t padding, char* error, size_t errorSize);

// The reason given when a frame buffer cannot be had.
void NoMemoryMessage(int32_t width, int32_t height, char* error, size_t errorSize);

// Where the rows of one frame lie in its buffer. The buffer holds height rows
// stride bytes apart, stored top-down (as a raw file holds them) or bottom-up
// (as a Windows bitmap does). The filter's row 0 is the picture's bottom row
// (as VirtualDub hands frames over) or its top row; the filter's row k + 1
// lies pitch bytes after its row k, so the pitch is negative when the two
// orders differ.
struct FrameLayout {
    int32_t width;
    int32_t height;
    size_t rowBytes;        // 4 * width
    size_t stride;          // rowBytes plus the padding
    size_t bufferBytes;     // stride * height
    ptrdiff_t filterRow0;   // offset of the filter's row 0 in the buffer
    ptrdiff_t pitch;        // from the filter's row k to its row k + 1
    ptrdiff_t modulo;       // pitch - rowBytes, as the frame bitmap gives it
    ptrdiff_t pictureRow0;  // offset of the picture's top row in the buffer
    ptrdiff_t picturePitch; // from the picture's row y to its row y + 1
};

// Fills the layout of a frame whose size CheckFrameSize accepted.
void SetFrameLayout(FrameLayout* layout, int32_t width, int32_t height, size_t padding,
                    bool filterBottomUp, bool bufferBottomUp);

// Copies rowBytes of each of height rows; each side's next row lies its pitch
// (of either sign) bytes after the last.
void CopyRows(const void* src, ptrdiff_t srcPitch, void* dst, ptrdiff_t dstPitch, size_t rowBytes,
              int32_t height);

enum { kMaxClipFrames = 8 };

// Up to kMaxClipFrames whole frames of a raw BGRA file, each packed top-down.
struct Clip {
    int32_t width;
    int32_t height;
    int count;
    uint32_t* frames[kMaxClipFrames];
};

// Loads the first frames of the file at path (the tool's text encoding) into
// clip. Returns false with a plain reason in error when the file cannot be
// read, holds no whole frame, or the frames do not fit in memory.
bool LoadClip(const char* path, int32_t width, int32_t height, Clip* clip, char* error, size_t errorSize);
void FreeClip(Clip* clip);

#endif
