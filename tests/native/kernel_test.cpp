// The kernel natively: its building blocks, the worked examples of the frame
// pass, and properties on random frames. The frame tests run both the plain
// row pair and whatever form SelectRowPair picks on this machine.
#include <gtest/gtest.h>

#include <limits.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tests/common/guarded_frame.h"

namespace {

typedef std::vector<std::vector<uint32_t>> Rows;

const uint32_t kMarker = 0x000000FFu;

TEST(LumaWeight, WeighsRedGreenBlueAndIgnoresTheFourthByte) {
    const struct { uint32_t pixel; int luma; } cases[] = {
        {0x00000000u, 0},    {0xFFFFFFFFu, 2550}, {0xFF000000u, 0},  {0x000000FFu, 255},
        {0x0000FF00u, 1530}, {0x00FF0000u, 765},  {0x00010203u, 18}, {0x7F0A0B0Cu, 108},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LumaWeight(c.pixel), c.luma) << std::hex << c.pixel;
}

TEST(AveragePixels, AveragesEachByteWithoutCarry) {
    const struct { uint32_t p, q, average; } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},  // 9-bit sum, no saturation
        {0x01010101u, 0x02020202u, 0x01010101u},  // rounds down
        {0x000000FFu, 0x00000001u, 0x00000080u},  // no carry into green
        {0x80000000u, 0x80000000u, 0x80000000u},  // nor out of the fourth byte
        {0x01000000u, 0x00000000u, 0x00000000u},
        {0x00FF00FFu, 0xFF00FF00u, 0x7F7F7F7Fu},
        {0x10203040u, 0x30405060u, 0x20304050u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AveragePixels(c.p, c.q), c.average) << std::hex << c.p << " " << c.q;
        EXPECT_EQ(AveragePixels(c.q, c.p), c.average) << std::hex << c.q << " " << c.p;
    }
}

// Upper and lower rows of seven grey pixels, column 3 being x.
struct DirectionCase {
    const char* name;
    uint32_t upper[7];
    uint32_t lower[7];
    int direction;
    bool mirrors;  // no ties: reversing both rows must negate the direction
};

TEST(FindDirection, PassesVotesAndTies) {
    const DirectionCase cases[] = {
        // Pass 1 picks +2, three neighbours below its candidate: accepted.
        {"pass1 accepted", {0, 0, 0, 0, 0, 200, 200}, {0, 200, 200, 200, 200, 200, 200}, 2, false},
        // Pass 1 picks +3, all six neighbours below it; pass 2 picks 0 (a = 3).
        {"pass2 accepted", {0, 0, 10, 20, 30, 0, 250}, {250, 50, 40, 21, 20, 90, 100}, 0, false},
        // Pass 2 picks -1 (first of three equal) and is rejected; pass 3 returns -1.
        {"pass3", {0, 0, 10, 20, 30, 0, 250}, {250, 50, 40, 30, 20, 90, 100}, -1, false},
        // All lumas equal: -3 and -2 rejected (b = 6), pass 3 gives -1.
        {"all equal", {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7}, -1, false},
        // d(-1) = d(+2) = 0: the lower k wins, and its vote (a = 2) accepts it.
        {"tie lowest wins", {0, 0, 100, 0, 0, 60, 0}, {50, 60, 200, 200, 100, 50, 50}, -1, false},
        // Pass 1 picks +3 (d = 0, candidate 1000); the vote decides.
        {"a = 4 accepted", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 200, 210, 255, 255}, 3, true},
        {"a = 5 rejected", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 40, 210, 255, 255}, 1, true},
        {"a = 2 accepted", {0, 0, 0, 10, 160, 0, 100}, {100, 255, 170, 180, 190, 255, 255}, 3, true},
        {"a = 1 rejected", {0, 0, 0, 150, 160, 0, 100}, {100, 255, 170, 180, 190, 255, 255}, 1, true},
        // Neighbours equal to the candidate count as not below (a = 4, not 6).
        {"equal is not below", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 100, 100, 255, 255}, 3, true},
    };
    for (const DirectionCase& c : cases) {
        uint32_t upper[7], lower[7], upperMirror[7], lowerMirror[7];
        for (int i = 0; i < 7; ++i) {
            // Fourth bytes must play no part.
            upper[i] = Grey(c.upper[i], static_cast<uint32_t>(i * 37));
            lower[i] = Grey(c.lower[i], static_cast<uint32_t>(255 - i));
            upperMirror[6 - i] = upper[i];
            lowerMirror[6 - i] = lower[i];
        }
        EXPECT_EQ(FindDirection(upper, lower, 3), c.direction) << c.name;
        if (c.mirrors) {
            EXPECT_EQ(FindDirection(upperMirror, lowerMirror, 3), -c.direction) << c.name << " mirrored";
        }
    }
}

