// Saved script lines taken apart (tools/cli/script_call.h), natively: the
// Windows tests replay them on the real DLL through filterhost.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/cli/script_call.h"

namespace {

// Each line is parsed and its name and values are compared with the row. The rows cover blanks and
// tabs around every part, an optional closing semicolon, an instance prefix that is left out of
// the name, a plus sign, both ends of the 32-bit range, and sixteen arguments; seventeen are
// refused in the next test.
TEST(ScriptCall, TakesApartTheLinesHostsAndSavedScriptsWrite) {
    const struct { const char* line; const char* name; std::vector<int32_t> values; } cases[] = {
        {"Config(100)", "Config", {100}},
        {"Config()", "Config", {}},
        {" \tConfig ( -5 ,\t7 ) ; ", "Config", {-5, 7}},
        {"VirtualDub.video.filters.instance[0].Config(150);", "Config", {150}},
        {"VirtualDub.video.filters.instance[12].Config(+3)", "Config", {3}},
        {"_f2(2147483647,-2147483648)", "_f2", {INT32_MAX, INT32_MIN}},
        {"F(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", "F", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        ScriptCall call;
        char error[256] = "";
        // The fields of call are read only after a success, so a refused line has to end the test
        // here.
        ASSERT_TRUE(ParseScriptLine(c.line, &call, error, sizeof error)) << c.line << ": " << error;
        EXPECT_EQ(std::string(call.name, call.nameLength), c.name) << c.line;
        // Building the vector from argc checks the count and the values together; Config() must
        // give argc 0 and so an empty vector.
        EXPECT_EQ(std::vector<int32_t>(call.values, call.values + call.argc), c.values) << c.line;
    }
}

// Each refusal names the character where the line goes wrong (counted in
// characters, not bytes), or the argument that is no 32-bit integer.
TEST(ScriptCall, RefusesOtherLinesSayingWhere) {
    // Positions count from 1: in "Config(1,)" the closing bracket is character 10. The two bytes
    // \xc3\xa9 are one character and must be quoted whole.
    const struct { const char* line; const char* error; } cases[] = {
        {"", "the line ends where a function name, as in Config(100), should be"},
        {"Config", "the line ends where '(' after the name should be"},
        {"Config 100", "character 8 is '1' where '(' after the name should be"},
        {"(100)", "character 1 is '(' where a function name"},
        {"1Config(1)", "character 1 is '1' where a function name"},
        {"Config(", "the line ends where an integer argument should be"},
        {"Config(1", "the line ends where ',' or ')' should be"},
        {"Config(1,)", "character 10 is ')' where an integer argument should be"},
        {"Config(1 2)", "character 10 is '2' where ',' or ')' should be"},
        {"Config(x)", "argument 1 of \"Config(x)\" is not a 32-bit signed integer: \"x\""},
        {"Config(1,2147483648)", "argument 2 of \"Config(1,2147483648)\" is not a 32-bit signed integer"},
        {"Config(99999999999999999999999999)", "argument 1 of"},
        {"Config(1) x", "character 11 is 'x' where the end of the line after ')' should be"},
        {"Config(1);;", "character 11 is ';' where the end of the line"},
        {"Config(1)\xc3\xa9", "character 10 is '\xc3\xa9' where the end of the line"},
        {"\xc3\xa9(1)", "character 1 is '\xc3\xa9' where a function name"},
        {"VirtualDub.video.filters.instance[].Config(1)", "character 11 is '.' where '(' after the name"},
        {"F(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "has too many arguments"},
    };
    for (const auto& c : cases) {
        ScriptCall call;
        char error[256] = "";
        EXPECT_FALSE(ParseScriptLine(c.line, &call, error, sizeof error)) << c.line;
        // The table holds fragments, so a row may leave out the start or the end of the message.
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.line << ": " << error;
        // A reason that speaks of the script line must also quote that line in full; other
        // wordings are held to their fragment alone.
        if (std::string(error).find("script line") != std::string::npos) {
            EXPECT_NE(std::string(error).find(std::string("\"") + c.line + "\""), std::string::npos) << error;
        }
    }
}

// An error buffer too small for the reason is cut short, never overrun.
TEST(ScriptCall, KeepsTheReasonInsideItsBuffer) {
    // The buffer is larger than the size passed below, and its filler shows whether anything is
    // written past that size.
    char buffer[16];
    memset(buffer, 'x', sizeof buffer);
    ScriptCall call;
    EXPECT_FALSE(ParseScriptLine("Config(1) and more text", &call, buffer, 8));
    // Size 8 leaves seven characters and the terminator, which this comparison needs at index 7.
    EXPECT_EQ(std::string(buffer), "script ");
    // Index 8 is the first byte beyond the size given.
    EXPECT_EQ(buffer[8], 'x');
}

}  // namespace
