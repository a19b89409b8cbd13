// The lap table widget's state between frames: one channel trace per metric (collecting the
// statistic samples the sector cells read), the prepared rows with their freshness test, the
// values at the cursor and the expansion of groups and laps.

#include "kelvanor-desk/widgets/table/table_view.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <tuple>
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/components/measure_text_width.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/widgets/lap_change_reads.hpp"
#include "kelvanor-desk/widgets/table/table_configuration.hpp"
#include "kelvanor-desk/widgets/table/table_labels.hpp"
#include "kelvanor-desk/widgets/table/table_row_order.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/widget_library_scripts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"
#include "widgets/selection_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;
namespace design = orsolt::ui::design;

constexpr const char* selected_laps_group = "Selected Laps";

// Flattens a lap handle into what the rows need. The lap's data is fetched here, and
// prepared_fresh later compares its address, so a new data object for the same lap makes the rows
// stale.
TableLapRef lap_ref(const kui::App& app, const LapHandle& handle) {
    TableLapRef ref{.lap_key = handle.id(),
                    .outing_key = std::nullopt,
                    .lap = lap_data(app, handle),
                    .optimal = handle.kind == SelectedLapKind::optimal_lap};
    if (handle.outing)
        ref.outing_key = handle.outing->id();
    return ref;
}

TableLapGroup group_of(const kui::App& app, std::string label, const std::vector<LapHandle>& laps) {
    TableLapGroup group{.label = std::move(label), .laps = {}};
    group.laps.reserve(laps.size());
    for (const LapHandle& handle : laps)
        group.laps.push_back(lap_ref(app, handle));
    return group;
}

// ---- column widths

// The cells' texts are set in the number type: widths in window pixels.
struct CellFont {
    const kui::Window& window;
    kui::App& app;
    float scale = 1.0F;  // window pixels per design pixel

    float width(std::string_view text) const {
        return measure_text_width(text, design::TypeRole::Number, window, app);
    }
};

// Widths only grow, so rows may be measured in any sequence. With a scale of 1, a label 40 px wide
// needs 40 + 12 + 26 = 78 px in the lap column.
void widen_for_row(const TableRow& row, TableColumnWidths& widths, const CellFont& font) {
    const float pad = 12.0F * font.scale;
    widths.lap_width = std::max(widths.lap_width, font.width(row.label) + pad + 26.0F * font.scale);
    widths.time_width = std::max(widths.time_width, font.width(row.time_text) + pad);
    for (std::size_t i = 0; i < row.cell_texts.size() && i < widths.cell_widths.size(); ++i)
        widths.cell_widths[i] =
            std::max(widths.cell_widths[i], font.width(row.cell_texts[i]) + pad);
}

// Measures in three passes: header texts with their least widths, then the rows, then the column
// labels that span several cells. cell_widths is one flat list in column order, so a column with 2
// aggregations followed by one with 3 fills places 0 to 1 and 2 to 4. columns, column_labels and
// units must run in parallel, as they are indexed alike.
TableColumnWidths measure_table_columns(const PreparedTable& table,
                                        const std::vector<TableColumnSource>& columns,
                                        const std::vector<std::string>& column_labels,
                                        const std::vector<std::string>& units, kui::Window& window,
                                        kui::App& app) {
    const CellFont font{
        .window = window, .app = app, .scale = window.rem_size() / design::design_px_per_rem};
    const float pad = 28.0F * font.scale;
    TableColumnWidths widths;
    widths.lap_width = std::max(72.0F * font.scale, font.width("Lap") + pad);
    widths.time_width = std::max(64.0F * font.scale, font.width("Time") + pad);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (const auto& aggregation : columns[c].aggregations)
            widths.cell_widths.push_back(
                std::max(44.0F * font.scale,
                         font.width(table_aggregation_label(aggregation, units[c])) + pad));
    }
    // Sector rows are measured whether or not their lap is expanded, so opening a lap doesn't
    // shift the columns.
    for (const auto& [key, entry] : table.entries) {
        widen_for_row(entry.lap, widths, font);
        for (const TableRow& sector : entry.sectors)
            widen_for_row(sector, widths, font);
    }
    // A column label wider than its cells widens each of them alike.
    std::size_t first = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::size_t count = columns[c].aggregations.size();
        // Without aggregations the column has no cells to widen, and the division by count below
        // would be by zero.
        if (count == 0)
            continue;
        float sum = 0.0F;
        for (std::size_t i = first; i < first + count; ++i)
            sum += widths.cell_widths[i];
        const float needed = font.width(column_labels[c]) + 12.0F * font.scale;
        // The lack is shared out evenly: a label that needs 150 px over cells of 50 and 60 px
        // lacks 40, so each gets 20 and they become 70 and 80.
        if (needed > sum) {
            for (std::size_t i = first; i < first + count; ++i)
                widths.cell_widths[i] += (needed - sum) / static_cast<float>(count);
        }
        first += count;
    }
    return widths;
}

}  // namespace

