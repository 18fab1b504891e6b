// The values the command-line tools take: whole numbers and frame sizes.
#ifndef FENDREL_TOOLS_CLI_VALUES_H
#define FENDREL_TOOLS_CLI_VALUES_H

#include <stddef.h>
#include <stdint.h>

// A whole decimal number with no sign, at most max.
bool ParseCount(const char* text, int64_t max, int64_t* value);

// A whole decimal number with an optional sign, within the signed 32-bit range.
bool ParseInt32(const char* text, int32_t* value);

// "WIDTHxHEIGHT", both whole numbers, the width at least 1 and the height at
// least minHeight. Returns false with a reason in error otherwise.
bool ParseFrameSize(const char* text, int32_t minHeight, int32_t* width, int32_t* height, char* error,
                    size_t errorSize);

// ParseFrameSize for a frame the filter works on: at least two rows
// (the filter rebuilds each odd row from the rows around it). Returns false
// with a reason in error otherwise.
bool ParseSize(const char* text, int32_t* width, int32_t* height, char* error, size_t errorSize);

#endif
