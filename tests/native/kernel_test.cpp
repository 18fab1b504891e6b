// The kernel natively: its building blocks, the worked examples of the frame
// pass, and properties on random frames. The frame tests run both the plain
// row pair and whatever form SelectRowPair picks on this machine.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tests/common/check_against_plain.h"

namespace {

typedef std::vector<std::vector<uint32_t>> Rows;

// The marker as the rule states it: blue 255, the other bytes 0.
const uint32_t kMarker = 0x000000FFu;
static_assert(kMarker == kMarkerColour, "the marker colour");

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
        // The first pass picks +2, three neighbours below its candidate: accepted.
        {"first pass accepted", {0, 0, 0, 0, 0, 200, 200}, {0, 200, 200, 200, 200, 200, 200}, 2, false},
        // The first pass picks +3, all six neighbours below it; the second picks 0
        // (three below).
        {"second pass accepted", {0, 0, 10, 20, 30, 0, 250}, {250, 50, 40, 21, 20, 90, 100}, 0, false},
        // The second pass picks -1 (first of three equal) and is rejected; the
        // third returns -1.
        {"third pass", {0, 0, 10, 20, 30, 0, 250}, {250, 50, 40, 30, 20, 90, 100}, -1, false},
        // All lumas equal: -3 and -2 rejected (none below), the third pass gives -1.
        {"all equal", {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7}, -1, false},
        // d(-1) = d(+2) = 0: the lower k wins, and its vote (two below) accepts it.
        {"lowest of equal differences wins", {0, 0, 100, 0, 0, 60, 0}, {50, 60, 200, 200, 100, 50, 50}, -1, false},
        // The first pass picks +3 (d = 0, candidate 1000); the vote decides.
        {"four neighbours below: accepted", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 200, 210, 255, 255}, 3, true},
        {"five neighbours below: rejected", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 40, 210, 255, 255}, 1, true},
        {"two neighbours below: accepted", {0, 0, 0, 10, 160, 0, 100}, {100, 255, 170, 180, 190, 255, 255}, 3, true},
        {"one neighbour below: rejected", {0, 0, 0, 150, 160, 0, 100}, {100, 255, 170, 180, 190, 255, 255}, 1, true},
        // Neighbours equal to the candidate count as not below (four below, not six).
        {"equal neighbours are not below", {0, 0, 0, 10, 20, 0, 100}, {100, 255, 30, 100, 100, 255, 255}, 3, true},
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

// The frame pass over src placed as the layout says, into a destination of
// the same layout; the destination's pixels come back. The source and every
// byte around the destination's pixels must be left alone.
Image RunPlaced(const Image& src, const Layout& layout, int32_t threshold, int32_t showUnprocessed,
                RowPairProc rowPair) {
    PlacedFrame in, out;
    Place(&in, layout, false, src.width, src.height);
    PutImage(&in, src);
    Place(&out, layout, true, src.width, src.height);
    EXPECT_EQ(DeinterlaceFrame(PixelsOf(in), PixelsOf(out), src.width, src.height, ModuloOf(in), threshold,
                               showUnprocessed, rowPair),
              0);
    EXPECT_TRUE(SpansPristine(in)) << "source changed";
    EXPECT_EQ(FirstDamagedGuard(out), -1) << "wrote outside the pixels";
    const Image result = ImageOf(out);
    Release(&in);
    Release(&out);
    return result;
}

// A layout drawn as the host may hand it: padded or not, misaligned by whole
// pixels, either way up.
Layout DrawnLayout(CaseRandom* r) {
    const uint32_t shift = RandomBelow(r, 16);
    return Layout{static_cast<int32_t>(RandomBelow(r, 4)), RandomBelow(r, 2) == 0, kNoFence, shift, (shift + 1) % 16};
}

// A frame for a property test: width 0 .. maxWidth, height 2 .. maxHeight,
// content of any kind, a drawn layout and a threshold in low .. high.
struct DrawnFrame {
    Image image;
    Layout layout;
    int32_t threshold;
};

DrawnFrame DrawFrame(CaseRandom* r, int32_t maxWidth, int32_t maxHeight, int32_t low, int32_t high) {
    const int32_t width = static_cast<int32_t>(RandomBelow(r, static_cast<uint32_t>(maxWidth + 1)));
    const int32_t height = 2 + static_cast<int32_t>(RandomBelow(r, static_cast<uint32_t>(maxHeight - 1)));
    const int32_t threshold = low + static_cast<int32_t>(RandomBelow(r, static_cast<uint32_t>(high - low + 1)));
    const Image image = RandomImage(r, static_cast<FrameKind>(RandomBelow(r, kFrameKinds)), width, height);
    return DrawnFrame{image, DrawnLayout(r), threshold};
}

