/*
 * Carries out one edit of a plot's axes as a series of small steps around a single commit.
 * begin_axis_preparation decodes the edit, advance builds a new axis outside the plot, commit
 * rechecks the state and applies the change, and run_step releases whatever is still held. An edit
 * takes one of three forms: a reorder, an insertion when next_ is set, or otherwise a removal at
 * the edit's index. The plot is resolved anew in every advance and commit, so no reference to it
 * is held between calls.
 */
#include "kelvanor-desk/root/axis_preparation.hpp"

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
namespace saved_plot = application::records::plot;

std::vector<Uuid> axis_order(const TelemetryPlot& plot) {
    std::vector<Uuid> order;
    for (const PlotAxisTraces& axis : plot.axes())
        order.push_back(axis.axis.id());
    return order;
}

// One release of an axis's traces; true when it held none, so the axis itself goes on the call
// after its last trace.
bool release_axis_step(PlotAxisTraces& axis) {
    if (axis.traces.empty())
        return true;
    // A trace may need several retire_step calls; it stays last until one returns true, and the
    // next call carries on with it.
    if (axis.traces.back().retire_step())
        axis.traces.pop_back();
    return false;
}

}  // namespace

AxisPreparation::AxisPreparation(std::shared_ptr<const structural::AxisEdit> edit,
                                 std::uint64_t revision,
                                 std::optional<saved_plot::PersistedTelemetryPlotAxis> next)
    : edit_(std::move(edit)), revision_(revision), next_(std::move(next)) {}

std::expected<StagedPlot, ApplicationError> AxisPreparation::resolve(kui::Window& window,
                                                                     kui::App& app) const {
    const Uuid plot = edit_->plot;
    return resolve_staged_plot(
        revision_, edit_->before.model, [&](const TelemetryPlot& p) { return p.id() == plot; },
        window, app);
}