struct Form {
    const char* name;
    RowPairProc rowPair;
};

std::vector<Form> Forms() {
    return {{"plain", RowPairPlain}, {"selected", SelectRowPair()}};
}

// Runs the frame pass over src into dst (same geometry, as the host gives).
void RunFrame(GuardedFrame* src, GuardedFrame* dst, int32_t threshold, int32_t showUnprocessed,
              RowPairProc rowPair) {
    DeinterlaceFrame(FramePixels(src), FramePixels(dst), src->width, src->height, src->modulo,
                     threshold, showUnprocessed, rowPair);
}

// A frame from rows of pixels, with guards, modulo 0 and aligned data.
void FrameFromRows(GuardedFrame* f, const Rows& rows) {
    MakeFrame(f, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), 0, 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            PutPixel(f, static_cast<int32_t>(x), static_cast<int32_t>(y), rows[y][x]);
}

Rows GreyRows(const std::vector<std::vector<uint32_t>>& greys) {
    Rows rows = greys;
    for (auto& row : rows)
        for (auto& p : row)
            p = Grey(p, 0);
    return rows;
}

struct FrameCase {
    const char* name;
    int32_t threshold;
    int32_t showUnprocessed;
    Rows src;
    Rows expected;
};

std::vector<FrameCase> WorkedExamples() {
    const std::vector<uint32_t> zeros(8, 0), sevens(8, Grey(77, 0));
    const Rows case3 = {{Grey(100, 0x10)}, {Grey(200, 0)}, {Grey(50, 0x21)}, {Grey(255, 0)}};
    const Rows case5 = GreyRows({{0, 0, 0, 0, 0, 0, 200, 200}, {0, 0, 0, 0, 0, 0, 0, 0},
                                 {0, 0, 200, 200, 200, 200, 200, 200}, {77, 77, 77, 77, 77, 77, 77, 77}});
    const Rows case6 = GreyRows({{0, 0, 0, 10, 20, 30, 0, 250}, {0, 0, 0, 0, 255, 0, 0, 0},
                                 {0, 250, 50, 40, 21, 20, 90, 100}, {77, 77, 77, 77, 77, 77, 77, 77}});
    Rows case7 = case6;
    case7[2][4] = Grey(30, 0);
    Rows case8 = GreyRows({{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                           {77, 77, 77, 77, 77, 77, 77, 77}});
    case8[0][3] = 0x40000000u;
    case8[2][5] = 0x80000000u;

    const Rows case5Row1 = GreyRows({{0, 0, 100, 100, 200, 100, 200, 200}});
    const Rows case6Row1 = GreyRows({{0, 125, 25, 25, 20, 25, 45, 175}});
    Rows case5Marked = {case5[0], case5Row1[0], case5[2], case5[2]};
    case5Marked[1][0] = case5Marked[1][1] = kMarker;
    Rows case7Out = {case7[0], case6Row1[0], case7[2], case7[2]};
    case7Out[1][4] = Grey(15, 0);
    Rows case8Out = {case8[0], case8[1], case8[2], case8[2]};
    case8Out[1][4] = 0x60000000u;

    return {
        {"height 4 width 1 at the measure", 2500, 0, case3, {case3[0], {Grey(200, 0)}, case3[2], case3[2]}},
        {"height 4 width 1 marked", 2500, 1, case3, {case3[0], {kMarker}, case3[2], case3[2]}},
        {"height 4 width 1 below the measure", 2499, 0, case3, {case3[0], {Grey(75, 0x18)}, case3[2], case3[2]}},
        {"height 4 width 1 below, marker on", 2499, 1, case3, {case3[0], {Grey(75, 0x18)}, case3[2], case3[2]}},
        {"height 5 width 2 borders", 150, 0, GreyRows({{0, 1}, {100, 101}, {2, 3}, {200, 201}, {4, 5}}),
         GreyRows({{0, 1}, {1, 2}, {2, 3}, {200, 201}, {200, 201}})},
        {"width 8 direction +2", 150, 0, case5, {case5[0], case5Row1[0], case5[2], case5[2]}},
        {"width 8 direction +2 marked", 150, 1, case5, case5Marked},
        {"second pass", 150, 0, case6, {case6[0], case6Row1[0], case6[2], case6[2]}},
        {"third pass", 150, 0, case7, case7Out},
        {"equal lumas", 150, 0, case8, case8Out},
        {"height 2", -1, 1, GreyRows({{1, 2, 3}, {4, 5, 6}}), GreyRows({{1, 2, 3}, {1, 2, 3}})},
        {"height 3", INT_MAX, 1, GreyRows({{1, 2, 3}, {90, 5, 6}, {7, 8, 9}}),
         GreyRows({{1, 2, 3}, {90, 5, 6}, {90, 5, 6}})},
    };
}

TEST(DeinterlaceFrame, WorkedExamples) {
    for (const Form& form : Forms()) {
        for (const FrameCase& c : WorkedExamples()) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            GuardedFrame src, dst;
            FrameFromRows(&src, c.src);
            MakeFrame(&dst, src.width, src.height, 0, 0);
            const std::vector<uint8_t> before = src.bytes;
            RunFrame(&src, &dst, c.threshold, c.showUnprocessed, form.rowPair);
            EXPECT_EQ(src.bytes, before);
            EXPECT_EQ(FrameRows(dst), c.expected);
            EXPECT_EQ(FirstDamagedGuard(dst), -1);
        }
    }
}