Image FromRows(const Rows& rows) {
    Image image = {static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), {}};
    for (const auto& row : rows)
        image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    return image;
}

Rows GreyRows(const Rows& greys) {
    Rows rows = greys;
    for (auto& row : rows)
        for (auto& p : row)
            p = Grey(p, 0);
    return rows;
}

// A frame worked by hand: its rows, the settings, and the rows the pass gives.
struct WorkedExample {
    const char* name;
    int32_t threshold;
    int32_t showUnprocessed;
    Rows src;
    Rows expected;
};

std::vector<WorkedExample> WorkedExamples() {
    const Rows oneColumn = {{Grey(100, 0x10)}, {Grey(200, 0)}, {Grey(50, 0x21)}, {Grey(255, 0)}};
    const Rows alongPlusTwo = GreyRows({{0, 0, 0, 0, 0, 0, 200, 200}, {0, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 0, 200, 200, 200, 200, 200, 200}, {77, 77, 77, 77, 77, 77, 77, 77}});
    const Rows secondPass = GreyRows({{0, 0, 0, 10, 20, 30, 0, 250}, {0, 0, 0, 0, 255, 0, 0, 0},
                                      {0, 250, 50, 40, 21, 20, 90, 100}, {77, 77, 77, 77, 77, 77, 77, 77}});
    Rows thirdPass = secondPass;
    thirdPass[2][4] = Grey(30, 0);
    Rows equalLumas = GreyRows({{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                                {77, 77, 77, 77, 77, 77, 77, 77}});
    equalLumas[0][3] = 0x40000000u;
    equalLumas[2][5] = 0x80000000u;

    const Rows alongPlusTwoRow1 = GreyRows({{0, 0, 100, 100, 200, 100, 200, 200}});
    const Rows secondPassRow1 = GreyRows({{0, 125, 25, 25, 20, 25, 45, 175}});
    Rows alongPlusTwoMarked = {alongPlusTwo[0], alongPlusTwoRow1[0], alongPlusTwo[2], alongPlusTwo[2]};
    alongPlusTwoMarked[1][0] = alongPlusTwoMarked[1][1] = kMarker;
    Rows thirdPassOut = {thirdPass[0], secondPassRow1[0], thirdPass[2], thirdPass[2]};
    thirdPassOut[1][4] = Grey(15, 0);
    Rows equalLumasOut = {equalLumas[0], equalLumas[1], equalLumas[2], equalLumas[2]};
    equalLumasOut[1][4] = 0x60000000u;

    const Rows oneColumnKept = {oneColumn[0], {Grey(200, 0)}, oneColumn[2], oneColumn[2]};
    const Rows oneColumnAveraged = {oneColumn[0], {Grey(75, 0x18)}, oneColumn[2], oneColumn[2]};
    return {
        {"height 4 width 1 at the measure", 2500, 0, oneColumn, oneColumnKept},
        {"height 4 width 1 marked", 2500, 1, oneColumn, {oneColumn[0], {kMarker}, oneColumn[2], oneColumn[2]}},
        {"height 4 width 1 below the measure", 2499, 0, oneColumn, oneColumnAveraged},
        {"height 4 width 1 below, marker on", 2499, 1, oneColumn, oneColumnAveraged},
        {"height 5 width 2 borders", 150, 0, GreyRows({{0, 1}, {100, 101}, {2, 3}, {200, 201}, {4, 5}}),
         GreyRows({{0, 1}, {1, 2}, {2, 3}, {200, 201}, {200, 201}})},
        {"width 8 direction +2", 150, 0, alongPlusTwo,
         {alongPlusTwo[0], alongPlusTwoRow1[0], alongPlusTwo[2], alongPlusTwo[2]}},
        {"width 8 direction +2 marked", 150, 1, alongPlusTwo, alongPlusTwoMarked},
        {"second pass", 150, 0, secondPass, {secondPass[0], secondPassRow1[0], secondPass[2], secondPass[2]}},
        {"third pass", 150, 0, thirdPass, thirdPassOut},
        {"equal lumas", 150, 0, equalLumas, equalLumasOut},
        {"height 2", -1, 1, GreyRows({{1, 2, 3}, {4, 5, 6}}), GreyRows({{1, 2, 3}, {1, 2, 3}})},
        {"height 3", INT_MAX, 1, GreyRows({{1, 2, 3}, {90, 5, 6}, {7, 8, 9}}),
         GreyRows({{1, 2, 3}, {90, 5, 6}, {90, 5, 6}})},
    };
}

TEST(DeinterlaceFrame, WorkedExamples) {
    const Layout aligned = {0, false, kNoFence, 0, 0};
    for (const Form& form : Forms()) {
        for (const WorkedExample& c : WorkedExamples()) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            const Image out = RunPlaced(FromRows(c.src), aligned, c.threshold, c.showUnprocessed, form.rowPair);
            EXPECT_EQ(out.pixels, FromRows(c.expected).pixels);
        }
    }
}

