// filterhost's command line: its options and its four arguments.
#ifndef FENDREL_TOOLS_FILTERHOST_OPTIONS_H
#define FENDREL_TOOLS_FILTERHOST_OPTIONS_H

#include <stdint.h>

#include <vector>

struct Options {
    std::vector<const char*> configLines;  // replayed in order
    int64_t modulo;
    bool filterBottomUp;
    bool bufferBottomUp;
    bool bench;
    bool benchJson;
    int64_t repeat;
    const char* filterPath;
    const char* size;
    const char* inputPath;
    const char* outputPath;
};

// Reads the command line into options. Returns kArgumentsRead
// (tools/cli/arguments.h), or the status to exit with: 0 after --help or
// --version, else that of the error it has printed.
int ReadOptions(int argc, char** argv, Options* options);

#endif
