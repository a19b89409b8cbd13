/*
 * Attaches an outing's laps to a set of lap tables piece by piece, so the work can be spread over
 * many calls. `begin` and `begin_named` fix the tables and laps and check the cache limits; `step`
 * and `advance` then work on one table at a time until they return true. `validate`, `commit` and
 * `cancel` go over the tables begun so far, and `release_step` takes them down from the last.
 */
#include "kelvanor-desk/files_panel/outing_tables_ahead.hpp"

#include <algorithm>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"

namespace kelvanor::desk {

using application::ApplicationError;

// Appends without clearing, so targets gathered earlier stay: 2 present and 3 tables give 5.
void import_refresh_targets(const std::vector<kui::Entity<TelemetryWidget>>& tables,
                            const kui::Entity<LoadedOuting>& outing,
                            std::vector<TableRefreshTarget>& targets) {
    targets.reserve(targets.size() + tables.size());
    for (const auto& table : tables)
        targets.push_back({.table = table, .outing = outing});
}

std::expected<OutingTablesAhead, ApplicationError> OutingTablesAhead::begin(
    const kui::Entity<LoadedOuting>& outing, kui::Window& window, kui::App& app) {
    const auto tables = all_lap_tables(window, app);
    return start(outing, tables, table_channel_count(tables, app), 0, app);
}

std::expected<OutingTablesAhead, ApplicationError> OutingTablesAhead::begin_named(
    const kui::Entity<LoadedOuting>& outing, const std::vector<application::Uuid>& table_ids,
    std::uint64_t table_channels, std::size_t other_new_laps, kui::Window& window, kui::App& app) {
    const auto shown = all_lap_tables(window, app);
    std::vector<kui::Entity<TelemetryWidget>> tables;
    tables.reserve(table_ids.size());
    // The targets keep the order of the ids. One id without a shown table fails the whole call
    // before any attachment has begun.
    for (const application::Uuid& id : table_ids) {
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& table) {
            return table.read(app).id() == id;
        });
        if (found == shown.end())
            return std::unexpected(table_attachment_changed());
        tables.push_back(*found);
    }
    return start(outing, tables, table_channels, other_new_laps, app);
}

std::expected<OutingTablesAhead, ApplicationError> OutingTablesAhead::start(
    const kui::Entity<LoadedOuting>& outing,
    const std::vector<kui::Entity<TelemetryWidget>>& tables, std::uint64_t channels,
    std::size_t other_new_laps, kui::App& app) {
    OutingTablesAhead ahead;
    // Adds up the outing's laps, the other new laps and those the panel already shows: 12, 5 and
    // 30 are checked as 47. A refusal comes before any table is begun, so nothing needs undoing.
    std::size_t visible = listed_lap_count(app, {outing}) + other_new_laps;
    if (const auto panel = files_panel(app))
        visible += shown_lap_count(app, app.read(*panel));
    if (auto fits = check_file_attachment_caches(visible, channels); !fits)
        return std::unexpected(std::move(fits.error()));
    import_refresh_targets(tables, outing, ahead.targets_);
    ahead.laps_ = attached_laps_of(outing, app);
    ahead.tables_.reserve(ahead.targets_.size());
    return ahead;
}

std::expected<bool, ApplicationError> OutingTablesAhead::step(kui::App& app) {
    // Relies on `last_done_` being false only while `tables_` has a last entry still in work.
    if (!last_done_) {
        auto done = tables_.back().step(app);
        if (!done)
            return std::unexpected(std::move(done.error()));
        if (*done != TableFileAttachment::Step::done)
            return false;
        last_done_ = true;
    }
    // Reached in the same call that finishes a table, so that call also begins the next one or
    // reports the end. With no targets there is nothing to begin and the answer is true.
    if (tables_.size() == targets_.size())
        return true;
    auto begun = TableFileAttachment::begin(targets_[tables_.size()].table, laps_, app);
    if (!begun)
        return std::unexpected(std::move(begun.error()));
    // Stored only once begun; after a failure the earlier tables are still there to cancel.
    tables_.push_back(std::move(*begun));
    last_done_ = false;
    return false;
}

std::expected<bool, ApplicationError> OutingTablesAhead::advance(kui::App& app, int steps) {
    for (int step_count = 0; step_count < steps; ++step_count) {
        auto done = step(app);
        // Stops early on an error or when all is done; false means the steps ran out first.
        if (!done || *done)
            return done;
    }
    return false;
}

std::expected<void, ApplicationError> OutingTablesAhead::validate(const kui::App& app) const {
    for (const TableFileAttachment& table : tables_)
        if (auto valid = table.validate(app); !valid)
            return valid;
    return {};
}

void OutingTablesAhead::commit(kui::App& app) {
    for (TableFileAttachment& table : tables_)
        table.commit(app);
}

void OutingTablesAhead::cancel() {
    for (TableFileAttachment& table : tables_)
        table.cancel();
}

// Does one piece of the last table's release and drops the table once that is complete. Returns
// true when none are left, so it is to be called until then.
bool OutingTablesAhead::release_step() {
    if (!tables_.empty() && tables_.back().release_step())
        tables_.pop_back();
    return tables_.empty();
}

}  // namespace kelvanor::desk
