// The main of every Windows-side test program.
//
// A crash in a test program ends the process with a message instead of
// waiting in a debugger (Wine starts one for an unhandled exception), so a
// faulty DLL fails the test run rather than hanging it.
//
// After the tests the process ends without the system libraries' detach
// calls: under Wine 8 the detach of its own ucrtbase.dll (which its USER32
// and ADVAPI32 pull in) now and then dies of a segmentation fault after every
// test has passed, turning a green run red. The plug-in itself is unloaded by
// each test with FreeLibrary, so its own detach still runs and is tested.
// Wine's own teardown after that can still die the same way, now and then;
// cmake/wine-test, which runs these programs, tells that from a failure.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    fprintf(stderr, "unhandled exception 0x%08lx at %p\n", static_cast<unsigned long>(record->ExceptionCode),
            record->ExceptionAddress);
    fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;  // ends the process with the exception code
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportAndExit);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The line cmake/wine-test looks for: after it, a death of the process
    // is Wine's teardown, not a test's (not printed when only listing).
    if (!testing::GTEST_FLAG(list_tests))
        printf("fendrel-test-main: exit %d\n", result);
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
