// What ends a run early ends it plainly.
#include "tools/filterhost/guards.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

// Writes a line to stderr without the C library, whose locks a thread
// stopped anywhere may hold.
static void WriteErrorLine(const char* text) {
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    char line[160];
    snprintf(line, sizeof line, "filterhost: interrupted (console event %lu); no output written\n",
             static_cast<unsigned long>(event));
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

// Not a debugger: a message and exit code 1.
static LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    char line[200];
    snprintf(line, sizeof line, "filterhost: the run crashed (exception 0x%08lX at %p); no output written\n",
             static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
             exception->ExceptionRecord->ExceptionAddress);
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

void KeepSystemDialogsAway() {
    // A crash included: it ends in OnCrash once GuardTheRun has run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
}

void GuardTheRun() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
}
