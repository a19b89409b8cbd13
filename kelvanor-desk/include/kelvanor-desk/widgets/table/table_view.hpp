#pragma once
// The lap table widget drawn in a widget row: the laps of its scope (the selected laps, or every
// lap of every enabled outing grouped by outing) as rows, each lap's sectors under it once the
// lap is expanded, and one column per aggregation of every metric, with the values at the cursor
// in the `current` columns and the best values coloured. Headers sort by lap, time or any
// aggregation; the metric columns scroll sideways under the fixed lap and time columns' width.
//
// A view entity of the UI thread. It follows the lap selection, the cursor and the lap data; the
// prepared rows are rebuilt only when the laps, a column's data or the window's rem size change,
// and a cursor move only recomputes the `current` cells (and costs nothing without one).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/table/table_best_values.hpp"
#include "kelvanor-desk/widgets/table/table_data_read.hpp"
#include "kelvanor-desk/widgets/table/table_scrollbars.hpp"
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {
enum class CursorEvent : std::uint8_t;
enum class SelectedLapsEvent : std::uint8_t;
}  // namespace kelvanor::desk

namespace kelvanor::desk::widgets {

using application::records::widgets::PersistedTableWidget;

// A table as a saved document holds it, with each metric's aggregations kept once in their
// first order: a table never holds one aggregation twice in a column, whatever a document says.
PersistedTableWidget restored_table(PersistedTableWidget saved);

struct TableColumnWidths {
    std::vector<float> cell_widths;  // window pixels, one per aggregation cell
    float lap_width = 0.0F;
    float time_width = 0.0F;
};

// What one frame draws, kept until the laps, the columns' data or the rem size change.
struct PreparedTable {
    std::vector<TableLapGroup> groups;
    std::unordered_map<std::uint64_t, TableLapEntry> entries;
    BestTimes best_times;
    TableColumnWidths widths;
    float total_width = 0.0F;
    // What the rows were built from: each member's key and data, each column's trace version.
    std::vector<std::pair<std::uint64_t, const void*>> members;
    std::vector<std::uint64_t> column_versions;
    float rem_size = 0.0F;
    // The laps whose script cells are asked for again next frame: every lap as its rows are
    // built; a lap leaves once none of its script cells runs and it is not recorded into.
    std::unordered_set<std::uint64_t> script_laps_pending;
};

class TableView {
  public:
    static kui::Entity<TableView> create(kui::App& app, const PersistedTableWidget& saved);

