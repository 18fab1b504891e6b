// The values the command-line tools take.
#include "tools/cli/values.h"

#include <stdio.h>
#include <string.h>

// A whole decimal number with no sign, at most max.
bool ParseCount(const char* text, int64_t max, int64_t* value) {
    // Empty text and any sign stop here, with value untouched.
    if (*text < '0' || *text > '9')
        return false;
    int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        // Checking after each digit keeps n at or below max before the next multiplication, so a
        // long run of digits is refused before it can overflow.
        if (n > max)
            return false;
    }
    *value = n;
    // Text left after the digits fails the call although value is already set: "12a" stores 12 and
    // returns false.
    return *text == '\0';
}

bool ParseInt32(const char* text, int32_t* value) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t magnitude = 0;
    // The limit is one above INT32_MAX so that "-2147483648" passes; the same digits without the
    // minus are refused below. A second sign, as in "--5", fails in ParseCount.
    if (!ParseCount(text, INT64_C(2147483648), &magnitude))
        return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(signedValue);
    return true;
}

bool ParseFrameSize(const char* text, int32_t minHeight, int32_t* width, int32_t* height, char* error,
                    size_t errorSize) {
    const char* x = strchr(text, 'x');
    char widthText[32];
    int64_t w = 0, h = 0;
    // At most 31 characters may stand before the 'x', which leaves room for the terminator.
    if (!x || static_cast<size_t>(x - text) >= sizeof widthText) {
        snprintf(error, errorSize, "size \"%s\" is not WIDTHxHEIGHT (e.g. 720x576)", text);
        return false;
    }
    memcpy(widthText, text, static_cast<size_t>(x - text));
    widthText[x - text] = '\0';
    // A second 'x', as in "720x576x2", fails here as text left after the height.
    if (!ParseCount(widthText, INT32_MAX, &w) || !ParseCount(x + 1, INT32_MAX, &h)) {
        snprintf(error, errorSize,
                 "size \"%s\" is not WIDTHxHEIGHT with two whole numbers (e.g. 720x576)", text);
        return false;
    }
    if (w < 1 || h < minHeight) {
        snprintf(error, errorSize, "size \"%s\": the width must be at least 1 and the height at least %d",
                 text, static_cast<int>(minHeight));
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool ParseSize(const char* text, int32_t* width, int32_t* height, char* error, size_t errorSize) {
    return ParseFrameSize(text, 2, width, height, error, errorSize);
}
