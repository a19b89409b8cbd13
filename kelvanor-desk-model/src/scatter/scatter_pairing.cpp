/*
 * Joins a lap's X and Y series into one coloured point set, and gives nothing unless both series
 * have finished loading. The set holds shared pointers to the series, so their points are not
 * copied.
 */
#include "kelvanor-desk-model/scatter/scatter_pairing.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk {

namespace {

std::shared_ptr<const LapSeries> ready_series(const PerLapSeries& series, LapKey lap) {
    auto it = series.find(lap);
    if (it == series.end() || !it->second)
        return nullptr;
    // A series that loaded with no points still counts as ready, so such a lap yields a set rather
    // than nothing.
    const SeriesLoad load = it->second->load;
    if (load != SeriesLoad::ready && load != SeriesLoad::ready_empty)
        return nullptr;
    return it->second;
}

}  // namespace

// No index, or one past the end of the palette, falls back to the muted colour.
kui::Hsla lap_color(std::optional<std::size_t> color_index) {
    if (color_index) {
        const std::vector<kui::Hsla> colors = orsolt::ui::design::design_lap_colors();
        if (*color_index < colors.size())
            return colors[*color_index];
    }
    return orsolt::ui::design::design_color("muted");
}

std::optional<ScatterPointSet> pair_scatter_lap(LapKey lap, const PerLapSeries& x_series,
                                                const PerLapSeries& y_series,
                                                std::optional<std::size_t> color_index) {
    std::shared_ptr<const LapSeries> x = ready_series(x_series, lap);
    std::shared_ptr<const LapSeries> y = ready_series(y_series, lap);
    if (!x || !y)
        return std::nullopt;
    return ScatterPointSet{
        .lap = lap, .x = std::move(x), .y = std::move(y), .color = lap_color(color_index)};
}

}  // namespace kelvanor::desk
