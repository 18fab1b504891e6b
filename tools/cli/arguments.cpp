// The command line of a tool, read by one table.
#include "tools/cli/arguments.h"

#include <string.h>

#include <string>

#include "tools/cli/files.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"

#ifndef FENDREL_VERSION
#error "FENDREL_VERSION comes from the project's version in CMakeLists.txt"
#endif

// Reads a command line against a table of options and prints the help from the same table. Each
// table entry carries a pointer to the caller's variable or the action to run, so a value that is
// accepted goes straight to where the tool uses it. The arguments are gone over twice: first for
// an option that ends the program, then in order to store values and sort out positional and
// passed-on arguments. A null valueName tells both passes that an option takes no value. Targets
// set before an error keep their new values, so the caller should exit on any status but
// kArgumentsRead.
static OptionSpec NewOption(const char* name, const char* valueName, OptionKind kind, const char* help) {
    OptionSpec option = {};
    option.name = name;
    option.valueName = valueName;
    option.kind = kind;
    option.help = help;
    return option;
}

OptionSpec FlagOption(const char* name, bool* target, const char* help) {
    OptionSpec option = NewOption(name, nullptr, kFlagOption, help);
    option.flag = target;
    return option;
}

OptionSpec ChoiceOption(const char* name, const char* valueName, const char* const* choices, int* target,
                        const char* help) {
    OptionSpec option = NewOption(name, valueName, kChoiceOption, help);
    option.choices = choices;
    option.choice = target;
    return option;
}

// The step must not be 0, because TakeCount divides by it; 1 lets every whole number in the range
// through.
OptionSpec CountOption(const char* name, const char* valueName, int64_t* target, int64_t min, int64_t max,
                       int64_t step, const char* help) {
    OptionSpec option = NewOption(name, valueName, kCountOption, help);
    option.count = target;
    option.min = min;
    option.max = max;
    option.step = step;
    return option;
}

OptionSpec Int32Option(const char* name, const char* valueName, int32_t* target, const char* help) {
    OptionSpec option = NewOption(name, valueName, kInt32Option, help);
    option.int32 = target;
    return option;
}

// The list receives the argument pointers themselves, not copies of the text, so the argument
// array must outlive the list.
OptionSpec ListOption(const char* name, const char* valueName, std::vector<const char*>* target, int64_t max,
                      const char* help) {
    OptionSpec option = NewOption(name, valueName, kListOption, help);
    option.list = target;
    option.max = max;
    return option;
}

OptionSpec ActionOption(const char* name, void (*action)(), const char* help) {
    OptionSpec option = NewOption(name, nullptr, kActionOption, help);
    option.action = action;
    return option;
}

// Works on a copy and returns it, so it can wrap another builder inside a table, as in
// Needing(CountOption(...), "--bench"). The name must be that of a flag option in the same table,
// since MissingFlag reads the entry's flag pointer.
OptionSpec Needing(OptionSpec option, const char* flagName) {
    option.needs = flagName;
    return option;
}

// One entry of the option list: the name and value, the help beside them
// from column 24 on (below them when they are too long), each further line
// of the help in the same column.
static void PrintOptionHelp(const char* name, const char* valueName, const char* help, FILE* to) {
    const int kHelpColumn = 23;
    std::string left = std::string("  ") + name;
    if (valueName)
        left += std::string(" ") + valueName;
    // The name and value share a line with the help only when at least two spaces fit between
    // them. "  --help" is 8 characters and gets 15 spaces; 21 characters get 2; from 22 on the
    // help starts on a new line, indented by 23.
    left += left.size() < static_cast<size_t>(kHelpColumn) - 1 ? std::string(kHelpColumn - left.size(), ' ')
                                                                : "\n" + std::string(kHelpColumn, ' ');
    fputs(left.c_str(), to);
    for (const char* line = help; *line;) {
        const char* end = strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
        fprintf(to, "%.*s\n", static_cast<int>(length), line);
        if (!end)
            break;
        line = end + 1;
        // Reached only when another line of help follows, so the last line leaves no stray
        // indentation behind.
        fprintf(to, "%*s", kHelpColumn, "");
    }
}