// Which source row each destination row holds, by height; -1 marks a row
// that is rebuilt.
TEST(DeinterlaceFrame, RowsByHeight) {
    const std::vector<std::vector<int>> layout = {
        {0, 0}, {0, 1, 1}, {0, -1, 2, 2}, {0, -1, 2, 3, 3}, {0, -1, 2, -1, 4, 4},
    };
    const int32_t thresholds[] = {INT_MIN, -1, 0, 150, 5100, INT_MAX};
    std::mt19937 rng(12);
    for (const Form& form : Forms()) {
        for (const auto& rows : layout) {
            for (int32_t threshold : thresholds) {
                for (int32_t show = 0; show <= 1; ++show) {
                    const int32_t height = static_cast<int32_t>(rows.size());
                    SCOPED_TRACE(std::string(form.name) + " height " + std::to_string(height) +
                                 " threshold " + std::to_string(threshold) + " show " +
                                 std::to_string(show));
                    FramePair pair;
                    MakeRandomPair(&pair, &rng, 9, height);
                    RunFrame(&pair.src, &pair.dst, threshold, show, form.rowPair);
                    for (int32_t y = 0; y < height; ++y) {
                        if (rows[y] < 0)
                            continue;
                        for (int32_t x = 0; x < 9; ++x)
                            ASSERT_EQ(GetPixel(pair.dst, x, y), GetPixel(pair.src, x, rows[y]))
                                << "row " << y << " column " << x;
                    }
                    EXPECT_EQ(FirstDamagedGuard(pair.dst), -1);
                }
            }
        }
    }
}

