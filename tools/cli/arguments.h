// The command line of a tool, read by one table: the program's name, its
// positional arguments and its options. The help text comes from the same
// table, and every program answers --help (-h) and --version.
//
//   static const OptionSpec kOptions[] = {
//       FlagOption("--bench", &bench, "time the filter against a plain copy"),
//       CountOption("--repeat", "N", &repeat, 1, 1000000, 1, "run each frame N times"),
//   };
//   static const ProgramSpec kProgram = {"filterhost", "FILTER.vdf ...", 4, 4, kOptions, 2,
//                                        nullptr, nullptr, 1};
//
// Options start with "--" and may stand anywhere before a lone "--"; every
// other argument ("-" and "-1" too) is positional. An option's value is the
// next argument. Portable C++ (no getopt).
#ifndef FENDREL_TOOLS_CLI_ARGUMENTS_H
#define FENDREL_TOOLS_CLI_ARGUMENTS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <vector>

enum OptionKind {
    kFlagOption,    // no value: sets *flag
    kChoiceOption,  // one of choices: sets *choice to its index
    kCountOption,   // a whole number from min to max, a multiple of step
    kInt32Option,   // a signed 32-bit integer
    kListOption,    // a text, taken each time it is given, at most max times
    kActionOption,  // no value: runs action and ends the program with status 0
};

struct OptionSpec {
    const char* name;           // "--modulo"
    const char* valueName;      // "BYTES" in the help; null when the option takes no value
    const char* help;           // may run over several lines, split by '\n'
    OptionKind kind;
    bool* flag;
    int* choice;
    const char* const* choices; // null-terminated
    int64_t* count;
    int32_t* int32;
    std::vector<const char*>* list;
    int64_t min, max, step;
    void (*action)();
    const char* needs;          // the flag option this one only applies with, or null
};

OptionSpec FlagOption(const char* name, bool* target, const char* help);
OptionSpec ChoiceOption(const char* name, const char* valueName, const char* const* choices, int* target,
                        const char* help);
OptionSpec CountOption(const char* name, const char* valueName, int64_t* target, int64_t min, int64_t max,
                       int64_t step, const char* help);
OptionSpec Int32Option(const char* name, const char* valueName, int32_t* target, const char* help);
OptionSpec ListOption(const char* name, const char* valueName, std::vector<const char*>* target, int64_t max,
                      const char* help);
OptionSpec ActionOption(const char* name, void (*action)(), const char* help);
// The option, refused unless the flag option named flagName is given too.
OptionSpec Needing(OptionSpec option, const char* flagName);

struct ProgramSpec {
    const char* name;           // the tool's name, before its messages too
    const char* arguments;      // the positional arguments as the usage line shows them
    int minPositional;
    int maxPositional;          // -1: any number
    const OptionSpec* options;
    size_t optionCount;
    // Options that start with this are not the tool's: they are kept, in
    // order, for a library that reads its own (null: none).
    const char* passOnPrefix;
    const char* passOnHelp;
    // The exit status for a command line of the wrong shape (an unknown
    // option, too few or too many arguments), shown with the usage.
    int usageStatus;
};

struct ParsedArguments {
    std::vector<const char*> positional;
    std::vector<const char*> passedOn;
};

// What ReadArguments returns when the tool goes on with its job.
enum { kArgumentsRead = -1 };

// Reads the command line by the table (on Windows the wide one, as UTF-8;
// argv is ignored there) and names the tool for Fail. Returns kArgumentsRead,
// or the status to exit with: 0 once --help, --version or an action option
// has done its work, else that of the error it has printed.
int ReadArguments(const ProgramSpec& program, int argc, char** argv, ParsedArguments* parsed);

// The usage line and every option, as --help prints them.
void PrintUsage(const ProgramSpec& program, FILE* to);

#endif
