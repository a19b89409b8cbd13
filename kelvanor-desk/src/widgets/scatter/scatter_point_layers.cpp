/*
 * Turns each lap's samples into batches of projected markers and keeps a consistent set on screen
 * while new ones are built. update() is the way in: it chooses the inputs to aim for, switches
 * sets when they changed, then has each lap appended to, installed from a finished build or
 * scheduled. current_ is the set being filled, and previous_ stays shown until current_ has a
 * layer for every listed lap. The helpers below switch_sets dereference current_, so they may run
 * only after it.
 */
#include "kelvanor-desk/widgets/scatter/scatter_point_layers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kelvanor::desk {

namespace {

constexpr float root_px = 14.0F;
constexpr float background_share = 0.5F;  // of a selected lap's radius

float radius_share(bool background) {
    return background ? background_share : 1.0F;
}

// Marker radius in window pixels of a radius in design pixels.
float radius_px(float radius, float rem) {
    // A radius of 3 at a rem of 21 gives 3 / 14 * 21 = 4.5 window pixels.
    return radius / root_px * rem;
}

}  // namespace

bool ScatterLayerInputs::same_but_ranges(const ScatterLayerInputs& other) const {
    // target() uses this to tell a pan or zoom, which may wait for running builds, from a change
    // that may not.
    return bounds == other.bounds && scale == other.scale && rem == other.rem &&
           point_radius == other.point_radius && shape == other.shape &&
           logarithmic == other.logarithmic;
}

ScatterAxisProjection ScatterLayerInputs::x_mapping() const {
    return {.min = x_range.first,
            .max = x_range.second,
            .range_start = bounds.left(),
            .range_end = bounds.right()};
}

// Screen y grows downwards: the low end of the range sits at the bottom.
ScatterAxisProjection ScatterLayerInputs::y_mapping() const {
    return {.min = y_range.first,
            .max = y_range.second,
            .range_start = bounds.top(),
            .range_end = bounds.bottom(),
            .inverted = true,
            .logarithmic = logarithmic};
}

