// What ends a run early ends it plainly.
#include "tools/filterhost/guards.h"

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

// A line for stderr, made and written without the C library, whose locks
// (the stream's, the locale's that its formatting reads) a thread stopped
// anywhere may hold: text, numbers in hexadecimal, and the pieces' end.
struct ErrorLine {
    char text[200];
    size_t length;
};

static void Put(ErrorLine* line, const char* text) {
    while (*text && line->length + 1 < sizeof line->text)
        line->text[line->length++] = *text++;
    line->text[line->length] = '\0';
}

static void PutHex(ErrorLine* line, uintptr_t value, int digits) {
    char hex[2 * sizeof value + 1];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        hex[i] = "0123456789ABCDEF"[value & 15];
    hex[digits] = '\0';
    Put(line, hex);
}

static void PutDecimal(ErrorLine* line, unsigned long value) {
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    do {
        digits[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    Put(line, digits + i);
}

static void WriteErrorLine(const ErrorLine& line) {
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, line.text, static_cast<DWORD>(line.length), &written, nullptr);
}

static const char* const kOutputNotes[] = {"no output written", "the output is cut short",
                                           "the output was already complete and in place"};
static volatile LONG outputNote = kNoOutputWritten;

void NoteOutput(OutputNote note) {
    InterlockedExchange(&outputNote, note);
}

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    ErrorLine line = {};
    Put(&line, "filterhost: interrupted (console event ");
    PutDecimal(&line, event);
    Put(&line, "); ");
    Put(&line, kOutputNotes[outputNote]);
    Put(&line, "\n");
    WriteErrorLine(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

// Not a debugger: a message and exit code 1.
static LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    ErrorLine line = {};
    Put(&line, "filterhost: the run crashed (exception 0x");
    PutHex(&line, exception->ExceptionRecord->ExceptionCode, 8);
    Put(&line, " at ");
    PutHex(&line, reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress), 2 * sizeof(void*));
    Put(&line, "); ");
    Put(&line, kOutputNotes[outputNote]);
    Put(&line, "\n");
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
