// The band pool of fendrel.so: every band run once, the frame pass in bands
// giving the plain form's bytes on every case of the check harness, the
// threads it starts all gone after it, and the threads it asks for. Built
// natively and, with mingw-w64's posix compilers, for Windows (run under
// Wine), where the pool is to serve too.
#include <gtest/gtest.h>

#include <stdlib.h>
#if !defined(_WIN32)
#  include <dirent.h>
#  include <sched.h>
#  include <signal.h>
#  include <sys/syscall.h>
#  include <unistd.h>

#  include <fstream>
#endif

#include <atomic>
#include <string>
#include <vector>

#include "frei0r/band_pool.h"
#include "tests/common/check_against_plain.h"
#include "tests/frei0r/process_threads.h"

namespace {

struct Counting {
    std::vector<std::atomic<int>>* runs;
};

void CountBand(void* context, int32_t band) {
    (*static_cast<Counting*>(context)->runs)[band]++;
}

TEST(BandPool, RunsEveryBandOnceAndLeavesNoThreadBehind) {
    const int before = ThreadsOfProcess();
    for (int threads : {0, 1, 2, 3, 8}) {
        BandPool* pool = BandPoolCreate(threads);
        EXPECT_EQ(pool == nullptr, threads <= 1);
        EXPECT_EQ(BandPoolThreads(pool), threads <= 1 ? 1 : threads);
        EXPECT_EQ(ThreadsOfProcess(), before + BandPoolThreads(pool) - 1);
        // Fewer, as many and more bands than threads, many frames in a row.
        for (int32_t bands : {0, 1, 2, 3, 8, 29}) {
            for (int frame = 0; frame < 50; ++frame) {
                std::vector<std::atomic<int>> runs(bands > 0 ? bands : 1);
                Counting counting = {&runs};
                BandPoolRun(pool, CountBand, &counting, bands);
                for (int32_t b = 0; b < bands; ++b)
                    ASSERT_EQ(runs[b].load(), 1) << threads << " threads, band " << b << " of " << bands;
            }
        }
        BandPoolDestroy(pool);
        EXPECT_EQ(ThreadsOfProcessOnceEnded(before), before) << threads << " threads";
    }
    BandPoolDestroy(nullptr);
}

// The frame pass in bands on a pool, as a subject of the check harness.
struct Banded {
    BandPool* pool;
    int32_t bands;
};

int32_t RunInBands(void* context, const FrameCall& c) {
    const Banded* b = static_cast<const Banded*>(context);
    DeinterlaceFrameInBands(b->pool, b->bands, c.src, c.dst, c.width, c.height, c.modulo, c.threshold,
                            c.showUnprocessed, SelectRowPair());
    return 0;
}

// Every size, modulo, layout and setting of the harness, in 2, 3 and 7 bands
// (as many as the frame has row pairs where it has fewer) on a pool of 7
// threads, against the plain form of the whole frame; and the frames the
// pass must leave alone.
class InBands : public ::testing::TestWithParam<int32_t> {};

TEST_P(InBands, GiveThePlainFormsBytesOnEveryFrameCase) {
    BandPool* pool = BandPoolCreate(7);
    ASSERT_NE(pool, nullptr);
    Banded banded = {pool, GetParam()};
    const FrameSubject subject = {std::to_string(GetParam()) + " bands", &banded, RunInBands};
    EXPECT_TRUE(CheckEveryCase(subject, 0xBA4Du + static_cast<uint64_t>(GetParam())));
    for (const LeftAloneCase& c : kLeftAloneCases)
        EXPECT_TRUE(CheckLeftAlone(subject, c));
    BandPoolDestroy(pool);
}

#if defined(_WIN32)
// Under Wine a wake of a thread takes far longer: one count of bands.
INSTANTIATE_TEST_SUITE_P(DeinterlaceFrameInBands, InBands, ::testing::Values(3));
#else
INSTANTIATE_TEST_SUITE_P(DeinterlaceFrameInBands, InBands, ::testing::Values(2, 3, 7));
#endif

TEST(FrameBandCount, KeepsSmallFramesWhole) {
    const struct { int32_t width, height; int threads; int32_t least, bands; } cases[] = {
        {720, 576, 8, 1 << 20, 1},            // too few pixels for two bands
        {1920, 1080, 1, 1, 1},                // one thread
        {1920, 1080, 4, 1, 4 * kBandsPerThread},  // as many as the threads take
        {1920, 1080, 64, 539 * 1920 / 3, 3},  // as many as the pixels allow
        {5, 7, 16, 1, 3},                     // no more than the row pairs
        {5, 2, 16, 1, 1},                     // no row pair: one band copies the rows
        {0, 100, 16, 1, 1},
        {100, 0, 16, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameBandCount(c.width, c.height, c.threads, c.least), c.bands)
            << c.width << "x" << c.height << " on " << c.threads;
}

#if !defined(_WIN32)
// The host's signals stay with the host's threads: every worker blocks them.
TEST(BandPool, LeavesTheHostsSignalsToTheHostsThreads) {
    BandPool* pool = BandPoolCreate(4);
    ASSERT_NE(pool, nullptr);
    const std::string self = std::to_string(syscall(SYS_gettid));
    int workers = 0;
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name)
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 7, "SigBlk:") == 0) {
                const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
                for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1})
                    EXPECT_TRUE((blocked >> (sig - 1)) & 1) << "thread " << entry->d_name << ", signal " << sig;
                ++workers;
            }
    }
    closedir(tasks);
    EXPECT_EQ(workers, 3);
    // The calling thread's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
    BandPoolDestroy(pool);
}

// The cores of the affinity mask, capped by FENDREL_THREADS where it is a
// whole number of at least 1.
TEST(BandThreadsWanted, TakesTheCoresCappedByTheEnvironment) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all) < kMostBandThreads ? CPU_COUNT(&all) : kMostBandThreads;
    const char* kept = getenv("FENDREL_THREADS");
    const std::string old = kept ? kept : "";
    const struct { const char* value; int threads; } cases[] = {
        {nullptr, cores}, {"", cores},      {"1", 1},         {"2", cores < 2 ? cores : 2},
        {"100000", cores}, {"0", cores},    {"-3", cores},    {"2x", cores},
        {"x", cores},     {" 2", cores < 2 ? cores : 2},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("FENDREL_THREADS", c.value, 1);
        else
            unsetenv("FENDREL_THREADS");
        EXPECT_EQ(BandThreadsWanted(), c.threads) << (c.value ? c.value : "unset");
    }
    // taskset's mask: one core.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    unsetenv("FENDREL_THREADS");
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(BandThreadsWanted(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    if (kept)
        setenv("FENDREL_THREADS", old.c_str(), 1);
}
#endif

}  // namespace