std::uint64_t next_scatter_batch_serial() {
    static std::atomic<std::uint64_t> next{1};
    // Callers get distinct numbers from 1 upwards; relaxed order is enough because the number
    // guards no other data.
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::size_t scatter_lap_point_budget(bool background) {
    return background ? background_lap_point_budget : selected_lap_point_budget;
}

ScatterGeometryBuild::Result ScatterGeometryBuild::run() const {
    Result result;
    auto batch = std::make_shared<ScatterPointBatch>();
    // The projection also fills last_pixel, which append() hands back in when it continues this
    // lap.
    batch->positions =
        project_scatter_points(points, x_mapping, y_mapping, scale, result.last_pixel);
    batch->shape = shape;
    batch->radius_px = radius_px(radius, rem);
    result.batch = std::move(batch);
    return result;
}

const ScatterLayerSet* ScatterPointLayers::shown() const {
    // The older set wins for as long as it exists; update() drops it once the new one is complete.
    if (previous_)
        return &*previous_;
    return current_ ? &*current_ : nullptr;
}

std::vector<ScatterLayerSet> ScatterPointLayers::take_sets() {
    pending_.clear();  // cancels every build: dropping a task drops its result
    std::vector<ScatterLayerSet> sets;
    // The exchange empties the member, since a moved-from optional would still count as holding a
    // set.
    for (auto* set : {&current_, &previous_})
        if (auto taken = std::exchange(*set, std::nullopt))
            sets.push_back(std::move(*taken));
    return sets;
}

// While the set is being completed, a change of the ranges alone does not restart it.
ScatterLayerInputs ScatterPointLayers::target(std::span<const ScatterLayerLap> laps,
                                              const ScatterLayerInputs& next) const {
    if (!current_ || pending_.empty() || laps.empty() || !current_->inputs.same_but_ranges(next))
        return next;
    // Without this hold, a steady pan would restart the builds on each step and no set would ever
    // be completed.
    const bool incomplete = std::ranges::any_of(
        laps, [&](const ScatterLayerLap& lap) { return !current_->layers.contains(lap.lap); });
    return incomplete ? current_->inputs : next;
}

void ScatterPointLayers::switch_sets(const ScatterLayerInputs& target) {
    // Equal inputs keep the layers and the running builds, so update() can be called repeatedly.
    if (current_ && current_->inputs == target)
        return;
    // A half-filled current_ is dropped in favour of the set on screen. If the plot area goes from
    // A to B to C before B is complete, A stays the previous set.
    std::optional<ScatterLayerSet> old = previous_ ? std::move(previous_) : std::move(current_);
    previous_.reset();
    // The old set stays shown, converted, while it can be: only its ranges or its plot area
    // differ, and it shows something.
    const bool convertible =
        old && !std::isnan(target.bounds.left()) && !std::isnan(target.bounds.top()) &&
        !std::isnan(target.bounds.size.width) && !std::isnan(target.bounds.size.height) &&
        old->inputs.scale == target.scale && old->inputs.rem == target.rem &&
        old->inputs.point_radius == target.point_radius && old->inputs.shape == target.shape &&
        old->inputs.logarithmic == target.logarithmic && old->inputs.bounds.size.width > 0 &&
        old->inputs.bounds.size.height > 0 && !old->layers.empty();
    if (convertible)
        previous_ = std::move(old);
    pending_.clear();  // cancels every build: dropping a task drops its result
    current_ = ScatterLayerSet{.inputs = target, .layers = {}};
}

// A live lap's new points placed as one more batch of its layer.
bool ScatterPointLayers::append(const ScatterLayerLap& lap, ScatterPointLayer& layer) {
    LapPointEntry& entry = *lap.entry;
    const bool background = lap.record.background;
    // Appending is right only if nothing before the drawn count changed. With 500 drawn, 520
    // points and dirty_from 500, the last 20 are added; dirty_from 480 needs a rebuild. So does a
    // lap over its budget, which must be thinned as a whole, or one with too many batches, which a
    // rebuild joins into one.
    if (layer.built_for.background != background || !entry.dirty_from ||
        *entry.dirty_from != layer.drawn ||
        entry.points().size() > scatter_lap_point_budget(background) ||
        layer.batches.size() >= max_scatter_layer_batches || pending_.contains(lap.lap))
        return false;
    const ScatterLayerInputs& inputs = current_->inputs;
    // The min keeps the offset within the span if the lap has become shorter than what was drawn.
    const std::span<const ScatterSample> fresh =
        std::span(entry.points()).subspan(std::min(layer.drawn, entry.points().size()));
    auto positions = project_scatter_points(fresh, inputs.x_mapping(), inputs.y_mapping(),
                                            inputs.scale, layer.last_pixel);
    if (!positions.empty())
        layer.batches.push_back(std::make_shared<const ScatterPointBatch>(ScatterPointBatch{
            .positions = std::move(positions),
            .shape = inputs.shape,
            .radius_px = radius_px(inputs.point_radius * radius_share(background), inputs.rem)}));
    // The count advances even when no position came out, so the same samples are not projected
    // again.
    layer.drawn = entry.points().size();
    layer.built_for = lap.record;
    entry.dirty_from.reset();
    return true;
}

void ScatterPointLayers::install_finished(const ScatterLayerLap& lap) {
    const auto pending = pending_.find(lap.lap);
    if (pending == pending_.end())
        return;
    // The background state decides both budget and radius, so this build is of no use; erasing it
    // lets refresh_lap() schedule another.
    if (pending->second.record.background != lap.record.background) {
        pending_.erase(pending);
        return;
    }
    // The build is still running; its entry stays and keeps refresh_lap() from starting a second
    // one.
    if (!pending->second.result->has_value())
        return;
    const ScatterGeometryBuild::Result& result = **pending->second.result;
    // A result that is already out of date is installed too, so the lap shows and the set can be
    // completed; refresh_lap() then schedules the newer record in the same pass.
    current_->layers.insert_or_assign(lap.lap,
                                      ScatterPointLayer{.built_for = pending->second.record,
                                                        .batches = {result.batch},
                                                        .drawn = pending->second.points,
                                                        .last_pixel = result.last_pixel});
    if (pending->second.record == lap.record)
        lap.entry->dirty_from.reset();
    pending_.erase(pending);
}

void ScatterPointLayers::schedule(const ScatterLayerLap& lap, const ScatterBuildSpawner& spawn) {
    const ScatterLayerInputs& inputs = current_->inputs;
    const bool background = lap.record.background;
    ScatterGeometryBuild job{
        .points = thin_points(lap.entry->points(), scatter_lap_point_budget(background)),
        .x_mapping = inputs.x_mapping(),
        .y_mapping = inputs.y_mapping(),
        .scale = inputs.scale,
        .radius = inputs.point_radius * radius_share(background),
        .rem = inputs.rem,
        .shape = inputs.shape};
    // The task and the pending entry share this slot; it stays empty until the build has finished.
    auto result = std::make_shared<std::optional<ScatterGeometryBuild::Result>>();
    kui::Task<void> task = spawn(std::move(job), result);
    // The full point count is kept, not the thinned one, because append() compares it with
    // dirty_from.
    pending_.insert_or_assign(lap.lap, PendingBuild{.record = lap.record,
                                                    .points = lap.entry->points().size(),
                                                    .result = std::move(result),
                                                    .task = std::move(task)});
}

void ScatterPointLayers::refresh_lap(const ScatterLayerLap& lap, const ScatterBuildSpawner& spawn) {
    const auto layer = current_->layers.find(lap.lap);
    if (layer != current_->layers.end()) {
        if (layer->second.built_for == lap.record) {
            // The layer is up to date, so a build still running for this lap is cancelled.
            pending_.erase(lap.lap);
            return;
        }
        if (append(lap, layer->second))
            return;
    }
    // Installing comes before the test below: it may clear the pending entry and bring the layer
    // up to date, and then no new build is needed.
    install_finished(lap);
    const auto now = current_->layers.find(lap.lap);
    if (pending_.contains(lap.lap) ||
        (now != current_->layers.end() && now->second.built_for == lap.record))
        return;
    schedule(lap, spawn);
}

ScatterLayerInputs ScatterPointLayers::update(std::span<const ScatterLayerLap> laps,
                                              const ScatterLayerInputs& next,
                                              const ScatterBuildSpawner& spawn, bool& moved_on) {
    moved_on = false;
    const ScatterLayerInputs target_inputs = target(laps, next);
    switch_sets(target_inputs);
    std::erase_if(current_->layers, [&](const auto& layer) {
        return std::ranges::none_of(
            laps, [&](const ScatterLayerLap& lap) { return lap.lap == layer.first; });
    });
    for (const ScatterLayerLap& lap : laps)
        if (lap.entry != nullptr)
            refresh_lap(lap, spawn);
    // A lap without an entry was skipped above, so unless it already has a layer the set stays
    // incomplete.
    const bool complete = std::ranges::all_of(
        laps, [&](const ScatterLayerLap& lap) { return current_->layers.contains(lap.lap); });
    if (complete) {
        previous_.reset();
        // Tells the caller that the completed set is already behind `next`, as after a pan during
        // the builds.
        moved_on = !(target_inputs == next);
    }
    // The caller gets the ranges that the shown points were placed for, with the plot area asked
    // for now.
    ScatterLayerInputs shown_inputs = shown()->inputs;
    shown_inputs.bounds = next.bounds;
    return shown_inputs;
}

}  // namespace kelvanor::desk
