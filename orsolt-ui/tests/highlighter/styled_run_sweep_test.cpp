// The captures of a range swept into runs in one pass must give exactly the runs of the sweep
// that sorts every start and end: the same bytes, styles and joins, also where captures nest,
// open at one byte, come unsorted (injection layers before the main tree) or touch the range's
// ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "highlighter/styled_run_sweep.hpp"

namespace orsolt::ui {
namespace {

// The sweep over every boundary sorted, as the runs were drawn before the one-pass sweep.
std::vector<StyledRun> sorted_boundary_sweep(const std::vector<StyledRun>& runs,
                                             std::uint32_t start, std::uint32_t end) {
    // One end of a capture, or of the range itself when run is empty.
    struct Boundary {
        std::uint32_t position = 0;
        bool closing = false;
        std::optional<std::size_t> run;
    };
    // A capture needs at least one byte. With equal start and end its closing would sort before
    // its opening, and its style would then stay active to the end. Captures must also not run
    // past the range's end, as runs are emitted up to the last boundary.
    std::vector<Boundary> boundaries;
    boundaries.push_back({start, false, std::nullopt});
    for (std::size_t i = 0; i < runs.size(); ++i) {
        boundaries.push_back({runs[i].start, false, i});
        boundaries.push_back({runs[i].end, true, i});
    }
    boundaries.push_back({end, true, std::nullopt});
    // At one byte closings come before openings, so a capture that has ended doesn't mix with one
    // starting there. The sort is stable, which keeps captures opened at the same byte in listed
    // order, and that order decides which one wins.
    std::ranges::stable_sort(boundaries, [](const Boundary& a, const Boundary& b) {
        if (a.position != b.position)
            return a.position < b.position;
        return a.closing && !b.closing;
    });
    // Later opened captures override earlier ones field by field, not as a whole. In the nested
    // case byte 3 has hue 0.2 from the middle capture and weight 700 from the bold one, which sets
    // no colour.
    const auto merged = [&](const std::vector<std::size_t>& active) {
        ThemeStyle style;
        for (const auto index : active) {
            const auto& s = runs[index].style;
            if (s.color)
                style.color = s.color;
            if (s.font_style)
                style.font_style = s.font_style;
            if (s.font_weight)
                style.font_weight = s.font_weight;
        }
        return style;
    };
    std::vector<StyledRun> emitted;
    std::vector<std::size_t> active;
    std::uint32_t position = start;
    for (const auto& boundary : boundaries) {
        // The stretch before a boundary is emitted with the captures active until then, before the
        // boundary changes them. Gaps come out as runs without style, and the range's own end
        // closes the last one: tokens 2 to 4 and 6 to 7 in 0 to 10 give five runs. An empty range
        // gives none.
        if (position < boundary.position) {
            emitted.push_back({position, boundary.position, merged(active)});
            position = boundary.position;
        }
        if (!boundary.run)
            continue;
        if (boundary.closing)
            std::erase(active, *boundary.run);
        else
            active.push_back(*boundary.run);
    }
    std::vector<std::uint32_t> run_ends;
    for (const auto& run : runs)
        run_ends.push_back(run.end);
    // The binary search below needs the ends in order; duplicates do no harm.
    std::ranges::sort(run_ends);
    std::vector<StyledRun> out;
    for (auto& run : emitted) {
        // Neighbours of equal style are joined unless some capture ends between them. With one hue
        // on 0 to 9 and again on 3 to 5, the cut at 3 disappears but the one at 5 stays, giving 0
        // to 5 and 5 to 9.
        if (!out.empty() && out.back().end == run.start && out.back().style == run.style &&
            !std::ranges::binary_search(run_ends, run.start))
            out.back().end = run.end;
        else
            out.push_back(run);
    }
    return out;
}

ThemeStyle hue(float h) {
    return {.color = kui::Hsla{h, 0.5f, 0.5f, 1.f}, .font_style = {}, .font_weight = {}};
}

// Leaves the colour unset, so that the colour of an enclosing capture shows through.
ThemeStyle bold() {
    return {.color = {}, .font_style = {}, .font_weight = 700};
}

ThemeStyle italic_hue(float h) {
    return {.color = kui::Hsla{h, 0.5f, 0.5f, 1.f},
            .font_style = ThemeFontStyle::italic,
            .font_weight = {}};
}

// Holds no expected runs, because they are computed by the sorted sweep.
struct SweepCase {
    const char* name;
    std::vector<StyledRun> runs;
    std::uint32_t start;
    std::uint32_t end;
};

TEST(StyledRunSweep, OnePassGivesTheRunsOfTheSortedSweep) {
    const std::vector<SweepCase> cases = {
        {"no captures", {}, 0, 10},
        {"an empty range", {}, 5, 5},
        {"disjoint tokens with gaps", {{2, 4, hue(0.1f)}, {6, 7, hue(0.2f)}}, 0, 10},
        {"tokens at both ends of the range", {{0, 3, hue(0.1f)}, {7, 10, hue(0.2f)}}, 0, 10},
        {"two tokens of one colour touching", {{0, 3, hue(0.1f)}, {3, 6, hue(0.1f)}}, 0, 6},
        {"a token inside a capture of its colour", {{0, 9, hue(0.1f)}, {3, 5, hue(0.1f)}}, 0, 9},
        {"nested captures", {{0, 9, hue(0.1f)}, {2, 7, hue(0.2f)}, {3, 4, bold()}}, 0, 10},
        {"the outer capture listed after the inner",
         {{2, 7, hue(0.2f)}, {0, 9, hue(0.1f)}, {3, 4, bold()}},
         0,
         10},
        {"captures opened at one byte, the later listed wins",
         {{1, 5, hue(0.1f)}, {1, 5, hue(0.3f)}, {1, 3, italic_hue(0.4f)}},
         0,
         6},
        {"overlapping captures", {{0, 5, hue(0.1f)}, {3, 8, hue(0.2f)}, {4, 10, bold()}}, 0, 10},
        {"a capture ending where another starts, same style",
         {{0, 4, hue(0.1f)}, {2, 4, hue(0.2f)}, {4, 6, hue(0.1f)}},
         0,
         6},
        {"injection captures before the main tree's",
         {{10, 14, hue(0.5f)}, {12, 13, bold()}, {0, 4, hue(0.1f)}, {11, 16, hue(0.2f)}},
         0,
         20},
        {"a range not starting at zero", {{100, 104, hue(0.1f)}, {104, 110, hue(0.1f)}}, 98, 112},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sweep_styled_runs(c.runs, c.start, c.end),
                  sorted_boundary_sweep(c.runs, c.start, c.end));
    }
}

TEST(StyledRunSweep, OnePassGivesTheRunsOfTheSortedSweepForRandomCaptures) {
    std::mt19937 random(86);
    // Few styles make equal neighbours common, so the joining rule is exercised often. The empty
    // style changes nothing it covers, but its end still keeps two runs apart.
    const std::vector<ThemeStyle> styles = {hue(0.1f), hue(0.2f),        hue(0.3f),
                                            bold(),    italic_hue(0.1f), ThemeStyle{}};
    for (int trial = 0; trial < 2000; ++trial) {
        const std::uint32_t start = random() % 20;
        const std::uint32_t end = start + 1 + random() % 40;
        std::vector<StyledRun> runs;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t a = start + random() % (end - start);
            // Gives an end from a + 1 up to the range's end, so each capture has at least one byte
            // and stays inside the range, as the sorted sweep requires.
            const std::uint32_t b = a + 1 + random() % (end - a);
            runs.push_back({a, b, styles[random() % styles.size()]});
        }
        // Mostly in order, as a screen's captures come; sometimes not at all.
        if (trial % 3 != 0)
            std::ranges::stable_sort(runs, {}, &StyledRun::start);
        SCOPED_TRACE(trial);
        ASSERT_EQ(sweep_styled_runs(runs, start, end), sorted_boundary_sweep(runs, start, end));
    }
}

}  // namespace
}  // namespace orsolt::ui
