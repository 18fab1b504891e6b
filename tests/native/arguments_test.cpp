// The tools' command-line table (tools/cli/arguments.h): values taken and
// refused with their messages, options that apply only with a flag, the
// positional counts, "--", passed-on options, and the help, version and
// action options that end the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/arguments.h"

namespace {

// An order's index here is the value that --rows stores, so "top-down" gives 1. Reordering the
// names changes what the option yields.
const char* const kOrders[] = {"bottom-up", "top-down", nullptr};

// Act takes no arguments and returns nothing, so this global is the sole trace that it ran. It
// stays true once set, and a test must clear it before relying on it.
bool actionRan = false;
void Act() {
    actionRan = true;
}

// A program with an option of every kind, two or three arguments, and
// options for a library that start with --lib_.
struct Values {
    // These initial values stand when an option is not given. Read hands the table a pointer to
    // each field, so a parsed value lands straight in the caller's struct.
    bool bench = false;
    int64_t repeat = 1;
    int rows = 0;
    int64_t modulo = 0;
    int32_t threshold = 150;
    // Holds pointers and not copies of the text. The tests pass string literals, which outlive the
    // argv built in Read.
    std::vector<const char*> config;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs one command line, given without the program name, and returns its status with all it
// printed. The table is rebuilt on each call because its entries point into the caller's values.
Outcome Read(const std::vector<const char*>& args, Values* values, ParsedArguments* parsed) {
    const OptionSpec table[] = {
        FlagOption("--bench", &values->bench, "time it"),
        Needing(CountOption("--repeat", "N", &values->repeat, 1, 1000000, 1, "with --bench: N times"), "--bench"),
        ChoiceOption("--rows", "ORDER", kOrders, &values->rows, "bottom-up (default)\nor top-down"),
        CountOption("--modulo", "BYTES", &values->modulo, 0, 1 << 20, 4, "padding"),
        Int32Option("--threshold", "N", &values->threshold, "the threshold"),
        ListOption("--config", "LINE", &values->config, 2, "a line"),
        ActionOption("--act", Act, "act and end"),
    };
    // From two to three positional arguments are taken: "a" alone is refused, and so is the "d" of
    // "a b c d". The entry count comes from the table's size, so a new option needs no change
    // here.
    const ProgramSpec program = {"tool", "A B [C]", 2, 3, table, sizeof table / sizeof table[0], "--lib_",
                                 "the library's own", 2};
    // The program name goes first, as in main. No null pointer is added at the end, so the count
    // passed along is what bounds the array.
    std::vector<char*> argv = {const_cast<char*>("tool")};
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    // GoogleTest allows one capture per stream at a time. Both must be fetched before Read
    // returns, or the next call could not start its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = ReadArguments(program, static_cast<int>(argv.size()), argv.data(), parsed);
    const std::string out = testing::internal::GetCapturedStdout();
    return Outcome{status, out, testing::internal::GetCapturedStderr()};
}

TEST(Arguments, RefusesWhatTheTableDoesNotTake) {
    struct Case {
        std::vector<const char*> args;
        // 2 for a command line of the wrong shape, 1 for a value or combination that is refused.
        int status;
        const char* message;  // the last line on stderr
    };
    // Each line has a single fault, so the message is certain: --repeat 0 comes with --bench to
    // reach the range check, and -4 is a multiple of 4 that fails only by being below 0.
    // 2147483648 is one more than the largest int32_t.
    const Case cases[] = {
        {{"a"}, 2, "tool: expected A B [C]"},
        {{"a", "b", "c", "d"}, 2, "tool: unexpected argument \"d\""},
        {{"--frobnicate", "a", "b"}, 2, "tool: unknown option --frobnicate"},
        {{"a", "b", "--rows"}, 2, "tool: --rows needs a value: --rows ORDER"},
        {{"--rows", "sideways", "a", "b"}, 1, "tool: --rows is bottom-up or top-down, not \"sideways\""},
        {{"--modulo", "6", "a", "b"}, 1, "tool: --modulo must be a multiple of 4 from 0 to 1048576, not \"6\""},
        {{"--modulo", "-4", "a", "b"}, 1, "tool: --modulo must be a multiple of 4 from 0 to 1048576, not \"-4\""},
        {{"--bench", "--repeat", "0", "a", "b"}, 1,
         "tool: --repeat must be a whole number from 1 to 1000000, not \"0\""},
        {{"--threshold", "2147483648", "a", "b"}, 1,
         "tool: --threshold must be a signed 32-bit integer, not \"2147483648\""},
        {{"--repeat", "2", "a", "b"}, 1, "tool: --repeat only applies with --bench"},
        {{"--config", "x", "--config", "y", "--config", "z", "a", "b"}, 1,
         "tool: --config may be given at most 2 times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Made anew for each case, so list entries and flags from one command line cannot affect
        // the next.
        Values values;
        ParsedArguments parsed;
        const Outcome outcome = Read(c.args, &values, &parsed);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        ASSERT_GE(outcome.err.size(), 1u);
        // The search starts at the second to last character to skip the closing newline. For
        // "u\nx\n" it starts at index 2, finds the newline at 1 and leaves "x\n". With a single
        // line nothing is found and the whole text is taken.
        const size_t lastLine = outcome.err.rfind('\n', outcome.err.size() - 2);
        const std::string last = outcome.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_EQ(last, std::string(c.message) + "\n");
        // The usage comes with a command line of the wrong shape only.
        EXPECT_EQ(outcome.err.find("usage: tool [options] A B [C]\n") == 0, c.status == 2) << outcome.err;
    }
}

TEST(Arguments, TakesEveryKindAndKeepsTheRestInOrder) {
    Values values;
    ParsedArguments parsed;
    const Outcome outcome = Read({"a", "--bench", "--repeat", "3", "--rows", "top-down", "--lib_x=1", "--modulo",
                                  "8", "--threshold", "-5", "--config", "Config(1)", "-", "--config", "x", "--",
                                  "--bench"},
                                 &values, &parsed);
    EXPECT_EQ(outcome.status, kArgumentsRead) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(values.bench);
    EXPECT_EQ(values.repeat, 3);
    EXPECT_EQ(values.rows, 1);
    EXPECT_EQ(values.modulo, 8);
    // The leading dash does not make "-5" an option here, since --threshold takes the next
    // argument as its value.
    EXPECT_EQ(values.threshold, -5);
    // Two entries are exactly the limit the table sets, kept in the order given.
    EXPECT_EQ(values.config, (std::vector<const char*>{"Config(1)", "x"}));
    // A single "-" is an argument (standard input), and after "--" everything is.
    EXPECT_EQ(std::vector<std::string>(parsed.positional.begin(), parsed.positional.end()),
              (std::vector<std::string>{"a", "-", "--bench"}));
    EXPECT_EQ(std::vector<std::string>(parsed.passedOn.begin(), parsed.passedOn.end()),
              std::vector<std::string>{"--lib_x=1"});
}

TEST(Arguments, HelpVersionAndActionsEndTheProgramWhateverElseIsThere) {
    Values values;
    ParsedArguments parsed;
    for (const char* help : {"--help", "-h"}) {
        // The unknown option comes first and both required arguments are missing, yet help still
        // wins with status 0.
        const Outcome outcome = Read({"--frobnicate", help}, &values, &parsed);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.find("usage: tool [options] A B [C]\n"), 0u) << outcome.out;
        for (const char* line : {"\n  --bench              time it\n",
                                 "\n  --repeat N           with --bench: N times\n",
                                 "\n  --rows ORDER         bottom-up (default)\n                       or top-down\n",
                                 "\n  --lib_...            the library's own\n",
                                 "\n  --help               show this help and exit\n",
                                 "\n  --version            show the version and exit\n"})
            EXPECT_NE(outcome.out.find(line), std::string::npos) << line;
    }
    const Outcome version = Read({"--version"}, &values, &parsed);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tool ") + FENDREL_VERSION + "\n");
    // The value of an option is not read as one.
    EXPECT_EQ(Read({"--config", "--help"}, &values, &parsed).status, 2);
    actionRan = false;
    // No positional arguments are given, so status 0 also shows that an action ends the run
    // without the count being enforced.
    EXPECT_EQ(Read({"--act"}, &values, &parsed).status, 0);
    EXPECT_TRUE(actionRan);
}

}  // namespace
