// The kernel's plain form against the documented cases.
#include <gtest/gtest.h>

#include "kernel/kernel.h"

namespace {

TEST(Kernel, AveragePixelsPerByte) {
    EXPECT_EQ(AveragePixels(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(AveragePixels(0x01010101u, 0x02020202u), 0x01010101u);
}

}  // namespace
