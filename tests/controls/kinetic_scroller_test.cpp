// Kinetic scrolling: the rounded division and the indicator's arithmetic (including lengths that overflow 32
// bits and a strip too short for the minimum thumb), the drag threshold, the flick's speed over time and at
// an edge, a press stopping a flick, thumb dragging to the end of a very long list, and the blended pixels
// of the indicator.
#include "controls/kinetic_scroller.h"
#include "list_fixture.h"
#include "os/gdi/gdi.h"

#include <cstdlib>

namespace {

using controls::KineticScroller;
using controls::roundedDiv;
using controls::ScrollIndicator;
using namespace tess::test;

TEST(RoundedDivision, AnExactHalfRoundsDownAndMoreThanHalfRoundsUp) {
    struct Case {
        long long a, b, want;
    };
    for (Case c : {Case{7, 2, 3}, Case{8, 3, 3}, Case{5, 2, 2}, Case{11, 4, 3}, Case{10, 4, 2}, Case{9, 4, 2},
                   Case{40000, 1000, 40}, Case{0, 5, 0}})
        EXPECT_EQ(roundedDiv(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(ScrollIndicatorArithmetic, ThumbLengthAndPositionFollowTheOffset) {
    ScrollIndicator ind;
    KineticScroller::updateIndicator(ind, 0, 200, 1000);
    EXPECT_EQ(ind.length, 40);
    EXPECT_EQ(ind.position, 0);
    KineticScroller::updateIndicator(ind, 800, 200, 1000);
    EXPECT_EQ(ind.position, 160);
    EXPECT_EQ(ind.enlargement, 0);

    // Content no longer than the client: nothing to show; the enlargement keeps its value.
    ind.enlargement = 5;
    for (int content : {200, 150, 0, -3}) {
        KineticScroller::updateIndicator(ind, 30, 200, content);
        EXPECT_EQ(ind.length, 0) << content;
        EXPECT_EQ(ind.position, 0) << content;
        EXPECT_FALSE(ind.visible());
    }
    EXPECT_EQ(ind.enlargement, 5);
}

TEST(ScrollIndicatorArithmetic, AShortThumbIsEnlargedAndItsDragMapsBackThroughTheShorterStrip) {
    ScrollIndicator ind;
    KineticScroller::updateIndicator(ind, 0, 100, 2000);
    EXPECT_EQ(ind.length, 16);
    EXPECT_EQ(ind.enlargement, 11);
    ind.position = 42;
    EXPECT_EQ(KineticScroller::thumbToOffset(ind, 100, 2000), 944);
}

TEST(ScrollIndicatorArithmetic, AStripNoLongerThanTheMinimumThumbLeavesTheOffsetAlone) {
    // Client lengths 0, 10 and 16 against a minimum of 16 leave no travel for the thumb.
    for (int client : {0, 10, 16}) {
        ScrollIndicator ind;
        KineticScroller::updateIndicator(ind, 0, client, 2000);
        EXPECT_EQ(ind.length, 16) << client;
        ind.position = 3;
        EXPECT_EQ(KineticScroller::thumbToOffset(ind, client, 2000), std::nullopt) << client;
    }
}

TEST(ScrollIndicatorArithmetic, ProductsOfAHundredThousandRowListDoNotOverflow) {
    // 200,000 rows of 20 pixels in a 640-pixel client: (640 - 16) x 3,999,360 is beyond 32 bits.
    ScrollIndicator ind;
    KineticScroller::updateIndicator(ind, 3'999'360, 640, 4'000'000);
    EXPECT_EQ(ind.length, 16);
    EXPECT_EQ(ind.enlargement, 16);
    EXPECT_EQ(ind.position, 624);
    EXPECT_EQ(KineticScroller::thumbToOffset(ind, 640, 4'000'000), 4'000'000);
    // Content x position is beyond 32 bits as well.
    ind.position = 600;
    EXPECT_EQ(KineticScroller::thumbToOffset(ind, 640, 4'000'000), 3'846'154);
}

using ScrollerTest = ListFixture<>;

TEST_F(ScrollerTest, StepsUpToTheThresholdNeverScrollAndALargerOneScrollsByItself) {
    loadUniform(50, 20);
    press(100, 150);
    for (int y = 146; y >= 110; y -= 4)
        move(100, y);
    EXPECT_EQ(offset(), 0);
    move(100, 105);
    EXPECT_EQ(offset(), 5);
    release(100, 105);
}

TEST_F(ScrollerTest, ContentThatFitsNeitherScrollsNorFlicks) {
    load({40, 40, 20});
    press(100, 90);
    advance(10);
    move(100, 60);
    advance(10);
    move(100, 30);
    release(100, 30);
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(list.scroller().flickRunning);
    EXPECT_FALSE(list.scroller().vertical.visible());
}

// A flick released at 10 pixels per 10-ms tick: each tick's step, from the release on.
std::vector<int> flickSteps(ScrollerTest& t, int ticks) {
    press(100, 190);
    // The wait makes the release no tap; the slow-down counts from the last move, not from the press.
    advance(200);
    for (int y = 180; y >= 100; y -= 10) {
        advance(10);
        move(100, y);
    }
    release(100, 100);
    std::vector<int> steps;
    for (int i = 0; i < ticks; ++i) {
        const int before = t.offset();
        advance(10);
        steps.push_back(t.offset() - before);
    }
    return steps;
}

TEST_F(ScrollerTest, AFlickKeepsItsSpeedForAQuarterSecondThenSlowsByOnePerQuarter) {
    loadUniform(1000, 20);
    const std::vector<int> steps = flickSteps(*this, 260);
    // The tick j ticks after the last move slows by floor(10 j / 250); the speed reaches 0 at j = 250.
    for (int j = 1; j <= 260; ++j) {
        const int want = std::max(0, 10 - (10 * j) / 250);
        ASSERT_EQ(steps[static_cast<std::size_t>(j - 1)], want) << "tick " << j;
    }
    EXPECT_FALSE(list.scroller().flickRunning);
}

TEST_F(ScrollerTest, AFlickStopsAtTheEdge) {
    loadUniform(12, 20); // content 240 in a client of 200: 40 pixels of travel
    (void)flickSteps(*this, 3);
    EXPECT_EQ(offset(), 40);
    EXPECT_EQ(list.scroller().velocity.y, 0);
    EXPECT_FALSE(list.scroller().flickRunning);
}

TEST_F(ScrollerTest, APressStopsAFlickWhereverItLands) {
    loadUniform(1000, 20);
    (void)flickSteps(*this, 5);
    ASSERT_TRUE(list.scroller().flickRunning);
    const int at = offset();
    press(235, 10); // in the indicator's strip
    EXPECT_FALSE(list.scroller().flickRunning);
    advance(100);
    EXPECT_EQ(offset(), at);
    release(235, 10);
}

TEST_F(ScrollerTest, ATwoHundredThousandRowListIsDraggedByItsThumbToTheEnd) {
    loadUniform(200'000, 20);
    const auto& s = list.scroller();
    ASSERT_EQ(s.contentSize.cy, 4'000'000);
    ASSERT_EQ(s.vertical.length, 16);
    press(232, 5);
    ASSERT_EQ(s.vertical.dragState, 2);
    for (int y = 25; y <= 245; y += 20)
        move(232, y);
    release(232, 245);
    EXPECT_EQ(offset(), 4'000'000 - 200);
    EXPECT_EQ(s.vertical.position, 184);
    EXPECT_FALSE(s.flickRunning);
    // Dragging the content back a little from the end moves it by the step, and the thumb stays at the end.
    press(100, 100);
    move(100, 110);
    EXPECT_EQ(offset(), 4'000'000 - 210);
    EXPECT_EQ(s.vertical.position, 184);
    release(100, 110);
}

TEST_F(ScrollerTest, TheIndicatorIsBlendedHalfTransparentOverTheRows) {
    loadUniform(50, 20); // content 1000 in 200: thumb 40 at position 0
    const int strip = port::dpX(16);
    HDC dc = GetDC(list);
    auto near = [](COLORREF got, int level) {
        return std::abs(GetRValue(got) - level) <= 8 && std::abs(GetGValue(got) - level) <= 8 &&
               std::abs(GetBValue(got) - level) <= 8;
    };
    // Over white rows: light grey strip 192 -> 223; the grey thumb 128 -> 191; its black outline -> 127.
    EXPECT_TRUE(near(GetPixel(dc, 240 - strip + 1, 100), 223));
    EXPECT_TRUE(near(GetPixel(dc, 240 - strip / 2, 20), 191));
    EXPECT_TRUE(near(GetPixel(dc, 240 - strip + 2, 20), 127));
    EXPECT_TRUE(near(GetPixel(dc, 240 - strip - 1, 100), 255));
    ReleaseDC(list, dc);
}

} // namespace