    // The saved form the view draws; kept in step by the widget that owns the view.
    void set_saved(const PersistedTableWidget& saved, kui::App& app);
    const PersistedTableWidget& saved() const { return saved_; }
    // Called with the changed saved form when the view changes it (a sort header click).
    void set_on_saved_change(std::function<void(const PersistedTableWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    // Finds the page that shows the table: its script aggregations read that page's script
    // settings (the global ones without a page).
    void set_page_of(std::function<std::optional<kui::EntityId>(const kui::App&)> f) {
        page_of_ = std::move(f);
    }

    // The lap scope the table draws. A scope chosen in the editor is drawn at once; one changed
    // otherwise is drawn once the traces of the new scope have their laps, and until then the
    // rows are those of the old one.
    application::records::widgets::TableLapScope shown_scope() const { return traces_scope_; }
    bool scope_change_pending() const { return scope_change_.has_value(); }
    const PreparedTable* prepared() const { return prepared_.get(); }
    const TableCurrentValuesMap& current_values() const { return current_; }
    // The display unit of metric c's channel; empty while no drawn lap knows it.
    std::string unit_label(std::size_t c) const;
    // The quantity of metric c's channel; none while no drawn lap knows it.
    std::optional<telemetry::CanonicalUnit> metric_quantity(std::size_t c) const;
    // How many times the rows were prepared (for tests and benchmarks).
    std::uint64_t preparations() const { return preparations_; }
    // How many times the values at the cursor were worked out (for tests).
    std::uint64_t current_value_passes() const { return current_value_passes_; }

    void toggle_group(std::uint64_t outing_key);
    void toggle_lap(std::uint64_t lap_key);
    void toggle_all_laps();
    void toggle_all_files();
    bool group_expanded(std::uint64_t outing_key) const;
    bool lap_expanded(std::uint64_t lap_key) const;
    // The sort after a click on a header (descending, ascending, none), reported as a change.
    void sort_by_column(const application::records::widgets::TableSortColumn& column,
                        kui::App& app);
    void scroll_by(float dx_px);
    float scroll_x_px() const { return columns_scroll_->position_px; }
    // The width the metric columns were last shown at (0 before the table is painted).
    float columns_view_width_px() const { return columns_scroll_->view_width_px; }
    // The rows' vertical scroll: only the rows in and near its view are built each frame.
    const kui::ScrollHandle& rows_scroll() const { return rows_scroll_; }
    // Scrolls metric `metric`'s columns into view by the least move (its start when it is wider
    // than the view), as far as the table is wider than it was painted, once its cells are
    // measured and the table has been painted.
    void request_column_scroll(std::size_t metric);
    // An edit of the table's settings view: taken and reported as a change (as a sort is) when
    // it passes the table's checks, else logged and dropped. True when taken.
    bool apply_edit(const PersistedTableWidget& edited, kui::App& app);
    // Metric i's trace computes its laps again and the prepared table goes, also when nothing
    // in its saved form changed (the editor's unit chosen again).
    void reload_metric(std::size_t i, kui::App& app);
    // The script aggregations (and the sort's) brought up to date with the script library,
    // reported as a change when any of them changed; true then.
    bool refresh_script_aggregations(kui::App& app);

    // The channel slots of the assistant's widget channel operation, one per metric in order:
    // conflict "The widget channel changed." when the slot holds no metric or one whose
    // channel has another identity.
    std::expected<void, application::ApplicationError> check_slot_channel(
        std::uint64_t slot, const application::Uuid& expected) const;
    // The assistant's change of one metric's channel: the metric's trace becomes `prepared` (a
    // trace built with this view's environment) and the view takes `saved`, the table's saved
    // form with that metric's new channel; gives back the trace it replaced, or `prepared`
    // itself when the traces are built again from `saved`. A slot past the last metric is
    // refused with invalid arguments "Widget channel no longer exists." and changes nothing.
    std::expected<traces::ChannelTrace, application::ApplicationError> replace_channel_trace(
        const PersistedTableWidget& saved, std::uint64_t slot, traces::ChannelTrace prepared,
        kui::Context<TableView>& cx);
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // The view takes `saved`, the table's saved form of a new lap scope, and the traces an
    // assistant's change prepared for it, one per metric (none for a metric without a channel),
    // take the places of the table's; gives back, per metric, the trace each displaced. When the
    // view cannot take them (its traces are not built yet, or draw other channels) it builds its
    // own for the new scope and the prepared traces come back unused.
    std::vector<std::optional<traces::ChannelTrace>> install_scope_traces(
        const PersistedTableWidget& saved,
        std::vector<std::optional<traces::ChannelTrace>> prepared, kui::Context<TableView>& cx);

    // A file joining the loaded outings: its laps are computed ahead for the metrics' traces
    // before it shows. The traces read here, while the table has built them for its saved form.
    bool traces_built() const { return traces_built_; }
    std::size_t metric_trace_count() const { return traces_.size(); }
    // The metrics' traces as the script reload lane and the page gate count them, leaving out
    // metrics without one; false past the last. A trace the visit leaves drawing another
    // generation (a reloaded script) keeps its channel in the saved form, which the page is told,
    // and the rows are prepared again.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<TableView>& cx);
    // The laps the traces draw: the selection, or every lap of the shown outings.
    traces::OwnerLapScope owner_lap_scope() const {
        return traces_scope_ == application::records::widgets::TableLapScope::selected
                   ? traces::OwnerLapScope::Selected
                   : traces::OwnerLapScope::Available;
    }
    const traces::ChannelTrace* metric_trace_at(std::size_t metric) const;
    // The metrics' traces take the laps computed ahead for them (one trace per metric in order,
    // none for a metric without); the rows are prepared again.
    void adopt_attached_laps(std::vector<std::optional<traces::ChannelTrace>>& ahead,
                             kui::Context<TableView>& cx);

    // What the table shows, for the assistant: prepared as a frame would prepare it.
    // Whether a metric's channel data is still loading for any of its laps.
    bool any_metric_loading();
    TableDataRead prepare_data(kui::Window& window, kui::App& app, std::size_t max_rows,
                               bool include_sectors);
    // Brings the traces, the prepared rows and the current values up to date.
    void prepare(kui::Window& window, kui::App& app);
    // A lap's new data: the metrics' traces take it, and the table draws again when a trace
    // changed or the lap is one of its scope's. The rows are kept and the changed lap's rows
    // built again in place when refresh_live_lap_row takes the change; else the next frame
    // prepares every row again.
    void on_lap_data_update(const LapDataUpdate& update, kui::Context<TableView>& cx);
    // The cursor shows only in the `current` cells: a move draws the table again only when a
    // metric has one, a new x-axis always.
    void on_cursor_event(CursorEvent event, kui::Context<TableView>& cx);
    // Changes of the selected laps, their reference and colours draw the table again. The
    // highlight draws it only when it moved the lap in focus that a script aggregation with
    // channel inputs reads, the fullscreen lap never, and a lap's offset only for a `current`
    // metric (the value at the cursor moves within the lap) or when it moved a lap against the
    // reference lap along the axis of a metric whose channel is read against it.
    void on_selection_event(SelectedLapsEvent event, kui::Context<TableView>& cx);
    // A lap's appended or rewritten samples (change kinds 0, 1 and 3, with status 0) written
    // into its rows in place: true when taken, or when the lap has no prepared rows; false when
    // the rows must all be prepared again (another kind of change, a trace without the lap's
    // series yet, or laps of the scope other than the prepared ones).
    bool refresh_live_lap_row(const traces::LapChange& change, kui::App& app);
    // How many times one lap's rows were built again in place (for tests).
    std::uint64_t live_row_refreshes() const { return live_row_refreshes_; }
    kui::AnyElement render(kui::Window& window, kui::Context<TableView>& cx);

  private:
    TableView() = default;
    void rebuild_traces(kui::App& app);
    traces::ChannelTrace metric_trace(
        const application::records::widgets::PersistedTableMetric& metric,
        application::records::widgets::TableLapScope scope, bool load_now, kui::App& app);
    void begin_scope_change();
    void take_scope_now(kui::App& app);
    bool advance_scope_change(kui::App& app);
    void finish_scope_change(kui::App& app);
    // A few steps of a pending scope change per frame, and one step of closing a replaced trace.
    void prepare_scope_change(kui::App& app);
    std::vector<TableColumnSource> column_sources();
    std::vector<TableLapGroup> lap_groups(const kui::App& app) const;
    bool prepared_fresh(const std::vector<TableLapGroup>& groups, float rem_size) const;
    void update_current_values(const kui::App& app);
    void measure(kui::Window& window, kui::App& app);
    // Asks the cache for the script cells of the lap and sector rows of the pending laps; true
    // when a cell's text changed. Notes whether any of them is still running.
    bool update_script_cells(kui::App& app);
    bool script_cells_running_ = false;
    // Writes the cache's answer for one script cell of a row; true when its text changed.
    bool show_script_cell(TableRow& row, const TableScriptCell& cell,
                          const ScriptAggregateLookup& lookup,
                          const std::optional<telemetry::scripting::Channel>& channel,
                          kui::App& app);
    // Asks for the script cells of one lap's rows; true when a cell's text changed. Notes
    // whether any of them is still running.
    bool update_lap_script_cells(TableLapEntry& entry, std::uint64_t key, bool live,
                                 const std::vector<TableColumnSource>& columns, kui::App& app);
    // Every lap's script cells are asked for again next frame.
    void queue_all_script_laps();
    // A lap's computed series as the column's script cells hand it to the cache: its samples,
    // and for a lap still recorded into, that it grows and what it appended since a snapshot.
    AggregateLapSeries script_series(const traces::TraceLap& lap, std::size_t column,
                                     const traces::LapSeries& series);
    // The lap focus gate of the column's trace; none without a trace.
    std::optional<AggregateGateContext> gate_of_column(std::size_t column) const;
    const traces::ChannelTrace* trace_of_column(std::size_t column) const;

    PersistedTableWidget saved_;
    // saved_ as set_saved compares it (written without its sort and scope), kept from the last
    // set_saved: the page hands the table its saved form every frame. Forgotten whenever saved_
    // is set another way.
    std::optional<application::Json> compared_saved_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::vector<std::optional<traces::ChannelTrace>> traces_;
    bool traces_built_ = false;
    application::records::widgets::TableLapScope traces_scope_{};
    // A change of lap scope: one trace per metric for the new scope, built and handed its laps a
    // step at a time while the table still draws the old scope's traces.
    struct ScopeChange {
        application::records::widgets::TableLapScope scope{};
        std::vector<std::optional<traces::ChannelTrace>> traces;
        std::size_t lap_cursor = 0;
    };
    static constexpr int scope_steps_per_frame = 4;
    std::optional<ScopeChange> scope_change_;
    // Traces replaced by a scope change, closed a step per frame.
    std::vector<traces::ChannelTrace> retired_;
    std::shared_ptr<PreparedTable> prepared_;
    // The prepared rows are let go on a background thread: a long outing's table is freed
    // without stalling the frame that changed it.
    void discard_prepared(kui::App& app);
    std::uint64_t preparations_ = 0;
    std::uint64_t live_row_refreshes_ = 0;
    // A row built again in place may be wider: the columns are measured again next frame.
    bool remeasure_ = false;
    std::vector<std::uint64_t> trace_versions() const;
    TableCurrentValuesMap current_;
    // What the values at the cursor were worked out from: a frame in which none of these moved
    // keeps them. The generation moves with whatever changes them besides the rows, the traces
    // and the cursor: a lap's offset, the cursor's axis, rows dropped.
    struct CurrentValueInputs {
        double cursor = 0;
        kui::EntityId anchor_lap = 0;  // the lap the cursor jumped into; 0 for none
        double anchor_value = 0;
        std::uint64_t preparations = 0;
        std::uint64_t live_row_refreshes = 0;
        std::uint64_t generation = 0;
        std::vector<std::uint64_t> column_versions;
        friend bool operator==(const CurrentValueInputs&, const CurrentValueInputs&) = default;
    };
    std::optional<CurrentValueInputs> current_inputs_;
    std::uint64_t current_generation_ = 0;
    std::uint64_t current_value_passes_ = 0;
    void clear_current_values() { ++current_generation_; }
    // Where each lap's value at the cursor was found in each column's series, by the lap's
    // place in the prepared groups and then the column: the next cursor position is searched
    // from there. Emptied with each new preparation.
    std::vector<std::uint64_t> cursor_hints_;
    std::unordered_map<std::uint64_t, bool> group_expansion_;
    std::unordered_map<std::uint64_t, bool> lap_expansion_;
    // The columns' sideways scroll, shared with the horizontal scrollbar: the columns scroll no
    // further than the table is wider than it was last painted.
    std::shared_ptr<TableColumnScroll> columns_scroll_ = std::make_shared<TableColumnScroll>();
    kui::ScrollHandle rows_scroll_;
    // Whether the pointer is over the table: its scrollbars then stay shown.
    bool hovered_ = false;
    float max_scroll_px() const;
    std::optional<std::size_t> pending_scroll_;
    void apply_pending_scroll();
    std::function<void(const PersistedTableWidget&, kui::App&)> on_saved_change_;
    kui::EntityId self_ = 0;
    std::function<std::optional<kui::EntityId>(const kui::App&)> page_of_;
    // The script settings the script cells run with; none without the store (each script's
    // saved values then). Other settings drop the prepared rows.
    std::shared_ptr<const telemetry::scripting::ScriptSettings> script_settings_;
    bool has_script_aggregation() const;
    // Some metric shows the value at the cursor.
    bool has_cursor_aggregation() const;
    // Some metric's channel is computed against the reference lap, and a lap it draws now sits
    // elsewhere against that lap than when its values were computed.
    bool reference_offsets_changed() const;
    // The lap focus of each script cell that reads channels, in cell order: what its value is
    // looked up by.
    std::vector<std::optional<AggregateGateContext>> script_focus() const;
    // script_focus() as the last frame looked the cells up.
    std::vector<std::optional<AggregateGateContext>> shown_script_focus_;
    void follow_script_settings(kui::App& app);
    // Why each metric's column shows no values: its channel's library script no longer loads
    // ("<channel>: <error>"); none for a column that reads its channel. A change drops the
    // prepared rows; true then.
    std::vector<std::optional<std::string>> script_failures_;
    bool follow_script_failures(kui::App& app);
    std::vector<TableScriptCell> script_cells_;
    // The samples handed to the scripts, per lap and column, kept while the series is unchanged.
    struct ScriptSamples {
        std::uint64_t change_count = 0;
        std::shared_ptr<const std::vector<telemetry::TimedSample>> samples;
        SeenLapVersions versions;
    };
    std::unordered_map<std::uint64_t, ScriptSamples> script_samples_;
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk::widgets
