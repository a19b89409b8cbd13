/*
 * Extends the tables that show all laps with the laps of an attached outing, without touching
 * their shown traces until the commit. attached_laps_of collects the laps once, and begin ties
 * them to one table; step then builds a staged copy of each metric's trace and fills it lap by
 * lap, checking the table anew at every call. commit hands the staged traces to the view, cancel
 * stops their background work, and release_step lets them go piecemeal. snapshots_ and staged_
 * grow together, so the size of staged_ is also the index of the next metric.
 */
#include "kelvanor-desk/bridge/table_file_attachment.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace wr = application::records::widgets;

ApplicationError table_changed() {
    return table_attachment_changed();
}

// Empty both for a widget that has no content yet and for one whose content is another kind of
// view.
std::optional<kui::Entity<widgets::TableView>> table_view_of(const TelemetryWidget& widget) {
    return widget.content ? widget.content->downcast<widgets::TableView>() : std::nullopt;
}

// A table whose traces follow every outing's laps.
bool shows_all_laps(const TelemetryWidget& widget, const kui::App& app) {
    // The saved scope alone is not enough: after a switch to all laps the view may still show the
    // old scope or have the change pending, and its traces would not match the laps to be added.
    const auto* saved = std::get_if<wr::PersistedTableWidget>(&widget.saved.value);
    const auto view = table_view_of(widget);
    if (saved == nullptr || saved->scope != wr::TableLapScope::all || !view)
        return false;
    const widgets::TableView& table = view->read(app);
    return table.traces_built() && table.shown_scope() == wr::TableLapScope::all &&
           !table.scope_change_pending();
}

// An attachment is refused while this widget's own settings are open; settings opened for another
// widget don't matter.
bool open_for_editing(const TelemetryWidget& widget, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view && *open->view == widget.id().bytes;
}

void add_tables_of(const std::vector<PageRow>& rows, const kui::App& app,
                   std::vector<kui::Entity<TelemetryWidget>>& tables) {
    for (const PageRow& row : rows) {
        if (row.kind != RowKind::Widgets || !row.widgets)
            continue;
        for (const auto& widget : row.widgets->read(app).widgets)
            if (shows_all_laps(widget.read(app), app))
                tables.push_back(widget);
    }
}

}  // namespace

// Lists every lap of the outing in order, but gives data only to those that have both a view and a
// revision. Three laps of which one has no data yet give three identities and two data entries, so
// a lap must be looked up by its id, not by position.
std::shared_ptr<const AttachedLaps> attached_laps_of(const kui::Entity<LoadedOuting>& outing,
                                                     const kui::App& app) {
    auto attached = std::make_shared<AttachedLaps>();
    auto data = std::make_shared<traces::PreparedLaps>();
    for (const kui::Entity<RevisionedLap>& lap : outing.read(app).laps) {
        const LapHandle handle = LapHandle::of_lap(lap, outing);
        const auto kind =
            lap.read(app).complete ? traces::TraceLapKind::Recorded : traces::TraceLapKind::Live;
        attached->laps.push_back({.kind = kind, .identity = handle.id()});
        auto view = lap_data(app, handle);
        const auto revision = lap_version(app, handle);
        if (view && revision)
            data->emplace(handle.id(),
                          traces::LapData{.view = std::move(view), .revision = *revision});
    }
    attached->data = std::move(data);
    return attached;
}

// Goes through all pages of the window, not just the one in front, and through both row lists of a
// page. The result is empty when the window has no root view.
std::vector<kui::Entity<TelemetryWidget>> all_lap_tables(kui::Window& window, const kui::App& app) {
    std::vector<kui::Entity<TelemetryWidget>> tables;
    const auto root = root::root_of_window(window, app);
    if (!root)
        return tables;
    for (const root::PageEntry& entry : root->read(app).pages()) {
        const auto page = entry.view.downcast<TelemetryPage>();
        if (!page)
            continue;
        add_tables_of(page->read(app).rows, app, tables);
        add_tables_of(page->read(app).column_rows, app, tables);
    }
    return tables;
}

ApplicationError table_attachment_changed() {
    return ApplicationError::make(ErrorCode::conflict,
                                  std::string(table_attachment_changed_message));
}

// Counts metrics that have to be filled across all the tables, the figure
// check_file_attachment_caches multiplies by the laps.
std::uint64_t table_channel_count(const std::vector<kui::Entity<TelemetryWidget>>& tables,
                                  const kui::App& app) {
    std::uint64_t channels = 0;
    for (const auto& table : tables)
        if (const auto view = table_view_of(table.read(app)))
            channels += view->read(app).metric_trace_count();
    return channels;
}

// Dividing the limit avoids a product that could wrap. With a limit of 1000 and 30 channels, say,
// the quotient is 33: 33 laps pass with 990 caches, 34 would need 1020 and are refused. Zero
// channels skip the division, but the lap limit still holds.
std::expected<void, ApplicationError> check_file_attachment_caches(std::size_t visible_laps,
                                                                   std::uint64_t channels) {
    // A product past what 64 bits hold counts as over the limit.
    const bool too_many_caches =
        channels != 0 && visible_laps > table_attachment_max_caches / channels;
    if (visible_laps > file_attachment_max_laps || too_many_caches)
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      std::string(file_attachment_caches_message)));
    return {};
}

