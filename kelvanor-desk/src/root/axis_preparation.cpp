#include "kelvanor-desk/root/axis_preparation.hpp"

#include "bridge/page_lookup.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
namespace saved_plot = application::records::plot;

std::optional<Uuid> page_id(const Json& model) {
    const auto found = model.is_object() ? model.find("id") : model.end();
    if (found == model.end() || !found->is_string())
        return std::nullopt;
    auto id = application::parse_uuid(found->get<std::string>());
    return id ? std::optional(*id) : std::nullopt;
}

std::optional<kui::Entity<TelemetryPlot>> plot_row(const TelemetryPage& page, const Uuid& plot) {
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (row.kind == RowKind::Plot && row.id == plot)
                return row.plot.view.downcast<TelemetryPlot>();
        }
    }
    return std::nullopt;
}

std::vector<Uuid> axis_order(const TelemetryPlot& plot) {
    std::vector<Uuid> order;
    for (const PlotAxisTraces& axis : plot.axes())
        order.push_back(axis.axis.id());
    return order;
}

// One release of an axis's traces; true once it holds none.
bool release_axis_step(PlotAxisTraces& axis) {
    if (axis.traces.empty())
        return true;
    if (axis.traces.back().retire_step())
        axis.traces.pop_back();
    return axis.traces.empty();
}

}  // namespace

AxisPreparation::AxisPreparation(std::shared_ptr<const structural::AxisEdit> edit,
                                 std::uint64_t revision,
                                 std::optional<saved_plot::PersistedTelemetryPlotAxis> next)
    : edit_(std::move(edit)), revision_(revision), next_(std::move(next)) {}

std::expected<std::optional<AxisPreparation::StagedPlot>, ApplicationError>
AxisPreparation::resolve_staged_plot(kui::Window& window, kui::App& app) const {
    auto root = root_of_window(window, app);
    if (!root)
        return std::unexpected(structural::page_configuration_unpublished_error());
    const Root& view = root->read(app);
    // The revision the assistant reads: the published workspace's, which every change of the
    // pages' content raises.
    if (const std::uint64_t actual = workspace_revision_now(app); actual != revision_)
        return std::unexpected(ApplicationError::revision_conflict(revision_, actual));
    const auto id = page_id(edit_->before.model);
    const auto page = id ? find_telemetry_page(view, *id) : std::nullopt;
    if (!page)
        return std::unexpected(structural::page_configuration_changed_error());
    if (page->read(app).is_busy(app))
        return std::nullopt;
    auto current = structural::persisted_page_to_json(page->read(app).to_persisted(app));
    if (!current || *current != edit_->before.model)
        return std::unexpected(structural::page_configuration_changed_error());
    auto plot = plot_row(page->read(app), edit_->plot);
    if (!plot)
        return std::unexpected(structural::page_configuration_changed_error());
    return StagedPlot{.plot = *plot, .page = *page};
}

UiPreparation::Advance AxisPreparation::advance(kui::Window& window, kui::App& app) {
    auto staged = resolve_staged_plot(window, app);
    if (!staged)
        return {.final = UiCommitStep::failed(std::move(staged.error()))};
    if (!*staged)
        return {};
    auto done = step((*staged)->plot.read(app), app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

// One unit of work: a trace, one lap of the newest trace, or the axis view.
std::expected<bool, ApplicationError> AxisPreparation::step(const TelemetryPlot& plot,
                                                            kui::App& app) {
    if (!next_)
        return true;
    if (!environment_)
        environment_ = plot.trace_environment();
    if (!next_->channels.empty()) {
        if (auto inputs = capture_or_verify_channel_construction_inputs(inputs_, app); !inputs)
            return std::unexpected(std::move(inputs.error()));
        if (!pending_.empty() && load_next_lap())
            return false;
        if (pending_.size() < next_->channels.size()) {
            traces::ChannelTrace trace =
                plot.make_trace(next_->channels[pending_.size()], false, app);
            trace.stage(nullptr);
            pending_.push_back(std::move(trace));
            lap_cursor_ = 0;
            return false;
        }
    }
    if (!built_)
        build_axis();
    return true;
}

// True while the newest trace still had a lap to load (this step loaded or asked for it).
bool AxisPreparation::load_next_lap() {
    traces::ChannelTrace& trace = pending_.back();
    const std::vector<traces::TraceLap> laps = trace.drawn_laps();
    if (lap_cursor_ >= laps.size())
        return false;
    if (trace.advance_staged_refresh(laps[lap_cursor_]))
        ++lap_cursor_;
    return true;
}

void AxisPreparation::build_axis() {
    PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(*next_), {}};
    for (traces::ChannelTrace& trace : pending_)
        axis.traces.push_back(std::move(trace));
    pending_.clear();
    built_ = std::move(axis);
}

UiCommitStep AxisPreparation::commit(const application::UiCommitRequest&, kui::Window& window,
                                     kui::App& app) {
    auto staged = resolve_staged_plot(window, app);
    if (!staged)
        return UiCommitStep::failed(std::move(staged.error()));
    if (!*staged)
        return UiCommitStep::retry();
    if (auto inputs = verify_channel_construction_inputs(inputs_, app); !inputs)
        return UiCommitStep::failed(std::move(inputs.error()));
    if (axis_order((*staged)->plot.read(app)) != edit_->order_before)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    if (next_ && !built_)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    if (edit_->reorder && edit_->order_before == edit_->order_after)
        return UiCommitStep::committed(false, workspace_revision_now);
    return change_plot(**staged, window, app);
}

// The plot takes the change in place; the root view then counts it as a layout change.
UiCommitStep AxisPreparation::change_plot(const StagedPlot& staged, kui::Window& window,
                                          kui::App& app) {
    auto root = root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    bool changed = false;
    app.update(staged.plot, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
        if (edit_->reorder) {
            changed = plot.arrange_axes(edit_->order_after);
        } else if (next_) {
            // A staged trace that has its laps draws once a live state takes it over.
            for (std::size_t i = 0; i < built_->traces.size(); ++i) {
                traces::ChannelTrace live = plot.make_trace(next_->channels[i], false, cx.app());
                (void)live.replace_state(std::move(built_->traces[i]));
                built_->traces[i] = std::move(live);
            }
            plot.insert_axis(edit_->index, std::move(*built_));
            built_.reset();
            changed = true;
        } else {
            released_ = plot.take_axis(edit_->index);
            changed = released_.has_value();
        }
        cx.notify();
    });
    if (!changed)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    app.update(staged.page, [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    app.update(*root, [&](Root& view, kui::Context<Root>& cx) { view.layout_changed(window, cx); });
    return UiCommitStep::committed(true, workspace_revision_now);
}

bool AxisPreparation::has_steps() const {
    return !pending_.empty() || built_ || released_;
}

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
        return std::unexpected(change_not_prepared());
    std::optional<saved_plot::PersistedTelemetryPlotAxis> next;
    if (!edit->next.is_null()) {
        auto read =
            application::read_value<application::Record<saved_plot::PersistedTelemetryPlotAxis>>(
                edit->next);
        if (!read)
            return std::unexpected(structural::page_configuration_changed_error());
        next = std::move(*read);
    }
    return std::make_unique<AxisPreparation>(std::move(edit), request.expected_revision,
                                             std::move(next));
}

}  // namespace kelvanor::desk::root