void PrintUsage(const ProgramSpec& program, FILE* to) {
    fprintf(to, "usage: %s [options] %s\n", program.name, program.arguments);
    for (size_t i = 0; i < program.optionCount; ++i) {
        const OptionSpec& option = program.options[i];
        PrintOptionHelp(option.name, option.valueName, option.help, to);
    }
    if (program.passOnPrefix) {
        const std::string name = std::string(program.passOnPrefix) + "...";
        PrintOptionHelp(name.c_str(), nullptr, program.passOnHelp, to);
    }
    // These two are answered by RunEndingOption without a table entry, so the loop above does not
    // print them.
    PrintOptionHelp("--help", nullptr, "show this help and exit", to);
    PrintOptionHelp("--version", nullptr, "show the version and exit", to);
    fflush(to);
}

// Matches the whole name exactly: there are no abbreviations and no "--name=value" form. The
// result points into program.options, which lets ReadInOrder work out the option's index from it.
static const OptionSpec* FindOption(const ProgramSpec& program, const char* name) {
    for (size_t i = 0; i < program.optionCount; ++i)
        if (strcmp(program.options[i].name, name) == 0)
            return &program.options[i];
    return nullptr;
}

static bool IsPassedOn(const ProgramSpec& program, const char* arg) {
    return program.passOnPrefix && strncmp(arg, program.passOnPrefix, strlen(program.passOnPrefix)) == 0;
}

// --help, --version or an action option anywhere among the options: done
// first, whatever else the command line holds. Returns 0 once one is done.
static int RunEndingOption(const ProgramSpec& program, int argc, char** argv) {
    // Stops at a lone "--", so a "--help" after it is left to be a positional argument. A "--"
    // that is an option's value does not stop the loop, because the step at the end of the body
    // has already passed over it.
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const char* arg = argv[i];
        const OptionSpec* option = FindOption(program, arg);
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            PrintUsage(program, stdout);
            return 0;
        }
        if (strcmp(arg, "--version") == 0) {
            printf("%s %s\n", program.name, FENDREL_VERSION);
            return 0;
        }
        if (option && option->kind == kActionOption) {
            option->action();
            fflush(stdout);
            return 0;
        }
        // Without this skip, a value that reads "--help" would print the help instead of reaching
        // its option.
        if (option && option->valueName)
            ++i;  // its value, whatever it looks like
    }
    return kArgumentsRead;
}

// "a or b", "a, b or c".
static std::string ChoiceList(const char* const* choices) {
    std::string text;
    // The separator depends on the place in the list: none before the first choice, " or " before
    // the last (the next entry is null), ", " otherwise. Three choices give "a, b or c", and a
    // single one gives just "a".
    for (const char* const* c = choices; *c; ++c)
        text += std::string(c == choices ? "" : c[1] ? ", " : " or ") + *c;
    return text;
}

// The position in the choices array is what gets stored, so reordering the array changes the
// meaning of the number the tool receives.
static bool TakeChoice(const OptionSpec& option, const char* value) {
    for (int i = 0; option.choices[i]; ++i) {
        if (strcmp(option.choices[i], value) == 0) {
            *option.choice = i;
            return true;
        }
    }
    Fail("%s is %s, not \"%s\"", option.name, ChoiceList(option.choices).c_str(), value);
    return false;
}

static bool TakeCount(const OptionSpec& option, const char* value) {
    int64_t n = 0;
    // The target is written only after the range and the step have both passed, so a refused value
    // leaves the default alone. With min 4, max 64 and step 4, 12 is stored, while 10 is refused
    // because 10 % 4 is 2.
    if (ParseCount(value, option.max, &n) && n >= option.min && n % option.step == 0) {
        *option.count = n;
        return true;
    }
    const std::string what = option.step > 1 ? "a multiple of " + std::to_string(option.step) : "a whole number";
    Fail("%s must be %s from %lld to %lld, not \"%s\"", option.name, what.c_str(),
         static_cast<long long>(option.min), static_cast<long long>(option.max), value);
    return false;
}

