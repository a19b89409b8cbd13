// A lap's new data in the lap table: while it is recorded into, a lap grows by a few samples at a
// time, and only its own rows (and the best times over the laps) are built again; every other
// prepared row is kept.

#include <algorithm>

#include "kelvanor-desk-model/traces/lap_change_notice.hpp"
#include "kelvanor-desk/widgets/lap_change_reads.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;

// Samples appended (0) or rewritten from a sample on (1, 3) change the lap's own values only;
// other changes may move what other rows show.
bool changes_one_lap(const traces::LapChange& change) {
    return (change.kind == 0 || change.kind == 1 || change.kind == 3) && change.status == 0;
}

const TableLapRef* find_lap(const std::vector<TableLapGroup>& groups, std::uint64_t key) {
    for (const TableLapGroup& group : groups)
        for (const TableLapRef& ref : group.laps)
            if (ref.lap_key == key)
                return &ref;
    return nullptr;
}

// The groups list the prepared laps in their order, each other than `changed` with the data its
// rows were built from.
bool same_laps(const PreparedTable& table, const std::vector<TableLapGroup>& groups,
               std::uint64_t changed) {
    if (table.groups.size() != groups.size())
        return false;
    std::size_t member = 0;
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            if (member >= table.members.size())
                return false;
            const auto& [key, data] = table.members[member++];
            if (key != ref.lap_key || (key != changed && data != ref.lap.get()))
                return false;
        }
    }
    return member == table.members.size();
}

}  // namespace

std::vector<std::uint64_t> TableView::trace_versions() const {
    std::vector<std::uint64_t> versions;
    versions.reserve(traces_.size());
    for (const auto& trace : traces_)
        versions.push_back(trace ? trace->version() : 0);
    return versions;
}

void TableView::on_lap_data_update(const LapDataUpdate& update, kui::Context<TableView>& cx) {
    const traces::LapChange change = traces::lap_change_notice(update);
    // Rows already behind the traces (a change not taken in place, not yet prepared) are
    // prepared again whole.
    const bool rows_current = prepared_ && prepared_->column_versions == trace_versions();
    bool changed = false;
    for (auto& trace : traces_)
        if (trace)
            changed = trace->handle_lap_change(change) || changed;
    const bool listed = traces_scope_ == wr::TableLapScope::selected
                            ? selection_holds_lap(cx.app(), change)
                            : panel_lists_lap(cx.app(), change);
    if (!changed && !listed)
        return;
    if (rows_current)
        (void)refresh_live_lap_row(change, cx.app());  // untaken, the next frame prepares all
    cx.notify();
}

bool TableView::refresh_live_lap_row(const traces::LapChange& change, kui::App& app) {
    if (!changes_one_lap(change))
        return false;
    if (!prepared_ || !prepared_->entries.contains(change.lap_id))
        return true;
    const traces::TraceLap lap{traces::TraceLapKind::Recorded, change.lap_id};
    // Only a row whose every trace took the change in place is rebuilt from the series; a trace
    // that computes the lap anew (or a script still running over it) has the whole table prepared.
    for (auto& trace : traces_)
        if (trace && (trace->lap_series(lap) == nullptr || !trace->latest_update_matches(change)))
            return false;
    std::vector<TableLapGroup> groups = lap_groups(app);
    const TableLapRef* ref = find_lap(groups, change.lap_id);
    if (ref == nullptr || !same_laps(*prepared_, groups, change.lap_id))
        return false;
    PreparedTable& table = *prepared_;
    table.entries[change.lap_id] =
        build_table_lap_entry(*ref, column_sources(), table_sector_names(groups));
    table.best_times = compute_best_times(groups);
    for (auto& [key, data] : table.members)
        if (key == change.lap_id)
            data = ref->lap.get();
    table.column_versions = trace_versions();
    table.groups = std::move(groups);
    // The script cells of the rebuilt rows are asked for again as the rows are drawn.
    table.script_laps_pending.insert(change.lap_id);
    remeasure_ = true;
    ++live_row_refreshes_;
    return true;
}

}  // namespace kelvanor::desk::widgets
