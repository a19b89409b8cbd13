/*
 * Builds a changed or added channel trace away from the live plot, then applies it, or a removal
 * or reorder, in one commit. begin_channel_replacement turns a prepared edit into the object,
 * advance builds in pieces until it reports ready, and commit checks again before apply touches
 * the trace list. The build state in steps_ is carried between those calls, so commit needs a
 * finished replacement whenever the edit has a next channel. A plot, library or trace order that
 * differs from what the edit read ends in an error.
 */
#include "kelvanor-desk/root/channel_replacement.hpp"

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/script_library_identity.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::Uuid;
namespace saved_plot = application::records::plot;

Uuid trace_id(const traces::ChannelTrace& trace) {
    return Uuid{.bytes = trace.style_snapshot().id};
}

std::vector<Uuid> trace_order(const std::vector<traces::ChannelTrace>& traces) {
    std::vector<Uuid> order;
    for (const traces::ChannelTrace& trace : traces)
        order.push_back(trace_id(trace));
    return order;
}

// The traces in the order of their identities; false (nothing moved) unless it names each
// trace once.
bool arrange_traces(std::vector<traces::ChannelTrace>& traces, const std::vector<Uuid>& order) {
    const std::vector<Uuid> current = trace_order(traces);
    // The sizes are compared first because this form of is_permutation reads as many entries from
    // current as order has. For traces A, B, C the order A, A, B is refused here, before anything
    // has been moved.
    if (order.size() != current.size() ||
        !std::is_permutation(order.begin(), order.end(), current.begin()))
        return false;
    std::vector<traces::ChannelTrace> arranged;
    for (const Uuid& id : order) {
        // The search runs over the identities copied before the loop, as the traces themselves are
        // being emptied. Order C, A, B on traces A, B, C takes positions 2, 0 and 1.
        const auto position = std::find(current.begin(), current.end(), id) - current.begin();
        arranged.push_back(std::move(traces[static_cast<std::size_t>(position)]));
    }
    traces = std::move(arranged);
    return true;
}

}  // namespace

ChannelReplacement::ChannelReplacement(
    std::shared_ptr<const structural::TraceChannelEdit> change, std::uint64_t revision,
    std::optional<saved_plot::PersistedTelemetryPlotChannel> next)
    : change_(std::move(change)), revision_(revision), next_(std::move(next)) {}

std::expected<StagedPlot, ApplicationError> ChannelReplacement::resolve(kui::Window& window,
                                                                        kui::App& app) const {
    // Both advance and commit come through here, so a script library that changed after the edit
    // was prepared stops the work at its next piece.
    if (!kept_script_library_current(change_->library, app))
        return std::unexpected(structural::page_configuration_changed_error());
    const Uuid axis = change_->axis;
    return resolve_staged_plot(
        revision_, change_->before.model,
        [&](const TelemetryPlot& plot) {
            return std::any_of(plot.axes().begin(), plot.axes().end(),
                               [&](const PlotAxisTraces& a) { return a.axis.id() == axis; });
        },
        window, app);
}

UiPreparation::Advance ChannelReplacement::advance(kui::Window& window, kui::App& app) {
    auto staged = resolve(window, app);
    if (!staged)
        return {.final = UiCommitStep::failed(std::move(staged.error()))};
    auto done = step(staged->plot.read(app), app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

// One piece of work: the replacement trace, or one lap of it.
std::expected<bool, ApplicationError> ChannelReplacement::step(const TelemetryPlot& plot,
                                                               kui::App& app) {
    // Without a next channel there is no trace to build, so the first advance already reports
    // ready.
    if (!next_)
        return true;
    return steps_.step(
        *next_, ConstructionLapScope::selected,
        [&](const ChannelConstructionInputs&, kui::App& a) {
            return BuiltTrace{.environment = plot.trace_environment(),
                              .trace = plot.make_trace(*next_, false, a)};
        },
        app);
}

UiCommitStep ChannelReplacement::commit(const application::UiCommitRequest&, kui::Window& window,
                                        kui::App& app) {
    auto staged = resolve(window, app);
    if (!staged)
        return UiCommitStep::failed(std::move(staged.error()));
    // The inputs the laps were built from are checked once more, since time can pass between the
    // last advance and the commit.
    if (auto inputs = verify_channel_construction_inputs(steps_.inputs, app); !inputs)
        return UiCommitStep::failed(std::move(inputs.error()));
    if (next_ && !steps_.replacement)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    bool applied = false;
    app.update(staged->plot, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
        applied = apply(plot, cx.app());
        plot.register_targets(cx.app());
    });
    if (!applied)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    return finish_plot_change(*staged, window, app);
}

// The change on the axis's traces, when they are still the ones the change read.
bool ChannelReplacement::apply(TelemetryPlot& plot, kui::App& app) {
    std::vector<traces::ChannelTrace>* traces = plot.traces_of(change_->axis);
    // The index below has meaning only in the order the edit read. With B, A live and A, B
    // expected, index 0 would hit the wrong trace, so the change is refused. Each refusal in this
    // method comes before the list is altered.
    if (!traces || trace_order(*traces) != change_->order_before)
        return false;
    const auto index = static_cast<std::size_t>(change_->index);
    // Outside a reorder, a previous and a next channel mean reconfigure, a next alone means
    // insert, and no next means remove.
    const bool configure = !change_->previous.is_null() && next_;
    if (change_->reorder) {
        if (!arrange_traces(*traces, change_->order_after))
            return false;
    } else if (configure) {
        if (index >= traces->size())
            return false;
        // The trace object keeps its place and its state is swapped; the old state goes to steps_
        // to be retired.
        steps_.retire((*traces)[index].replace_state(std::move(*steps_.replacement)));
        steps_.replacement.reset();
    } else if (next_) {
        traces::ChannelTrace live = plot.make_trace(*next_, false, app);
        (void)live.replace_state(std::move(*steps_.replacement));
        steps_.replacement.reset();
        // An index past the end appends: index 5 with three traces inserts at position 3.
        const auto at =
            traces->begin() + static_cast<std::ptrdiff_t>(std::min(index, traces->size()));
        traces->insert(at, std::move(live));
    } else {
        if (index >= traces->size())
            return false;
        // Moved out first, as erase would otherwise destroy the trace on the spot instead of
        // handing it to steps_.
        steps_.retire(std::move((*traces)[index]));
        traces->erase(traces->begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_channel_replacement(
    const application::UiCommitRequest& request) {
    auto change =
        request.prepared ? request.prepared->attached.as<structural::TraceChannelEdit>() : nullptr;
    if (!change)
        return std::unexpected(structural::page_configuration_unpublished_error());
    std::optional<saved_plot::PersistedTelemetryPlotChannel> next;
    // A null next marks an edit that builds no channel; one that is present but can't be decoded
    // is refused here, before any build work starts.
    if (!change->next.is_null()) {
        auto read =
            application::read_value<application::Record<saved_plot::PersistedTelemetryPlotChannel>>(
                Json(change->next));
        if (!read)
            return std::unexpected(structural::page_configuration_changed_error());
        next = std::move(*read);
    }
    return std::make_unique<ChannelReplacement>(std::move(change), request.expected_revision,
                                                std::move(next));
}

}  // namespace kelvanor::desk::root
