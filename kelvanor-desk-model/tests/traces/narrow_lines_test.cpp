#include "traces/narrow_lines.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kelvanor::desk::traces {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 100;
constexpr float kWidths[] = {1.25f, 2.0f, 3.0f};

AlphaMask narrow(const std::vector<ScreenPoint>& points, float width, int height = kHeight) {
    AlphaMask mask;
    clear_mask(mask, kWidth, height);
    draw_narrow_polyline(mask, points, width);
    return mask;
}

// The same line from Qt's path stroker, with round ends and joins.
AlphaMask stroked(const std::vector<ScreenPoint>& points, float width) {
    QImage image(kWidth, kHeight, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(0, 0, 0, 255), width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        QPolygonF line;
        for (const ScreenPoint& p : points)
            line << QPointF(p.x, p.y);
        painter.drawPolyline(line);
    }
    AlphaMask mask;
    clear_mask(mask, kWidth, kHeight);
    copy_rows_into(mask, {image.constBits(), static_cast<std::size_t>(kWidth * kHeight)});
    return mask;
}

double coverage(const AlphaMask& mask, int x, int y) {
    return mask.at(x, y) / 255.0;
}

double column_sum(const AlphaMask& mask, int x) {
    double sum = 0.0;
    for (int y = 0; y < mask.height; ++y)
        sum += coverage(mask, x, y);
    return sum;
}

double row_sum(const AlphaMask& mask, int y) {
    double sum = 0.0;
    for (int x = 0; x < mask.width; ++x)
        sum += coverage(mask, x, y);
    return sum;
}

double total(const AlphaMask& mask) {
    double sum = 0.0;
    for (int x = 0; x < mask.width; ++x)
        sum += column_sum(mask, x);
    return sum;
}

// A line through (60.25, 50.4) at `degrees` below the horizontal, from far beyond the mask to
// far beyond it.
std::vector<ScreenPoint> line_at(double degrees) {
    const double angle = degrees * M_PI / 180.0;
    const auto dx = static_cast<float>(300.0 * std::cos(angle));
    const auto dy = static_cast<float>(300.0 * std::sin(angle));
    return {{60.25f - dx, 50.4f - dy}, {60.25f + dx, 50.4f + dy}};
}

// Measured across it, down each column of a line flatter than a diagonal and along each row of
// a steeper one, a line is as thick as a stroker's: its width over the cosine of its slope.
TEST(NarrowLines, LinesAreTheirWidthThickInEveryDirection) {
    for (const float width : kWidths) {
        for (const double degrees : {0.0, 8.0, 20.0, 45.0, 70.0, 90.0, 135.0, 160.0}) {
            const AlphaMask mask = narrow(line_at(degrees), width);
            const double angle = degrees * M_PI / 180.0;
            const bool steep = std::abs(std::sin(angle)) > std::abs(std::cos(angle));
            const double thickness =
                width / (steep ? std::abs(std::sin(angle)) : std::abs(std::cos(angle)));
            for (int k = 30; k < 70; ++k) {
                const double across = steep ? row_sum(mask, k) : column_sum(mask, k + 10);
                ASSERT_NEAR(across, thickness, 0.01)
                    << width << " px at " << degrees << " degrees, " << (steep ? "row " : "column ")
                    << k;
            }
        }
    }
}

// Beside the stroker's round joins and ends, the rasteriser's lines carry the same coverage;
// they differ by more than a sixth only in a few pixels (the inner corners of sharp bends,
// which the stroker fills a little more).
TEST(NarrowLines, CoverageMatchesTheStrokers) {
    const std::vector<ScreenPoint> zigzag{
        {10.3f, 20.2f}, {60.0f, 70.7f}, {70.0f, 12.0f}, {110.0f, 50.0f}};
    const std::vector<ScreenPoint> wave = [] {
        std::vector<ScreenPoint> points;
        for (int i = 0; i <= 100; ++i)
            points.push_back({10.0f + i, 50.0f + 30.0f * std::sin(i / 9.0f)});
        return points;
    }();
    for (const float width : kWidths) {
        for (const auto* line : {&zigzag, &wave}) {
            const AlphaMask ours = narrow(*line, width);
            const AlphaMask theirs = stroked(*line, width);
            EXPECT_NEAR(total(ours), total(theirs), 0.02 * total(theirs)) << width;
            int lit = 0;
            int apart = 0;
            for (int x = 0; x < kWidth; ++x)
                for (int y = 0; y < kHeight; ++y) {
                    lit += ours.at(x, y) != 0 || theirs.at(x, y) != 0;
                    apart += std::abs(int(ours.at(x, y)) - int(theirs.at(x, y))) > 40;
                }
            EXPECT_LE(apart, lit / 50) << width;
        }
    }
}

