// Files known by their first bytes (tools/cli/formats.h): each kind the tools
// name instead of blaming the frame size or a Windows error, and raw frames
// that come close to one without being it.
#include <gtest/gtest.h>

#include <string>

#include "tools/cli/formats.h"

namespace {

struct FormatCase {
    const char* what;
    std::string head;
    FormatKind kind;
    const char* name;  // null: not known
};

const FormatCase kCases[] = {
    {"MP4", std::string("\0\0\0\x20" "ftypisom\0\0\x02\0", 16), kVideoFormat, "an MP4 or MOV video"},
    {"MOV", std::string("\0\0\0\x14" "ftypqt  ", 12), kVideoFormat, "an MP4 or MOV video"},
    {"Matroska", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), kVideoFormat, "a Matroska or WebM video"},
    {"AVI", std::string("RIFF\x10\0\0\0" "AVI LIST", 16), kVideoFormat, "an AVI video"},
    {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12), kPictureFormat, "a PNG picture"},
    {"JPEG (JFIF)", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), kPictureFormat, "a JPEG picture"},
    {"JPEG (tables first)", std::string("\xFF\xD8\xFF\xDB\0\x43", 6), kPictureFormat, "a JPEG picture"},
    {"GIF", std::string("GIF89a\x40\0", 8), kPictureFormat, "a GIF picture"},
    {"ELF", std::string("\x7F" "ELF\x02\x01\x01\0", 8), kProgramFormat,
     "an ELF file (a Linux or Unix program or library)"},
    // Raw BGRA frames: the first pixel pink with full alpha reads FF D8 FF FF.
    {"a pink pixel of full alpha", std::string("\xFF\xD8\xFF\xFF\xFF\xD8\xFF\xFF", 8), kUnknownFormat, nullptr},
    {"RIFF that is not AVI", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), kUnknownFormat, nullptr},
    {"ftyp cut short", std::string("\0\0\0\x20" "fty", 7), kUnknownFormat, nullptr},
    {"a black frame", std::string(12, '\0'), kUnknownFormat, nullptr},
    {"nothing", std::string(), kUnknownFormat, nullptr},
};

TEST(RecogniseFormat, NamesEachKnownKindAndNoRawFrame) {
    for (const FormatCase& c : kCases) {
        const KnownFormat format =
            RecogniseFormat(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size());
        EXPECT_EQ(format.kind, c.kind) << c.what;
        EXPECT_STREQ(format.name, c.name) << c.what;
    }
}

// Only the bytes given are read: a head cut anywhere inside a signature is
// not taken for the kind.
TEST(RecogniseFormat, ReadsNoByteBeyondTheHeadGiven) {
    const std::string png("\x89PNG\r\n\x1A\n", 8);
    for (size_t bytes = 0; bytes < png.size(); ++bytes)
        EXPECT_EQ(RecogniseFormat(reinterpret_cast<const unsigned char*>(png.data()), bytes).kind, kUnknownFormat)
            << bytes << " bytes";
}

}  // namespace
