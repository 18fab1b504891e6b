// The library's resources, read from the built DLL: dialog template 101 byte by
// byte, and the manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/cli/files.h"
#include "tools/driver/filter_library.h"

namespace {

const WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);    // 1049
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

// Reads the little-endian fields of a template in order.
struct TemplateReader {
    const unsigned char* data;
    size_t size;
    size_t at;
    bool overrun;
};

uint32_t ReadBytes(TemplateReader* r, size_t n) {
    if (r->at + n > r->size) {
        r->overrun = true;
        r->at = r->size;
        return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i)
        value |= static_cast<uint32_t>(r->data[r->at + i]) << (8 * i);
    r->at += n;
    return value;
}
uint32_t Word(TemplateReader* r) { return ReadBytes(r, 2); }
uint32_t Dword(TemplateReader* r) { return ReadBytes(r, 4); }
int Short(TemplateReader* r) { return static_cast<int16_t>(ReadBytes(r, 2)); }

// A zero-terminated UTF-16 string; these texts are all ASCII.
std::string Text(TemplateReader* r) {
    std::string text;
    for (uint32_t c = Word(r); c != 0 && !r->overrun; c = Word(r))
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

// A name field: 0xFFFF and an ordinal, or a string. Ordinals come back as "#n".
std::string NameOrOrdinal(TemplateReader* r) {
    if (r->at + 2 <= r->size && r->data[r->at] == 0xFF && r->data[r->at + 1] == 0xFF) {
        Word(r);
        return "#" + std::to_string(Word(r));
    }
    return Text(r);
}

void AlignToDword(TemplateReader* r) {
    while (r->at % 4 != 0 && !r->overrun)
        EXPECT_EQ(ReadBytes(r, 1), 0u) << "padding at byte " << r->at;
}

struct ResourceBytes {
    const unsigned char* data;
    size_t size;
};

ResourceBytes FindResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    HRSRC found = FindResourceExA(module, type, name, language);
    if (!found)
        return {nullptr, 0};
    HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const unsigned char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The library's resources only, by its UTF-8 name, through the wide loader:
// the 8-bit one reads the name in the ANSI code page and misses a folder
// whose name has letters outside it.
HMODULE LoadAsDataFile(const char* path) {
    return LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadAsDataFile(FENDREL_DLL_PATH);
        ASSERT_NE(module, nullptr) << "cannot load " << FENDREL_DLL_PATH;
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

struct ControlTemplate {
    uint32_t style;
    int x, y, cx, cy;
    uint32_t id;
    const char* windowClass;  // "#128" button, "#130" static
    const char* text;
};

const ControlTemplate kControls[] = {
    {0x50010001, 89, 75, 41, 16, 1, "#128", "OK"},
    {0x50010000, 138, 75, 41, 16, 2, "#128", "Cancel"},
    {0x50010105, 58, 5, 111, 23, 1002, "msctls_trackbar32", ""},
    {0x50020000, 19, 13, 41, 9, 0xFFFFFFFF, "#130", "Threshold"},
    {0x50010000, 7, 75, 53, 16, 1005, "#128", "Show preview"},
    {0x50000007, 7, 32, 172, 35, 0xFFFFFFFF, "#128", ""},
    {0x50010003, 17, 44, 154, 14, 1006, "#128", "Show not processed area"},
};

TEST_F(Resources, DialogTemplateIsExactlyAsDesigned) {
    ResourceBytes bytes = FindResourceBytes(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(101), kRussian);
    ASSERT_NE(bytes.data, nullptr) << "no dialog 101 in language 1049";
    TemplateReader r = {bytes.data, bytes.size, 0, false};

    EXPECT_EQ(Word(&r), 1u);           // dlgVer
    EXPECT_EQ(Word(&r), 0xFFFFu);      // signature: extended template
    EXPECT_EQ(Dword(&r), 0u);          // help id
    EXPECT_EQ(Dword(&r), 0u);          // extended style
    EXPECT_EQ(Dword(&r), 0x80C800C0u); // WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|DS_SETFONT
    uint32_t count = Word(&r);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(Short(&r), 0);
    EXPECT_EQ(Short(&r), 0);
    EXPECT_EQ(Short(&r), 186);
    EXPECT_EQ(Short(&r), 98);
    EXPECT_EQ(NameOrOrdinal(&r), "");  // no menu
    EXPECT_EQ(NameOrOrdinal(&r), "");  // the system's dialog class
    EXPECT_EQ(Text(&r), "Deinterlace \"Fendrel\"");
    EXPECT_EQ(Word(&r), 8u);           // point size
    EXPECT_EQ(Word(&r), 0u);           // weight
    EXPECT_EQ(ReadBytes(&r, 1), 0u);   // italic
    EXPECT_EQ(ReadBytes(&r, 1), 0u);   // character set
    EXPECT_EQ(Text(&r), "MS Sans Serif");

    for (size_t i = 0; i < count && i < sizeof kControls / sizeof kControls[0]; ++i) {
        const ControlTemplate& c = kControls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        AlignToDword(&r);
        EXPECT_EQ(Dword(&r), 0u);      // help id
        EXPECT_EQ(Dword(&r), 0u);      // extended style
        EXPECT_EQ(Dword(&r), c.style);
        EXPECT_EQ(Short(&r), c.x);
        EXPECT_EQ(Short(&r), c.y);
        EXPECT_EQ(Short(&r), c.cx);
        EXPECT_EQ(Short(&r), c.cy);
        EXPECT_EQ(Dword(&r), c.id);
        EXPECT_EQ(NameOrOrdinal(&r), c.windowClass);
        EXPECT_EQ(NameOrOrdinal(&r), c.text);
        EXPECT_EQ(Word(&r), 0u);       // no creation data
    }
    EXPECT_FALSE(r.overrun);
    AlignToDword(&r);
    EXPECT_EQ(r.at, r.size) << "bytes after the last control";
}

// The template, the manifest, and nothing else.
BOOL CALLBACK CollectType(HMODULE, LPSTR type, LONG_PTR list) {
    reinterpret_cast<std::vector<std::string>*>(list)->push_back(
        IS_INTRESOURCE(type) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(type)) : type);
    return TRUE;
}
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list) {
    return CollectType(nullptr, name, list);
}
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) {
    reinterpret_cast<std::vector<std::string>*>(list)->push_back(std::to_string(language));
    return TRUE;
}

