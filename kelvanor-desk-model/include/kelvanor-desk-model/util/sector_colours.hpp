#pragma once
// The colours of a map's best-sector pieces, one per sector of a range: each sector is compared
// with its reference only when both times are known and the reference is a real time, so a
// sector without a usable reference gets the rule's colour for "no comparison" instead of a
// colour made from a zero or a NaN.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

// One sector of the lap shown: its own time and its reference's, in seconds, when known.
struct SectorComparison {
    std::optional<double> own;
    std::optional<double> reference;
};

struct SectorTimePair {
    double own = 0.0;
    double reference = 0.0;
    friend bool operator==(const SectorTimePair&, const SectorTimePair&) = default;
};

using SectorComparisons = std::shared_ptr<const std::vector<SectorComparison>>;

// The pair sector `index` is coloured by: none when the list is absent or too short, a time is
// missing, the own time is not finite, or the reference is not finite and above zero.
std::optional<SectorTimePair> sector_time_pair(const SectorComparisons& sectors, std::size_t index);

// One colour per index of [first, end), in order, each the rule's answer for that sector's pair
// (or its absence); an empty or reversed range gives none.
template <class Rule>
auto collect_sector_colours(const SectorComparisons& sectors, std::size_t first, std::size_t end,
                            Rule&& rule) {
    std::vector<decltype(rule(std::optional<SectorTimePair>()))> colours;
    if (end > first)
        colours.reserve(end - first);
    for (std::size_t index = first; index < end; ++index)
        colours.push_back(rule(sector_time_pair(sectors, index)));
    return colours;
}

}  // namespace kelvanor::desk
