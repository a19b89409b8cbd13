#pragma once
// How many coloured stretches the track map cuts a lap's channel series into: at most 8192 for the
// whole lap, shared among its runs (the spans between recording gaps) in proportion to their
// length, so that a long lap costs no more to draw than a short one.

#include <cstddef>
#include <span>
#include <vector>

namespace kelvanor::desk::widgets {

inline constexpr std::size_t max_coloured_stretches_per_lap = 8192;

// The stretches of each run, given each run's number of samples (runs of fewer than two samples get
// none). Every run of two samples or more gets at least one stretch, even past the limit when a
// lap has more runs than the limit has stretches.
std::vector<std::size_t> coloured_stretch_counts(std::span<const std::size_t> run_lengths);

// The sample index within a run of `length` samples at which stretch `k` of `stretches` starts;
// stretch k ends where stretch k + 1 starts.
std::size_t coloured_stretch_start(std::size_t k, std::size_t stretches, std::size_t length);

}  // namespace kelvanor::desk::widgets
