// Files known by their first bytes.
#include "tools/cli/formats.h"

#include <string.h>

// Whether the file holds text at offset.
static bool HasAt(const unsigned char* head, size_t bytes, size_t offset, const char* text, size_t length) {
    return bytes >= offset + length && memcmp(head + offset, text, length) == 0;
}

// JPEG's start of image, then a marker that may follow it. A raw frame's
// first pixel could read FF D8 FF, but not with a fourth byte (its alpha)
// among these.
static bool IsJpeg(const unsigned char* head, size_t bytes) {
    if (!HasAt(head, bytes, 0, "\xFF\xD8\xFF", 3) || bytes < 4)
        return false;
    const unsigned char marker = head[3];
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xFE || marker == 0xC0 ||
           marker == 0xC2 || marker == 0xC4;
}

KnownFormat RecogniseFormat(const unsigned char* head, size_t bytes) {
    if (HasAt(head, bytes, 4, "ftyp", 4))
        return {kVideoFormat, "an MP4 or MOV video"};
    if (HasAt(head, bytes, 0, "\x1A\x45\xDF\xA3", 4))
        return {kVideoFormat, "a Matroska or WebM video"};
    if (HasAt(head, bytes, 0, "RIFF", 4) && HasAt(head, bytes, 8, "AVI ", 4))
        return {kVideoFormat, "an AVI video"};
    if (HasAt(head, bytes, 0, "\x89PNG\r\n\x1A\n", 8))
        return {kPictureFormat, "a PNG picture"};
    if (IsJpeg(head, bytes))
        return {kPictureFormat, "a JPEG picture"};
    if (HasAt(head, bytes, 0, "GIF87a", 6) || HasAt(head, bytes, 0, "GIF89a", 6))
        return {kPictureFormat, "a GIF picture"};
    if (HasAt(head, bytes, 0, "\x7F" "ELF", 4))
        return {kProgramFormat, "an ELF file (a Linux or Unix program or library)"};
    return {kUnknownFormat, nullptr};
}
