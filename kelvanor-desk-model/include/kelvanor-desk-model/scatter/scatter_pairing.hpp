#pragma once
// The scatter widget pairs, for each selected lap, the lap's series of the X channel with its
// series of the Y channel. A lap whose two series are not both loaded yet is left out of this
// frame and drawn once both are ready.

#include "ui-framework/color.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

struct LapKey {
    std::uint32_t outing = 0;
    std::uint32_t lap = 0;
    friend auto operator<=>(const LapKey&, const LapKey&) = default;
};

// Two ready states: loaded with values, or loaded and found without any.
enum class SeriesLoad : std::uint8_t { pending, loading, ready, ready_empty };

struct LapSeries {
    SeriesLoad load = SeriesLoad::pending;
    std::vector<double> values;
};
using PerLapSeries = std::map<LapKey, std::shared_ptr<const LapSeries>>;

struct ScatterPointSet {
    LapKey lap;
    std::shared_ptr<const LapSeries> x;
    std::shared_ptr<const LapSeries> y;
    kui::Hsla color;
};

// A lap's colour under a colour mode: its lap colour when it has an index, else token `muted`.
kui::Hsla lap_color(std::optional<std::size_t> color_index);

std::optional<ScatterPointSet> pair_scatter_lap(LapKey lap, const PerLapSeries& x_series,
                                                const PerLapSeries& y_series,
                                                std::optional<std::size_t> color_index);

}  // namespace kelvanor::desk
