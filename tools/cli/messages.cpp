// The command-line tools' error line.
#include "tools/cli/messages.h"

#include <stdarg.h>
#include <stdio.h>

// Fail writes to stderr under the name last given to SetToolName, which keeps only the pointer, so
// the string must stay alive.
static const char* toolName = "tool";

void SetToolName(const char* name) {
    toolName = name;
}

int Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", toolName);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
    fflush(stderr);
    return 1;
}
