// describe_effect: what a host reads of a frei0r effect (its information and
// its parameters') and the digests of the frame table's frames through it,
// written out from the native fendrel.so as the reference that fendrel.dll
// is held to under Wine (tests/windows/frei0r_host).
//
//   describe_effect PLUGIN.so DESCRIPTION.txt DIGESTS.txt
#include <dlfcn.h>
#include <stdio.h>

#include <string>

#include "tests/common/frei0r_effect.h"

static void* Lookup(void* library, const char* name) {
    return dlsym(library, name);
}

static bool WriteText(const char* path, const std::string& text) {
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: describe_effect PLUGIN.so DESCRIPTION.txt DIGESTS.txt\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "describe_effect: %s\n", dlerror());
        return 1;
    }
    Frei0rEffect effect;
    if (const char* missing = ResolveFrei0rEffect(Lookup, library, &effect)) {
        fprintf(stderr, "describe_effect: %s has no %s\n", argv[1], missing);
        return 1;
    }
    effect.init();
    const bool written = WriteText(argv[2], DescribeFrei0rEffect(effect)) &&
                         WriteText(argv[3], Frei0rFrameDigests(effect));
    effect.deinit();
    dlclose(library);
    if (!written) {
        fprintf(stderr, "describe_effect: cannot write %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    return 0;
}