// In a rebuilt row, a pixel is the marker exactly when its comb measure is at
// or below the threshold; otherwise it is the average of some U[x + k] and
// L[x - k], and in narrow frames and border columns of U[x] and L[x]. The
// source's fourth bytes are high, so no average can look like the marker.
TEST(DeinterlaceFrame, ProcessedAndUnprocessedPixels) {
    const int32_t thresholds[] = {INT_MIN, -1, 0, 1, 150, 999, 5099, 5100, INT_MAX};
    std::mt19937 rng(34);
    for (const Form& form : Forms()) {
        for (int32_t width = 1; width <= 24; ++width) {
            for (int32_t threshold : thresholds) {
                SCOPED_TRACE(std::string(form.name) + " width " + std::to_string(width) +
                             " threshold " + std::to_string(threshold));
                FramePair pair;
                MakeRandomPair(&pair, &rng, width, 8);
                for (int32_t y = 0; y < 8; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        PutPixel(&pair.src, x, y, GetPixel(pair.src, x, y) | 0x80000000u);
                RunFrame(&pair.src, &pair.dst, threshold, 1, form.rowPair);
                for (int32_t y = 1; y <= 5; y += 2) {
                    for (int32_t x = 0; x < width; ++x) {
                        const uint32_t out = GetPixel(pair.dst, x, y);
                        if (CombMeasure(pair.src, x, y) <= threshold) {
                            ASSERT_EQ(out, kMarker) << "row " << y << " column " << x;
                            continue;
                        }
                        const bool border = x <= 3 || x >= width - 3;
                        bool found = false;
                        for (int k = border ? 0 : -3; k <= (border ? 0 : 3); ++k)
                            found |= out == AveragePixels(GetPixel(pair.src, x + k, y - 1),
                                                          GetPixel(pair.src, x - k, y + 1));
                        ASSERT_TRUE(found) << "row " << y << " column " << x;
                    }
                }
            }
        }
    }
}

TEST(DeinterlaceFrame, FourthBytesChangeOnlyFourthBytes) {
    std::mt19937 rng(56);
    for (const Form& form : Forms()) {
        for (int round = 0; round < 40; ++round) {
            const int32_t width = std::uniform_int_distribution<int32_t>(0, 40)(rng);
            const int32_t height = std::uniform_int_distribution<int32_t>(2, 12)(rng);
            const int32_t threshold = std::uniform_int_distribution<int32_t>(-10, 400)(rng);
            SCOPED_TRACE(std::string(form.name) + " round " + std::to_string(round));
            FramePair first;
            MakeRandomPair(&first, &rng, width, height);
            FramePair second = first;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    PutPixel(&second.src, x, y, GetPixel(first.src, x, y) ^ (rng() & 0xFF000000u));
            RunFrame(&first.src, &first.dst, threshold, round % 2, form.rowPair);
            RunFrame(&second.src, &second.dst, threshold, round % 2, form.rowPair);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(GetPixel(first.dst, x, y) & 0x00FFFFFFu,
                              GetPixel(second.dst, x, y) & 0x00FFFFFFu)
                        << "row " << y << " column " << x;
        }
    }
}

// Two runs give the same bytes; the source and every guard and modulo byte of
// the destination are left alone; the selected form matches the plain one.
TEST(DeinterlaceFrame, RepeatableAndConfinedToThePixels) {
    std::mt19937 rng(78);
    for (int round = 0; round < 200; ++round) {
        const int32_t width = std::uniform_int_distribution<int32_t>(0, 70)(rng);
        const int32_t height = std::uniform_int_distribution<int32_t>(2, 20)(rng);
        const int32_t threshold = std::uniform_int_distribution<int32_t>(-5, 600)(rng);
        const int32_t show = round % 3 == 0 ? -1 : round % 3;
        SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(width) +
                     " height " + std::to_string(height) + " threshold " + std::to_string(threshold));
        FramePair pair;
        MakeRandomPair(&pair, &rng, width, height);
        const std::vector<uint8_t> source = pair.src.bytes;
        FramePair again = pair;
        FramePair selected = pair;
        RunFrame(&pair.src, &pair.dst, threshold, show, RowPairPlain);
        RunFrame(&again.src, &again.dst, threshold, show, RowPairPlain);
        RunFrame(&selected.src, &selected.dst, threshold, show, SelectRowPair());
        EXPECT_EQ(pair.src.bytes, source);
        EXPECT_EQ(FirstDamagedGuard(pair.dst), -1);
        EXPECT_EQ(pair.dst.bytes, again.dst.bytes);
        EXPECT_EQ(pair.dst.bytes, selected.dst.bytes);
    }
}

// Width 0, and frames outside what the pass handles: nothing is written.
TEST(DeinterlaceFrame, WritesNothingOutsideItsRange) {
    const struct { int32_t width, height; } cases[] = {
        {0, 2}, {0, 7}, {4, 1}, {4, 0}, {4, -1}, {4, INT_MIN}, {-1, 4}, {INT_MIN, 4}, {-8, -8},
    };
    for (const Form& form : Forms()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(form.name) + " width " + std::to_string(c.width) + " height " +
                         std::to_string(c.height));
            // A block large enough for the in-range cases; it must not change.
            GuardedFrame src, dst;
            MakeFrame(&src, 4, 8, 0, 0);
            MakeFrame(&dst, 4, 8, 0, 0);
            std::mt19937 rng(90);
            FillFrame(&src, &rng, kContentNoise);
            const std::vector<uint8_t> before = dst.bytes;
            EXPECT_EQ(DeinterlaceFrame(FramePixels(&src), FramePixels(&dst), c.width, c.height, 0,
                                       150, 1, form.rowPair),
                      0);
            EXPECT_EQ(dst.bytes, before);
        }
    }
}

}  // namespace