PersistedTableWidget restored_table(PersistedTableWidget saved) {
    for (auto& metric : saved.metrics)
        metric.aggregations = dedupe_aggregations(metric.aggregations);
    return saved;
}

// Sets up the saved form, the trace environment and the listeners, but makes no trace; prepare
// does that when it finds them not built. The listeners are kept in subscriptions_, so they live
// as long as the view.
kui::Entity<TableView> TableView::create(kui::App& app, const PersistedTableWidget& saved) {
    auto entity = app.new_entity<TableView>([&](kui::Context<TableView>& cx) {
        TableView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        // Its rows read the laps of its scope beside the columns' traces.
        view.subscriptions_.push_back(cx.subscribe<CursorEvent>(
            app.global<CursorEntity>().entity,
            [](TableView& v, const auto&, CursorEvent event, kui::Context<TableView>& vcx) {
                v.on_cursor_event(event, vcx);
            }));
        view.subscriptions_.push_back(cx.subscribe<SelectedLapsEvent>(
            app.global<SelectedLapsEntity>().entity,
            [](TableView& v, const auto&, SelectedLapsEvent event, kui::Context<TableView>& vcx) {
                v.on_selection_event(event, vcx);
            }));
        if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
            view.subscriptions_.push_back(cx.subscribe<LapDataUpdate>(
                updates->entity,
                [](TableView& v, const auto&, const LapDataUpdate& update,
                   kui::Context<TableView>& vcx) { v.on_lap_data_update(update, vcx); }));
        view.self_ = cx.entity_id();
        release_caches_in_background(cx, [](TableView& v) {
            return std::make_tuple(std::move(v.prepared_), std::exchange(v.script_samples_, {}));
        });
        // An edited library script reaches the columns that use it, and so does a metric's
        // channel script that fails or loads again.
        if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
            view.subscriptions_.push_back(cx.observe(
                registry->entity, [](TableView& v, const auto&, kui::Context<TableView>& vcx) {
                    // Held in its own variable so that both steps run: joined into one condition,
                    // the second would be skipped once the first gave true.
                    const bool aggregations_changed = v.refresh_script_aggregations(vcx.app());
                    if (v.follow_script_failures(vcx.app()) || aggregations_changed)
                        vcx.notify();
                }));
        // So do the script settings its script aggregations read.
        if (const auto* store = app.try_global<ScriptSettingsEntity>())
            view.subscriptions_.push_back(cx.observe(
                store->entity, [](TableView& v, const auto&, kui::Context<TableView>& vcx) {
                    if (v.has_script_aggregation())
                        vcx.notify();
                }));
        return view;
    });
    // The script reload lane reaches the metrics' math channels as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

// The index counts only metrics that have a trace: with traces at metrics 0 and 2, index 1 visits
// metric 2. Returns false when there is no such trace. When the visit moved the trace to another
// generation, the saved channel follows it and the table is drawn again.
bool TableView::visit_listed_trace(std::size_t index,
                                   const std::function<void(traces::ChannelTrace&)>& visit,
                                   kui::Context<TableView>& cx) {
    std::size_t listed = 0;
    for (std::size_t metric = 0; metric < traces_.size(); ++metric) {
        if (!traces_[metric] || listed++ != index)
            continue;
        traces::ChannelTrace& trace = *traces_[metric];
        const std::uint64_t generation = trace.generation();
        visit(trace);
        if (trace.generation() == generation)
            return true;
        if (trace.channel() && metric < saved_.metrics.size())
            saved_.metrics[metric].channel.channel = trace.channel();
        // saved_ may have been written without set_saved, so the cached comparison form can no
        // longer be relied on; set_saved makes it again when it is empty.
        compared_saved_.reset();
        discard_prepared(cx.app());
        cx.notify();
        if (on_saved_change_)
            on_saved_change_(saved_, cx.app());
        return true;
    }
    return false;
}

bool TableView::has_script_aggregation() const {
    namespace ss = application::records::script_settings;
    for (const auto& metric : saved_.metrics)
        for (const auto& aggregation : metric.aggregations)
            if (std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
                    aggregation.value))
                return true;
    return false;
}

// Settings other than those the script cells ran with drop the prepared rows and their script
// results, which are then prepared again with these.
void TableView::follow_script_settings(kui::App& app) {
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    if (app.try_global<ScriptSettingsEntity>() != nullptr)
        settings = effective_script_settings(app, page_of_ ? page_of_(app) : std::nullopt);
    // Compares the pointers, not the contents, so a new settings object counts as a change even
    // with equal values.
    if (settings == script_settings_)
        return;
    script_settings_ = std::move(settings);
    discard_prepared(app);
}

