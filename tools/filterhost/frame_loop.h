// filterhost's frames: the buffers they pass through, and the loop that
// reads, filters and writes each in turn.
//
// A raw frame is stored top-down; by default the filter gets it as VirtualDub
// hands frames over, its row 0 the picture's bottom row: the address of the
// buffer's last row and a negative pitch, with no copy. Only a padded or
// bottom-up buffer takes a copy between the file's frame and the filter's.
// The two frames the filter sees lie between pages of no access, so that a
// write outside them ends the run before any output is put in place.
#ifndef FENDREL_TOOLS_FILTERHOST_FRAME_LOOP_H
#define FENDREL_TOOLS_FILTERHOST_FRAME_LOOP_H

#include "tools/filterhost/options.h"
#include "tools/filterhost/run.h"

// The two frame buffers (and the file's frame where it needs its own), and
// the bitmaps that hand them to the filter. Returns 0, or 1 with the message
// printed.
int PrepareFrames(const Options& options, Run* run);

// Reads, filters and writes every frame, showing progress each second.
// Returns 0, or 1 with the message printed.
int ProcessFrames(const Options& options, Run* run);

void FreeFrames(Run* run);

#endif