UiPreparation::Advance AxisPreparation::advance(kui::Window& window, kui::App& app) {
    auto staged = resolve(window, app);
    if (!staged)
        return {.final = UiCommitStep::failed(std::move(staged.error()))};
    auto done = step(staged->plot.read(app), app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

// One unit of work: a trace, one lap of the newest trace, or the axis view.
std::expected<bool, ApplicationError> AxisPreparation::step(const TelemetryPlot& plot,
                                                            kui::App& app) {
    // Without a next axis there is nothing to build, so a removal is ready on its first step.
    if (!next_)
        return true;
    if (!environment_)
        environment_ = plot.trace_environment();
    if (!next_->channels.empty()) {
        // The first step fills inputs_ and later steps compare against it, so one axis never mixes
        // traces built from different laps, tracks or units.
        if (auto inputs = capture_or_verify_channel_construction_inputs(inputs_, app); !inputs)
            return std::unexpected(std::move(inputs.error()));
        // The newest trace loads its laps before another is made. With two channels, one step
        // makes trace 0 and the following steps load its laps; the step that finds none left makes
        // trace 1 at once. When that one is done too, pending_ holds 2 of 2 and the axis is built.
        if (!pending_.empty() && load_next_lap())
            return false;
        if (pending_.size() < next_->channels.size()) {
            traces::ChannelTrace trace =
                plot.make_trace(next_->channels[pending_.size()], false, app);
            trace.stage(nullptr);
            pending_.push_back(std::move(trace));
            // The cursor counts through the laps of the newest trace only, so it starts over with
            // each new one.
            lap_cursor_ = 0;
            return false;
        }
    }
    // build_axis empties pending_, so running it a second time would replace the finished axis
    // with one that has no traces.
    if (!built_)
        build_axis();
    return true;
}

// True while the newest trace still had a lap to load (this step loaded or asked for it).
bool AxisPreparation::load_next_lap() {
    return pending_.back().advance_staged_laps(lap_cursor_);
}

// Traces keep the order of next_->channels. change_plot relies on this when it pairs
// built_->traces[i] with channels[i].
void AxisPreparation::build_axis() {
    PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(*next_), {}};
    for (traces::ChannelTrace& trace : pending_)
        axis.traces.push_back(std::move(trace));
    // The moved-from traces must go, or has_steps would still report them and run_step would try
    // to retire them.
    pending_.clear();
    built_ = std::move(axis);
}

// Things can change between the last advance and this call, so the plot, the inputs and the axis
// order are all checked again before the plot is touched.
UiCommitStep AxisPreparation::commit(const application::UiCommitRequest&, kui::Window& window,
                                     kui::App& app) {
    auto staged = resolve(window, app);
    if (!staged)
        return UiCommitStep::failed(std::move(staged.error()));
    // This passes when inputs_ was never filled, as with a removal or a new axis without channels.
    if (auto inputs = verify_channel_construction_inputs(inputs_, app); !inputs)
        return UiCommitStep::failed(std::move(inputs.error()));
    // The edit's index and order_after only make sense against order_before. If the axes were A,
    // B, C and index 1 meant B, then after A has gone the same index would hit C.
    if (axis_order(staged->plot.read(app)) != edit_->order_before)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    if (next_ && !built_)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    if (edit_->reorder && edit_->order_before == edit_->order_after)
        return UiCommitStep::committed(false, workspace_revision_now);
    return change_plot(*staged, window, app);
}

// The plot takes the change in place; the root view then counts it as a layout change.
UiCommitStep AxisPreparation::change_plot(const StagedPlot& staged, kui::Window& window,
                                          kui::App& app) {
    bool changed = false;
    app.update(staged.plot, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
        if (edit_->reorder) {
            changed = plot.arrange_axes(edit_->order_after);
        } else if (next_) {
            // A staged trace that has its laps draws once a live state takes it over.
            for (std::size_t i = 0; i < built_->traces.size(); ++i) {
                // The live trace is made inside the update and takes over the staged state, so the
                // laps loaded during the steps are not loaded again here.
                traces::ChannelTrace live = plot.make_trace(next_->channels[i], false, cx.app());
                (void)live.replace_state(std::move(built_->traces[i]));
                built_->traces[i] = std::move(live);
            }
            plot.insert_axis(edit_->index, std::move(*built_));
            // The optional would still count as filled after the move, and has_steps would go on
            // reporting an axis the plot now owns.
            built_.reset();
            changed = true;
        } else {
            // The removed axis is kept here so that run_step can release its traces bit by bit,
            // outside the commit.
            released_ = plot.take_axis(edit_->index);
            changed = released_.has_value();
        }
        // Runs after all three kinds of change, since each can alter which axes the plot has or
        // where they stand.
        plot.register_targets(cx.app());
    });
    if (!changed)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    return finish_plot_change(staged, window, app);
}

// After an insertion nothing is left to release. After a removal released_ is, and a preparation
// dropped before its commit may still hold pending_ or built_.
bool AxisPreparation::has_steps() const {
    return !pending_.empty() || built_ || released_;
}

// Does at most one release per call. A removed axis with two traces that each retire in one step
// takes three calls: two drop a trace, and the third finds the axis empty and resets it.
void AxisPreparation::run_step(kui::App&) {
    if (!pending_.empty()) {
        if (pending_.back().retire_step())
            pending_.pop_back();
        return;
    }
    for (auto* held : {&built_, &released_}) {
        if (*held) {
            if (release_axis_step(**held))
                held->reset();
            return;
        }
    }
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_axis_preparation(
    const application::UiCommitRequest& request) {
    auto edit = request.prepared ? request.prepared->attached.as<structural::AxisEdit>() : nullptr;
    if (!edit)
        return std::unexpected(structural::page_configuration_unpublished_error());
    std::optional<saved_plot::PersistedTelemetryPlotAxis> next;
    // A null next means there is no axis to build, which is valid; only a value that is present
    // but can't be decoded is an error.
    if (!edit->next.is_null()) {
        auto read =
            application::read_value<application::Record<saved_plot::PersistedTelemetryPlotAxis>>(
                Json(edit->next));
        if (!read)
            return std::unexpected(structural::page_configuration_changed_error());
        next = std::move(*read);
    }
    return std::make_unique<AxisPreparation>(std::move(edit), request.expected_revision,
                                             std::move(next));
}

}  // namespace kelvanor::desk::root
