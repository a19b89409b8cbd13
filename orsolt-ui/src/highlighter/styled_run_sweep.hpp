#pragma once
// The captures of a byte range turned into the gap-free runs it is drawn in: where captures
// overlap, the properties of the one opened later win; equal neighbours are joined, except where
// a capture ended, so that two tokens of one colour stay apart.

#include <cstdint>
#include <vector>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

// `runs` lie within start..end, each non-empty; of runs opened at the same byte the later in
// the list is the later opened. One pass over the runs in order of their starts and of their
// ends: the captures of a screen come almost sorted.
std::vector<StyledRun> sweep_styled_runs(std::vector<StyledRun> runs, std::uint32_t start,
                                         std::uint32_t end);

}  // namespace orsolt::ui
