// What ends a run early ends it plainly: Ctrl-C, Ctrl-Break, a closed console,
// logoff or shutdown, and a crash in the filter (or here), each with a message
// that says what became of the output, and exit code 1. The partial output is
// marked for deletion until every frame is in it (output.h), so ending the
// process removes it.
#ifndef FENDREL_TOOLS_FILTERHOST_GUARDS_H
#define FENDREL_TOOLS_FILTERHOST_GUARDS_H

// No system message boxes for a library or file that cannot be opened.
void KeepSystemDialogsAway();

// Sets the console handler and the crash filter.
void GuardTheRun();

// What the message of an early end says of the output (output.cpp says
// when it changes): nothing written yet, part written where it cannot be
// taken back (a pipe or a device), or complete and in place.
enum OutputNote { kNoOutputWritten, kOutputCutShort, kOutputInPlace };
void NoteOutput(OutputNote note);

#endif
