// The command-line tools' error line.
#include "tools/cli/messages.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

// Fail writes to stderr under the name last given to SetToolName, which keeps only the pointer, so
// the string must stay alive.
static const char* toolName = "tool";

void SetToolName(const char* name) {
    toolName = name;
}

int Fail(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    va_end(args);
    // One line whatever a name holds: a control character (a line end, a
    // carriage return, DEL) is shown as an escape.
    std::string line = std::string(toolName) + ": ";
    for (const char* p = text.c_str(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char escape[8];
        snprintf(escape, sizeof escape, "\\x%02X", c);
        line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c < 0x20 || c == 0x7F ? escape : std::string(1, *p);
    }
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    return 1;
}
