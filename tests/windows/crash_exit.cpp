// A crash in a test program ends the process with a message instead of
// waiting in a debugger (Wine starts one for an unhandled exception), so a
// faulty DLL fails the test run rather than hanging it.
#include <windows.h>

#include <stdio.h>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    fprintf(stderr, "unhandled exception 0x%08lx at %p\n", static_cast<unsigned long>(record->ExceptionCode),
            record->ExceptionAddress);
    fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;  // ends the process with the exception code
}

const bool installed = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportAndExit);
    return true;
}();

}  // namespace