// Stores the option's value. Returns false with the message printed when
// the value is not one the option takes.
static bool TakeOption(const OptionSpec& option, const char* value) {
    switch (option.kind) {
    case kFlagOption:
        *option.flag = true;
        return true;
    case kChoiceOption:
        return TakeChoice(option, value);
    case kCountOption:
        return TakeCount(option, value);
    case kInt32Option:
        if (ParseInt32(value, option.int32))
            return true;
        Fail("%s must be a signed 32-bit integer, not \"%s\"", option.name, value);
        return false;
    // A list at its limit is an error, not a silent drop; entries the caller put in the list
    // beforehand count towards the limit too.
    case kListOption:
        if (static_cast<int64_t>(option.list->size()) < option.max) {
            option.list->push_back(value);
            return true;
        }
        Fail("%s may be given at most %lld times", option.name, static_cast<long long>(option.max));
        return false;
    case kActionOption:
        return true;  // done before the options are read
    }
    return false;
}

// The usage on stderr, then the message; the program's status for it.
static int UsageError(const ProgramSpec& program, const std::string& message) {
    PrintUsage(program, stderr);
    Fail("%s", message.c_str());
    return program.usageStatus;
}

// The first option given without the flag it applies with, or null.
static const OptionSpec* MissingFlag(const ProgramSpec& program, const std::vector<bool>& given) {
    for (size_t i = 0; i < program.optionCount; ++i) {
        const OptionSpec& option = program.options[i];
        const OptionSpec* flag = option.needs ? FindOption(program, option.needs) : nullptr;
        if (given[i] && flag && !*flag->flag)
            return &option;
    }
    return nullptr;
}

// Reads the options and the positional arguments in order.
static int ReadInOrder(const ProgramSpec& program, int argc, char** argv, ParsedArguments* parsed) {
    std::vector<bool> given(program.optionCount, false);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first "--" is dropped; a second one is an ordinary positional argument.
        if (!optionsEnded && strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (optionsEnded || strncmp(arg, "--", 2) != 0) {
            // A negative maximum means no limit and has to be tested before the cast, which would
            // turn -1 into a huge number.
            if (program.maxPositional >= 0 && parsed->positional.size() == static_cast<size_t>(program.maxPositional))
                return UsageError(program, std::string("unexpected argument \"") + arg + "\"");
            parsed->positional.push_back(arg);
        } else if (IsPassedOn(program, arg)) {
            parsed->passedOn.push_back(arg);
        } else {
            const OptionSpec* option = FindOption(program, arg);
            if (!option)
                return UsageError(program, std::string("unknown option ") + arg);
            // Makes sure there is a next argument before the line below steps on to it.
            if (option->valueName && i + 1 == argc)
                return UsageError(program, std::string(arg) + " needs a value: " + arg + " " + option->valueName);
            // The value is taken whatever it looks like, even "--" or another option's name, in
            // step with the skip in RunEndingOption. TakeOption has already printed its message
            // when it fails.
            if (!TakeOption(*option, option->valueName ? argv[++i] : nullptr))
                return 1;
            // FindOption returned a pointer into program.options, so the difference is the
            // option's index, the same one MissingFlag uses.
            given[static_cast<size_t>(option - program.options)] = true;
        }
    }
    if (parsed->positional.size() < static_cast<size_t>(program.minPositional))
        return UsageError(program, std::string("expected ") + program.arguments);
    if (const OptionSpec* option = MissingFlag(program, given))
        return Fail("%s only applies with %s", option->name, option->needs);
    return kArgumentsRead;
}

int ReadArguments(const ProgramSpec& program, int argc, char** argv, ParsedArguments* parsed) {
    // Comes first so that messages printed from here on can carry the tool's name.
    SetToolName(program.name);
#ifdef _WIN32
    // The wide command line, so that any file name arrives as it was typed.
    if (!Utf8Arguments(&argc, &argv))
        return Fail("cannot read the command line");
#endif
    // Ending options go first so that "--help" works even on a command line that the second pass
    // would refuse.
    const int ended = RunEndingOption(program, argc, argv);
    if (ended != kArgumentsRead)
        return ended;
    return ReadInOrder(program, argc, argv, parsed);
}
