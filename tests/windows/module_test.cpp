// The module entry, exit and definition record, through the real DLL loaded the
// way the host loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "plugin/settings.h"
#include "tests/windows/test_host.h"

namespace {

// Loads the built DLL through a test host and checks it from both sides: the PE headers and
// definition record in its mapped image, and what the host recorded while the module registered
// and left. The helpers turn addresses within the image into structures and tell where a pointer
// lies; they need the library still loaded, so image checks come before any unload. The size here
// is the definition record's: 21 pointers and one int32_t, so 22 * 4 = 88 bytes with 4-byte
// pointers, and 21 * 8 + 4 + 4 of padding = 176 with 8-byte ones.
const int32_t kDefinitionSize = sizeof(void*) == 4 ? 88 : 176;

// Each test loads the DLL as it needs; the fixture unloads it.
using Module = HostTest;

// A module handle is the address the image is mapped at, so header offsets and RVAs are simply
// added to it. No signature is checked: the pointer must be a library loaded for running.
const IMAGE_NT_HEADERS* NtHeaders(const void* library) {
    const BYTE* base = static_cast<const BYTE*>(library);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// The range is half open: with base 0x10000000 and an image size of 0x8000, 0x10007FFF is inside
// and 0x10008000 is not.
bool InsideImage(const void* library, const void* address) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(library);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= base && at < base + NtHeaders(library)->OptionalHeader.SizeOfImage;
}

bool ReadOnly(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info))
        return false;
    // Copy-on-write pages count as writable, since a write to them succeeds. The protection is
    // masked, not compared, because it may carry modifier bits such as PAGE_GUARD.
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return info.State == MEM_COMMIT && (info.Protect & writable) == 0;
}

TEST_F(Module, ExportsTheTwoEntriesByPlainName) {
    ASSERT_TRUE(Load()) << error;
    const BYTE* base = static_cast<const BYTE*>(host.library);
    const IMAGE_DATA_DIRECTORY& dir =
        NtHeaders(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero RVA means there is no such directory; adding it to the base would read the DOS header
    // as an export table.
    ASSERT_NE(dir.VirtualAddress, 0u);
    const IMAGE_EXPORT_DIRECTORY* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "fendrel.vdf");
    // An export by ordinal alone would raise this count without adding a name.
    EXPECT_EQ(exports->NumberOfFunctions, 2u);
    ASSERT_EQ(exports->NumberOfNames, 2u);
    const DWORD* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // The linker sorts the name table for binary search, so Deinit comes before Init2 ('D' < 'I'),
    // whatever the source order.
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "VirtualdubFilterModuleDeinit");
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[1]), "VirtualdubFilterModuleInit2");
}

// No common controls either: the host registers the trackbar class itself.
TEST_F(Module, ImportsOnlySystemLibraries) {
    ASSERT_TRUE(Load()) << error;
    const BYTE* base = static_cast<const BYTE*>(host.library);
    const IMAGE_OPTIONAL_HEADER& optional = NtHeaders(base)->OptionalHeader;
    // Delay-loaded libraries have a directory of their own and would not show in the import walk
    // below.
    EXPECT_EQ(optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size, 0u);
    const IMAGE_DATA_DIRECTORY& dir = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    std::set<std::string> imported;
    // The descriptor array is ended by a zeroed entry, which the Name test stops at.
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        // Library names are compared without regard to case on Windows, so they are folded before
        // the lookup. The unsigned char cast keeps toupper from getting a negative value.
        for (char& c : name)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        imported.insert(name);
    }
    // USER32 comes with the configuration dialog.
    const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "MSVCRT.DLL"};
    for (const std::string& name : imported)
        EXPECT_TRUE(allowed.count(name)) << "imports " << name;
    // KERNEL32 and MSVCRT must be there, while USER32 is merely allowed.
    EXPECT_TRUE(imported.count("KERNEL32.DLL"));
    EXPECT_TRUE(imported.count("MSVCRT.DLL"));
}

TEST_F(Module, RegistersItsFilterOnceAndRemovesItOnExit) {
    ASSERT_TRUE(Load()) << error;
    EXPECT_EQ(host.initResult, 0);
    EXPECT_EQ(host.version, 8);
    EXPECT_EQ(host.oldestVersion, 4);
    EXPECT_EQ(host.addCalls, 1);
    EXPECT_EQ(registeredModule, &host.module.record);
    EXPECT_EQ(host.registeredSize, kDefinitionSize);
    // The module's own record lives in its image, and the module never fills
    // in its module slot: that is done in the host's copy.
    EXPECT_TRUE(InsideImage(host.library, moduleRecord));
    EXPECT_EQ(moduleRecord->module, nullptr);
    EXPECT_EQ(host.definition.module, &host.module.record);
    // Unloaded by hand so the exit's effects can be checked here. The moduleRecord checks must
    // stay above this line, as that record lies in the image.
    UnloadFilterLibrary(&host);
    EXPECT_EQ(removeCalls, 1);
    // The handle given back is the address of the host's copy, not of the module's own record.
    EXPECT_EQ(removedHandle, &host.definition);
}

