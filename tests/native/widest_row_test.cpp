// The vector forms on the widest row the kernel takes (kWidestRow): the
// walk's column arithmetic holds up to the row's end, where the pixels are
// the plain form's. Such a row is 8 GiB, so the rows here are address space
// rather than memory: each source reads as zeros but for a stretch of noise
// at its end, and each destination maps one small shared buffer over and
// over, which is left holding the row's last stretch. 64-bit Linux only.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "kernel/kernel.h"
#include "tests/common/frame_cases.h"

namespace {

const size_t kRowBytes = 4 * static_cast<size_t>(kWidestRow);
const size_t kPeriod = size_t{4} << 20;  // the destinations' shared buffer
const int32_t kNoisePixels = 4096;       // at each source row's end
const int32_t kWindow = 2 * kNoisePixels;  // the last pixels compared

// An address range that ends on a page boundary and holds a row that ends
// with it.
struct Row {
    uint8_t* range = nullptr;
    size_t rangeBytes = 0;
    uint32_t* pixels = nullptr;
};

Row Reserve() {
    Row row;
    row.rangeBytes = (kRowBytes + kPeriod - 1) / kPeriod * kPeriod;
    void* p = mmap(nullptr, row.rangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return row;
    row.range = static_cast<uint8_t*>(p);
    row.pixels = reinterpret_cast<uint32_t*>(row.range + row.rangeBytes - kRowBytes);
    return row;
}

// A source row: pages never written read as zeros (huge zero pages where the
// system has them, so that reading 8 GiB takes no time to map), then the
// given pixels at the end.
Row SourceRow(const uint32_t* last, int32_t count) {
    Row row = Reserve();
    if (!row.range)
        return row;
    if (mprotect(row.range, row.rangeBytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(row.range, row.rangeBytes);
        return Row();
    }
    madvise(row.range, row.rangeBytes, MADV_HUGEPAGE);
    memcpy(row.pixels + (kWidestRow - count), last, 4 * static_cast<size_t>(count));
    return row;
}

// A destination row: every kPeriod bytes of the range map the same shared
// buffer, mapped in advance so that the walk meets no page faults.
Row DestinationRow() {
    Row row = Reserve();
    if (!row.range)
        return row;
    const int fd = memfd_create("fendrel-widest-row", 0);
    bool mapped = fd >= 0 && ftruncate(fd, static_cast<off_t>(kPeriod)) == 0;
    for (size_t at = 0; mapped && at < row.rangeBytes; at += kPeriod)
        mapped = mmap(row.range + at, kPeriod, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd,
                      0) != MAP_FAILED;
    if (fd >= 0)
        close(fd);
    if (!mapped) {
        munmap(row.range, row.rangeBytes);
        return Row();
    }
    return row;
}

void Free(const Row& row) {
    if (row.range)
        munmap(row.range, row.rangeBytes);
}

std::vector<uint32_t> Last(const Row& row, int32_t count) {
    const uint32_t* from = row.pixels + (kWidestRow - count);
    return std::vector<uint32_t>(from, from + count);
}

TEST(WidestRow, VectorFormsWalkItToTheEnd) {
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "rows of 8 GiB need a 64-bit address space";
    CaseRandom r = {0x3D1Du};
    const Image noise = RandomImage(&r, kNoise, kNoisePixels, 3);
    Row sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i] = SourceRow(noise.pixels.data() + i * kNoisePixels, kNoisePixels);
        ASSERT_NE(sources[i].range, nullptr) << "no address space for source row " << i;
    }
    // The plain form on the rows' last pixels: the interior columns of that
    // window read only columns inside it, and its right border is the rows'.
    std::vector<uint32_t> window[3];
    for (int i = 0; i < 3; ++i)
        window[i] = Last(sources[i], kWindow);
    const int32_t threshold = 150, showUnprocessed = 1;
    std::vector<uint32_t> even(kWindow), odd(kWindow);
    RowPairPlain(window[0].data(), window[1].data(), window[2].data(), even.data(), odd.data(), kWindow, threshold,
                 showUnprocessed);
    const int32_t compared = kWindow - kLeftBorderColumns;
    even.erase(even.begin(), even.begin() + kLeftBorderColumns);
    odd.erase(odd.begin(), odd.begin() + kLeftBorderColumns);

    const Row evenOut = DestinationRow(), oddOut = DestinationRow();
    ASSERT_NE(evenOut.range, nullptr) << "cannot map the destination rows";
    ASSERT_NE(oddOut.range, nullptr) << "cannot map the destination rows";
    // The plain form walks every column with a plain loop, and at this width
    // takes minutes: the vector forms are the ones with column arithmetic.
    for (int f = 1; f < RowPairFormCount(); ++f) {
        const RowPairForm* form = RowPairFormAt(f);
        if (!form->supported())
            continue;
        SCOPED_TRACE(form->name);
        // Not what the form before left in the shared buffers.
        memset(evenOut.range + evenOut.rangeBytes - kPeriod, 0xEE, kPeriod);
        memset(oddOut.range + oddOut.rangeBytes - kPeriod, 0xEE, kPeriod);
        form->proc(sources[0].pixels, sources[1].pixels, sources[2].pixels, evenOut.pixels, oddOut.pixels, kWidestRow,
                   threshold, showUnprocessed);
        EXPECT_EQ(Last(evenOut, compared), even);
        EXPECT_EQ(Last(oddOut, compared), odd);
    }
    for (const Row& row : {sources[0], sources[1], sources[2], evenOut, oddOut})
        Free(row);
}

}  // namespace