// Which source row each destination row holds, by height; -1 marks a row
// that is rebuilt.
TEST(DeinterlaceFrame, KeepsEvenRowsAndCopiesTheLastByHeight) {
    const std::vector<std::vector<int>> layout = {
        {0, 0}, {0, 1, 1}, {0, -1, 2, 2}, {0, -1, 2, 3, 3}, {0, -1, 2, -1, 4, 4},
    };
    const int32_t thresholds[] = {INT_MIN, -1, 0, 150, kLargestComb, INT_MAX};
    CaseRandom r = {12};
    for (const Form& form : Forms()) {
        for (const auto& rows : layout) {
            for (int32_t threshold : thresholds) {
                for (int32_t show = 0; show <= 1; ++show) {
                    const int32_t height = static_cast<int32_t>(rows.size());
                    SCOPED_TRACE(std::string(form.name) + " height " + std::to_string(height) +
                                 " threshold " + std::to_string(threshold) + " show " +
                                 std::to_string(show));
                    const Image src = RandomImage(&r, static_cast<FrameKind>(RandomBelow(&r, kFrameKinds)), 9, height);
                    const Image out = RunPlaced(src, DrawnLayout(&r), threshold, show, form.rowPair);
                    for (int32_t y = 0; y < height; ++y) {
                        if (rows[y] < 0)
                            continue;
                        for (int32_t x = 0; x < 9; ++x)
                            ASSERT_EQ(PixelOf(out, x, y), PixelOf(src, x, rows[y])) << "row " << y << " column " << x;
                    }
                }
            }
        }
    }
}

// In a rebuilt row, a pixel is the marker exactly when its comb measure is at
// or below the threshold; otherwise it is the average of some U[x + k] and
// L[x - k], and in narrow frames and border columns of U[x] and L[x]. The
// source's fourth bytes are high, so no average can look like the marker.
TEST(DeinterlaceFrame, MarksUnprocessedPixelsAndAveragesTheRest) {
    const int32_t thresholds[] = {INT_MIN, -1, 0, 1, 150, 999, kLargestComb - 1, kLargestComb, INT_MAX};
    CaseRandom r = {34};
    for (const Form& form : Forms()) {
        for (int32_t width = 1; width <= 24; ++width) {
            for (int32_t threshold : thresholds) {
                SCOPED_TRACE(std::string(form.name) + " width " + std::to_string(width) +
                             " threshold " + std::to_string(threshold));
                Image src = RandomImage(&r, static_cast<FrameKind>(RandomBelow(&r, kFrameKinds)), width, 8);
                for (uint32_t& p : src.pixels)
                    p |= 0x80000000u;
                const Image out = RunPlaced(src, DrawnLayout(&r), threshold, 1, form.rowPair);
                for (int32_t y = 1; y <= 5; y += 2) {
                    for (int32_t x = 0; x < width; ++x) {
                        const uint32_t pixel = PixelOf(out, x, y);
                        if (!IsProcessed(CombMeasure(src, x, y), threshold)) {
                            ASSERT_EQ(pixel, kMarker) << "row " << y << " column " << x;
                            continue;
                        }
                        const bool border = x < kLeftBorderColumns || x >= width - kRightBorderColumns;
                        const int reach = border ? 0 : kWidestDirection;
                        bool found = false;
                        for (int k = -reach; k <= reach; ++k)
                            found |= pixel == AveragePixels(PixelOf(src, x + k, y - 1), PixelOf(src, x - k, y + 1));
                        ASSERT_TRUE(found) << "row " << y << " column " << x;
                    }
                }
            }
        }
    }
}

TEST(DeinterlaceFrame, FourthBytesChangeOnlyFourthBytes) {
    CaseRandom r = {56};
    for (const Form& form : Forms()) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(form.name) + " round " + std::to_string(round));
            const DrawnFrame f = DrawFrame(&r, 40, 12, -10, 400);
            Image second = f.image;
            for (uint32_t& p : second.pixels)
                p ^= NextRandom(&r) & 0xFF000000u;
            const Image out1 = RunPlaced(f.image, f.layout, f.threshold, round % 2, form.rowPair);
            const Image out2 = RunPlaced(second, f.layout, f.threshold, round % 2, form.rowPair);
            for (size_t i = 0; i < out1.pixels.size(); ++i)
                ASSERT_EQ(out1.pixels[i] & 0x00FFFFFFu, out2.pixels[i] & 0x00FFFFFFu) << "pixel " << i;
        }
    }
}

