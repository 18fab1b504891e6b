// The list text, the script line and the Config script function, through the
// real DLL: exact texts, buffer bounds, the one-byte result, and the round trip
// of saving and replaying the threshold.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin/settings.h"
#include "tools/cli/pages.h"
#include "tests/windows/test_host.h"

namespace {

FilterSettings* Settings(HostInstance* instance) {
    return SettingsOf(&instance->activation.record);
}

// Each test starts from the DLL loaded with one instance.
using Script = LoadedFilterTest;

const uint8_t kUnwritten = 0xE7;

struct TextCase {
    int32_t threshold;
    const char* listText;
    const char* scriptLine;
};

const TextCase kTexts[] = {
    {150, " ( threshold - 150 )", "Config(150)"},
    {0, " ( threshold - 0 )", "Config(0)"},
    {-1, " ( threshold - -1 )", "Config(-1)"},
    {1000, " ( threshold - 1000 )", "Config(1000)"},
    {300, " ( threshold - 300 )", "Config(300)"},
    {INT_MAX, " ( threshold - 2147483647 )", "Config(2147483647)"},
    {INT_MIN, " ( threshold - -2147483648 )", "Config(-2147483648)"},
};

// Writes the script line into a buffer of 64 bytes told to be size bytes.
std::vector<uint8_t> ScriptLine(HostFilter* host, HostInstance* instance, int32_t size, bool* result) {
    std::vector<uint8_t> buffer(64, kUnwritten);
    *result = host->definition.scriptStringProc(&instance->activation.record, &host->callbacks.table,
                                                reinterpret_cast<char*>(buffer.data()), size);
    return buffer;
}

// What the buffer must hold: text and its zero byte, the rest unwritten.
std::vector<uint8_t> Holding(const char* text) {
    std::vector<uint8_t> buffer(64, kUnwritten);
    memcpy(buffer.data(), text, strlen(text) + 1);
    return buffer;
}

TEST_F(Script, ListTextAndScriptLineShowTheThreshold) {
    // A new instance shows and saves the default.
    EXPECT_EQ(Settings(&instance)->threshold, 150);
    for (const TextCase& c : kTexts) {
        for (int32_t show : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.threshold) + " show " + std::to_string(show));
            Settings(&instance)->threshold = c.threshold;
            Settings(&instance)->showUnprocessed = show;
            std::vector<uint8_t> list(64, kUnwritten);
            host.definition.stringProc(&instance.activation.record, &host.callbacks.table,
                                       reinterpret_cast<char*>(list.data()));
            EXPECT_EQ(list, Holding(c.listText));
            bool result = false;
            EXPECT_EQ(ScriptLine(&host, &instance, 64, &result), Holding(c.scriptLine));
            EXPECT_TRUE(result);
        }
    }
}

// The texts of a few thresholds, the longest among them, each written by the
// DLL into a buffer of exactly its length and zero byte that ends where a page
// with no access begins: it fits and ends with its zero byte.
TEST_F(Script, TextsFitBuffersOfTheirLength) {
    const struct { int32_t threshold; size_t list, line; } lengths[] = {
        {150, 20, 11}, {0, 18, 9}, {-1, 19, 10}, {INT_MAX, 27, 18}, {INT_MIN, 28, 19},
    };
    const size_t page = PageBytes();
    uint8_t* pages = ReservePages(2 * page);
    ASSERT_NE(pages, nullptr);
    OpenPages(pages, page);
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.threshold);
        Settings(&instance)->threshold = l.threshold;
        char* list = reinterpret_cast<char*>(pages + page - (l.list + 1));
        memset(list, kUnwritten, l.list + 1);
        host.definition.stringProc(&instance.activation.record, &host.callbacks.table, list);
        EXPECT_EQ(strlen(list), l.list);
        char* line = reinterpret_cast<char*>(pages + page - (l.line + 1));
        memset(line, kUnwritten, l.line + 1);
        EXPECT_TRUE(host.definition.scriptStringProc(&instance.activation.record, &host.callbacks.table, line,
                                                     static_cast<int32_t>(l.line + 1)));
        EXPECT_EQ(strlen(line), l.line);
    }
    FreePages(pages, 2 * page);
}

