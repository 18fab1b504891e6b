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

static const char* const kOutputNotes[] = {"no output written", "the output is cut short",
                                           "the output was already complete and in place"};
static volatile LONG outputNote = kNoOutputWritten;

void NoteOutput(OutputNote note) {
    InterlockedExchange(&outputNote, note);
}

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    char line[160];
    snprintf(line, sizeof line, "filterhost: interrupted (console event %lu); %s\n",
             static_cast<unsigned long>(event), kOutputNotes[outputNote]);
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

// Not a debugger: a message and exit code 1.
static LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    char line[200];
    snprintf(line, sizeof line, "filterhost: the run crashed (exception 0x%08lX at %p); %s\n",
             static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
             exception->ExceptionRecord->ExceptionAddress, kOutputNotes[outputNote]);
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
