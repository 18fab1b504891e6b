// What ends a run early ends it plainly: Ctrl-C, Ctrl-Break, a closed console,
// logoff or shutdown, and a crash in the filter (or here), each with a message
// that says what became of the output, and exit code 1. The partial output is
// marked for deletion until every frame is in it (tools/cli/output.h), so
// ending the process removes it.
#ifndef FENDREL_TOOLS_FILTERHOST_GUARDS_H
#define FENDREL_TOOLS_FILTERHOST_GUARDS_H

#include "tools/cli/output.h"

// No system message boxes for a library or file that cannot be opened.
void KeepSystemDialogsAway();

// Sets the console handler and the crash filter.
void GuardTheRun();

// What the message of an early end says of the output (the output says
// when it changes, tools/cli/output.h).
void NoteOutput(OutputNote note);

#endif