// Asks for each metric's channel whether its library script fails, and keeps the answers by metric
// index for column_sources. A list of another length differs too, so an added or removed metric
// also drops the rows. True means that the rows were dropped.
bool TableView::follow_script_failures(kui::App& app) {
    std::vector<std::optional<std::string>> failures;
    failures.reserve(saved_.metrics.size());
    for (const auto& metric : saved_.metrics)
        failures.push_back(library_script_failure(metric.channel.channel, app));
    if (failures == script_failures_)
        return false;
    script_failures_ = std::move(failures);
    discard_prepared(app);
    return true;
}

// prepared_ is null afterwards, which prepared_fresh takes as stale, so the next prepare builds
// the rows again. The member is emptied in the same step that hands the old rows on.
void TableView::discard_prepared(kui::App& app) {
    clear_current_values();
    if (prepared_)
        drop_in_background(std::exchange(prepared_, nullptr), app);
}

// Takes over a new saved form and drops just what it makes stale: the traces for a channel change,
// the prepared rows for a change to what they show. It doesn't call on_saved_change_; apply_edit
// and refresh_script_aggregations do so after it returns.
void TableView::set_saved(const PersistedTableWidget& saved, kui::App& app) {
    bool channels_changed = saved.metrics.size() != saved_.metrics.size();
    for (std::size_t i = 0; !channels_changed && i < saved.metrics.size(); ++i) {
        const auto& now = saved.metrics[i].channel;
        const auto& before = saved_.metrics[i].channel;
        channels_changed = now.channel != before.channel ||
                           now.display_unit_override != before.display_unit_override ||
                           now.smoothness != before.smoothness;
    }
    // The sort only orders the rows, and the name and the widget's width in its row are drawn
    // around them; anything else may change their cells or column widths.
    const auto unsorted = [](PersistedTableWidget widget) {
        widget.sort.reset();
        // A scope change is followed through scope_change_ and traces_scope_ below, so here it
        // must not count as a change of the columns.
        widget.scope = wr::TableLapScope::selected;
        widget.name.clear();
        widget.width = 0.0F;
        return application::write_value<application::Record<PersistedTableWidget>>(widget);
    };
    application::Json compared = unsorted(saved);
    // Empty at first and after saved_ was written by another method here; it is then made from the
    // old form, before saved_ is replaced below.
    if (!compared_saved_)
        compared_saved_ = unsorted(saved_);
    const bool columns_changed = channels_changed || compared != *compared_saved_;
    saved_ = saved;
    compared_saved_ = std::move(compared);
    if (channels_changed) {
        traces_built_ = false;
        scope_change_.reset();
    } else if (traces_built_ && saved_.scope != traces_scope_ &&
               (!scope_change_ || scope_change_->scope != saved_.scope)) {
        // The traces in use are kept while the new scope is being prepared; a change already under
        // way to this same scope is not started again.
        begin_scope_change();
    } else if (saved_.scope == traces_scope_) {
        scope_change_.reset();  // back to the scope it draws
    }
    if (columns_changed)
        discard_prepared(app);
}

// Afterwards traces_ has one slot per metric, empty for a metric without a channel, so that a
// metric's index is also the index of its trace.
void TableView::rebuild_traces(kui::App& app) {
    traces_.clear();
    for (const auto& metric : saved_.metrics) {
        if (!metric.channel.channel) {
            traces_.emplace_back();
            continue;
        }
        traces_.emplace_back(metric_trace(metric, saved_.scope, true, app));
        traces_.back()->resync_selection();
    }
    traces_scope_ = saved_.scope;
    traces_built_ = true;
    scope_change_.reset();
    discard_prepared(app);
}

