// A small pool of threads that runs the bands of one frame at once, made
// once per filter instance, and the frame pass split into bands on it.
// POSIX threads only (no C++ exceptions: a thread that cannot be started
// leaves the pool smaller, never a throw), so it builds natively and with
// mingw-w64's posix compilers (winpthreads) alike.
#ifndef FENDREL_FREI0R_BAND_POOL_H
#define FENDREL_FREI0R_BAND_POOL_H

#include <stddef.h>
#include <stdint.h>

#include "kernel/kernel.h"

struct BandPool;

// The threads a frame may use here: the cores this process may run on
// (its affinity mask, so that `taskset` counts), capped by the environment
// variable FENDREL_THREADS where it holds a whole number of at least 1
// (1: every frame on the host's thread), and by kMostBandThreads.
int BandThreadsWanted();

enum { kMostBandThreads = 64 };

// A pool of threads - 1 workers besides the caller's thread; nullptr where
// threads is 1 or less, or where not one worker could be started (the frames
// then run on the caller's thread). Fewer workers than asked for are kept
// where the system refuses some.
BandPool* BandPoolCreate(int threads);

// Ends and joins every worker and frees the pool; nullptr does nothing.
void BandPoolDestroy(BandPool* pool);

// The threads the pool runs bands on, the caller's own included (1 for
// nullptr).
int BandPoolThreads(const BandPool* pool);

// Runs job(context, band) for band 0 .. bands - 1, each once, on the pool's
// threads and the caller's, and returns when all have ended. With nullptr
// the caller runs them all.
typedef void BandJob(void* context, int32_t band);
void BandPoolRun(BandPool* pool, BandJob* job, void* context, int32_t bands);

// The fewest pixels a band of a threaded frame holds (its row pairs times
// the width), and the most bands a frame has for each thread. Waking a
// sleeping thread takes tens of microseconds on a shared virtual machine,
// as long as a 576-line frame of graphics takes on one thread: a frame with
// fewer pixels than two bands (576 lines and less) stays on the host's
// thread. A few bands a thread let the threads that start first take the
// bands of one that starts late; finer bands measured slower (docs/speed.md,
// "Threads in fendrel.so").
enum : int32_t { kLeastBandPixels = 128 * 1024, kBandsPerThread = 4 };

// The number of bands a frame of width x height is split into on `threads`
// threads: as many as hold leastBandPixels pixels each, at most
// kBandsPerThread for each thread and one for each row pair; 1 for small
// frames and for one thread.
int32_t FrameBandCount(int32_t width, int32_t height, int threads, int32_t leastBandPixels);

// DeinterlaceFrame's work and bytes (kernel/kernel.h) in `bands` bands of
// row pairs run on the pool; bands of 1 runs the frame on the caller's
// thread. The bands write only their own rows, so the bytes are the
// single-thread pass's.
void DeinterlaceFrameInBands(BandPool* pool, int32_t bands, const uint32_t* src, uint32_t* dst, int32_t width,
                             int32_t height, ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                             RowPairProc rowPair);

#endif
