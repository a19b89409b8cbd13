#pragma once
// How many coloured pieces the track map cuts a lap's channel series into: at most 8192 for the
// whole lap, shared among its runs (the stretches between recording gaps) in proportion to their
// length, so that a long lap costs no more to draw than a short one.

#include <cstddef>
#include <span>
#include <vector>

namespace kelvanor::desk::widgets {

inline constexpr std::size_t max_channel_pieces_per_lap = 8192;

// The pieces of each run, given each run's number of samples (runs of fewer than two samples get
// none). Every run of two samples or more gets at least one piece, even past the budget when a
// lap has more runs than the budget has pieces.
std::vector<std::size_t> channel_piece_budget(std::span<const std::size_t> run_lengths);

// The sample index within a run of `length` samples at which piece `k` of `pieces` starts; piece
// k ends where piece k + 1 starts.
std::size_t channel_piece_start(std::size_t k, std::size_t pieces, std::size_t length);

}  // namespace kelvanor::desk::widgets
