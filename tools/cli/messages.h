// The command-line tools' error line: "TOOL: message" on stderr.
#ifndef FENDREL_TOOLS_CLI_MESSAGES_H
#define FENDREL_TOOLS_CLI_MESSAGES_H

// The name Fail puts before each message ("filterhost").
void SetToolName(const char* name);

// Prints "NAME: " and the message on stderr as one line; returns the exit code 1.
int Fail(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
