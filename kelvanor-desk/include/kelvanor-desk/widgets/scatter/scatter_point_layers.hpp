#pragma once
// The point layers of one Y axis of a scatter widget: for every lap the axis draws, the lap's
// markers placed for one set of layer inputs (plot area, ranges, scale, rem, radius, shape) as
// batches of positions. Placing a lap's whole layer runs on the background executor; a live lap's
// new points are placed on the UI thread as one more batch, up to 64 a layer. While the layers
// for new inputs are built, the previous set stays shown (converted to the new plot area by the
// paint), and while a set is still being completed a change of the ranges alone does not start
// it again, so an automatic range that widens every frame keeps its builds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"
#include "kelvanor-desk-model/scatter/scatter_projection.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

// At most this many batches make one layer by appending; past them the lap is built again.
inline constexpr std::size_t max_scatter_layer_batches = 64;

// What a layer set is placed for. Two inputs are equal when every field is (floats by value).
struct ScatterLayerInputs {
    kui::Bounds bounds{};  // the plot area, window pixels
    std::pair<double, double> x_range{0.0, 1.0};
    std::pair<double, double> y_range{0.0, 1.0};
    float scale = 1.0F;         // device pixels per window pixel
    float rem = 14.0F;          // the window's rem size
    float point_radius = 1.5F;  // design pixels (pixels at the 14 px root size)
    ScatterMarkerShape shape = ScatterMarkerShape::circle;
    bool logarithmic = false;
    friend bool operator==(const ScatterLayerInputs&, const ScatterLayerInputs&) = default;

    // Everything but the ranges: a set placed for other ranges only may still be converted.
    bool same_but_ranges(const ScatterLayerInputs& other) const;
    ScatterAxisProjection x_mapping() const;
    ScatterAxisProjection y_mapping() const;
};

// What a lap's layer was placed from besides the inputs.
struct ScatterLayerRecord {
    ScatterCacheKey versions{};
    kui::Hsla colour{};
    bool background = false;
    friend bool operator==(const ScatterLayerRecord&, const ScatterLayerRecord&) = default;
};

// A number no other batch of this run has: what a painted image of batches is keyed by.
std::uint64_t next_scatter_batch_serial();

// Marker centres in window pixels of the set's plot area, drawn with one shape and radius.
struct ScatterPointBatch {
    std::vector<ScatterPoint> positions;
    ScatterMarkerShape shape = ScatterMarkerShape::circle;
    float radius_px = 0.0F;  // window pixels
    std::uint64_t serial = next_scatter_batch_serial();
};
using ScatterBatches = std::vector<std::shared_ptr<const ScatterPointBatch>>;

// Placing one lap's whole layer: the job owns copies of everything it reads.
struct ScatterGeometryBuild {
    std::vector<ScatterSample> points;  // thinned to the lap's point budget
    ScatterAxisProjection x_mapping;
    ScatterAxisProjection y_mapping;
    float scale = 1.0F;
    float radius = 1.5F;  // design pixels, halved for a background lap
    float rem = 14.0F;
    ScatterMarkerShape shape = ScatterMarkerShape::circle;

    struct Result {
        std::shared_ptr<const ScatterPointBatch> batch;
        LastPixel last_pixel;
    };
    Result run() const;
};

struct ScatterPointLayer {
    ScatterLayerRecord built_for{};
    ScatterBatches batches{};
    std::size_t drawn = 0;  // how many of the entry's points the layer covers
    LastPixel last_pixel{};
};

struct ScatterLayerSet {
    ScatterLayerInputs inputs{};
    std::unordered_map<std::uint64_t, ScatterPointLayer> layers{};
};

// One lap of the axis's paint list, with its entry.
struct ScatterLayerLap {
    std::uint64_t lap = 0;
    ScatterLayerRecord record{};
    LapPointEntry* entry = nullptr;
};

// Starts `job` away from the UI thread; the task writes its result into `out` and asks for a
// frame. Dropping the task drops the result.
using ScatterBuildSpawner = std::function<kui::Task<void>(
    ScatterGeometryBuild job, std::shared_ptr<std::optional<ScatterGeometryBuild::Result>> out)>;

class ScatterPointLayers {
  public:
    // Brings the layers up to date for the paint list `laps` and the new inputs `next`: returns
    // the inputs of the set to paint (the previous set while one is held, else the current one)
    // with `next`'s plot area, and sets `moved_on` when the set was placed for other inputs than
    // `next` and is complete, so that the widget paints again to move on to `next`.
    ScatterLayerInputs update(std::span<const ScatterLayerLap> laps, const ScatterLayerInputs& next,
                              const ScatterBuildSpawner& spawn, bool& moved_on);
    // The set to paint: the previous one while it is held, else the current one; none before
    // the first update.
    const ScatterLayerSet* shown() const;
    // Cancels the pending builds (on the calling thread, which owns their tasks) and hands over
    // the built sets, which hold only data, so that the caller may free them on another thread.
    // The layers start again empty.
    std::vector<ScatterLayerSet> take_sets();

  private:
    struct PendingBuild {
        ScatterLayerRecord record{};
        std::size_t points = 0;
        std::shared_ptr<std::optional<ScatterGeometryBuild::Result>> result;
        kui::Task<void> task;
    };
    ScatterLayerInputs target(std::span<const ScatterLayerLap> laps,
                              const ScatterLayerInputs& next) const;
    void switch_sets(const ScatterLayerInputs& target);
    void refresh_lap(const ScatterLayerLap& lap, const ScatterBuildSpawner& spawn);
    bool append(const ScatterLayerLap& lap, ScatterPointLayer& layer);
    void install_finished(const ScatterLayerLap& lap);
    void schedule(const ScatterLayerLap& lap, const ScatterBuildSpawner& spawn);

    std::optional<ScatterLayerSet> current_;
    std::optional<ScatterLayerSet> previous_;
    std::unordered_map<std::uint64_t, PendingBuild> pending_;
};

// The lap's point budget: 8192 for a selected lap, 2048 for a background lap.
std::size_t scatter_lap_point_budget(bool background);

}  // namespace kelvanor::desk
