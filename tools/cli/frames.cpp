// Raw frames as the tools hold them.
#include "tools/cli/frames.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/cli/files.h"

// Measures, lays out, copies and loads frames of 4 bytes a pixel. CheckFrameSize comes before any
// other arithmetic on a size: SetFrameLayout and LoadClip multiply in size_t and count on its
// limit to stay in range. Failures are written as text into the caller's error buffer, and a
// loaded clip owns its frames until FreeClip.
bool CheckFrameSize(int32_t width, int32_t height, uint64_t padding, char* error, size_t errorSize) {
    // The row alone is checked first: with the padding, the product of a
    // long row and many rows could pass 2^64 and wrap to a small number.
    const uint64_t stride = 4 * static_cast<uint64_t>(width) + padding;
    // The limit itself is allowed: 16384x16384 without padding is 65536 * 16384, exactly 2^30
    // bytes, and one more row is refused.
    if (stride <= kMaxFrameBytes && stride * static_cast<uint64_t>(height) <= kMaxFrameBytes)
        return true;
    snprintf(error, errorSize, "size %dx%d: a frame of that size would need more than 1 GiB",
             static_cast<int>(width), static_cast<int>(height));
    return false;
}

void NoMemoryMessage(int32_t width, int32_t height, char* error, size_t errorSize) {
    snprintf(error, errorSize, "not enough memory for frames of size %dx%d", static_cast<int>(width),
             static_cast<int>(height));
}

// With width 2, height 3 and padding 4, a row is 8 bytes, the stride 12 and the last row at 24.
// For a top-down buffer and a bottom-up filter, filterRow0 is 24, pitch -12 and modulo -20; with
// both bottom-up they are 0, 12 and 4.
void SetFrameLayout(FrameLayout* layout, int32_t width, int32_t height, size_t padding,
                    bool filterBottomUp, bool bufferBottomUp) {
    layout->width = width;
    layout->height = height;
    layout->rowBytes = 4 * static_cast<size_t>(width);
    layout->stride = layout->rowBytes + padding;
    layout->bufferBytes = layout->stride * static_cast<size_t>(height);
    // Signed, because the pitches below may be its negative.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(layout->stride);
    const ptrdiff_t lastRow = stride * (height - 1);
    layout->pictureRow0 = bufferBottomUp ? lastRow : 0;
    layout->picturePitch = bufferBottomUp ? -stride : stride;
    layout->filterRow0 = filterBottomUp ? lastRow - layout->pictureRow0 : layout->pictureRow0;
    layout->pitch = filterBottomUp ? -layout->picturePitch : layout->picturePitch;
    layout->modulo = layout->pitch - static_cast<ptrdiff_t>(layout->rowBytes);
}

// For a negative pitch the pointer must be that of row 0, not the start of the buffer. Padding in
// dst is left untouched, and the two sides must not overlap.
void CopyRows(const void* src, ptrdiff_t srcPitch, void* dst, ptrdiff_t dstPitch, size_t rowBytes,
              int32_t height) {
    const unsigned char* from = static_cast<const unsigned char*>(src);
    unsigned char* to = static_cast<unsigned char*>(dst);
    for (int32_t y = 0; y < height; ++y, from += srcPitch, to += dstPitch)
        memcpy(to, from, rowBytes);
}

bool LoadClip(const char* path, int32_t width, int32_t height, Clip* clip, char* error, size_t errorSize) {
    // Done before anything can fail, so that every failure leaves an empty clip. A clip that still
    // holds frames must be freed first, or their pointers are lost.
    memset(clip, 0, sizeof(*clip));
    clip->width = width;
    clip->height = height;
    if (!CheckFrameSize(width, height, 0, error, errorSize))
        return false;
    const size_t frameBytes = 4 * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (const char* refusal = NameRefusal(path)) {
        snprintf(error, errorSize, "\"%s\" %s", path, refusal);
        return false;
    }
    FILE* file = OpenFile(path, "rb");
    if (!file) {
        snprintf(error, errorSize, "cannot open \"%s\"", path);
        return false;
    }
    bool ok = true;
    while (clip->count < kMaxClipFrames) {
        uint32_t* frame = static_cast<uint32_t*>(malloc(frameBytes));
        if (!frame) {
            NoMemoryMessage(width, height, error, errorSize);
            ok = false;
            break;
        }
        // A short read means the end of the file, a partial last frame, which is dropped, or a
        // read error; ferror tells the last apart after the loop.
        if (fread(frame, 1, frameBytes, file) != frameBytes) {
            free(frame);
            break;
        }
        clip->frames[clip->count++] = frame;
    }
    if (ok && ferror(file)) {
        snprintf(error, errorSize, "cannot read \"%s\"", path);
        ok = false;
    }
    fclose(file);
    if (ok && clip->count == 0) {
        snprintf(error, errorSize, "\"%s\" holds no whole frame of %dx%d", path, static_cast<int>(width),
                 static_cast<int>(height));
        ok = false;
    }
    // Frames read before the failure are released, so a failed load leaves nothing to free.
    if (!ok)
        FreeClip(clip);
    return ok;
}

void FreeClip(Clip* clip) {
    for (int i = 0; i < clip->count; ++i)
        free(clip->frames[i]);
    // Makes a second call do nothing instead of freeing the same frames again.
    clip->count = 0;
}
