/*
 * Runs two implementations of a column-coverage routine on the same random input and requires
 * identical results. Each pass draws one segment, fills a short pixel column, copies it, and lets
 * each form raise its own copy. The returned row masks and the pixels must then match, and the
 * whole comparison exists only when the SSE2 macro is defined.
 */
#include "traces/column_coverage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace kelvanor::desk::traces {
namespace {

#ifdef KELVANOR_COLUMN_COVERAGE_SSE2

// Segments in every direction, dots among them, over blocks anywhere near them: the vector form
// raises the same pixels of a column (already partly covered) to the same levels and reports
// the same covered rows.
TEST(ColumnCoverage, VectorAndPortableFormsAgree) {
    // The fixed seed repeats the same engine sequence, so the run number printed on a failure
    // leads back to the same case.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-4.0f, 40.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2832f);
    std::uniform_real_distribution<float> length(0.0f, 30.0f);
    std::uniform_real_distribution<float> half_width(0.5f, 2.0f);
    std::uniform_int_distribution<int> level(0, 255);
    // A block starting at 32 still has eight rows left in the 40-pixel column.
    std::uniform_int_distribution<int> start(0, 32);
    for (int run = 0; run < 2000; ++run) {
        const float a = angle(random);
        const bool dot = run % 10 == 0;
        const float ux = dot ? 1.0f : std::cos(a);
        const float uy = dot ? 0.0f : std::sin(a);
        // The slope divides by the larger direction component: 255 for an axis-aligned segment,
        // about 360.6 at 45 degrees.
        const CoveringSegment segment{
            .x0 = position(random),
            .y0 = position(random),
            .ux = ux,
            .uy = uy,
            .length = dot ? 0.0f : length(random),
            .half_width = half_width(random),
            .levels_per_px = 255.0f / std::max(std::abs(ux), std::abs(uy))};
        std::array<std::uint8_t, 40> column{};
        for (std::uint8_t& pixel : column)
            pixel = static_cast<std::uint8_t>(run % 3 == 0 ? level(random) : 0);
        auto vector = column;
        const int x = static_cast<int>(position(random));
        const int at = start(random);
        const ColumnCoverage coverage(segment);
        const bool short_block = run % 2 == 1;
        const unsigned plain = short_block
                                   ? coverage.raise_portable<kShortBlockRows>(column.data(), x, at)
                                   : coverage.raise_portable<kBlockRows>(column.data(), x, at);
        const unsigned vector_rows =
            short_block ? coverage.raise_sse2<kShortBlockRows>(vector.data(), x, at)
                        : coverage.raise_sse2<kBlockRows>(vector.data(), x, at);
        EXPECT_EQ(vector_rows, plain) << run;
        // This stops at the first differing column, while a mask mismatch above lets the runs
        // continue.
        ASSERT_EQ(vector, column) << run;
    }
}

#endif

}  // namespace
}  // namespace kelvanor::desk::traces
