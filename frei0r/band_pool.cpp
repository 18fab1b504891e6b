// The band pool: workers that sleep on a condition variable until a frame's
// bands are posted, take bands one at a time until none is left, and tell the
// caller when the last one ends. The caller takes bands too, and a frame has
// a few bands for each thread, so a worker that wakes late (a shared
// machine's thread may) takes fewer bands instead of holding the frame up.
#include "frei0r/band_pool.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sched.h>
#  include <signal.h>
#  include <unistd.h>
#endif

struct BandPool {
    pthread_mutex_t lock;
    pthread_cond_t wake;  // a new frame's bands, or the end
    pthread_cond_t done;  // the last band of the frame ended
    pthread_t threads[kMostBandThreads];
    int workers;
    // Under the lock: the frames posted (so that a worker sees each once),
    // the end, and the frame's job.
    uint32_t frame;
    bool quit;
    BandJob* job;
    void* context;
    int32_t bands;
    // The frame (high half) and its next band nobody has taken (low half),
    // taken without the lock: a worker that wakes late for a frame already
    // done finds another frame there and takes nothing of it.
    std::atomic<uint64_t> next;
    std::atomic<int32_t> unfinished;  // bands of the frame not yet ended
};

namespace {

int CoreCount() {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
#endif
}

// FENDREL_THREADS as a whole number of at least 1, or 0 where it is unset or
// anything else.
int ThreadsFromEnvironment() {
    const char* text = getenv("FENDREL_THREADS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1)
        return 0;
    return value > kMostBandThreads ? kMostBandThreads : static_cast<int>(value);
}

// The next band of the frame, or -1 where none is left or the frame is over.
int32_t TakeBand(BandPool* pool, uint32_t frame, int32_t bands) {
    uint64_t state = pool->next.load(std::memory_order_relaxed);
    for (;;) {
        const int32_t band = static_cast<int32_t>(state & 0xFFFFFFFFu);
        if (static_cast<uint32_t>(state >> 32) != frame || band >= bands)
            return -1;
        if (pool->next.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return band;
    }
}

// Takes and runs the frame's bands until none is left.
void RunBands(BandPool* pool, uint32_t frame, BandJob* job, void* context, int32_t bands) {
    int32_t band;
    while ((band = TakeBand(pool, frame, bands)) >= 0) {
        job(context, band);
        if (pool->unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            pthread_mutex_lock(&pool->lock);
            pthread_cond_signal(&pool->done);
            pthread_mutex_unlock(&pool->lock);
        }
    }
}

void* Worker(void* argument) {
    BandPool* pool = static_cast<BandPool*>(argument);
    pthread_mutex_lock(&pool->lock);
    uint32_t seen = pool->frame;
    for (;;) {
        while (!pool->quit && pool->frame == seen)
            pthread_cond_wait(&pool->wake, &pool->lock);
        if (pool->quit)
            break;
        seen = pool->frame;
        BandJob* job = pool->job;
        void* context = pool->context;
        const int32_t bands = pool->bands;
        pthread_mutex_unlock(&pool->lock);
        RunBands(pool, seen, job, context, bands);
        pthread_mutex_lock(&pool->lock);
    }
    pthread_mutex_unlock(&pool->lock);
    return nullptr;
}

}  // namespace

int BandThreadsWanted() {
    int threads = CoreCount();
    const int cap = ThreadsFromEnvironment();
    if (cap > 0 && cap < threads)
        threads = cap;
    if (threads > kMostBandThreads)
        threads = kMostBandThreads;
    return threads < 1 ? 1 : threads;
}

BandPool* BandPoolCreate(int threads) {
    if (threads <= 1)
        return nullptr;
    if (threads > kMostBandThreads)
        threads = kMostBandThreads;
    BandPool* pool = new (std::nothrow) BandPool();
    if (!pool)
        return nullptr;
    if (pthread_mutex_init(&pool->lock, nullptr) != 0) {
        delete pool;
        return nullptr;
    }
    if (pthread_cond_init(&pool->wake, nullptr) != 0) {
        pthread_mutex_destroy(&pool->lock);
        delete pool;
        return nullptr;
    }
    if (pthread_cond_init(&pool->done, nullptr) != 0) {
        pthread_cond_destroy(&pool->wake);
        pthread_mutex_destroy(&pool->lock);
        delete pool;
        return nullptr;
    }
    // A worker the system will not start is left out: the others and the
    // caller take its bands. Workers start with every signal blocked, so that
    // the host's signals go to the host's own threads.
#if !defined(_WIN32)
    sigset_t all, hostMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &hostMask);
#endif
    for (int i = 0; i < threads - 1; ++i) {
        if (pthread_create(&pool->threads[pool->workers], nullptr, Worker, pool) != 0)
            break;
        ++pool->workers;
    }
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
#endif
    if (pool->workers == 0) {
        BandPoolDestroy(pool);
        return nullptr;
    }
    return pool;
}

void BandPoolDestroy(BandPool* pool) {
    if (!pool)
        return;
    pthread_mutex_lock(&pool->lock);
    pool->quit = true;
    pthread_cond_broadcast(&pool->wake);
    pthread_mutex_unlock(&pool->lock);
    for (int i = 0; i < pool->workers; ++i)
        pthread_join(pool->threads[i], nullptr);
    pthread_cond_destroy(&pool->done);
    pthread_cond_destroy(&pool->wake);
    pthread_mutex_destroy(&pool->lock);
    delete pool;
}

int BandPoolThreads(const BandPool* pool) {
    return pool ? pool->workers + 1 : 1;
}

void BandPoolRun(BandPool* pool, BandJob* job, void* context, int32_t bands) {
    if (!pool || bands <= 1) {
        for (int32_t band = 0; band < bands; ++band)
            job(context, band);
        return;
    }
    pthread_mutex_lock(&pool->lock);
    const uint32_t frame = ++pool->frame;
    pool->job = job;
    pool->context = context;
    pool->bands = bands;
    pool->unfinished.store(bands, std::memory_order_relaxed);
    pool->next.store(static_cast<uint64_t>(frame) << 32, std::memory_order_release);
    pthread_mutex_unlock(&pool->lock);
    // Every worker at once where the bands are enough for all: a wake takes
    // tens of microseconds here, and workers woken one by another (tried)
    // start later in turn.
    if (bands - 1 >= pool->workers)
        pthread_cond_broadcast(&pool->wake);
    else
        for (int32_t i = 0; i < bands - 1; ++i)
            pthread_cond_signal(&pool->wake);
    RunBands(pool, frame, job, context, bands);
    pthread_mutex_lock(&pool->lock);
    while (pool->unfinished.load(std::memory_order_acquire) > 0)
        pthread_cond_wait(&pool->done, &pool->lock);
    pthread_mutex_unlock(&pool->lock);
}

int32_t FrameBandCount(int32_t width, int32_t height, int threads, int32_t leastBandPixels) {
    const int64_t pixels = static_cast<int64_t>(RowPairCount(height)) * (width > 0 ? width : 0);
    const int64_t least = leastBandPixels > 0 ? leastBandPixels : 1;
    int64_t bands = pixels / least;
    if (bands > static_cast<int64_t>(threads) * kBandsPerThread)
        bands = static_cast<int64_t>(threads) * kBandsPerThread;
    if (threads <= 1)
        bands = 1;
    if (bands > RowPairCount(height))
        bands = RowPairCount(height);
    return bands < 1 ? 1 : static_cast<int32_t>(bands);
}

namespace {

struct FrameBands {
    const uint32_t* src;
    uint32_t* dst;
    int32_t width, height;
    ptrdiff_t modulo;
    int32_t threshold, showUnprocessed;
    RowPairProc rowPair;
    int32_t bands;
};

// Band b of n takes the row pairs from b * pairs / n up to (b + 1) * pairs / n.
void RunFrameBand(void* context, int32_t band) {
    const FrameBands* f = static_cast<const FrameBands*>(context);
    const int64_t pairs = RowPairCount(f->height);
    const int32_t first = static_cast<int32_t>(pairs * band / f->bands);
    const int32_t end = static_cast<int32_t>(pairs * (band + 1) / f->bands);
    DeinterlaceBand(f->src, f->dst, f->width, f->height, f->modulo, f->threshold, f->showUnprocessed, f->rowPair,
                    first, end);
}

}  // namespace

void DeinterlaceFrameInBands(BandPool* pool, int32_t bands, const uint32_t* src, uint32_t* dst, int32_t width,
                             int32_t height, ptrdiff_t modulo, int32_t threshold, int32_t showUnprocessed,
                             RowPairProc rowPair) {
    // More bands than row pairs would leave several empty bands at the end,
    // each copying the last two rows at once.
    if (bands > RowPairCount(height))
        bands = RowPairCount(height);
    if (bands <= 1 || !pool) {
        DeinterlaceFrame(src, dst, width, height, modulo, threshold, showUnprocessed, rowPair);
        return;
    }
    FrameBands frame = {src, dst, width, height, modulo, threshold, showUnprocessed, rowPair, bands};
    BandPoolRun(pool, RunFrameBand, &frame, bands);
}