// The outside of a sharp bend is round, as wide as the line, where segments with flat ends
// would leave a notch; and a straight line drawn in many pieces is the same line, its joins
// no darker.
TEST(NarrowLines, SharpBendsJoinWithoutAGapOrADarkerSpot) {
    // A peak whose apex is the centre of pixel (60, 20), its sides 8 degrees off the vertical.
    const std::vector<ScreenPoint> peak{{50.5f, 90.5f}, {60.5f, 20.5f}, {70.5f, 90.5f}};
    for (const float width : kWidths) {
        const AlphaMask ours = narrow(peak, width);
        const AlphaMask theirs = stroked(peak, width);
        EXPECT_EQ(ours.at(60, 20), 255) << width;
        for (int above = 1; above <= 2; ++above) {
            // A round join reaches half the width above the apex.
            const double expected = std::clamp(width / 2.0 - above + 0.5, 0.0, 1.0);
            EXPECT_NEAR(coverage(ours, 60, 20 - above), expected, 0.03) << width << " " << above;
            EXPECT_NEAR(coverage(ours, 60, 20 - above), coverage(theirs, 60, 20 - above), 0.1)
                << width << " " << above;
        }
        std::vector<ScreenPoint> pieces;
        for (int i = 0; i <= 20; ++i)
            pieces.push_back({5.0f + 5.5f * i, 10.3f + 3.9f * i});
        const AlphaMask whole = narrow({pieces.front(), pieces.back()}, width);
        const AlphaMask joined = narrow(pieces, width);
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y)
                ASSERT_LE(std::abs(int(joined.at(x, y)) - int(whole.at(x, y))), 1)
                    << width << " at " << x << "," << y;
    }
}

// Zoomed in, a segment's ends may lie millions of pixels away: its visible part is drawn, as
// thick as ever, and a segment passing by the mask touches nothing.
TEST(NarrowLines, FarReachingSegmentsDrawTheirVisiblePart) {
    const AlphaMask flat = narrow({{-1.0e9f, 50.25f}, {1.0e9f, 50.25f}}, 2.0f);
    for (int x = 0; x < kWidth; ++x) {
        ASSERT_NEAR(column_sum(flat, x), 2.0, 0.01) << x;
        ASSERT_GE(flat.columns[x].first, 48) << x;
        ASSERT_LE(flat.columns[x].end, 52) << x;
    }
    // Cut off at the mask's sides, a slanting line is as thick in the outermost columns.
    const AlphaMask slanting = narrow(line_at(35.0), 3.0f);
    for (int x = 0; x < kWidth; ++x)
        ASSERT_NEAR(column_sum(slanting, x), 3.0 / std::cos(35.0 * M_PI / 180.0), 0.01) << x;
    const AlphaMask steep = narrow({{60.25f, -1.0e8f}, {61.25f, 1.0e8f}}, 3.0f);
    for (int y = 0; y < kHeight; ++y)
        ASSERT_NEAR(row_sum(steep, y), 3.0, 0.01) << y;
    const AlphaMask passing = narrow({{-1.0e9f, -4.0f}, {1.0e9f, -3.0f}}, 3.0f);
    EXPECT_TRUE(covered_rows(passing).empty());
    // Masks lower than the rows the rasteriser takes at a time.
    for (const int height : {1, 3, 7, 8, 9}) {
        const AlphaMask low = narrow({{-10.0f, 1.0f}, {200.0f, 1.0f}}, 2.0f, height);
        const double expected = std::min(2.0, static_cast<double>(height));
        for (int x = 0; x < kWidth; ++x)
            ASSERT_NEAR(column_sum(low, x), expected, 0.01) << height << " rows, column " << x;
    }
}

// A point that is not finite breaks the line in two; a line of one point is a dot as wide as
// the line.
TEST(NarrowLines, PointsThatAreNotFiniteBreakTheLine) {
    for (const float broken :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const AlphaMask mask = narrow(
            {{10.5f, 50.5f}, {40.5f, 50.5f}, {broken, 50.5f}, {70.5f, 50.5f}, {110.5f, 50.5f}},
            2.0f);
        // Each part ends round, within a pixel and a half of its last point.
        const struct {
            int from;
            int to;
            double thickness;
        } stretches[] = {{12, 39, 2.0}, {42, 68, 0.0}, {71, 108, 2.0}};
        for (const auto& stretch : stretches)
            for (int x = stretch.from; x <= stretch.to; ++x)
                EXPECT_NEAR(column_sum(mask, x), stretch.thickness, 0.01) << broken << " " << x;
    }
    const AlphaMask dot = narrow({{60.5f, 50.5f}}, 3.0f);
    EXPECT_EQ(dot.at(60, 50), 255);
    EXPECT_NEAR(total(dot), M_PI * 1.5 * 1.5, 0.5);
    EXPECT_TRUE(covered_rows(narrow({{60.5f, std::nanf("")}}, 3.0f)).empty());
}

// Each column's span holds all the coverage drawn into it, so clearing the mask for the next
// drawing empties it.
TEST(NarrowLines, SpansHoldAllTheirCoverageAndClearAway) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-20.0f, 140.0f);
    std::uniform_real_distribution<float> y(-20.0f, 120.0f);
    std::vector<ScreenPoint> points;
    for (int i = 0; i < 60; ++i)
        points.push_back({x(random), y(random)});
    for (const float width : kWidths) {
        AlphaMask mask = narrow(points, width);
        std::uint64_t covered = 0;
        for (int c = 0; c < kWidth; ++c)
            for (int r = 0; r < kHeight; ++r) {
                if (mask.at(c, r) == 0)
                    continue;
                ++covered;
                ASSERT_TRUE(r >= mask.columns[c].first && r < mask.columns[c].end) << c << "," << r;
            }
        EXPECT_GT(covered, 2000u);
        clear_mask(mask, kWidth, kHeight);
        EXPECT_TRUE(
            std::all_of(mask.alpha.begin(), mask.alpha.end(), [](auto a) { return a == 0; }));
    }
}

}  // namespace
}  // namespace kelvanor::desk::traces