TEST_F(Resources, CarriesOnlyTheDialogAndTheManifest) {
    std::vector<std::string> types, dialogs, manifests, dialogLanguages, manifestLanguages;
    EnumResourceTypesA(module, CollectType, reinterpret_cast<LONG_PTR>(&types));
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5), CollectName, reinterpret_cast<LONG_PTR>(&dialogs));
    EnumResourceNamesA(module, MAKEINTRESOURCEA(24), CollectName, reinterpret_cast<LONG_PTR>(&manifests));
    EnumResourceLanguagesA(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(101), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&dialogLanguages));
    EnumResourceLanguagesA(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(2), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&manifestLanguages));
    EXPECT_EQ(types, (std::vector<std::string>{"#5", "#24"}));
    EXPECT_EQ(dialogs, std::vector<std::string>{"#101"});
    EXPECT_EQ(manifests, std::vector<std::string>{"#2"});
    EXPECT_EQ(dialogLanguages, std::vector<std::string>{"1049"});
    EXPECT_EQ(manifestLanguages, std::vector<std::string>{"1033"});
}

TEST_F(Resources, ManifestIsAnEmptyAssembly) {
    ResourceBytes bytes = FindResourceBytes(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(2), kEnglishUs);
    ASSERT_NE(bytes.data, nullptr) << "no manifest 2 in language 1033";
    std::string manifest(reinterpret_cast<const char*>(bytes.data), bytes.size);
    EXPECT_EQ(manifest,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"></assembly>\n");
}

// A copy of the DLL in a folder whose name has letters of no single ANSI code
// page (Latin, Cyrillic, Japanese), as a checkout's path may have them: it
// loads as resources and as a filter library, by its UTF-8 name, as from
// anywhere else.
class NonAsciiFolder : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder = std::wstring(temp) + L"fendrel \u00e4\u00df \u0444\u0438\u043b\u044c\u0442\u0440 \u65e5\u672c " +
                 std::to_wstring(GetCurrentProcessId());
        copy = folder + L"\\fendrel \u03a9.vdf";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(CopyFileW(Widen(FENDREL_DLL_PATH).c_str(), copy.c_str(), FALSE));
        path = Narrow(copy.c_str());
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
        UnloadFilterLibrary(&host);
        DeleteFileW(copy.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::wstring copy;
    std::string path;  // UTF-8, as the tools take names
    HMODULE module = nullptr;
    HostFilter host = {};
};

TEST_F(NonAsciiFolder, TheDllLoadsFromIt) {
    module = LoadAsDataFile(path.c_str());
    ASSERT_NE(module, nullptr) << "cannot load " << path << " as a data file";
    EXPECT_NE(FindResourceBytes(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(101), kRussian).data, nullptr);
    char error[512];
    ASSERT_TRUE(LoadFilterLibrary(path.c_str(), &host, error, sizeof error)) << error;
    EXPECT_STREQ(host.definition.name, "Deinterlace 'Fendrel' version " FENDREL_VERSION);
}

}  // namespace