TEST_F(Module, RefusedRegistrationFailsTheInit) {
    EXPECT_FALSE(Load(true));
    // The library stays loaded after a refusal, which lets the exit be run below.
    ASSERT_NE(host.library, nullptr);
    EXPECT_EQ(host.initResult, 1);
    EXPECT_EQ(host.addCalls, 1);
    // The host's variables held -1 before the call.
    EXPECT_EQ(host.version, -1);
    EXPECT_EQ(host.oldestVersion, -1);
    // The exit still hands over what add filter returned: null.
    UnloadFilterLibrary(&host);
    EXPECT_EQ(removeCalls, 1);
    EXPECT_EQ(removedHandle, nullptr);
}

TEST_F(Module, DefinitionRecordNamesTheFilterAndItsProcs) {
    ASSERT_TRUE(Load()) << error;
    const FilterDefinition& d = *moduleRecord;
    EXPECT_EQ(d.next, nullptr);
    EXPECT_EQ(d.prev, nullptr);
    EXPECT_STREQ(d.name, "Deinterlace 'Fendrel' version " FENDREL_VERSION);
    EXPECT_STREQ(d.description, "Deinterlace speed filter 'Fendrel', version " FENDREL_VERSION);
    ASSERT_NE(d.author, nullptr);
    EXPECT_GT(strlen(d.author), 0u);
    // All three strings must sit in pages the module cannot write.
    for (const char* text : {d.name, d.description, d.author})
        EXPECT_TRUE(ReadOnly(text)) << text;
    EXPECT_EQ(d.privateData, nullptr);
    EXPECT_EQ(d.instanceDataSize, static_cast<int32_t>(sizeof(FilterSettings)));

    const void* procs[] = {
        reinterpret_cast<void*>(d.initProc), reinterpret_cast<void*>(d.runProc),
        reinterpret_cast<void*>(d.stringProc), reinterpret_cast<void*>(d.scriptStringProc),
        d.scriptObject,
    };
    // The null test comes first so an empty slot fails as such; scriptObject is data, but must lie
    // in the image too.
    for (const void* proc : procs)
        EXPECT_TRUE(proc && InsideImage(host.library, proc));
    // The dialog's config proc, once it is there, is the module's own.
    if (d.configProc) {
        EXPECT_TRUE(InsideImage(host.library, reinterpret_cast<void*>(d.configProc)));
    }

    const void* empty[] = {
        reinterpret_cast<void*>(d.deinitProc), reinterpret_cast<void*>(d.paramProc),
        reinterpret_cast<void*>(d.startProc), reinterpret_cast<void*>(d.endProc),
        d.stringProc2, d.serializeProc, d.deserializeProc, d.copyProc,
    };
    // The index printed on failure follows the list above: 0 is deinitProc, 7 is copyProc.
    for (size_t i = 0; i < sizeof empty / sizeof empty[0]; ++i)
        EXPECT_EQ(empty[i], nullptr) << "null slot " << i;

    const ScriptObject& object = *d.scriptObject;
    EXPECT_EQ(object.lookup, nullptr);
    EXPECT_EQ(object.objects, nullptr);
    const ScriptFunctionEntry* entry = object.functions;
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry[0].function, nullptr);
    EXPECT_STREQ(entry[0].name, "Config");
    EXPECT_STREQ(entry[0].signature, "0i");
    // An all-null entry ends the function table, so Config is its single function.
    EXPECT_EQ(entry[1].function, nullptr);
    EXPECT_EQ(entry[1].name, nullptr);
    EXPECT_EQ(entry[1].signature, nullptr);

    // The host's copy hands every later call the same procs.
    EXPECT_EQ(host.definition.initProc, d.initProc);
    EXPECT_EQ(host.definition.runProc, d.runProc);
}

// InitFilter sets threshold and showUnprocessed whatever the block held, and
// leaves every other byte, inside the settings and around them, as it was.
TEST_F(Module, InitFilterSetsTheDefaultsAndNothingElse) {
    ASSERT_TRUE(Load()) << error;
    const size_t guard = 32;
    for (unsigned fill : {0x00u, 0xFFu, 0xA5u, 0x96u}) {
        SCOPED_TRACE(fill);
        std::vector<uint8_t> block(guard + sizeof(FilterSettings) + guard);
        // XOR with the index makes neighbouring bytes differ, so shifted or copied bytes show up.
        // With fill 0xA5 the first settings byte, at index 32, holds 0xA5 ^ 0x20 = 0x85.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(fill ^ i);
        // Copied before the call, then given the two defaults by hand; every other byte,
        // savedThreshold included, keeps its pattern.
        std::vector<uint8_t> expected = block;
        FilterSettings* settings = reinterpret_cast<FilterSettings*>(expected.data() + guard);
        settings->threshold = 150;
        settings->showUnprocessed = 0;

        HostActivation activation;
        // Fields not set below hold junk instead of zeros, so an init proc that relied on them
        // being null would not pass unnoticed.
        memset(&activation, 0xCD, sizeof activation);
        activation.record.filter = &host.definition;
        activation.record.filterData = block.data() + guard;
        EXPECT_EQ(host.definition.initProc(&activation.record, &host.callbacks.table), 0);
        // Comparing whole vectors covers the 32 guard bytes on each side as well as the settings.
        EXPECT_EQ(block, expected);
    }
}

}  // namespace
