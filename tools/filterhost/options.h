// filterhost's command line: its options and its four arguments, of which
// the input and the output may be "-" for standard input and output.
#ifndef FENDREL_TOOLS_FILTERHOST_OPTIONS_H
#define FENDREL_TOOLS_FILTERHOST_OPTIONS_H

#include <stdint.h>
#include <stdio.h>

#include <vector>

struct Options {
    std::vector<const char*> configLines;  // replayed in order
    int64_t modulo;
    bool filterBottomUp;
    bool bufferBottomUp;
    bool rawInput;  // taken as raw frames whatever its first bytes
    bool bench;
    bool benchJson;
    int64_t repeat;
    const char* filterPath;
    const char* size;
    const char* inputPath;
    const char* outputPath;
    FILE* report;  // what filterhost shows: stdout, or stderr when the frames go to stdout
};

// Reads the command line into options. Returns kArgumentsRead
// (tools/cli/arguments.h), or the status to exit with: 0 after --help or
// --version, else that of the error it has printed.
int ReadOptions(int argc, char** argv, Options* options);

#endif
