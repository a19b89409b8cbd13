#include "highlighter/styled_run_sweep.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// The style of the open runs, each in the order it was opened over the ones before.
ThemeStyle open_runs_style(const std::vector<StyledRun>& runs,
                           const std::vector<std::uint32_t>& open) {
    ThemeStyle style;
    for (const auto index : open) {
        const auto& s = runs[index].style;
        if (s.color)
            style.color = s.color;
        if (s.font_style)
            style.font_style = s.font_style;
        if (s.font_weight)
            style.font_weight = s.font_weight;
    }
    return style;
}

// The emitted runs, each joined to the one before when their styles are equal and no capture
// ended between them.
struct JoinedRuns {
    std::vector<StyledRun> out;
    void add(std::uint32_t from, std::uint32_t to, ThemeStyle style, bool after_a_capture_end) {
        if (!out.empty() && out.back().end == from && out.back().style == style &&
            !after_a_capture_end) {
            out.back().end = to;
            return;
        }
        out.push_back({from, to, std::move(style)});
    }
};

}  // namespace

std::vector<StyledRun> sweep_styled_runs(std::vector<StyledRun> runs, std::uint32_t start,
                                         std::uint32_t end) {
    // Opened in order of their starts, runs opened at one byte in the order of the list.
    if (!std::ranges::is_sorted(runs, {}, &StyledRun::start))
        std::ranges::stable_sort(runs, {}, &StyledRun::start);
    // Closed in order of their ends: each run as its end above its index, sorted as numbers.
    std::vector<std::uint64_t> by_end(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        by_end[i] = (std::uint64_t{runs[i].end} << 32) | i;
    if (!std::ranges::is_sorted(by_end))
        std::ranges::sort(by_end);

    JoinedRuns joined;
    joined.out.reserve(runs.size() * 2 + 1);
    std::vector<std::uint32_t> open;
    std::uint32_t position = start;
    // Whether a capture ended at `position`: a run starting there is not joined to the one before.
    bool capture_ended_here = false;
    const auto advance_to = [&](std::uint32_t to) {
        if (position >= to)
            return;
        joined.add(position, to, open_runs_style(runs, open), capture_ended_here);
        position = to;
        capture_ended_here = false;
    };
    std::size_t next_open = 0;
    std::size_t next_close = 0;
    // At one byte the runs ending there close before the ones starting there open.
    while (next_close < by_end.size()) {
        const auto index = static_cast<std::uint32_t>(by_end[next_close]);
        if (next_open < runs.size() && runs[next_open].start < runs[index].end) {
            advance_to(runs[next_open].start);
            open.push_back(static_cast<std::uint32_t>(next_open++));
            continue;
        }
        advance_to(runs[index].end);
        std::erase(open, index);
        capture_ended_here = true;
        ++next_close;
    }
    advance_to(end);
    return std::move(joined.out);
}

}  // namespace orsolt::ui