// The whole line when it fits with its zero byte; an empty line when a
// positive size is too small; nothing at all for zero or a negative size.
TEST_F(Script, ScriptLineIsWholeEmptyOrUnwrittenBySize) {
    const std::vector<uint8_t> untouched(64, kUnwritten);
    for (const TextCase& c : kTexts) {
        Settings(&instance)->threshold = c.threshold;
        const int32_t needed = static_cast<int32_t>(strlen(c.scriptLine)) + 1;
        const int32_t sizes[] = {needed, needed + 1, 20, 12, needed - 1, 1, 0, -1, -needed, INT_MIN};
        for (int32_t size : sizes) {
            SCOPED_TRACE(std::to_string(c.threshold) + " size " + std::to_string(size));
            bool result = false;
            const std::vector<uint8_t> written = ScriptLine(&host, &instance, size, &result);
            EXPECT_TRUE(result);
            if (size >= needed)
                EXPECT_EQ(written, Holding(c.scriptLine));
            else if (size > 0)
                EXPECT_EQ(written, Holding(""));
            else
                EXPECT_EQ(written, untouched);
        }
    }
}

// The result crosses as one byte in AL: the byte must be exactly 1, whatever
// the rest of the register holds.
TEST_F(Script, ScriptLineResultIsTheByteOne) {
    typedef uintptr_t(VDAPI * RawScriptStringProc)(FilterActivation*, const FilterCallbacks*, char*, int32_t);
    const RawScriptStringProc raw =
        reinterpret_cast<RawScriptStringProc>(reinterpret_cast<void*>(host.definition.scriptStringProc));
    char buffer[32];
    for (int32_t size : {32, 12, 5, 1, 0, -7}) {
        const uintptr_t result = raw(&instance.activation.record, &host.callbacks.table,
                                     buffer, size);
        EXPECT_EQ(result & 0xFF, 1u) << "size " << size;
    }
}

// The script value as the host lays it out, with garbage everywhere but the
// integer (byte 8 on 32-bit Windows, byte 16 on 64-bit).
void CallConfig(HostFilter* host, HostInstance* instance, int32_t value) {
    const size_t valueSize = sizeof(void*) == 4 ? 16 : 24;
    const size_t intOffset = sizeof(void*) == 4 ? 8 : 16;
    std::vector<uint8_t> argv(2 * valueSize, 0xC3);
    for (size_t i = 0; i < argv.size(); ++i)
        argv[i] = static_cast<uint8_t>(0xC3 ^ (i * 29));
    memcpy(argv.data() + intOffset, &value, 4);
    unsigned char interpreter[64];
    memset(interpreter, 0x99, sizeof interpreter);
    const ScriptFunctionEntry& entry = host->definition.scriptObject->functions[0];
    ASSERT_STREQ(entry.name, "Config");
    entry.function(interpreter, &instance->activation.record,
                   reinterpret_cast<ScriptValue*>(argv.data()), 1);
}

TEST_F(Script, ConfigStoresTheValueAlone) {
    const int32_t values[] = {150, 0, -1, 1000, 300, 301, -20, 0x7FFF0000, INT_MAX, INT_MIN};
    for (int32_t value : values) {
        SCOPED_TRACE(value);
        // Whatever the other fields hold, they stay as they are.
        FilterSettings* s = Settings(&instance);
        memset(s, 0xB4, sizeof *s);
        s->savedThreshold = ~value;
        s->showUnprocessed = value ^ 0x55;
        std::vector<uint8_t> expected(instance.data, instance.data + sizeof *s);
        memcpy(expected.data() + offsetof(FilterSettings, threshold), &value, 4);
        CallConfig(&host, &instance, value);
        EXPECT_EQ(std::vector<uint8_t>(instance.data, instance.data + sizeof *s), expected);
    }
}

// What the filter writes, replayed as the host replays it into a new
// instance, writes the same line again; the new instance's view stays off.
TEST_F(Script, ReplayedScriptLineRestoresTheThreshold) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.threshold);
        Settings(&instance)->threshold = c.threshold;
        Settings(&instance)->showUnprocessed = 1;
        bool result = false;
        const std::vector<uint8_t> first = ScriptLine(&host, &instance, 64, &result);
        const char* line = reinterpret_cast<const char*>(first.data());
        int value = 0, consumed = 0;
        ASSERT_EQ(sscanf(line, "Config(%d)%n", &value, &consumed), 1) << line;
        ASSERT_EQ(static_cast<size_t>(consumed), strlen(line)) << line;

        HostInstance replayed;
        ASSERT_EQ(CreateFilledInstance(&host, &replayed, 0xEE), 0);
        CallConfig(&host, &replayed, value);
        EXPECT_EQ(Settings(&replayed)->threshold, c.threshold);
        EXPECT_EQ(Settings(&replayed)->showUnprocessed, 0);
        EXPECT_EQ(ScriptLine(&host, &replayed, 64, &result), first);
        DestroyInstance(&replayed);
    }
}

}  // namespace
