/*
 * Shares a limited number of coloured stretches among a lap's runs in proportion to their steps
 * between samples, then finds the sample where each stretch starts. Runs of fewer than two samples
 * have no step and get 0.
 */
#include "kelvanor-desk/widgets/track_map/coloured_stretches.hpp"

#include <algorithm>

namespace kelvanor::desk::widgets {

std::vector<std::size_t> coloured_stretch_counts(std::span<const std::size_t> run_lengths) {
    std::vector<std::size_t> stretches(run_lengths.size(), 0);
    std::size_t total = 0;
    std::size_t left = 0;  // runs of two samples or more
    for (const std::size_t length : run_lengths)
        if (length >= 2) {
            total += length - 1;
            ++left;
        }
    std::size_t remaining = std::min(total, max_coloured_stretches_per_lap);
    for (std::size_t i = 0; i < run_lengths.size(); ++i) {
        if (run_lengths[i] < 2)
            continue;
        // With 10 stretches for runs of 5 and 17 samples (4 and 16 steps), the first gets 10 * 4 /
        // 20 = 2 and the last takes the remaining 8. The cap of remaining - left + 1 keeps one
        // stretch for each later run.
        const std::size_t steps = run_lengths[i] - 1;
        std::size_t given = 0;
        if (remaining < left)
            given = 1;  // more runs than stretches left: each run still shows
        else if (left == 1)
            given = std::min(steps, remaining);
        else
            given = std::min(
                {steps, std::max<std::size_t>(1, remaining * steps / total), remaining - left + 1});
        stretches[i] = given;
        // The min stops the unsigned count wrapping once it is used up and runs still receive one
        // each.
        remaining -= std::min(remaining, given);
        total -= steps;
        --left;
    }
    return stretches;
}

// k equal to stretches gives the last sample, length - 1; stretches must not be 0.
std::size_t coloured_stretch_start(std::size_t k, std::size_t stretches, std::size_t length) {
    return k * (length - 1) / stretches;
}

}  // namespace kelvanor::desk::widgets
