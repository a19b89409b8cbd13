#include "orsolt-ui/searchable_list/flagged_candidates.hpp"

namespace orsolt::ui {

std::vector<FlaggedCandidate> attach_flags(std::span<const ListCandidate> candidates,
                                           std::span<const std::uint8_t> flags) {
    std::vector<FlaggedCandidate> flagged;
    if (flags.empty())
        return flagged;
    for (const ListCandidate& candidate : candidates) {
        if (candidate.index >= flags.size())
            continue;
        flagged.push_back({.item = candidate.item,
                           .index = candidate.index,
                           .value = candidate.value,
                           .flag = flags[candidate.index]});
    }
    return flagged;
}

}  // namespace orsolt::ui