// Two runs over the same source with the same settings give the same bytes.
TEST(DeinterlaceFrame, TwoRunsGiveTheSameBytes) {
    CaseRandom r = {78};
    for (const Form& form : Forms()) {
        for (int round = 0; round < 200; ++round) {
            const int32_t show = round % 3 == 0 ? -1 : round % 3;
            const DrawnFrame f = DrawFrame(&r, 70, 20, -5, 600);
            SCOPED_TRACE(std::string(form.name) + " round " + std::to_string(round) + " width " +
                         std::to_string(f.image.width) + " height " + std::to_string(f.image.height));
            EXPECT_EQ(RunPlaced(f.image, f.layout, f.threshold, show, form.rowPair).pixels,
                      RunPlaced(f.image, f.layout, f.threshold, show, form.rowPair).pixels);
        }
    }
}

// Width 0, and frames outside what the pass handles: nothing is read past
// the rows or written.
TEST(DeinterlaceFrame, LeavesAloneWhatItDoesNotHandle) {
    for (const Form& form : Forms())
        for (const LeftAloneCase& c : kLeftAloneCases)
            EXPECT_TRUE(CheckLeftAlone(FormSubject(form.name, form.rowPair), c));
}

}  // namespace

// Bands of row pairs, run in any order and with the last band apart, give
// the whole frame's bytes and write nothing outside their own rows.
TEST(DeinterlaceBand, BandsGiveTheWholeFrame) {
    CaseRandom r = {91};
    for (const Form& form : Forms()) {
        for (int32_t height = 2; height <= 13; ++height) {
            const int32_t width = 1 + static_cast<int32_t>(RandomBelow(&r, 40));
            const int32_t threshold = height % 3 == 0 ? -1 : 150;
            const Image src = RandomImage(&r, static_cast<FrameKind>(RandomBelow(&r, kFrameKinds)), width, height);
            std::vector<uint32_t> whole(src.pixels.size(), 0xDEADBEEFu);
            DeinterlaceFrame(src.pixels.data(), whole.data(), width, height, 0, threshold, height % 2,
                             form.rowPair);
            const int32_t pairs = RowPairCount(height);
            for (int32_t split = 0; split <= pairs; ++split) {
                SCOPED_TRACE(std::string(form.name) + " height " + std::to_string(height) + " split " +
                             std::to_string(split));
                std::vector<uint32_t> banded(src.pixels.size(), 0xDEADBEEFu);
                DeinterlaceBand(src.pixels.data(), banded.data(), width, height, 0, threshold, height % 2,
                                form.rowPair, split, pairs);
                std::vector<uint32_t> firstOnly = banded;
                DeinterlaceBand(src.pixels.data(), banded.data(), width, height, 0, threshold, height % 2,
                                form.rowPair, 0, split);
                ASSERT_EQ(banded, whole);
                // The second band alone left every row of the first untouched.
                for (size_t i = 0; i < static_cast<size_t>(2 * split) * width && i < firstOnly.size(); ++i) {
                    if (static_cast<int32_t>(i / width) < height - 2) {
                        ASSERT_EQ(firstOnly[i], 0xDEADBEEFu) << "pixel " << i;
                    }
                }
            }
        }
    }
}

// With the view option on, the marker pixels become opaque blue and every
// other pixel keeps the bytes the frame pass gave it.
TEST(MakeMarkersOpaque, ChangesOnlyTheMarkersFourthByte) {
    CaseRandom r = {92};
    for (const Form& form : Forms()) {
        for (int32_t height = 2; height <= 11; ++height) {
            const int32_t width = 1 + static_cast<int32_t>(RandomBelow(&r, 30));
            for (int32_t threshold : {-1, 0, 150, 900, static_cast<int32_t>(kLargestComb)}) {
                SCOPED_TRACE(std::string(form.name) + " height " + std::to_string(height) + " width " +
                             std::to_string(width) + " threshold " + std::to_string(threshold));
                const Image src = RandomImage(&r, static_cast<FrameKind>(RandomBelow(&r, kFrameKinds)), width, height);
                std::vector<uint32_t> shown(src.pixels.size()), plain(src.pixels.size());
                DeinterlaceFrame(src.pixels.data(), shown.data(), width, height, 0, threshold, 1, form.rowPair);
                DeinterlaceFrame(src.pixels.data(), plain.data(), width, height, 0, threshold, 0, form.rowPair);
                std::vector<uint32_t> opaque = shown;
                MakeMarkersOpaque(src.pixels.data(), opaque.data(), width, height, 0, threshold, 0,
                                  RowPairCount(height));
                for (size_t i = 0; i < opaque.size(); ++i) {
                    const int32_t y = static_cast<int32_t>(i / width);
                    const bool marked = y % 2 == 1 && y < height - 2 && shown[i] != plain[i];
                    ASSERT_EQ(opaque[i], marked ? 0xFF0000FFu : shown[i]) << "pixel " << i;
                }
            }
        }
    }
}