// Starts the work for one table. The channel limit is tested before the product, so the
// multiplication runs with a bounded channel count.
std::expected<TableFileAttachment, ApplicationError> TableFileAttachment::begin(
    const kui::Entity<TelemetryWidget>& table, std::shared_ptr<const AttachedLaps> laps,
    kui::App& app) {
    const auto view = table_view_of(table.read(app));
    if (!view)
        return std::unexpected(table_changed());
    const std::size_t channels = view->read(app).metric_trace_count();
    if (channels > table_attachment_max_channels ||
        channels * laps->laps.size() > table_attachment_max_caches)
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      std::string(table_attachment_limit_message)));
    TableFileAttachment attachment;
    // A weak handle, so a pending attachment does not keep a closed table alive; each use has to
    // upgrade it again.
    attachment.table_ = table.downgrade();
    attachment.laps_ = std::move(laps);
    attachment.channel_count_ = channels;
    attachment.snapshots_.reserve(channels);
    attachment.staged_.reserve(channels);
    // With nothing staged yet this checks just the table itself: its scope, its settings and its
    // metric count.
    if (auto valid = attachment.validate(app); !valid)
        return std::unexpected(std::move(valid.error()));
    return attachment;
}

// Tells whether the table is still the one the staged work was built from. The view can be read
// without a further test below, because shows_all_laps has already required one.
std::expected<void, ApplicationError> TableFileAttachment::validate(const kui::App& app) const {
    const auto widget = table_.upgrade();
    if (!widget || !shows_all_laps(widget->read(app), app) ||
        open_for_editing(widget->read(app), app))
        return std::unexpected(table_changed());
    const widgets::TableView& table = table_view_of(widget->read(app))->read(app);
    if (table.metric_trace_count() != channel_count_)
        return std::unexpected(table_changed());
    // Each metric staged so far, and the one being staged, still has the trace it started from.
    const auto unchanged = [&](std::size_t metric,
                               const std::optional<traces::TraceSnapshot>& snapshot) {
        const traces::ChannelTrace* trace = table.metric_trace_at(metric);
        // A metric that had no trace must still have none; one that gained a trace since counts as
        // changed.
        return snapshot ? trace != nullptr && trace->unchanged_since(*snapshot) : trace == nullptr;
    };
    for (std::size_t i = 0; i < snapshots_.size(); ++i)
        if (!unchanged(i, snapshots_[i]))
            return std::unexpected(table_changed());
    // The flag is needed because an empty current_ is also a valid snapshot, that of a metric
    // without a trace.
    if (current_taken_ && !unchanged(staged_.size(), current_))
        return std::unexpected(table_changed());
    return {};
}

// Does one small piece per call. One metric with two laps takes at least five: snapshot, staged
// copy, first lap, second lap, then done. A lap whose cache is not ready adds further calls.
std::expected<TableFileAttachment::Step, ApplicationError> TableFileAttachment::step(
    kui::App& app) {
    if (auto valid = validate(app); !valid)
        return std::unexpected(std::move(valid.error()));
    const widgets::TableView& table = table_view_of(table_.upgrade()->read(app))->read(app);
    const std::size_t metric = staged_.size();
    if (!current_taken_) {
        // The newest staged trace gets all its laps before the next metric is begun. An empty
        // entry has nothing to fill and falls through.
        if (!staged_.empty() && staged_.back() && lap_index_ < laps_->laps.size()) {
            // The same lap again until its cache is in.
            if (staged_.back()->advance_staged_refresh(laps_->laps[lap_index_], laps_->data))
                ++lap_index_;
            return Step::pending;
        }
        if (metric == channel_count_)
            return Step::done;
        const traces::ChannelTrace* trace = table.metric_trace_at(metric);
        if (trace != nullptr) {
            current_ = trace->snapshot();
            if (!current_)
                return std::unexpected(table_changed());
        }
        current_taken_ = true;
        return Step::pending;
    }
    std::optional<traces::ChannelTrace> ahead;
    if (current_) {
        // The trace is there: validate has just compared it with current_ in this same call.
        ahead = table.metric_trace_at(metric)->ahead_for_laps(*current_, laps_->laps);
        if (!ahead)
            return std::unexpected(table_changed());
    }
    // An empty entry is pushed for a metric without a trace too, which keeps both lists aligned
    // with the metric index.
    staged_.push_back(std::move(ahead));
    // The exchange really empties current_; a plain move would leave the optional engaged, and a
    // following metric without a trace would seem to have one.
    snapshots_.push_back(std::exchange(current_, std::nullopt));
    current_taken_ = false;
    lap_index_ = 0;
    return Step::pending;
}

// Hands over all staged traces in one update of the view. A table that is gone by now is passed
// over without an error.
void TableFileAttachment::commit(kui::App& app) {
    const auto widget = table_.upgrade();
    const auto view = widget ? table_view_of(widget->read(app)) : std::nullopt;
    if (!view)
        return;
    app.update(*view, [&](widgets::TableView& table, kui::Context<widgets::TableView>& cx) {
        table.adopt_attached_laps(staged_, cx);
    });
}

// Stops the work but keeps the traces; dropping them is left to release_step.
void TableFileAttachment::cancel() {
    for (std::optional<traces::ChannelTrace>& trace : staged_)
        if (trace)
            trace->cancel_background_work();
}

// Drops one trace per call, newest first, to spread the cost of freeing them. Three staged traces
// give false, false, true; a call with none staged clears the snapshots and gives true.
bool TableFileAttachment::release_step() {
    if (!staged_.empty()) {
        staged_.pop_back();
        return staged_.empty();
    }
    current_.reset();
    snapshots_.clear();
    return true;
}

}  // namespace kelvanor::desk