// Describes each column for the row builders. The series function holds a pointer into traces_, so
// the list must not be used past a rebuild of the traces; the methods here make a fresh one when
// they need it.
std::vector<TableColumnSource> TableView::column_sources() {
    std::vector<TableColumnSource> columns;
    columns.reserve(saved_.metrics.size());
    for (std::size_t c = 0; c < saved_.metrics.size(); ++c) {
        TableColumnSource column{.aggregations = saved_.metrics[c].aggregations,
                                 .channel = saved_.metrics[c].channel.channel,
                                 .series = nullptr};
        // A column whose channel's library script no longer loads reads nothing: its trace's
        // copy of the script would give what the file said before. Its cells show "-".
        if (c < script_failures_.size() && script_failures_[c]) {
            // update_lap_script_cells reads a missing channel as unavailable, whereas a channel
            // without a series counts as still loading.
            column.channel.reset();
        } else if (c < traces_.size() && traces_[c]) {
            traces::ChannelTrace* trace = &*traces_[c];
            column.series = [trace](const TableLapRef& ref) {
                return trace->lap_series({traces::TraceLapKind::Recorded, ref.lap_key});
            };
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<TableLapGroup> TableView::lap_groups(const kui::App& app) const {
    // Goes by traces_scope_ and not by the saved scope, so that rows and traces cover the same
    // laps while a scope change is being prepared.
    std::vector<TableLapGroup> groups;
    if (traces_scope_ == wr::TableLapScope::selected) {
        const auto laps = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
        if (!laps.empty())
            groups.push_back(group_of(app, selected_laps_group, laps));
        return groups;
    }
    const auto panel = files_panel(app);
    if (!panel)
        return groups;
    for (const LapSourceGroup& source : lap_source_groups(panel->read(app), app))
        groups.push_back(group_of(app, source.label, source.laps));
    return groups;
}

// Tells whether the prepared rows still fit: the same text size, the same laps in the same order
// with the same data objects, the same number of groups, and unchanged trace versions. member runs
// on across the groups, because members is one flat list; groups of 3 and 2 laps use places 0 to
// 4.
bool TableView::prepared_fresh(const std::vector<TableLapGroup>& groups, float rem_size) const {
    if (!prepared_ || prepared_->rem_size != rem_size ||
        prepared_->column_versions.size() != traces_.size())
        return false;
    std::size_t member = 0;
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            // The lap's data is compared by address, so a replaced object makes the rows stale
            // without a look at its contents.
            if (member >= prepared_->members.size() ||
                prepared_->members[member] != std::pair{ref.lap_key, (const void*)ref.lap.get()})
                return false;
            ++member;
        }
    }
    // Catches laps that have gone from the end, which the loop above can't see.
    if (member != prepared_->members.size() || prepared_->groups.size() != groups.size())
        return false;
    for (std::size_t c = 0; c < traces_.size(); ++c) {
        if (prepared_->column_versions[c] != (traces_[c] ? traces_[c]->version() : 0))
            return false;
    }
    return true;
}

// Works out the values at the cursor for the prepared rows. It can be called at each frame,
// because the inputs gathered below stand for what the result depends on, and equal inputs end the
// call early. A new source of change has to be added there, or the shown values go stale.
void TableView::update_current_values(const kui::App& app) {
    if (!prepared_) {
        current_.clear();
        current_inputs_.reset();
        return;
    }
    const CursorState& cursor_state = app.global<CursorEntity>().entity.read(app);
    const double cursor = cursor_state.value;
    CurrentValueInputs inputs{
        .cursor = cursor,
        .anchor_lap = cursor_state.anchor ? cursor_state.anchor->lap : 0,
        .anchor_value = cursor_state.anchor ? cursor_state.anchor->value : 0.0,
        .preparations = preparations_,
        .live_row_refreshes = live_row_refreshes_,
        .generation = current_generation_,
        .column_versions = trace_versions()};
    if (current_inputs_ == inputs)
        return;
    current_inputs_ = std::move(inputs);
    ++current_value_passes_;
    const telemetry::LapAxis axis = environment_->x_axis();
    // Where the cursor lies in a lap, worked out once for all the columns of a lap: at its own
    // position when it jumped into this lap (as the value widget reads it: the cursor shifted
    // back by the lap's offset may land on another sample there), else the cursor shifted back.
    struct CursorInTableLap {
        std::optional<double> own_position;
        double shifted = 0.0;
    };
    // Remembers just the last lap placed. That pays when the columns of one lap are asked for in
    // turn, and the returned reference is overwritten once another lap is placed.
    std::optional<std::uint64_t> placed_lap;
    CursorInTableLap placed;
    const auto cursor_in = [&](const TableLapRef& ref) -> const CursorInTableLap& {
        if (placed_lap != ref.lap_key) {
            const traces::TraceLap lap{traces::TraceLapKind::Recorded, ref.lap_key};
            const auto own = environment_->cursor_in_lap(lap);
            // The lap's own position counts only while the cursor stands exactly where it jumped
            // to. Otherwise the lap's alignment is taken off: a cursor at 1250 and an alignment of
            // 50 give 1200.
            placed = {.own_position =
                          own && own->x == cursor ? std::optional(own->position) : std::nullopt,
                      .shifted = cursor - environment_->alignment(lap).on(axis)};
            placed_lap = ref.lap_key;
        }
        return placed;
    };
    const std::size_t columns = traces_.size();
    const std::vector<TableColumnSource> sources = column_sources();
    const auto value = [&](std::size_t c, std::size_t lap_index,
                           const TableLapRef& ref) -> std::optional<double> {
        // A column that reads no series (no trace, or a failing library script) has no value
        // at the cursor either.
        if (c >= traces_.size() || !traces_[c] || c >= sources.size() || !sources[c].series)
            return std::nullopt;
        const traces::TraceLap lap{traces::TraceLapKind::Recorded, ref.lap_key};
        if (cursor_in(ref).own_position)
            return traces_[c]->lap_value_at(lap, cursor, axis);
        // One hint per lap and column: with 3 columns, lap 2 and column 1 use slot 7. The slots
        // fit only the prepared order of laps, which is why prepare clears them when it builds new
        // rows.
        const std::size_t slot = lap_index * columns + c;
        if (slot >= cursor_hints_.size())
            cursor_hints_.resize(slot + 1, 0);
        return traces_[c]->lap_value_at_shifted(lap, cursor_in(ref).shifted, cursor_hints_[slot]);
    };
    const auto sector = [&](const TableLapRef& ref) -> std::optional<std::size_t> {
        const CursorInTableLap& at = cursor_in(ref);
        const auto position =
            at.own_position ? at.own_position : ref.lap->position_at(axis, at.shifted);
        const auto span = position ? ref.lap->sector_at(*position) : std::nullopt;
        return span ? std::optional(span->index) : std::nullopt;
    };
    write_current_values(prepared_->groups, sources, value, sector, current_);
}

// Brings the table up to date for a frame, in an order that later steps rely on: traces first,
// then script settings and failures, which may drop the rows, then the rows with their script
// cells and widths, and at last the cursor values and a waiting scroll, which read the finished
// rows.
void TableView::prepare(kui::Window& window, kui::App& app) {
    if (!traces_built_) {
        // Lives until the end of this block, so the traces are built while it is in place.
        const auto gate = ShownPageGate::of_view(self_, app);
        rebuild_traces(app);
    }
    prepare_scope_change(app);
    {
        // Every column's trace looks at the same laps: each lap is read once for all of them.
        const traces::AppTraceEnvironment::HeldReads held(*environment_);
        for (auto& trace : traces_) {
            if (!trace)
                continue;
            trace->sync_extra_laps();
            trace->refresh_unless_gated();
        }
    }
    if (has_script_aggregation())
        follow_script_settings(app);
    (void)follow_script_failures(app);  // the rows are prepared again below when it changed
    auto groups = lap_groups(app);
    const float rem = window.rem_size();
    if (!prepared_fresh(groups, rem)) {
        auto columns = column_sources();
        auto table = std::make_shared<PreparedTable>();
        table->entries = build_table_entries(groups, columns, table_sector_names(groups));
        table->best_times = compute_best_times(groups);
        for (const TableLapGroup& group : groups)
            for (const TableLapRef& ref : group.laps)
                table->members.emplace_back(ref.lap_key, ref.lap.get());
        table->column_versions = trace_versions();
        // Moved only now: the entries, the best times and the members above are all read from
        // groups.
        table->groups = std::move(groups);
        table->rem_size = rem;
        prepared_ = std::move(table);
        cursor_hints_.clear();
        remeasure_ = false;
        // The script cells are listed and all laps queued before update_script_cells, which works
        // only on queued laps.
        script_cells_ = table_script_cells(columns, script_settings_.get());
        queue_all_script_laps();
        ++preparations_;
        update_script_cells(app);
        measure(window, app);
    } else if (const bool cells_changed = update_script_cells(app);
               cells_changed || std::exchange(remeasure_, false)) {
        measure(window, app);
    }
    update_current_values(app);
    // Stored after update_script_cells has compared with the focus of the last pass; if it were
    // stored earlier, a change of focus would go unnoticed.
    shown_script_focus_ = script_focus();
    apply_pending_scroll();
}

// Works out the column widths and their sum from the prepared rows, so prepared_ must be set.
// Units and labels are gathered by metric index to run in parallel with the column sources.
// total_width is the content width by which max_scroll_px limits the scrolling.
void TableView::measure(kui::Window& window, kui::App& app) {
    std::vector<std::string> labels;
    std::vector<std::string> units;
    for (std::size_t c = 0; c < saved_.metrics.size(); ++c) {
        units.push_back(unit_label(c));
        labels.push_back(table_metric_label(saved_.metrics[c], units.back()));
    }
    PreparedTable& table = *prepared_;
    table.widths = measure_table_columns(table, column_sources(), labels, units, window, app);
    table.total_width = table.widths.lap_width + table.widths.time_width;
    for (float width : table.widths.cell_widths)
        table.total_width += width;
}

AggregateLapSeries TableView::script_series(const traces::TraceLap& lap, std::size_t column,
                                            const traces::LapSeries& series) {
    // Lap keys are entity ids, far below 2^56: the column fits above them.
    ScriptSamples& kept =
        script_samples_[lap.identity ^ (static_cast<std::uint64_t>(column) << 56)];
    // The column must have a trace here; the caller makes sure of it by asking only for columns
    // that gave a series. The converted samples are kept per lap and column and made again only
    // when the series' change count has moved, so an unchanged lap is not converted twice.
    const traces::ChannelTrace& trace = *traces_[column];
    if (!kept.samples || kept.change_count != series.change_count()) {
        kept.change_count = series.change_count();
        kept.samples = script_samples(series);
        remember_version(kept.versions, kept.change_count, trace.lap_cache_version(lap));
    }
    // storage is the series' address and version its change count, so a series that was replaced
    // or altered can be told from the one seen before.
    AggregateLapSeries lap_series{.snapshot = {.storage = reinterpret_cast<std::uintptr_t>(&series),
                                               .version = series.change_count(),
                                               .samples = series.appended()},
                                  .samples = kept.samples};
    if (lap.kind == traces::TraceLapKind::Live) {
        lap_series.growing = true;
        lap_series.samples_since = appended_samples_since(trace, lap, kept.versions);
    }
    return lap_series;
}

std::optional<AggregateGateContext> TableView::gate_of_column(std::size_t column) const {
    if (column >= traces_.size() || !traces_[column])
        return std::nullopt;
    return aggregate_gate_of(traces_[column]->page_gate_snapshot());
}

const traces::ChannelTrace* TableView::trace_of_column(std::size_t column) const {
    return column < traces_.size() && traces_[column] ? &*traces_[column] : nullptr;
}

// Looks up script results for the queued laps and writes them into the prepared rows. A lap leaves
// the queue once none of its cells is running and it isn't live, so settled laps are not asked
// again. Returns whether a text changed, since the widths then have to be measured again.
bool TableView::update_script_cells(kui::App& app) {
    script_cells_running_ = false;
    if (script_cells_.empty() || !prepared_)
        return false;
    // A script reading channels looks its value up by the lap in focus: another focus asks
    // every lap again.
    if (script_focus() != shown_script_focus_)
        queue_all_script_laps();
    auto& pending = prepared_->script_laps_pending;
    if (pending.empty())
        return false;
    const auto columns = column_sources();
    // The laps still recorded into, whose series grow while they are shown.
    std::unordered_set<std::uint64_t> live;
    for (const auto& trace : traces_)
        if (trace)
            for (const traces::TraceLap& lap : trace->drawn_laps())
                if (lap.kind == traces::TraceLapKind::Live)
                    live.insert(lap.identity);
    bool changed = false;
    for (auto key = pending.begin(); key != pending.end();) {
        const auto entry = prepared_->entries.find(*key);
        if (entry == prepared_->entries.end()) {
            key = pending.erase(key);
            continue;
        }
        // The flag is cleared for each lap in turn, so that it tells about this lap alone, and is
        // joined with the earlier state afterwards. If lap A is running and lap B is done, B
        // leaves the queue while the flag ends up true.
        const bool was_running = std::exchange(script_cells_running_, false);
        const bool is_live = live.contains(*key);
        changed |= update_lap_script_cells(entry->second, *key, is_live, columns, app);
        const bool keep = script_cells_running_ || is_live;
        script_cells_running_ |= was_running;
        key = keep ? std::next(key) : pending.erase(key);
    }
    return changed;
}

void TableView::queue_all_script_laps() {
    for (const auto& [key, entry] : prepared_->entries)
        prepared_->script_laps_pending.insert(key);
}

// Fills the lap's script cells, for the lap's own row and for each sector with a known span. A
// cell that is still running sets script_cells_running_, which the caller reads. Returns whether a
// text changed.
bool TableView::update_lap_script_cells(TableLapEntry& entry, std::uint64_t key, bool live,
                                        const std::vector<TableColumnSource>& columns,
                                        kui::App& app) {
    const TableLapRef ref{.lap_key = key};
    const traces::TraceLap trace_lap{
        .kind = live ? traces::TraceLapKind::Live : traces::TraceLapKind::Recorded,
        .identity = key};
    bool changed = false;
    for (const TableScriptCell& cell : script_cells_) {
        const TableColumnSource& column = columns[cell.column];
        const traces::LapSeries* series = column.series ? column.series(ref) : nullptr;
        AggregateLapSeries lap{};
        // Tested before the series, since a column without a channel has no series either and
        // would otherwise be reported as loading.
        if (!column.channel) {
            lap.state = AggregateLapSeries::State::unavailable;
        } else if (!series) {
            lap.state = AggregateLapSeries::State::loading;
        } else {
            lap = script_series(trace_lap, cell.column, *series);
        }
        // The 64-bit lap key is split into its lower and upper half: key 0x100000002 gives 2 and
        // 1. One lookup serves the lap and then its sectors, with only the window changed between
        // the calls, so the whole lap has to come first.
        ScriptAggregateLookup lookup{.script = cell.script,
                                     .lap_first = static_cast<std::uint32_t>(key),
                                     .lap_second = static_cast<std::uint32_t>(key >> 32),
                                     .channel_slot = cell.column,
                                     .window = std::nullopt,
                                     .series = std::move(lap),
                                     .gate = gate_of_column(cell.column),
                                     .trace = trace_of_column(cell.column),
                                     .channel_unit = std::nullopt};
        // Each lap's samples are in the unit its own series was converted to.
        if (series && lookup.trace)
            lookup.channel_unit = lookup.trace->lap_display_unit(trace_lap);
        changed |= show_script_cell(entry.lap, cell, lookup, column.channel, app);
        // A sector's cell runs the script on the samples inside the sector's span.
        for (TableRow& sector : entry.sectors) {
            if (!sector.lap_time_span)
                continue;
            lookup.window = sector.lap_time_span;
            changed |= show_script_cell(sector, cell, lookup, column.channel, app);
        }
    }
    return changed;
}

bool TableView::show_script_cell(TableRow& row, const TableScriptCell& cell,
                                 const ScriptAggregateLookup& lookup,
                                 const std::optional<telemetry::scripting::Channel>& channel,
                                 kui::App& app) {
    const AggregateCell answer = script_aggregate_value(lookup, self_, app);
    // A running cell may already show a value so far; it is running all the same.
    script_cells_running_ |= std::holds_alternative<AggregatePending>(answer);
    ShownScriptCell shown = shown_script_cell(answer, channel, lookup.script->unit);
    if (cell.cell >= row.cell_texts.size() || row.cell_texts[cell.cell] == shown.text)
        return false;
    row.cell_texts[cell.cell] = std::move(shown.text);
    row.cell_values[cell.cell] = shown.value;
    return true;
}

std::optional<telemetry::CanonicalUnit> TableView::metric_quantity(std::size_t c) const {
    return c < traces_.size() && traces_[c] ? traces_[c]->source_quantity() : std::nullopt;
}

std::string TableView::unit_label(std::size_t c) const {
    return c < traces_.size() && traces_[c] ? traces_[c]->display_unit_label() : std::string();
}

// Reads the table as data after the same prepare step that brings its rows up to date. pending
// tells that script cells are running or metrics are still loading, so the values may yet change.
TableDataRead TableView::prepare_data(kui::Window& window, kui::App& app, std::size_t max_rows,
                                      bool include_sectors) {
    prepare(window, app);
    const auto columns = column_sources();
    std::vector<std::optional<PerformanceDirection>> better;
    for (const auto& metric : saved_.metrics)
        better.push_back(metric.better);
    const auto cells = table_cell_columns(columns, better);
    const BestMetricValues best =
        compute_best_metric_values(prepared_->groups, prepared_->entries, current_, cells);
    const auto sort = saved_.sort;
    // The ordered groups are a list of their own; prepared_->groups keeps its order, on which
    // members and the cursor hints rest.
    const auto groups = ordered_table_groups(prepared_->groups, {.sort = sort ? &*sort : nullptr,
                                                                 .columns = &columns,
                                                                 .entries = &prepared_->entries,
                                                                 .current = &current_});
    const TableDataInputs inputs{
        .groups = &groups,
        .entries = &prepared_->entries,
        .current = &current_,
        .best_times = &prepared_->best_times,
        .best_values = &best,
        .cells = &cells,
        .scope = traces_scope_,
        .group_expanded = [this](std::uint64_t key) { return group_expanded(key); },
        .lap_expanded = [this](std::uint64_t key) { return lap_expanded(key); }};
    TableDataRead read = read_table_data(inputs, max_rows, include_sectors);
    if (sort)
        if (const auto cell = table_sort_cell(*sort, columns))
            read.sort_column = cell->index;
    read.pending = script_cells_running_ || any_metric_loading();
    return read;
}

// A group that was never toggled is open, while lap_expanded takes an unknown lap as closed. The
// toggles store the opposite of what these return, so the first toggle of a group stores closed
// and that of a lap stores open.
bool TableView::group_expanded(std::uint64_t outing_key) const {
    const auto found = group_expansion_.find(outing_key);
    return found == group_expansion_.end() || found->second;
}

bool TableView::lap_expanded(std::uint64_t lap_key) const {
    const auto found = lap_expansion_.find(lap_key);
    return found != lap_expansion_.end() && found->second;
}

void TableView::toggle_group(std::uint64_t outing_key) {
    group_expansion_[outing_key] = !group_expanded(outing_key);
}

void TableView::toggle_lap(std::uint64_t lap_key) {
    lap_expansion_[lap_key] = !lap_expanded(lap_key);
}

// Opens all laps unless each one is open already, and then closes them all: with two of three
// open, the first call opens the third and the next closes all three.
void TableView::toggle_all_laps() {
    if (!prepared_)
        return;
    bool all = !prepared_->members.empty();
    for (const auto& [key, data] : prepared_->members)
        all = all && lap_expanded(key);
    for (const auto& [key, data] : prepared_->members)
        lap_expansion_[key] = !all;
}

// Follows the same rule for the groups, and as untouched groups count as open, a first call closes
// them all.
void TableView::toggle_all_files() {
    if (!prepared_)
        return;
    bool all = true;
    for (const TableLapGroup& group : prepared_->groups)
        all = all && group_expanded(table_group_key(group));
    for (const TableLapGroup& group : prepared_->groups)
        group_expansion_[table_group_key(group)] = !all;
}

void TableView::sort_by_column(const wr::TableSortColumn& column, kui::App& app) {
    // The header takes the same road as every configuration change.
    PersistedTableWidget sorted = saved_;
    sorted.sort = next_table_sort(saved_.sort, column);
    TableConfiguration configuration = table_configuration_of(sorted);
    // The configuration is applied to a copy, so a refusal leaves saved_ untouched.
    PersistedTableWidget changed = saved_;
    const auto applied = apply_table_configuration(changed, configuration);
    if (!applied) {
        log_error(applied);  // a refused change of the table's own views is only logged
        return;
    }
    saved_ = std::move(changed);
    // The prepared rows aren't dropped: a sort changes only their order, which prepare_data works
    // out from the saved form at each read.
    compared_saved_.reset();
    if (on_saved_change_)
        on_saved_change_(saved_, app);
}

// Checks the edited form before anything is touched; false means that nothing changed and
// on_saved_change_ wasn't called. True is also given for a valid form equal to the present one.
bool TableView::apply_edit(const PersistedTableWidget& edited, kui::App& app) {
    const auto valid = validate_table_configuration(table_configuration_of(edited));
    if (!valid) {
        log_error(valid);  // the editor keeps what was typed; the table keeps its settings
        return false;
    }
    set_saved(edited, app);
    // set_saved only begins a scope change; an edit goes on to take the new scope in the same
    // call. Traces not yet built need nothing, as they will be made with the saved scope.
    if (traces_built_ && saved_.scope != traces_scope_)
        take_scope_now(app);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return true;
}

void TableView::reload_metric(std::size_t i, kui::App& app) {
    if (!traces_built_ || i >= traces_.size() || !traces_[i])
        return;  // traces about to be built read everything afresh
    traces_[i]->resync_selection();
    discard_prepared(app);
}

// Asks for a metric's column to be brought into view. It is done at once when the table has been
// prepared and has a width, else the request waits for a later prepare; a second request replaces
// a waiting one.
void TableView::request_column_scroll(std::size_t metric) {
    pending_scroll_ = metric;
    apply_pending_scroll();
}

void TableView::apply_pending_scroll() {
    const float viewport = columns_scroll_->view_width_px;
    // Before the table has been painted there is no width to bring the column into.
    if (!pending_scroll_ || !prepared_ || viewport <= 0.0F)
        return;
    // Taking the request clears it, so it is done once, and one for a metric that has gone is
    // simply dropped.
    const std::size_t metric = *std::exchange(pending_scroll_, std::nullopt);
    if (metric >= saved_.metrics.size())
        return;
    std::size_t first_cell = 0;
    for (std::size_t c = 0; c < metric; ++c)
        first_cell += saved_.metrics[c].aggregations.size();
    const std::size_t past_cell = first_cell + saved_.metrics[metric].aggregations.size();
    const auto& cells = prepared_->widths.cell_widths;
    float start = prepared_->widths.lap_width + prepared_->widths.time_width;
    for (std::size_t i = 0; i < first_cell && i < cells.size(); ++i)
        start += cells[i];
    float end = start;
    for (std::size_t i = first_cell; i < past_cell && i < cells.size(); ++i)
        end += cells[i];
    // The least move that shows the whole column, or its start when it is wider than the view.
    float position = columns_scroll_->position_px;
    // A view of 200 px at position 0 and a column from 236 to 316 give 316 - 200 = 116; a column
    // already in full view leaves the position as it is.
    if (end - start > viewport || start < position)
        position = start;
    else if (end > position + viewport)
        position = end - viewport;
    columns_scroll_->position_px = std::clamp(position, 0.0F, max_scroll_px());
}

// Gives 0 for content narrower than the view and for a table without prepared rows. It must not go
// below 0, since the callers use it as the upper bound of std::clamp.
float TableView::max_scroll_px() const {
    const float content = prepared_ ? prepared_->total_width : 0.0F;
    return std::max(0.0F, content - columns_scroll_->view_width_px);
}

// Brings the saved script aggregations in line with the library; an empty result means that there
// is nothing to take over. The new form goes in through set_saved, without the validation of
// apply_edit, and true makes the registry listener set up in create notify.
bool TableView::refresh_script_aggregations(kui::App& app) {
    auto followed = table_widget_following_library(saved_, app);
    if (!followed)
        return false;
    widget_follows_library_in_history(saved_.id, app);
    set_saved(*followed, app);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return true;
}

// A slot is a metric's index, which shifts when an earlier metric is removed; the channel id shows
// whether the slot still holds the metric the caller means. If not, or if the slot is past the
// end, the result is a conflict error.
std::expected<void, application::ApplicationError> TableView::check_slot_channel(
    std::uint64_t slot, const application::Uuid& expected) const {
    if (slot >= saved_.metrics.size() || saved_.metrics[slot].channel.id != expected)
        return std::unexpected(application::ApplicationError::make(application::ErrorCode::conflict,
                                                                   "The widget channel changed."));
    return {};
}

// Positive amounts move towards the end. The position stays between 0 and max_scroll_px, so
// whatever a movement has left over at either end is dropped.
void TableView::scroll_by(float dx_px) {
    columns_scroll_->position_px =
        std::clamp(columns_scroll_->position_px + dx_px, 0.0F, max_scroll_px());
}

}  // namespace kelvanor::desk::widgets
