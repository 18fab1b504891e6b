// File names as the tools take them. Inside the tools every name is UTF-8
// text; on Windows it comes from the wide-character command line and goes to
// the wide-character file functions, so that any name works or fails plainly
// (the 8-bit functions map a character outside the code page to a look-alike
// and would open another file).
#ifndef FENDREL_TOOLS_CLI_FILES_H
#define FENDREL_TOOLS_CLI_FILES_H

#include <stdio.h>

// fopen for a UTF-8 name.
FILE* OpenFile(const char* path, const char* mode);

// On Windows, why a name is refused before anything is opened under it (a
// text that follows the name in a message), or null. Under Wine a byte of a
// name that is not valid UTF-8 reaches the program as U+FFFD, so the name
// would reach another file; a part that ends in a dot or a space loses them
// and names another file; a reserved device name other than NUL (com1.bgra,
// aux) opens a device; and a stream of the opening process (/dev/stdout,
// /dev/fd/N) is opened by Wine's server, another process. Null elsewhere.
const char* NameRefusal(const char* name);

// The name that stands for standard input or output.
bool IsStandardStream(const char* name);

#ifdef _WIN32
#include <string>

// The UTF-8 name as UTF-16 for the wide functions; empty for text that is not
// UTF-8.
std::wstring Widen(const char* utf8);

// A UTF-16 name from the wide functions as UTF-8.
std::string Narrow(const wchar_t* wide);

// The full Windows name of a path, of any length (no MAX_PATH limit), with
// in *base (when not null) where its last part starts; empty when it has
// none.
std::wstring FullPathName(const std::wstring& path, size_t* base);

// Standard input or output (STD_INPUT_HANDLE or STD_OUTPUT_HANDLE) for raw
// frames. Null, with a message printed that names the role ("input") and
// gives the advice, when the process has none or it is the console.
void* StandardStreamForFrames(unsigned long which, const char* role, const char* advice);

// The process's command line as UTF-8 arguments, argv[0] included. Returns
// false when it cannot be had; the arguments stay valid to the end.
bool Utf8Arguments(int* argc, char*** argv);
#endif

#endif
